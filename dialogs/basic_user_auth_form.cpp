/*
 * Keeps a challenged request waiting while the user types, and turns the way the dialog ends into
 * the answer. The constructor takes the deferral, Ok writes the credentials into the shared event
 * args, and FormClose marks them cancelled when Ok was not pressed. An idle callback then raises
 * OnFree. When the owner drops the form, the destructor releases the deferral, so the answer must
 * be in FArgs before that.
 */
#include "dialogs/basic_user_auth_form.h"

#include <glibmm/main.h>

TTBasicUserAuthForm::TTBasicUserAuthForm(BaseObjectType* aObject, const Glib::RefPtr<Gtk::Builder>& aBuilder,
                                         std::shared_ptr<TArgs> aArgs)
    : Gtk::Window(aObject) {
  InfoLbl = aBuilder->get_widget<Gtk::Label>("InfoLbl");
  URILbl = aBuilder->get_widget<Gtk::Label>("URILbl");
  UsernameLbl = aBuilder->get_widget<Gtk::Label>("UsernameLbl");
  UsernameEdt = aBuilder->get_widget<Gtk::Entry>("UsernameEdt");
  PasswordLbl = aBuilder->get_widget<Gtk::Label>("PasswordLbl");
  PasswordEdt = aBuilder->get_widget<Gtk::Entry>("PasswordEdt");
  ButtonPnl = aBuilder->get_widget<Gtk::Box>("ButtonPnl");
  OkBtn = aBuilder->get_widget<Gtk::Button>("OkBtn");
  CancelBtn = aBuilder->get_widget<Gtk::Button>("CancelBtn");

  signal_show().connect(sigc::mem_fun(*this, &TTBasicUserAuthForm::FormShow));
  // The false connects this ahead of GTK's own handler, so that the true returned by FormClose
  // keeps the window from being destroyed.
  signal_close_request().connect(sigc::mem_fun(*this, &TTBasicUserAuthForm::FormClose), false);
  UsernameEdt->signal_changed().connect(sigc::mem_fun(*this, &TTBasicUserAuthForm::UsernameEdtChange));
  PasswordEdt->signal_changed().connect(sigc::mem_fun(*this, &TTBasicUserAuthForm::UsernameEdtChange));
  OkBtn->signal_clicked().connect(sigc::mem_fun(*this, &TTBasicUserAuthForm::OkBtnClick));
  CancelBtn->signal_clicked().connect(sigc::mem_fun(*this, &TTBasicUserAuthForm::CancelBtnClick));

  // The challenged request waits for as long as the deferral is held.
  FArgs = std::move(aArgs);
  if (FArgs) FDeferral = FArgs->GetDeferral();
  FOkPressed = false;
}

TTBasicUserAuthForm::~TTBasicUserAuthForm() { FormDestroy(); }

std::shared_ptr<TTBasicUserAuthForm> TTBasicUserAuthForm::Create(Gtk::Window& aOwner, std::shared_ptr<TArgs> aArgs) {
  auto builder = Gtk::Builder::create_from_resource("/io/github/quillet/basic_user_auth_form.ui");
  // A top-level window from the builder belongs to the caller; the shared_ptr takes it over, and
  // dropping the last copy runs the destructor.
  std::shared_ptr<TTBasicUserAuthForm> form(
      Gtk::Builder::get_widget_derived<TTBasicUserAuthForm>(builder, "TBasicUserAuthForm", std::move(aArgs)));
  form->set_transient_for(aOwner);
  return form;
}

void TTBasicUserAuthForm::ShowModal() {
  set_modal(true);
  present();
}

void TTBasicUserAuthForm::Close() { close(); }

void TTBasicUserAuthForm::FormShow() {
  URILbl->set_text(FArgs ? FArgs->Uri() : "");
  UsernameEdt->grab_focus();
}

void TTBasicUserAuthForm::UsernameEdtChange() {
  // Both entries share this handler: a name with an empty password keeps Ok disabled.
  OkBtn->set_sensitive(UsernameEdt->get_text_length() > 0 && PasswordEdt->get_text_length() > 0);
}

void TTBasicUserAuthForm::OkBtnClick() {
  // Set before Close, since FormClose would otherwise cancel the challenge.
  FOkPressed = true;
  if (FArgs) FArgs->SetCredentials(UsernameEdt->get_text(), PasswordEdt->get_text());
  Close();
}

void TTBasicUserAuthForm::CancelBtnClick() { Close(); }

// Every way of closing comes here: Ok, Cancel, the close box, Alt+F4.
bool TTBasicUserAuthForm::FormClose() {
  // A repeated close request stops here, so the answer is settled once and OnFree is raised once.
  if (FClosed) return true;
  FClosed = true;
  if (!FOkPressed && FArgs) FArgs->SetCancel(true);
  set_visible(false);
  // Freed from the main loop, after this signal has returned.
  Glib::signal_idle().connect_once(sigc::mem_fun(*this, &TTBasicUserAuthForm::EmitFree));
  return true;  // the window is freed by its owner, not destroyed by GTK here
}

void TTBasicUserAuthForm::EmitFree() { OnFree.emit(this); }

void TTBasicUserAuthForm::FormDestroy() {
  FDeferral.reset();  // the engine goes on with the answer set so far
  FArgs.reset();
}
