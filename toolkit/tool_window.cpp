/*
 * Gives tool windows their shared behaviour. Both constructors go through Setup, which makes
 * closing hide the window and installs the Esc handler. Esc takes the normal close path, so a
 * window's own close handling applies to it too.
 */
#include "toolkit/tool_window.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventcontrollerkey.h>

#include "toolkit/services.h"

bool CloseOnKey(Gtk::Window& aWindow, guint aKeyval, Gdk::ModifierType aState) {
  // Only these four modifiers count, so Esc still closes with Caps Lock or Num Lock on.
  const auto mods = aState & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                              Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::SUPER_MASK);
  if (aKeyval != GDK_KEY_Escape || mods != Gdk::ModifierType(0)) return false;
  aWindow.close();
  return true;
}

void CloseOnEscape(Gtk::Window& aWindow) {
  auto keys = Gtk::EventControllerKey::create();
  // Before the focused control: an edit or a list does not keep Esc.
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys->signal_key_pressed().connect(
      [&aWindow](guint aKeyval, guint, Gdk::ModifierType aState) { return CloseOnKey(aWindow, aKeyval, aState); },
      false);
  aWindow.add_controller(keys);
}

TToolWindow::TToolWindow(TToolkitServices* aServices) : FServices(aServices) { Setup(); }

TToolWindow::TToolWindow(BaseObjectType* aObject, TToolkitServices* aServices)
    : Gtk::Window(aObject), FServices(aServices) {
  Setup();
}

void TToolWindow::Setup() {
  set_hide_on_close(true);
  set_icon_name("io.github.quillet.Quillet");
  CloseOnEscape(*this);
}

TToolWindow::~TToolWindow() {
  // Without this, a longer-lived object could still call into the deleted window.
  for (auto& connection : FTracked) connection.disconnect();
}

void TToolWindow::ShowAndRaise() {
  // Comes first, so the window never appears with old contents.
  BeforeShow();
  if (!get_visible()) set_visible(true);
  present();
}

void TToolWindow::Track(sigc::connection aConnection) { FTracked.push_back(std::move(aConnection)); }

void TToolWindow::ShowSaveError(const std::string& aText) {
  // Without services the error is silently dropped.
  if (FServices) FServices->ShowMessage(aText);
}
