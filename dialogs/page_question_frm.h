// A page's question to the user, in a window of its own over the main
// window but not modal to it: the address box stays usable, so that the user
// can leave a page that asks again and again. Script dialogs (alert,
// confirm, prompt) and the leave to download files share it.
#pragma once
#include <functional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "engine/live_objects.h"

class TPageQuestionFrm : public Gtk::Window, public TLiveObjects<TPageQuestionFrm> {
 public:
  struct TLayout {
    std::string Title;
    std::string Message;
    bool WithEntry = false;
    std::string EntryText;
    bool WithCancel = true;
    std::string StopText;  // a check box, when not empty
    std::string OkCaption = "OK";
    std::string CancelCaption = "Cancel";
  };
  // aAnswer runs once, with OK or not (Cancel, Escape, the close box), the
  // entry's text and the check box; not when Withdraw takes it down.
  using TAnswer = std::function<void(bool aOk, const std::string& aText, bool aChecked)>;
  TPageQuestionFrm(Gtk::Window& aOwner, const TLayout& aLayout, TAnswer aAnswer);

  void SetMessage(const std::string& aMessage) { MessageLbl.set_text(aMessage); }
  // Hides it without an answer (the question was taken back).
  void Withdraw();
  bool Done() const { return FDone; }
  // Raised from the main loop once it is hidden: its owner frees it.
  sigc::signal<void(TPageQuestionFrm*)> OnDone;

  Gtk::Label MessageLbl;
  Gtk::Entry AnswerEdt;
  Gtk::CheckButton StopChk;
  Gtk::Button OkBtn;
  Gtk::Button CancelBtn;

 private:
  void Finish(bool aOk);
  void EmitDone();
  Gtk::Box FBox{Gtk::Orientation::VERTICAL, 12};
  Gtk::Box FButtons{Gtk::Orientation::HORIZONTAL, 6};
  TAnswer FAnswer;
  bool FDone = false;
};
