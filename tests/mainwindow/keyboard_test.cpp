// The keyboard table against the enabled and disabled state of each button.
#include <gtest/gtest.h>

#include <gtkmm/entry.h>

#include "tests/support/window_fixture.h"

namespace {

using KeyboardTest = WindowTest;
using Mod = Gdk::ModifierType;

struct KeyCase {
  const char* Name;
  guint Key;
  Mod State;
  const char* ButtonName;
  const char* ExpectedCall;  // what the button's handler asks of the engine; "" for the menu
};

const KeyCase kKeys[] = {
    {"Alt+Left", GDK_KEY_Left, Mod::ALT_MASK, "BackBtn", "GoBack"},
    {"Alt+Right", GDK_KEY_Right, Mod::ALT_MASK, "ForwardBtn", "GoForward"},
    {"F5", GDK_KEY_F5, Mod(0), "ReloadBtn", "Refresh"},
    {"Ctrl+R", GDK_KEY_r, Mod::CONTROL_MASK, "ReloadBtn", "Refresh"},
    {"Esc", GDK_KEY_Escape, Mod(0), "StopBtn", "Stop"},
    {"F10", GDK_KEY_F10, Mod(0), "ConfigBtn", ""},
    {"Menu", GDK_KEY_Menu, Mod(0), "ConfigBtn", ""},
};

Gtk::Button* ButtonByName(TQuilletFrm* aWindow, const std::string& aName) {
  if (aName == "BackBtn") return aWindow->BackBtn;
  if (aName == "ForwardBtn") return aWindow->ForwardBtn;
  if (aName == "ReloadBtn") return aWindow->ReloadBtn;
  if (aName == "StopBtn") return aWindow->StopBtn;
  return aWindow->ConfigBtn;
}

TEST_F(KeyboardTest, EachKeyActsThroughItsButtonOnlyWhileTheButtonIsEnabled) {
  MakeReadyWindow();
  Window->present();
  Pump();
  for (const auto& k : kKeys) {
    Gtk::Button* button = ButtonByName(Window, k.ButtonName);
    button->set_sensitive(true);
    Browser.ClearCalls();
    EXPECT_TRUE(Window->HandleShortcut(k.Key, k.State)) << k.Name;
    if (*k.ExpectedCall)
      EXPECT_EQ(Browser.Calls, std::vector<std::string>{k.ExpectedCall}) << k.Name;
    else
      EXPECT_TRUE(Window->PopupMenu1->get_visible()) << k.Name;
    Window->PopupMenu1->popdown();
    Pump();

    button->set_sensitive(false);
    Browser.ClearCalls();
    EXPECT_FALSE(Window->HandleShortcut(k.Key, k.State)) << k.Name << " while disabled";
    EXPECT_TRUE(Browser.Calls.empty()) << k.Name;
    EXPECT_FALSE(Window->PopupMenu1->get_visible()) << k.Name;
    button->set_sensitive(true);
  }
}

TEST_F(KeyboardTest, NothingActsBeforeTheBrowserExists) {
  MakeWindow();
  for (const auto& k : kKeys) EXPECT_FALSE(Window->HandleShortcut(k.Key, k.State)) << k.Name;
  EXPECT_FALSE(Window->HandleShortcut(GDK_KEY_l, Mod::CONTROL_MASK));
  EXPECT_TRUE(Browser.Calls.empty());
}

TEST_F(KeyboardTest, OtherModifiersLeaveTheKeyToThePage) {
  MakeReadyWindow();
  EXPECT_FALSE(Window->HandleShortcut(GDK_KEY_Left, Mod(0)));
  EXPECT_FALSE(Window->HandleShortcut(GDK_KEY_r, Mod(0)));
  EXPECT_FALSE(Window->HandleShortcut(GDK_KEY_F5, Mod::CONTROL_MASK | Mod::SHIFT_MASK));
  EXPECT_FALSE(Window->HandleShortcut(GDK_KEY_d, Mod::CONTROL_MASK));
  EXPECT_TRUE(Browser.Calls.empty());
}

TEST_F(KeyboardTest, CtrlLAndAltDSelectTheAddressText) {
  MakeReadyWindow();
  Window->present();
  Pump();
  for (auto [key, state] : {std::pair{GDK_KEY_l, Mod::CONTROL_MASK}, {GDK_KEY_d, Mod::ALT_MASK}}) {
    Window->SetURLText("http://127.0.0.1:9/some/page");
    auto* entry = Window->URLCbx->get_entry();
    entry->select_region(0, 0);
    EXPECT_TRUE(Window->HandleShortcut(key, state));
    int start = -1, end = -1;
    ASSERT_TRUE(entry->get_selection_bounds(start, end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, static_cast<int>(entry->get_text().size()));
  }
}

TEST_F(KeyboardTest, EnterInTheAddressBoxIsGo) {
  MakeReadyWindow();
  Window->SetURLText("http://127.0.0.1:9/typed");
  g_signal_emit_by_name(Window->URLCbx->get_entry()->gobj(), "activate");
  EXPECT_EQ(Browser.Calls, std::vector<std::string>{"Navigate:http://127.0.0.1:9/typed"});
}

}  // namespace
