/*
 * Runs a search through WebKit's find controller and works out which match is active. Start, Step
 * and Stop note in FAsked what was asked before calling the controller, and the signal handlers
 * read it to tell how to move FActive. FActive counts from 1, with 0 for no match. Each handled
 * answer is sent on by Report as the active match and the count.
 */
#include "engine/webkit/page/find_in_page.h"

#include <algorithm>

#include "engine/wv_browser.h"

TWebKitFind::TWebKitFind(TWebKitHost& aHost) : FHost(aHost) {
  FSignals.emplace_back(Controller(), "found-text", G_CALLBACK(OnFound), this);
  FSignals.emplace_back(Controller(), "failed-to-find-text", G_CALLBACK(OnFailed), this);
}

TWebKitFind::~TWebKitFind() { FSignals.clear(); }

WebKitFindController* TWebKitFind::Controller() const { return webkit_web_view_get_find_controller(FHost.View()); }

bool TWebKitFind::Start(const std::string& aText, bool aMatchCase) {
  if (aText.empty()) {
    Stop();
    return true;
  }
  guint options = WEBKIT_FIND_OPTIONS_WRAP_AROUND;
  if (!aMatchCase) options |= WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE;
  FAsked = TAsked::Start;
  webkit_find_controller_search(Controller(), aText.c_str(), options, kMaxMatches);
  return true;
}

bool TWebKitFind::Step(bool aForward) {
  // Without a search there is nothing to step through, and no result is reported.
  if (!webkit_find_controller_get_search_text(Controller())) return false;
  FAsked = aForward ? TAsked::Next : TAsked::Previous;
  if (aForward)
    webkit_find_controller_search_next(Controller());
  else
    webkit_find_controller_search_previous(Controller());
  return true;
}

void TWebKitFind::Stop() {
  // Set before the search is finished, so that an answer still arriving is ignored by both
  // handlers and cannot bring back old numbers.
  FAsked = TAsked::None;
  webkit_find_controller_search_finish(Controller());
  FActive = 0;
  FCount = 0;
}

// aCount is capped while still unsigned, so even the largest guint becomes 1000 and not a negative
// number.
void TWebKitFind::OnFound(WebKitFindController*, guint aCount, gpointer aSelf) {
  auto* self = static_cast<TWebKitFind*>(aSelf);
  // A step reports one match found, not how many there are: the count is
  // the search's.
  auto count = static_cast<std::int32_t>(std::min(aCount, kMaxMatches));
  if (self->FAsked != TAsked::Start && self->FCount > 0) count = self->FCount;
  switch (self->FAsked) {
    case TAsked::None:
      return;
    case TAsked::Start:
      self->FActive = count > 0 ? 1 : 0;
      break;
    case TAsked::Next:
      // With 5 matches, 2 leads to 3, and 5 leads to 5 % 5 + 1 = 1.
      self->FActive = count > 0 ? self->FActive % count + 1 : 0;
      break;
    case TAsked::Previous:
      // Adding count keeps the remainder from going negative at the first match: with 5 matches, 1
      // leads to (1 + 5 - 2) % 5 + 1 = 5, and 3 leads to 2.
      self->FActive = count > 0 ? (self->FActive + count - 2) % count + 1 : 0;
      break;
  }
  self->FCount = count;
  self->Report();
}

void TWebKitFind::OnFailed(WebKitFindController*, gpointer aSelf) {
  auto* self = static_cast<TWebKitFind*>(aSelf);
  if (self->FAsked == TAsked::None) return;
  self->FActive = 0;
  self->FCount = 0;
  self->Report();
}

void TWebKitFind::Report() { FHost.Browser().OnFindResult.emit(FActive, FCount); }
