// The zoom level over the page, over the scripted engine: shown with its
// level whenever it is not 100 %, from the menu and the keys alike, hidden
// at 100 %; the menu's captions and the status bar stay as they are.
#include <gtest/gtest.h>

#include <gtkmm/overlay.h>

#include "mainwindow/zoom_indicator.h"
#include "tests/support/window_fixture.h"

namespace {

// Checks the label that shows the zoom level over the page. SetUp builds a ready window over the
// scripted engine and puts a known text into the first status panel, so that a test can tell if
// zooming overwrites it. The tests then zoom through menu items or shortcuts and compare what
// Shown gives. The last one looks at where the label sits among the widgets and how it treats
// input.
class ZoomIndicatorTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    MakeReadyWindow();
    Window->SetStatusPanel0("Navigation completed. HTTP Status code: 200");
  }
  // What the user sees of the level: "" when nothing shows.
  std::string Shown() const {
    auto* indicator = Window->ZoomIndicator();
    // A label that does not exist and one that is hidden both give "", so the tests need not care
    // which of the two it is.
    return indicator && indicator->get_visible() ? std::string(indicator->get_text()) : std::string();
  }
};

TEST_F(ZoomIndicatorTest, TheLevelShowsWhileItIsNot100Percent) {
  EXPECT_EQ(Shown(), "") << "nothing at the start's 100 %";
  struct TStep {
    const char* Item;
    const char* Shown;
  };
  // The steps build on each other: 100 goes to 110, 125, 110, 100 and 90, the reset brings back
  // 100, then 90 and 100 again. Moving or dropping one changes what the later ones must show.
  const TStep steps[] = {
      {"Inczoom1", "Zoom 110 %"}, {"Inczoom1", "Zoom 125 %"}, {"Deczoom1", "Zoom 110 %"},
      {"Deczoom1", ""},           {"Deczoom1", "Zoom 90 %"},  {"REsetzoom1", ""},
      {"Deczoom1", "Zoom 90 %"},  {"Inczoom1", ""},
  };
  for (const auto& step : steps) {
    Window->ClickMenuItem(step.Item);
    EXPECT_EQ(Shown(), step.Shown) << "after " << step.Item << ", zoom factor " << Browser.ZoomFactor;
  }
  EXPECT_EQ(Window->StatusPanel0(), "Navigation completed. HTTP Status code: 200");
  EXPECT_EQ(TQuilletFrm::MenuCaption("Inczoom1"), "Inc zoom");
  EXPECT_EQ(TQuilletFrm::MenuCaption("Deczoom1"), "Dec zoom");
  EXPECT_EQ(TQuilletFrm::MenuCaption("REsetzoom1"), "Reset zoom");
}

TEST_F(ZoomIndicatorTest, TheEndsOfTheTableShowTheirLevel) {
  // The number of clicks follows the zoom table: ten steps lead from 100 % up to 500 %, seven from
  // 100 % down to 25 %. A level added to the table changes these counts.
  for (int i = 0; i < 10; ++i) Window->ClickMenuItem("Inczoom1");
  EXPECT_EQ(Shown(), "Zoom 500 %");
  // Without the reset the seven steps down would start at 500 % and not reach the lower end.
  Window->ClickMenuItem("REsetzoom1");
  for (int i = 0; i < 7; ++i) Window->ClickMenuItem("Deczoom1");
  EXPECT_EQ(Shown(), "Zoom 25 %");
}

TEST_F(ZoomIndicatorTest, TheKeysShowTheLevelToo) {
  // On many keyboards plus is typed with Shift, so the shortcut has to work with that modifier set
  // as well.
  ASSERT_TRUE(Window->HandleShortcut(GDK_KEY_plus, Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SHIFT_MASK));
  EXPECT_EQ(Shown(), "Zoom 110 %");
  ASSERT_TRUE(Window->HandleShortcut(GDK_KEY_0, Gdk::ModifierType::CONTROL_MASK));
  EXPECT_EQ(Shown(), "");
  ASSERT_TRUE(Window->HandleShortcut(GDK_KEY_minus, Gdk::ModifierType::CONTROL_MASK));
  EXPECT_EQ(Shown(), "Zoom 90 %");
}

TEST_F(ZoomIndicatorTest, TheLevelLiesOverThePageAndLetsThePointerThrough) {
  Window->ClickMenuItem("Inczoom1");
  auto* indicator = Window->ZoomIndicator();
  ASSERT_NE(indicator, nullptr);
  auto* overlay = dynamic_cast<Gtk::Overlay*>(indicator->get_parent());
  ASSERT_NE(overlay, nullptr);
  // The page's host is the overlay's main child, so the label is one of the widgets laid on top
  // and takes no room from the page.
  EXPECT_EQ(overlay->get_child(), Window->WVWindowParent1Host);
  // A widget that cannot be a target is passed over when GTK looks for what lies under the
  // pointer, so clicks and scrolling reach the page below.
  EXPECT_FALSE(indicator->get_can_target());
  EXPECT_FALSE(indicator->get_focusable());
}

}  // namespace
