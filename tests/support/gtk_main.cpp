// Test main for tests that need GTK (a display: run under xvfb-run).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "tests/support/test_resources.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (ctest's discovery at build time) needs no display.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  g_set_prgname("quillet-tests");
  // Debug output visible; GTK's cairo renderer and no compositing in the
  // engine (no GPU in the test machines); no accessibility bus to look for.
  g_setenv("G_MESSAGES_DEBUG", "Quillet", FALSE);
  g_setenv("GSK_RENDERER", "cairo", FALSE);
  g_setenv("QUILLET_NO_GPU", "1", FALSE);
  g_setenv("NO_AT_BRIDGE", "1", FALSE);
  // The programs the tests start block no content unless a test says so: a
  // first start compiles the filter lists for half a minute before its page.
  g_setenv("QUILLET_FILTER_LISTS", "", FALSE);
  // The X server must be started with -noreset (scripts/test.sh does): one
  // that resets when its last client leaves drops the connections that
  // arrive meanwhile, and between two tests there is often no client left.
  if (!gtk_init_check()) {
    g_printerr("No display could be opened: run the tests under xvfb-run -a -s -noreset.\n");
    return 1;
  }
  Gtk::init_gtkmm_internals();
  RegisterTestResources();
  return RUN_ALL_TESTS();
}
