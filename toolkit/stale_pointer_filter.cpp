#include "toolkit/stale_pointer_filter.h"

namespace {
constexpr guint kButtons = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK;

GdkModifierType ButtonMask(guint aButton) {
  return aButton >= 1 && aButton <= 5 ? GdkModifierType(GDK_BUTTON1_MASK << (aButton - 1)) : GdkModifierType(0);
}
}  // namespace

bool TStalePointerFilter::Drops(GdkEventType aType, guint32 aTime, GdkModifierType aState, guint aButton) {
  switch (aType) {
    case GDK_BUTTON_PRESS:
      FHeld = GdkModifierType(FHeld | ButtonMask(aButton));
      return false;
    case GDK_BUTTON_RELEASE:
      FHeld = GdkModifierType(FHeld & ~ButtonMask(aButton));
      return false;
    case GDK_MOTION_NOTIFY:
      if (aTime == GDK_CURRENT_TIME) return (FHeld & ~aState) != 0;
      // A real motion tells the buttons as they were when it happened; one
      // released where this widget never heard of it is no longer held.
      FHeld = GdkModifierType(aState & kButtons);
      return false;
    case GDK_GRAB_BROKEN:
      // The release goes to whoever took the pointer.
      FHeld = GdkModifierType(0);
      return false;
    default:
      return false;
  }
}

void FilterStalePointerState(GtkWidget* aWidget) {
  GtkEventController* controller = gtk_event_controller_legacy_new();
  // Capture: the widget's own gestures come after it, and see nothing it drops.
  gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
  auto* filter = new TStalePointerFilter;
  g_signal_connect_data(
      controller, "event",
      G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* aEvent, gpointer aFilter) -> gboolean {
        const GdkEventType type = gdk_event_get_event_type(aEvent);
        const guint button =
            type == GDK_BUTTON_PRESS || type == GDK_BUTTON_RELEASE ? gdk_button_event_get_button(aEvent) : 0;
        return static_cast<TStalePointerFilter*>(aFilter)->Drops(type, gdk_event_get_time(aEvent),
                                                                 gdk_event_get_modifier_state(aEvent), button);
      }),
      filter, +[](gpointer aFilter, GClosure*) { delete static_cast<TStalePointerFilter*>(aFilter); },
      GConnectFlags(0));
  gtk_widget_add_controller(aWidget, controller);
}
