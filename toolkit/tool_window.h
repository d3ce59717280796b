// The small tool windows' common ground: closing hides them (they keep their
// state for the next show), ShowAndRaise brings them to the front, Esc closes
// them, a failed save is said to the user, and their connections to objects
// that outlive them (the browser, the request log) die with them.
#pragma once
#include <string>
#include <vector>

#include <gdkmm/enums.h>
#include <gtkmm/builder.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

class TToolkitServices;

// Esc without a modifier closes aWindow, wherever its focus is.
void CloseOnEscape(Gtk::Window& aWindow);
// What that key press does: true (and aWindow closed) for Esc without a modifier.
bool CloseOnKey(Gtk::Window& aWindow, guint aKeyval, Gdk::ModifierType aState);

class TToolWindow : public Gtk::Window {
 public:
  // aServices tells the user about failed saves (a message box).
  explicit TToolWindow(TToolkitServices* aServices = nullptr);
  // For a window built from a design.
  TToolWindow(BaseObjectType* aObject, TToolkitServices* aServices = nullptr);
  ~TToolWindow() override;

  // Shows the window, or brings it to the front when it is open already.
  void ShowAndRaise();
  // A key press as the window takes it: Esc closes it.
  bool HandleKey(guint aKeyval, Gdk::ModifierType aState) { return CloseOnKey(*this, aKeyval, aState); }

 protected:
  // Runs before the window is shown or raised: a window showing the state of
  // something reads it again here.
  virtual void BeforeShow() {}
  // Keeps aConnection until the window goes: a signal of an object that
  // outlives the window can then never reach it.
  void Track(sigc::connection aConnection);
  // Tells the user that a save failed; aText says what and why.
  virtual void ShowSaveError(const std::string& aText);

 private:
  void Setup();
  TToolkitServices* FServices;
  std::vector<sigc::connection> FTracked;
};
