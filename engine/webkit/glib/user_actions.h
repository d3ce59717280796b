// The user's own actions on a view, for what a page may do only once per
// action (open a window, start a download).
#pragma once
#include <cstdint>

#include <webkit/webkit.h>

#include "engine/webkit/glib/gobject_ptr.h"

// Counts the user's actions on the view: each press of a pointer button,
// touch or key, seen before the page gets it.
class TUserActions {
 public:
  explicit TUserActions(WebKitWebView* aView) : FView(GTK_WIDGET(aView)) {
    // Capture: seen before the page gets the event, so that the action is
    // counted when the page's handler acts on it.
    FInput = GRef<GtkEventController>::Ref(gtk_event_controller_legacy_new());
    gtk_event_controller_set_propagation_phase(FInput.get(), GTK_PHASE_CAPTURE);
    FInputSignal = GSignalConnection(FInput.get(), "event", G_CALLBACK(OnEvent), this);
    // The view holds the controller from here; FInput keeps it for the removal.
    gtk_widget_add_controller(FView, FInput.get());
  }
  ~TUserActions() {
    FInputSignal.disconnect();
    if (gtk_event_controller_get_widget(FInput.get()) == FView) gtk_widget_remove_controller(FView, FInput.get());
  }
  TUserActions(const TUserActions&) = delete;
  TUserActions& operator=(const TUserActions&) = delete;
  // 0 before the first.
  std::uint64_t Count() const { return FCount; }

 private:
  static gboolean OnEvent(GtkEventControllerLegacy*, GdkEvent* aEvent, gpointer aSelf) {
    switch (gdk_event_get_event_type(aEvent)) {
      case GDK_BUTTON_PRESS:
      case GDK_KEY_PRESS:
      case GDK_TOUCH_BEGIN:
        ++static_cast<TUserActions*>(aSelf)->FCount;
        break;
      default:
        break;
    }
    return FALSE;  // the page still gets it
  }
  GtkWidget* FView;
  GRef<GtkEventController> FInput;
  GSignalConnection FInputSignal;
  std::uint64_t FCount = 0;
};

