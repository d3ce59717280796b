// The zoom level, shown over the page's top right corner whenever it is not
// 100 %, as current browsers show it beside the address: otherwise nothing
// tells the user why a page looks larger or smaller. It lets the pointer
// through to the page.
#pragma once
#include <string>

#include <gtkmm/label.h>

#include "engine/wv_browser.h"

class TZoomIndicator final : public Gtk::Label {
 public:
  explicit TZoomIndicator(const TWVBrowser& aBrowser);
  // Follows the browser's zoom step: shown with its level, or hidden at 100 %.
  void Update();
  static std::string Text(int aPercent) { return "Zoom " + std::to_string(aPercent) + " %"; }

 private:
  const TWVBrowser& FBrowser;
};
