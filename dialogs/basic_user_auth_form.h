// The login dialog: asks for a user name and a password for one challenged
// address and hands the answer to the engine's challenge it holds.
#pragma once
#include <memory>
#include <string>

#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include "engine/event_args.h"
#include "engine/live_objects.h"

class TTBasicUserAuthForm : public Gtk::Window, public TLiveObjects<TTBasicUserAuthForm> {
 public:
  using TArgs = TCoreWebView2BasicAuthenticationRequestedEventArgs;

  TTBasicUserAuthForm(BaseObjectType* aObject, const Glib::RefPtr<Gtk::Builder>& aBuilder,
                      std::shared_ptr<TArgs> aArgs);
  ~TTBasicUserAuthForm() override;
  // Hidden until ShowModal; modal to and on top of aOwner once shown.
  static std::shared_ptr<TTBasicUserAuthForm> Create(Gtk::Window& aOwner, std::shared_ptr<TArgs> aArgs);

  // GTK 4 runs no nested loop: the dialog is a modal window and everything
  // after it happens in its handlers.
  void ShowModal();
  // Closes as the close box does (FormClose decides the answer).
  void Close();
  bool OkPressed() const { return FOkPressed; }

  // Raised from the main loop once the dialog has closed: its owner frees it,
  // and FormDestroy gives the engine its answer.
  sigc::signal<void(TTBasicUserAuthForm*)> OnFree;

  Gtk::Label* InfoLbl = nullptr;
  Gtk::Label* URILbl = nullptr;
  Gtk::Label* UsernameLbl = nullptr;
  Gtk::Entry* UsernameEdt = nullptr;
  Gtk::Label* PasswordLbl = nullptr;
  Gtk::Entry* PasswordEdt = nullptr;
  Gtk::Box* ButtonPnl = nullptr;
  Gtk::Button* OkBtn = nullptr;
  Gtk::Button* CancelBtn = nullptr;

  void FormShow();
  bool FormClose();
  void FormDestroy();
  void UsernameEdtChange();
  void OkBtnClick();
  void CancelBtnClick();

 private:
  void EmitFree();

  std::shared_ptr<TArgs> FArgs;
  std::shared_ptr<TCoreWebView2Deferral> FDeferral;
  bool FOkPressed = false;
  bool FClosed = false;
};
