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
  gtk_init();
  Gtk::init_gtkmm_internals();
  RegisterTestResources();
  return RUN_ALL_TESTS();
}
