// A press whose release GTK is about to deliver must not be cancelled by a
// pointer position GDK made up in the meantime.
//
// After a relayout GDK makes up a motion event (time GDK_CURRENT_TIME) from
// the pointer's state as the X server has it at that moment. On a loaded
// machine the server may already have taken the button's release while this
// process has not yet read it: the made-up motion then says "no button held"
// between the press and its release, and GTK's click gesture (4.8) resets on it.
// The real release that follows is unpaired, and a web view never passes it
// to its page: the page saw mousedown, no mouseup and no click.
#pragma once
#include <gtk/gtk.h>

// Which events a widget should not see: a made-up motion that contradicts a
// press the widget has been given and whose release has not come yet. The
// real events come in order and are believed.
class TStalePointerFilter {
 public:
  // Takes an event the widget is about to see; true when it must be dropped.
  bool Drops(GdkEventType aType, guint32 aTime, GdkModifierType aState, guint aButton);

 private:
  GdkModifierType FHeld = GdkModifierType(0);
};

// Puts the filter in front of everything aWidget and its own controllers
// handle, for as long as aWidget lives.
void FilterStalePointerState(GtkWidget* aWidget);
