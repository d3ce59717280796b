/*
 * Builds a question window from a layout and leads the buttons, Enter in the entry, Escape and the
 * close box to Finish, which answers once. Finish hides the window at once but leaves OnDone to an
 * idle callback, so the owner can free the window after the closing handler has returned. Withdraw
 * takes the same path without an answer.
 */
#include "dialogs/page_question_frm.h"

#include <gtkmm/eventcontrollerkey.h>
#include <glibmm/main.h>

TPageQuestionFrm::TPageQuestionFrm(Gtk::Window& aOwner, const TLayout& aLayout, TAnswer aAnswer)
    : FAnswer(std::move(aAnswer)) {
  set_title(aLayout.Title);
  set_transient_for(aOwner);
  set_modal(false);
  set_resizable(false);
  set_default_size(420, -1);
  FBox.set_margin(16);
  MessageLbl.set_text(aLayout.Message);
  MessageLbl.set_wrap(true);
  MessageLbl.set_max_width_chars(60);
  MessageLbl.set_xalign(0);
  MessageLbl.set_selectable(true);
  FBox.append(MessageLbl);
  if (aLayout.WithEntry) {
    AnswerEdt.set_text(aLayout.EntryText);
    AnswerEdt.signal_activate().connect([this] { Finish(true); });
    FBox.append(AnswerEdt);
  }
  if (!aLayout.StopText.empty()) {
    StopChk.set_label(aLayout.StopText);
    StopChk.set_use_underline(true);
    FBox.append(StopChk);
  }
  FButtons.set_halign(Gtk::Align::END);
  if (aLayout.WithCancel) {
    CancelBtn.set_label(aLayout.CancelCaption);
    CancelBtn.set_use_underline(true);
    CancelBtn.signal_clicked().connect([this] { Finish(false); });
    FButtons.append(CancelBtn);
  }
  OkBtn.set_label(aLayout.OkCaption);
  OkBtn.set_use_underline(true);
  OkBtn.signal_clicked().connect([this] { Finish(true); });
  FButtons.append(OkBtn);
  FBox.append(FButtons);
  set_child(FBox);
  set_default_widget(OkBtn);
  auto keys = Gtk::EventControllerKey::create();
  keys->signal_key_pressed().connect(
      [this](guint aKey, guint, Gdk::ModifierType) {
        if (aKey != GDK_KEY_Escape) return false;
        Finish(false);
        return true;
      },
      false);
  add_controller(keys);
  // Connected before the default handler, and true stops that handler, which would destroy the
  // window while its owner still holds it.
  signal_close_request().connect(
      [this] {
        Finish(false);
        return true;  // freed by its owner
      },
      false);
  if (aLayout.WithEntry)
    AnswerEdt.grab_focus();
  else
    OkBtn.grab_focus();
}

// FDone is set before FAnswer runs, so an answer that leads back here or to Withdraw cannot cause
// a second one.
void TPageQuestionFrm::Finish(bool aOk) {
  if (FDone) return;
  FDone = true;
  if (FAnswer) FAnswer(aOk, AnswerEdt.get_text(), StopChk.get_active());
  set_visible(false);
  // Tracked: no run once the window is gone.
  Glib::signal_idle().connect_once(sigc::mem_fun(*this, &TPageQuestionFrm::EmitDone));
}

void TPageQuestionFrm::Withdraw() {
  if (FDone) return;
  // With no callback left, Finish skips the answer but still hides the window and raises OnDone.
  FAnswer = nullptr;
  Finish(false);
}

void TPageQuestionFrm::EmitDone() { OnDone.emit(this); }
