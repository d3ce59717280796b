// One window a page may open per user action. The engine lets a page open a
// window from a click or a key, but then lets the same click's handler open
// as many as it likes; a current browser opens one and refuses the rest as it
// refuses a window asked for without any action. Each press of a pointer
// button, touch or key on the view gives the page one window again.
#pragma once
#include <webkit/webkit.h>

#include "engine/webkit/glib/gobject_ptr.h"

class TPopupLimit {
 public:
  explicit TPopupLimit(WebKitWebView* aView);
  ~TPopupLimit();
  TPopupLimit(const TPopupLimit&) = delete;
  TPopupLimit& operator=(const TPopupLimit&) = delete;

  // True when the page may have the window aAction asks for; counts it.
  bool Allow(WebKitNavigationAction* aAction);

 private:
  static gboolean OnEvent(GtkEventControllerLegacy*, GdkEvent* aEvent, gpointer aSelf);
  GtkWidget* FView;
  GRef<GtkEventController> FInput;
  GSignalConnection FInputSignal;
  bool FWindowLeft = false;  // the last action's one window is not used yet
};
