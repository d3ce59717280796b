// One window a page may open per user action. The engine lets a page open a
// window from a click or a key, but then lets the same click's handler open
// as many as it likes; a current browser opens one and refuses the rest as it
// refuses a window asked for without any action.
#pragma once
#include <cstdint>

#include <webkit/webkit.h>

#include "engine/webkit/glib/user_actions.h"

class TPopupLimit {
 public:
  explicit TPopupLimit(WebKitWebView* aView) : FActions(aView) {}
  // True when the page may have the window aAction asks for; counts it.
  bool Allow(WebKitNavigationAction* aAction);

 private:
  TUserActions FActions;
  // The action whose one window was given. None at first: a window the
  // engine reports as the user's before any press or key was seen came from
  // the program's own script, run through the engine as the user's.
  static constexpr std::uint64_t kNone = UINT64_MAX;
  std::uint64_t FUsed = kNone;
};
