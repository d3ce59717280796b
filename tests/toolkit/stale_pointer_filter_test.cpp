// A click on a widget survives the pointer state GDK makes up between its
// press and its release, on a real X server.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tests/e2e/program_runner.h"
#include "tests/support/engine_fixture.h"
#include "toolkit/stale_pointer_filter.h"
// Last: its X11 macros (None, Status...) would clash with the headers above.
#include <gdk/x11/gdkx.h>

// Exported by GDK (4.8) without a public declaration: what GTK itself calls
// when a relayout may have moved widgets under the pointer.
extern "C" void gdk_surface_request_motion(GdkSurface* aSurface);

namespace {

struct TFilterCase {
  const char* Name;
  struct TEvent {
    GdkEventType Type;
    guint32 Time;
    guint State;
    guint Button;
  };
  std::vector<TEvent> Before;
  TEvent Last;
  bool Dropped;
};
void PrintTo(const TFilterCase& aCase, std::ostream* aOut) { *aOut << aCase.Name; }

constexpr guint32 kMadeUp = GDK_CURRENT_TIME;
const std::vector<TFilterCase> kCases = {
    {"MadeUpMotionDuringAPressWithoutItsButton", {{GDK_BUTTON_PRESS, 10, 0, 1}}, {GDK_MOTION_NOTIFY, kMadeUp, 0, 0}, true},
    {"MadeUpMotionWithTheButtonStillDown",
     {{GDK_BUTTON_PRESS, 10, 0, 1}},
     {GDK_MOTION_NOTIFY, kMadeUp, GDK_BUTTON1_MASK, 0},
     false},
    {"MadeUpMotionWithAnotherButtonOnly",
     {{GDK_BUTTON_PRESS, 10, 0, 1}},
     {GDK_MOTION_NOTIFY, kMadeUp, GDK_BUTTON3_MASK, 0},
     true},
    {"MadeUpMotionAfterTheRelease",
     {{GDK_BUTTON_PRESS, 10, 0, 1}, {GDK_BUTTON_RELEASE, 20, GDK_BUTTON1_MASK, 1}},
     {GDK_MOTION_NOTIFY, kMadeUp, 0, 0},
     false},
    {"MadeUpMotionWithNoPress", {}, {GDK_MOTION_NOTIFY, kMadeUp, 0, 0}, false},
    {"RealMotionWithoutTheButton", {{GDK_BUTTON_PRESS, 10, 0, 1}}, {GDK_MOTION_NOTIFY, 20, 0, 0}, false},
    // Released where the widget never heard of it: the real motion says so.
    {"MadeUpMotionAfterARealOneWithoutTheButton",
     {{GDK_BUTTON_PRESS, 10, 0, 1}, {GDK_MOTION_NOTIFY, 20, 0, 0}},
     {GDK_MOTION_NOTIFY, kMadeUp, 0, 0},
     false},
    {"MadeUpMotionAfterTheGrabBroke",
     {{GDK_BUTTON_PRESS, 10, 0, 1}, {GDK_GRAB_BROKEN, 20, 0, 0}},
     {GDK_MOTION_NOTIFY, kMadeUp, 0, 0},
     false},
    {"MadeUpMotionAfterOneOfTwoButtonsWasReleased",
     {{GDK_BUTTON_PRESS, 10, 0, 1}, {GDK_BUTTON_PRESS, 11, GDK_BUTTON1_MASK, 3},
      {GDK_BUTTON_RELEASE, 20, GDK_BUTTON1_MASK | GDK_BUTTON3_MASK, 3}},
     {GDK_MOTION_NOTIFY, kMadeUp, 0, 0},
     true},
};

class StalePointerFilterCaseTest : public ::testing::TestWithParam<TFilterCase> {};

TEST_P(StalePointerFilterCaseTest, DropsOnlyAMadeUpMotionThatContradictsAHeldPress) {
  TStalePointerFilter filter;
  for (const auto& event : GetParam().Before)
    EXPECT_FALSE(filter.Drops(event.Type, event.Time, GdkModifierType(event.State), event.Button))
        << "a real event was dropped";
  const auto& last = GetParam().Last;
  EXPECT_EQ(filter.Drops(last.Type, last.Time, GdkModifierType(last.State), last.Button), GetParam().Dropped);
}

INSTANTIATE_TEST_SUITE_P(Events, StalePointerFilterCaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TFilterCase>& aInfo) { return aInfo.param.Name; });

// A window on an X server of its own, a widget in it with GTK's click
// gesture, and the press and release of a real button (xdotool). Between the
// two, the release is taken by the server but not yet read here, and GDK
// makes up a motion as it does after a relayout: what a loaded machine does
// when the release follows the press before this process has run again.
class StalePointerClickTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    Gdk = gdk_display_open(Display.Name().c_str());
    ASSERT_NE(Gdk, nullptr);
    Window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_display(Window, Gdk);
    gtk_window_set_default_size(Window, 300, 300);
    Target = gtk_drawing_area_new();
    gtk_widget_set_hexpand(Target, TRUE);
    gtk_widget_set_vexpand(Target, TRUE);
    if (GetParam()) FilterStalePointerState(Target);
    GtkGesture* click = gtk_gesture_click_new();
    g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGestureClick*, int, double, double, gpointer aSelf) {
                       auto* self = static_cast<StalePointerClickTest*>(aSelf);
                       ++self->Presses;
                       // Before GDK reads anything more from the server.
                       g_idle_add_full(G_PRIORITY_HIGH, +[](gpointer aSelf) -> gboolean {
                         static_cast<StalePointerClickTest*>(aSelf)->ReleaseBehindGdksBack();
                         return G_SOURCE_REMOVE;
                       }, aSelf, nullptr);
                     }),
                     this);
    g_signal_connect(click, "released", G_CALLBACK(+[](GtkGestureClick*, int, double, double, gpointer aSelf) {
                       ++static_cast<StalePointerClickTest*>(aSelf)->Releases;
                     }),
                     this);
    g_signal_connect(click, "unpaired-release",
                     G_CALLBACK(+[](GtkGestureClick*, double, double, guint, GdkEventSequence*, gpointer aSelf) {
                       ++static_cast<StalePointerClickTest*>(aSelf)->Unpaired;
                     }),
                     this);
    gtk_widget_add_controller(Target, GTK_EVENT_CONTROLLER(click));
    GtkEventController* motion = gtk_event_controller_motion_new();
    g_signal_connect(motion, "enter", G_CALLBACK(+[](GtkEventControllerMotion*, double, double, gpointer aSelf) {
                       static_cast<StalePointerClickTest*>(aSelf)->PointerIn = true;
                     }),
                     this);
    gtk_widget_add_controller(Target, motion);
    gtk_window_set_child(Window, Target);
    gtk_window_present(Window);
    ASSERT_TRUE(WaitUntil([this] { return gtk_widget_get_mapped(Target) && gtk_widget_get_width(Target) > 0; }));
  }
  void TearDown() override {
    if (Window) gtk_window_destroy(Window);
    if (Gdk) gdk_display_close(Gdk);
  }
  void XDoTool(std::vector<std::string> aArgs) {
    Runner.UseDisplay(Display.Name());
    Runner.XDoTool(aArgs);
  }
  void ReleaseBehindGdksBack() {
    XDoTool({"mouseup", "1"});  // the server has it once xdotool has ended
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(Window));
    gdk_surface_request_motion(surface);
    // The frame's first and last steps: the first makes the motion up (and
    // holds the events), the last lets the events go on.
    GdkFrameClock* clock = gdk_surface_get_frame_clock(surface);
    g_signal_emit_by_name(clock, "flush-events");
    g_signal_emit_by_name(clock, "resume-events");
  }

  TPrivateDisplay Display;
  TProgramRunner Runner;
  GdkDisplay* Gdk = nullptr;
  GtkWindow* Window = nullptr;
  GtkWidget* Target = nullptr;
  bool PointerIn = false;
  int Presses = 0, Releases = 0, Unpaired = 0;
};

TEST_P(StalePointerClickTest, TheReleaseEndsTheClickOnlyWithTheFilter) {
  const std::string window = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(Window))));
  XDoTool({"mousemove", "--window", window, "150", "150"});
  ASSERT_TRUE(WaitUntil([this] { return PointerIn; })) << "the pointer never came onto the widget";
  XDoTool({"mousedown", "1"});
  ASSERT_TRUE(WaitUntil([this] { return Releases + Unpaired > 0; })) << "presses: " << Presses;
  EXPECT_EQ(Presses, 1);
  if (GetParam()) {
    EXPECT_EQ(Releases, 1) << "the click lost its release";
    EXPECT_EQ(Unpaired, 0);
  } else {
    // Without the filter GTK's gesture drops the press: what the filter is for.
    EXPECT_EQ(Releases, 0);
    EXPECT_EQ(Unpaired, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Filter, StalePointerClickTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& aInfo) {
                           return std::string(aInfo.param ? "Filtered" : "Unfiltered");
                         });

}  // namespace
