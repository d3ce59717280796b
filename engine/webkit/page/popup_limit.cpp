#include "engine/webkit/page/popup_limit.h"

TPopupLimit::TPopupLimit(WebKitWebView* aView) : FView(GTK_WIDGET(aView)) {
  // Seen before the page gets the event, so the action's window is there
  // when the page's handler asks for it.
  FInput = GRef<GtkEventController>::Ref(gtk_event_controller_legacy_new());
  gtk_event_controller_set_propagation_phase(FInput.get(), GTK_PHASE_CAPTURE);
  FInputSignal = GSignalConnection(FInput.get(), "event", G_CALLBACK(OnEvent), this);
  // The view holds the controller from here; FInput keeps it for the removal.
  gtk_widget_add_controller(FView, FInput.get());
}

TPopupLimit::~TPopupLimit() {
  FInputSignal.disconnect();
  if (gtk_event_controller_get_widget(FInput.get()) == FView) gtk_widget_remove_controller(FView, FInput.get());
}

gboolean TPopupLimit::OnEvent(GtkEventControllerLegacy*, GdkEvent* aEvent, gpointer aSelf) {
  switch (gdk_event_get_event_type(aEvent)) {
    case GDK_BUTTON_PRESS:
    case GDK_KEY_PRESS:
    case GDK_TOUCH_BEGIN:
      static_cast<TPopupLimit*>(aSelf)->FWindowLeft = true;
      break;
    default:
      break;
  }
  return FALSE;  // the page still gets it
}

bool TPopupLimit::Allow(WebKitNavigationAction* aAction) {
  // A window asked for without an action has been let through by the engine
  // (its own menu's "Open Link in New Window" comes so): it stays the
  // engine's decision.
  if (!webkit_navigation_action_is_user_gesture(aAction)) return true;
  if (!FWindowLeft) return false;
  FWindowLeft = false;
  return true;
}
