// The find bar under the address bar: finds as the user types, shows
// "N of M" or "No matches", steps with Enter and F3 (with Shift backwards),
// and a "Match case" toggle. Its keys reach it through the window's
// shortcuts (TQuilletFrm::HandleShortcut), which see every key first.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include "engine/wv_browser.h"

class TFindBar final : public Gtk::Box {
 public:
  // aGiveBackKeyboard puts the keyboard back on the page once the bar closes.
  TFindBar(TWVBrowser& aBrowser, std::function<void()> aGiveBackKeyboard);

  // Shows the bar with its text selected and the keyboard in it; a text
  // already there is found again.
  void Open();
  void Close();
  bool IsOpen() const { return get_visible(); }
  // True while the keyboard is in the bar.
  bool HasKeyboard() const;
  void Next();
  void Previous();
  std::string Text() const { return FindEdt.get_text(); }
  void SetText(const std::string& aText) { FindEdt.set_text(aText); }
  bool MatchCase() const { return MatchCaseChk.get_active(); }
  void SetMatchCase(bool aOn) { MatchCaseChk.set_active(aOn); }
  std::string ResultText() const { return ResultLbl.get_text(); }

  Gtk::Entry FindEdt;
  Gtk::Button PreviousBtn;
  Gtk::Button NextBtn;
  Gtk::CheckButton MatchCaseChk{"Match case"};
  Gtk::Label ResultLbl;
  Gtk::Button CloseBtn;

 private:
  // Connected through member functions only: the bar goes before its browser.
  void NavigationCompleted(const TCoreWebView2NavigationCompletedEventArgs& aArgs);
  void Search();
  void ShowResult(std::int32_t aActive, std::int32_t aCount);

  TWVBrowser& FBrowser;
  std::function<void()> FGiveBackKeyboard;
};
