#include "mainwindow/zoom_indicator.h"

#include <gtkmm/overlay.h>

#include "mainwindow/quillet_frm.h"

TZoomIndicator::TZoomIndicator(const TWVBrowser& aBrowser) : FBrowser(aBrowser) {
  add_css_class("zoom-level");
  set_halign(Gtk::Align::END);
  set_valign(Gtk::Align::START);
  set_can_target(false);
  set_can_focus(false);
  set_visible(false);
}

void TZoomIndicator::Update() {
  const int percent = TWVBrowser::ZoomStepValues[FBrowser.ZoomStep()];
  set_text(Text(percent));
  set_visible(percent != 100);
}

// The three zoom commands move the browser's step, and only they do (a key
// goes through them too); the indicator is made over the page at the first.
void TQuilletFrm::ShowZoomLevel() {
  if (!FZoomIndicator) {
    auto* overlay = dynamic_cast<Gtk::Overlay*>(WVWindowParent1Host->get_parent());
    if (!overlay) return;
    FZoomIndicator = Gtk::make_managed<TZoomIndicator>(WVBrowser1);
    overlay->add_overlay(*FZoomIndicator);
  }
  FZoomIndicator->Update();
}
