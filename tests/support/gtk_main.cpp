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
  // Seen on the loaded CI machine: the virtual X server now and then refused
  // one test's connection for a moment while others got in. A display that
  // opens within a few seconds is taken (bounded: 50 tries, 100 ms apart);
  // gtk_init_check counts as done after its first try, so the later tries
  // open the display themselves.
  bool haveDisplay = gtk_init_check();
  for (int attempt = 0; !haveDisplay && attempt < 50; ++attempt) {
    g_usleep(100 * 1000);
    if (GdkDisplay* display = gdk_display_open(nullptr)) {
      gdk_display_manager_set_default_display(gdk_display_manager_get(), display);
      haveDisplay = true;
    }
  }
  if (!haveDisplay) {
    g_printerr("No display could be opened: run the tests under xvfb-run.\n");
    return 1;
  }
  Gtk::init_gtkmm_internals();
  RegisterTestResources();
  return RUN_ALL_TESTS();
}
