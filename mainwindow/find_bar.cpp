/*
 * Searches the page for the bar's text and shows the match count the browser reports. Edits, the
 * case toggle, a finished navigation and reopening lead to Search, which starts or stops the
 * browser's find; results come back through OnFindResult to ShowResult. Visibility is the only
 * open or closed state, and both methods check it, so a hidden bar neither searches nor shows
 * results.
 */
#include "mainwindow/find_bar.h"

#include <gtkmm/window.h>


TFindBar::TFindBar(TWVBrowser& aBrowser, std::function<void()> aGiveBackKeyboard)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6), FBrowser(aBrowser), FGiveBackKeyboard(std::move(aGiveBackKeyboard)) {
  set_name("FindBarPnl");
  set_margin_start(8);
  set_margin_end(8);
  set_margin_bottom(4);
  FindEdt.set_placeholder_text("Find in page");
  FindEdt.set_width_chars(28);
  gtk_accessible_update_property(GTK_ACCESSIBLE(FindEdt.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Find", -1);
  PreviousBtn.set_label("▲");
  PreviousBtn.set_tooltip_text("Previous match (Shift+F3)");
  NextBtn.set_label("▼");
  NextBtn.set_tooltip_text("Next match (F3)");
  CloseBtn.set_label("✕");
  CloseBtn.set_tooltip_text("Close the find bar (Esc)");
  CloseBtn.set_hexpand(true);
  CloseBtn.set_halign(Gtk::Align::END);
  for (Gtk::Button* button : {&PreviousBtn, &NextBtn, &CloseBtn}) {
    button->add_css_class("glyph");
    // A click leaves the keyboard where it was, so Enter and Esc still reach the bar after
    // stepping with the mouse.
    button->set_focus_on_click(false);
  }
  append(FindEdt);
  append(PreviousBtn);
  append(NextBtn);
  append(MatchCaseChk);
  append(ResultLbl);
  append(CloseBtn);
  set_visible(false);

  FindEdt.signal_changed().connect([this] { Search(); });
  MatchCaseChk.signal_toggled().connect([this] { Search(); });
  PreviousBtn.signal_clicked().connect([this] { Previous(); });
  NextBtn.signal_clicked().connect([this] { Next(); });
  CloseBtn.signal_clicked().connect([this] { Close(); });
  FBrowser.OnFindResult.connect(sigc::mem_fun(*this, &TFindBar::ShowResult));
  FBrowser.OnNavigationCompleted.connect(sigc::mem_fun(*this, &TFindBar::NavigationCompleted));
}

// A new page has other matches.
void TFindBar::NavigationCompleted(const TCoreWebView2NavigationCompletedEventArgs&) {
  if (IsOpen() && !Text().empty()) Search();
}

void TFindBar::Open() {
  // Read before the bar is shown, since IsOpen is plain visibility; an already open bar only gets
  // its text selected again, without a new search.
  const bool wasOpen = IsOpen();
  set_visible(true);
  FindEdt.grab_focus();
  FindEdt.select_region(0, -1);
  if (!wasOpen && !Text().empty()) Search();
}

void TFindBar::Close() {
  if (!IsOpen()) return;
  if (TFindInPage* find = FBrowser.Find()) find->Stop();
  ResultLbl.set_text("");
  set_visible(false);
  if (FGiveBackKeyboard) FGiveBackKeyboard();
}

bool TFindBar::HasKeyboard() const {
  auto* root = dynamic_cast<const Gtk::Window*>(get_root());
  const Gtk::Widget* focus = root ? root->get_focus() : nullptr;
  // GTK 4 puts the focus on a text widget inside the entry, not on FindEdt itself, hence the
  // ancestor test.
  return IsOpen() && focus && (focus == this || focus->is_ancestor(const_cast<TFindBar&>(*this)));
}

void TFindBar::Next() {
  if (TFindInPage* find = FBrowser.Find(); find && !Text().empty()) find->Next();
}

void TFindBar::Previous() {
  if (TFindInPage* find = FBrowser.Find(); find && !Text().empty()) find->Previous();
}

void TFindBar::Search() {
  TFindInPage* find = FBrowser.Find();
  // SetText on a hidden bar also lands here through signal_changed; Open runs that search later.
  if (!IsOpen() || !find) return;
  if (Text().empty()) {
    find->Stop();
    ResultLbl.set_text("");
    return;
  }
  find->Start(Text(), MatchCase());
}

void TFindBar::ShowResult(std::int32_t aActive, std::int32_t aCount) {
  // A result arriving after closing or clearing must not refill the emptied label.
  if (!IsOpen() || Text().empty()) return;
  if (aCount <= 0)
    ResultLbl.set_text("No matches");
  else
    ResultLbl.set_text(std::to_string(aActive) + " of " + std::to_string(aCount));
}
