// The keyboard table against the enabled and disabled state of each button.
#include <gtest/gtest.h>

#include <optional>

#include <gtkmm/entry.h>

#include "tests/support/window_fixture.h"

namespace {

using KeyboardTest = WindowTest;
using Mod = Gdk::ModifierType;

using When = TQuilletFrm::TKeyWhen;

// The keys the README lists, in the order the window tries them, each with
// the condition under which it acts.
TEST_F(KeyboardTest, TheTableHoldsEveryKeyWithItsCondition) {
  // The comparison is of whole vectors, so order counts as well as content. Esc stands in the
  // table twice: the find bar's entry comes first and takes the key while the bar has the
  // keyboard, before the entry for Stop is tried.
  const std::vector<std::pair<std::string, When>> expected = {
      {"Enter in the find bar", When::FindBarHasKeyboard},
      {"Shift+Enter in the find bar", When::FindBarHasKeyboard},
      {"Esc in the find bar", When::FindBarHasKeyboard},
      {"Ctrl+plus", When::MenuUsable},
      {"Ctrl+Shift+plus", When::MenuUsable},
      {"Ctrl+minus", When::MenuUsable},
      {"Ctrl+0", When::MenuUsable},
      {"Ctrl+P", When::MenuUsable},
      {"Ctrl+S", When::MenuUsable},
      {"Ctrl+O", When::MenuUsable},
      {"Ctrl+F", When::MenuUsable},
      {"F3", When::FindUsable},
      {"Shift+F3", When::FindUsable},
      {"Ctrl+N", When::WindowsOpenable},
      {"Ctrl+W", When::Always},
      {"Ctrl+L", When::AddressUsable},
      {"Alt+D", When::AddressUsable},
      {"Alt+Left", When::BackUsable},
      {"Alt+Right", When::ForwardUsable},
      {"F5", When::ReloadUsable},
      {"Ctrl+R", When::ReloadUsable},
      {"Esc", When::StopUsable},
      {"Ctrl+Shift+E", When::Always},
      {"Ctrl+Shift+Y", When::Always},
      {"Ctrl+H", When::Always},
      {"F10", When::MenuUsable},
      {"Menu", When::MenuUsable},
  };
  std::vector<std::pair<std::string, When>> table;
  for (const auto& key : TQuilletFrm::KeyTable()) {
    table.emplace_back(key.Name, key.When);
    // An entry without key values could never match a key press, though its name and condition
    // would still compare equal.
    EXPECT_FALSE(key.Keys.empty()) << key.Name;
  }
  EXPECT_EQ(table, expected);
}

// The keys of the buttons, read from the table: the button a key waits for,
// and what that button's handler asks of the engine ("" for the menu).
struct ButtonKey {
  // A pointer to member names the button without needing a window; the test applies it to its own
  // window with ->*.
  Gtk::Button* TQuilletFrm::*Button;
  const char* ExpectedCall;
};

// An empty result means that the key does not work through a button of its own, and the test below
// skips it.
std::optional<ButtonKey> ButtonOf(const TQuilletFrm::TKeyCommand& aKey) {
  switch (aKey.When) {
    case When::BackUsable: return ButtonKey{&TQuilletFrm::BackBtn, "GoBack"};
    case When::ForwardUsable: return ButtonKey{&TQuilletFrm::ForwardBtn, "GoForward"};
    case When::ReloadUsable: return ButtonKey{&TQuilletFrm::ReloadBtn, "Refresh"};
    case When::StopUsable: return ButtonKey{&TQuilletFrm::StopBtn, "Stop"};
    case When::MenuUsable:
      // Many commands share MenuUsable, so the condition alone cannot pick out the menu button's
      // keys. The handler does: F10 and Menu lead to ConfigBtnClick, while Ctrl+P, for example,
      // falls through to the empty result.
      if (aKey.Handler == &TQuilletFrm::ConfigBtnClick) return ButtonKey{&TQuilletFrm::ConfigBtn, ""};
      return std::nullopt;  // the menu's commands: tests/page/windows_window_test.cpp
    default: return std::nullopt;
  }
}

TEST_F(KeyboardTest, EachKeyActsThroughItsButtonOnlyWhileTheButtonIsEnabled) {
  MakeReadyWindow();
  Window->present();
  Pump();
  std::vector<std::string> tried;
  for (const auto& k : TQuilletFrm::KeyTable()) {
    const auto buttonKey = ButtonOf(k);
    if (!buttonKey) continue;
    tried.push_back(k.Name);
    Gtk::Button* button = Window->*(buttonKey->Button);
    for (guint keyval : k.Keys) {
      // The button's state is set by hand, so that each key is tried both ways whatever the
      // browser's state would make of the button.
      button->set_sensitive(true);
      Browser.ClearCalls();
      EXPECT_TRUE(Window->HandleShortcut(keyval, k.Mods)) << k.Name;
      // An empty expected call marks the menu button, whose effect is the open popup and not a
      // call to the browser.
      if (*buttonKey->ExpectedCall)
        EXPECT_EQ(Browser.Calls, std::vector<std::string>{buttonKey->ExpectedCall}) << k.Name;
      else
        EXPECT_TRUE(Window->PopupMenu1->get_visible()) << k.Name;
      // The menu has to be closed before the disabled half, or the popup left from the first press
      // would fail the visibility check there.
      Window->PopupMenu1->popdown();
      Pump();

      button->set_sensitive(false);
      // Without this, the call recorded by the enabled press would still be in the list and fail
      // the check for an empty one.
      Browser.ClearCalls();
      EXPECT_FALSE(Window->HandleShortcut(keyval, k.Mods)) << k.Name << " while disabled";
      EXPECT_TRUE(Browser.Calls.empty()) << k.Name;
      EXPECT_FALSE(Window->PopupMenu1->get_visible()) << k.Name;
      button->set_sensitive(true);
    }
  }
  // This keeps the test from passing without trying anything: if ButtonOf skipped a key, the loop
  // would stay silent but the name would be missing here.
  EXPECT_EQ(tried, (std::vector<std::string>{"Alt+Left", "Alt+Right", "F5", "Ctrl+R", "Esc", "F10", "Menu"}));
}

// Only Ctrl+W and Ctrl+Shift+E (and Ctrl+N, where new windows are opened)
// act at any time.
TEST_F(KeyboardTest, NothingActsBeforeTheBrowserExists) {
  MakeWindow();
  for (const auto& k : TQuilletFrm::KeyTable()) {
    // These conditions do not depend on a browser, so their keys may act here. The keys of the
    // find bar stay in the loop and must be refused too.
    if (k.When == When::Always || k.When == When::WindowsOpenable) continue;
    for (guint keyval : k.Keys) EXPECT_FALSE(Window->HandleShortcut(keyval, k.Mods)) << k.Name;
  }
  EXPECT_TRUE(Browser.Calls.empty());
}

TEST_F(KeyboardTest, OtherModifiersLeaveTheKeyToThePage) {
  MakeReadyWindow();
  EXPECT_FALSE(Window->HandleShortcut(GDK_KEY_Left, Mod(0)));
  EXPECT_FALSE(Window->HandleShortcut(GDK_KEY_r, Mod(0)));
  // F5 alone reloads, so this shows that extra modifiers rule a key out: the modifiers must match
  // exactly, not just include the wanted ones.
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
    // The selection is emptied first, so that a full selection afterwards can only come from the
    // key, in the second pass as well as the first.
    entry->select_region(0, 0);
    EXPECT_TRUE(Window->HandleShortcut(key, state));
    int start = -1, end = -1;
    ASSERT_TRUE(entry->get_selection_bounds(start, end));
    EXPECT_EQ(start, 0);
    // Both sides count characters: the entry's selection bounds do, and so does size() of the
    // ustring that get_text returns, which would differ from a byte count for text beyond ASCII.
    EXPECT_EQ(end, static_cast<int>(entry->get_text().size()));
  }
}

TEST_F(KeyboardTest, EnterInTheAddressBoxIsGo) {
  MakeReadyWindow();
  Window->SetURLText("http://127.0.0.1:9/typed");
  // GTK emits "activate" when Enter is pressed in an entry. Emitting it directly needs neither
  // keyboard focus nor a visible window.
  g_signal_emit_by_name(Window->URLCbx->get_entry()->gobj(), "activate");
  EXPECT_EQ(Browser.Calls, std::vector<std::string>{"Navigate:http://127.0.0.1:9/typed"});
}

}  // namespace
