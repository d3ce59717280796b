#include "engine/webkit/page/popup_limit.h"

bool TPopupLimit::Allow(WebKitNavigationAction* aAction) {
  // A window asked for without an action has been let through by the engine
  // itself: it stays the engine's decision.
  if (!webkit_navigation_action_is_user_gesture(aAction)) return true;
  if (FActions.Count() == FUsed) return false;
  FUsed = FActions.Count();
  return true;
}
