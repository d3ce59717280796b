// Keyboard habits of a desktop browser. Every key goes through the handler of
// the button it stands for, and only while that button is usable, so there is
// no second path to the engine.
#include <algorithm>

#include <glibmm/main.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventcontrollerkey.h>

#include "mainwindow/find_bar.h"
#include "mainwindow/quillet_frm.h"

// A weak reference: the widget that had the keyboard may go while the menu
// is open.
struct TQuilletFrm::TFocusMemory {
  TFocusMemory() { g_weak_ref_init(&Widget, nullptr); }
  ~TFocusMemory() {
    FocusChanged.disconnect();  // the window notifies while it is taken apart
    Restore.disconnect();
    g_weak_ref_clear(&Widget);
  }
  GWeakRef Widget;
  sigc::connection FocusChanged;
  sigc::connection Restore;
};

void TQuilletFrm::BindKeyboard() {
  // Enter in the address box is Go.
  if (auto* entry = URLCbx->get_entry())
    entry->signal_activate().connect([this] {
      if (GoBtn->is_sensitive()) GoBtnClick();
    });
  // Captured before the web view sees the key, so the shortcuts work while
  // the page has the focus; keys not used here go on to the page.
  auto keys = Gtk::EventControllerKey::create();
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys->signal_key_pressed().connect(
      [this](guint keyval, guint, Gdk::ModifierType state) { return HandleShortcut(keyval, state); }, false);
  add_controller(keys);

  // GTK leaves the keyboard in the hidden menu after an item of a submenu:
  // no key reaches the window until a click. The menu's button does not count
  // as a place (a click on it takes the focus only to open the menu).
  FFocusMemory = std::make_shared<TFocusMemory>();
  FFocusMemory->FocusChanged = property_focus_widget().signal_changed().connect([this] {
    Gtk::Widget* focus = get_focus();
    if (!focus || !PopupMenu1 || focus == ConfigBtn || focus == PopupMenu1 || focus->is_ancestor(*PopupMenu1))
      return;
    g_weak_ref_set(&FFocusMemory->Widget, focus->gobj());
  });
  // From the main loop: the menu is still tidying its pages when it reports
  // being closed, and the item's command runs after that.
  PopupMenu1->signal_closed().connect([this] {
    FFocusMemory->Restore.disconnect();
    FFocusMemory->Restore = Glib::signal_idle().connect([this] {
      RestoreFocusAfterMenu();
      return false;
    });
  });
}

void TQuilletFrm::RestoreFocusAfterMenu() {
  if (!PopupMenu1 || PopupMenu1->get_visible()) return;  // gone with the window, or opened again
  bool restored = false;
  if (auto* widget = static_cast<GtkWidget*>(g_weak_ref_get(&FFocusMemory->Widget))) {
    if (gtk_widget_get_root(widget) == GTK_ROOT(gobj()) && gtk_widget_is_sensitive(widget) &&
        gtk_widget_get_mapped(widget))
      restored = gtk_widget_grab_focus(widget);
    g_object_unref(widget);
  }
  // Nowhere known to go back to: the page.
  if (!restored) WVWindowParent1Host->child_focus(Gtk::DirectionType::TAB_FORWARD);
}

const std::vector<TQuilletFrm::TKeyCommand>& TQuilletFrm::KeyTable() {
  using Mod = Gdk::ModifierType;
  constexpr Mod kNone = Mod(0), kCtrl = Mod::CONTROL_MASK, kAlt = Mod::ALT_MASK, kShift = Mod::SHIFT_MASK;
  const Mod kCtrlShift = kCtrl | kShift;
  using W = TKeyWhen;
  static const std::vector<TKeyCommand> keys = {
      // In the find bar, Enter steps and Esc closes it (before Esc stops a load).
      {"Enter in the find bar", {GDK_KEY_Return, GDK_KEY_KP_Enter, GDK_KEY_ISO_Enter}, kNone, W::FindBarHasKeyboard,
       &TQuilletFrm::FindBarNextKey},
      {"Shift+Enter in the find bar", {GDK_KEY_Return, GDK_KEY_KP_Enter, GDK_KEY_ISO_Enter}, kShift,
       W::FindBarHasKeyboard, &TQuilletFrm::FindBarPreviousKey},
      {"Esc in the find bar", {GDK_KEY_Escape}, kNone, W::FindBarHasKeyboard, &TQuilletFrm::FindBarCloseKey},
      // Ctrl+plus is Ctrl+Shift+equal on most layouts; both count.
      {"Ctrl+plus", {GDK_KEY_plus, GDK_KEY_equal, GDK_KEY_KP_Add}, kCtrl, W::MenuUsable, &TQuilletFrm::Inczoom1Click},
      {"Ctrl+Shift+plus", {GDK_KEY_plus}, kCtrlShift, W::MenuUsable, &TQuilletFrm::Inczoom1Click},
      {"Ctrl+minus", {GDK_KEY_minus, GDK_KEY_KP_Subtract}, kCtrl, W::MenuUsable, &TQuilletFrm::Deczoom1Click},
      {"Ctrl+0", {GDK_KEY_0, GDK_KEY_KP_0, GDK_KEY_KP_Insert}, kCtrl, W::MenuUsable, &TQuilletFrm::Resetzoom1Click},
      {"Ctrl+P", {GDK_KEY_p, GDK_KEY_P}, kCtrl, W::MenuUsable, &TQuilletFrm::ShowprintUI1Click},
      {"Ctrl+S", {GDK_KEY_s, GDK_KEY_S}, kCtrl, W::MenuUsable, &TQuilletFrm::SaveToFileMiClick},
      {"Ctrl+O", {GDK_KEY_o, GDK_KEY_O}, kCtrl, W::MenuUsable, &TQuilletFrm::LoadFromFileMiClick},
      {"Ctrl+F", {GDK_KEY_f, GDK_KEY_F}, kCtrl, W::MenuUsable, &TQuilletFrm::Find1Click},
      {"F3", {GDK_KEY_F3}, kNone, W::FindUsable, &TQuilletFrm::FindNextKey},
      {"Shift+F3", {GDK_KEY_F3}, kShift, W::FindUsable, &TQuilletFrm::FindPreviousKey},
      {"Ctrl+N", {GDK_KEY_n, GDK_KEY_N}, kCtrl, W::WindowsOpenable, &TQuilletFrm::NewWindowClick},
      {"Ctrl+W", {GDK_KEY_w, GDK_KEY_W}, kCtrl, W::Always, &TQuilletFrm::CloseWindowClick},
      {"Ctrl+L", {GDK_KEY_l, GDK_KEY_L}, kCtrl, W::AddressUsable, &TQuilletFrm::SelectAddressText},
      {"Alt+D", {GDK_KEY_d, GDK_KEY_D}, kAlt, W::AddressUsable, &TQuilletFrm::SelectAddressText},
      {"Alt+Left", {GDK_KEY_Left}, kAlt, W::BackUsable, &TQuilletFrm::BackBtnClick},
      {"Alt+Right", {GDK_KEY_Right}, kAlt, W::ForwardUsable, &TQuilletFrm::ForwardBtnClick},
      {"F5", {GDK_KEY_F5}, kNone, W::ReloadUsable, &TQuilletFrm::ReloadBtnClick},
      {"Ctrl+R", {GDK_KEY_r, GDK_KEY_R}, kCtrl, W::ReloadUsable, &TQuilletFrm::ReloadBtnClick},
      {"Esc", {GDK_KEY_Escape}, kNone, W::StopUsable, &TQuilletFrm::StopBtnClick},
      {"Ctrl+Shift+E", {GDK_KEY_e, GDK_KEY_E}, kCtrlShift, W::Always, &TQuilletFrm::Networklog1Click},
      {"Ctrl+Shift+Y", {GDK_KEY_y, GDK_KEY_Y}, kCtrlShift, W::Always, &TQuilletFrm::Downloads1Click},
      {"Ctrl+H", {GDK_KEY_h, GDK_KEY_H}, kCtrl, W::Always, &TQuilletFrm::Record1Click},
      {"F10", {GDK_KEY_F10}, kNone, W::MenuUsable, &TQuilletFrm::ConfigBtnClick},
      {"Menu", {GDK_KEY_Menu}, kNone, W::MenuUsable, &TQuilletFrm::ConfigBtnClick},
  };
  return keys;
}

bool TQuilletFrm::KeyUsable(TKeyWhen aWhen) const {
  switch (aWhen) {
    case TKeyWhen::Always: return true;
    // The menu's commands are usable while its button is.
    case TKeyWhen::MenuUsable: return ConfigBtn->is_sensitive();
    case TKeyWhen::BackUsable: return BackBtn->is_sensitive();
    case TKeyWhen::ForwardUsable: return ForwardBtn->is_sensitive();
    case TKeyWhen::ReloadUsable: return ReloadBtn->is_sensitive();
    case TKeyWhen::StopUsable: return StopBtn->is_sensitive();
    case TKeyWhen::AddressUsable: return URLCbx->get_entry() && URLCbx->is_sensitive();
    case TKeyWhen::WindowsOpenable: return FWindows != nullptr;
    case TKeyWhen::FindBarHasKeyboard: return FFindBar && FFindBar->HasKeyboard();
    case TKeyWhen::FindUsable:
      return (FFindBar && FFindBar->IsOpen() && !FFindBar->Text().empty()) || ConfigBtn->is_sensitive();
  }
  return false;
}

bool TQuilletFrm::HandleShortcut(guint aKeyval, Gdk::ModifierType aState) {
  const auto mods = aState & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                              Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::SUPER_MASK);
  for (const TKeyCommand& key : KeyTable()) {
    if (key.Mods != mods || std::find(key.Keys.begin(), key.Keys.end(), aKeyval) == key.Keys.end()) continue;
    if (!KeyUsable(key.When)) continue;
    (this->*key.Handler)();
    return true;
  }
  return false;
}

void TQuilletFrm::SelectAddressText() {
  auto* entry = URLCbx->get_entry();
  entry->grab_focus();
  entry->select_region(0, -1);
}

// F3 steps through the matches of the find bar's text; with none to step
// through it opens the bar, as Find... does.
void TQuilletFrm::FindNextKey() {
  if (FFindBar && FFindBar->IsOpen() && !FFindBar->Text().empty())
    FFindBar->Next();
  else
    Find1Click();
}

void TQuilletFrm::FindPreviousKey() {
  if (FFindBar && FFindBar->IsOpen() && !FFindBar->Text().empty())
    FFindBar->Previous();
  else
    Find1Click();
}

void TQuilletFrm::FindBarNextKey() { FFindBar->Next(); }
void TQuilletFrm::FindBarPreviousKey() { FFindBar->Previous(); }
void TQuilletFrm::FindBarCloseKey() { FFindBar->Close(); }
