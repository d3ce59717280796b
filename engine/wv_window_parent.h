// The host control the browser draws into: a box in the window design.
#pragma once
#include <gtkmm/box.h>

class TWVWindowParent {
 public:
  explicit TWVWindowParent(Gtk::Box& aHost) : FHost(aHost) {}
  Gtk::Box& Host() { return FHost; }
  // GTK lays the browser out in the host's whole area by itself; this only
  // asks for a new layout pass, as a resize would.
  void UpdateSize() { FHost.queue_resize(); }

 private:
  Gtk::Box& FHost;
};
