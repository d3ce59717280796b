// A link clicked with the middle button, or with Ctrl or Shift held, opens in
// a window of its own instead of replacing the page, as in every current
// browser. The new window's page has no opener, as with the engine's own
// "Open Link in New Window": it loads the address as if typed there.
#pragma once
#include <string>
#include <vector>

#include <webkit/webkit.h>

#include "engine/webkit/glib/gobject_ptr.h"
#include "engine/webkit/webkit_host.h"

class TWebKitLinkClicks final : public TWebKitPart {
 public:
  explicit TWebKitLinkClicks(TWebKitHost& aHost);
  ~TWebKitLinkClicks() override;
  TWebKitLinkClicks(const TWebKitLinkClicks&) = delete;
  TWebKitLinkClicks& operator=(const TWebKitLinkClicks&) = delete;

  // True for a link click the page must not follow itself.
  static bool OpensElsewhere(WebKitNavigationAction* aAction);

 private:
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
  void OpenInNewWindow(const std::string& aUri);

  TWebKitHost& FHost;
  GSignalConnection FDecidePolicy;
  // The window is asked for from the main loop, outside the engine's signal.
  GSourceHolder FOpen;
};
