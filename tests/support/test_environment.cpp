// Every page output test binary runs in the locale its CMake target names,
// set before main so that GTK's setlocale() at start-up takes it. (A list of
// variables in a discovered test's ENVIRONMENT property does not survive
// gtest_discover_tests, so the binary sets its own.)
#include <cstdlib>

namespace {

const bool kEnvironmentSet = [] {
  if (*QUILLET_TEST_LOCPATH) setenv("LOCPATH", QUILLET_TEST_LOCPATH, 1);
  setenv("LC_ALL", QUILLET_TEST_LOCALE, 1);
  // The print system asks this server only: the tests' own, or none at all.
  setenv("CUPS_SERVER", QUILLET_TEST_CUPS_SERVER, 1);
  setenv("GSK_RENDERER", "cairo", 0);
  setenv("QUILLET_NO_GPU", "1", 0);
  setenv("NO_AT_BRIDGE", "1", 0);
  return true;
}();

}  // namespace
