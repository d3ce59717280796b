// Keyboard habits of a desktop browser. Every key goes through the handler of
// the button it stands for, and only while that button is usable, so there is
// no second path to the engine.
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

bool TQuilletFrm::HandleShortcut(guint aKeyval, Gdk::ModifierType aState) {
  const auto mods = aState & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                              Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::SUPER_MASK);
  const bool none = mods == Gdk::ModifierType(0);
  const bool ctrl = mods == Gdk::ModifierType::CONTROL_MASK;
  const bool alt = mods == Gdk::ModifierType::ALT_MASK;
  const bool ctrlShift = mods == (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SHIFT_MASK);
  const bool shift = mods == Gdk::ModifierType::SHIFT_MASK;
  auto run = [](Gtk::Button* aButton, auto aHandler) {
    if (!aButton->is_sensitive()) return false;
    aHandler();
    return true;
  };
  // The menu's commands are usable while its button is.
  auto command = [this, &run](void (TQuilletFrm::*aHandler)()) {
    return run(ConfigBtn, [this, aHandler] { (this->*aHandler)(); });
  };
  // In the find bar, Enter steps and Esc closes it (before Esc stops a load).
  if (FFindBar && FFindBar->HasKeyboard()) {
    switch (aKeyval) {
      case GDK_KEY_Return:
      case GDK_KEY_KP_Enter:
      case GDK_KEY_ISO_Enter:
        if (none) FFindBar->Next();
        else if (shift) FFindBar->Previous();
        else return false;
        return true;
      case GDK_KEY_Escape:
        if (!none) return false;
        FFindBar->Close();
        return true;
      default:
        break;
    }
  }
  switch (aKeyval) {
    // Ctrl+plus is Ctrl+Shift+equal on most layouts; both count.
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      return (ctrl || (ctrlShift && aKeyval == GDK_KEY_plus)) && command(&TQuilletFrm::Inczoom1Click);
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      return ctrl && command(&TQuilletFrm::Deczoom1Click);
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:
      return ctrl && command(&TQuilletFrm::Resetzoom1Click);
    case GDK_KEY_p:
    case GDK_KEY_P:
      return ctrl && command(&TQuilletFrm::ShowprintUI1Click);
    case GDK_KEY_s:
    case GDK_KEY_S:
      return ctrl && command(&TQuilletFrm::SaveToFileMiClick);
    case GDK_KEY_o:
    case GDK_KEY_O:
      return ctrl && command(&TQuilletFrm::LoadFromFileMiClick);
    case GDK_KEY_f:
    case GDK_KEY_F:
      return ctrl && command(&TQuilletFrm::Find1Click);
    case GDK_KEY_F3:
      if (!none && !shift) return false;
      if (!FFindBar->IsOpen() || FFindBar->Text().empty()) return command(&TQuilletFrm::Find1Click);
      if (shift)
        FFindBar->Previous();
      else
        FFindBar->Next();
      return true;
    case GDK_KEY_n:
    case GDK_KEY_N:
      if (!ctrl || !FWindows) return false;
      NewWindowClick();
      return true;
    case GDK_KEY_w:
    case GDK_KEY_W:
      if (!ctrl) return false;
      CloseWindowClick();
      return true;
    case GDK_KEY_l:
    case GDK_KEY_L:
    case GDK_KEY_d:
    case GDK_KEY_D: {
      const bool isL = aKeyval == GDK_KEY_l || aKeyval == GDK_KEY_L;
      if ((isL && ctrl) || (!isL && alt)) {
        auto* entry = URLCbx->get_entry();
        if (!entry || !URLCbx->is_sensitive()) return false;
        entry->grab_focus();
        entry->select_region(0, -1);
        return true;
      }
      return false;
    }
    case GDK_KEY_Left:
      return alt && run(BackBtn, [this] { BackBtnClick(); });
    case GDK_KEY_Right:
      return alt && run(ForwardBtn, [this] { ForwardBtnClick(); });
    case GDK_KEY_F5:
      return none && run(ReloadBtn, [this] { ReloadBtnClick(); });
    case GDK_KEY_r:
    case GDK_KEY_R:
      return ctrl && run(ReloadBtn, [this] { ReloadBtnClick(); });
    case GDK_KEY_Escape:
      return none && run(StopBtn, [this] { StopBtnClick(); });
    case GDK_KEY_e:
    case GDK_KEY_E:
      if (mods != (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SHIFT_MASK)) return false;
      Networklog1Click();
      return true;
    case GDK_KEY_y:
    case GDK_KEY_Y:
      if (mods != (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SHIFT_MASK)) return false;
      Downloads1Click();
      return true;
    case GDK_KEY_F10:
    case GDK_KEY_Menu:
      return none && run(ConfigBtn, [this] { ConfigBtnClick(); });
    default:
      break;
  }
  return false;
}
