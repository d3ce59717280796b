/*
 * Turns certain link clicks into requests for a new window. OnDecidePolicy sees the view's
 * navigation decisions, lets OpensElsewhere pick out the clicks, tells the engine to ignore those
 * and passes the address to OpenInNewWindow. That posts the request, so OnNewWindowRequested is
 * emitted later, with a TLinkWindowArgs through which one browser can take the window.
 */
#include "engine/webkit/page/link_clicks.h"

#include "engine/wv_browser.h"

namespace {

constexpr guint kMiddleButton = 2;

// The window takes any browser not yet created; that browser loads the
// address itself, so the page is not the clicked page's child.
class TLinkWindowArgs final : public TCoreWebView2NewWindowRequestedEventArgs {
 public:
  explicit TLinkWindowArgs(std::string aUri) : FUri(std::move(aUri)) {}
  std::string Uri() const override { return FUri; }
  bool IsUserInitiated() const override { return true; }
  TCoreWebView2WindowFeatures WindowFeatures() const override { return {}; }
  bool SetNewWindow(TWVBrowser& aBrowser) override {
    // Only the first fitting browser gets the window; a later call returns false, as does one with
    // a browser already initialized.
    if (FTaken || aBrowser.Initialized()) return false;
    FTaken = true;
    return true;
  }

 private:
  std::string FUri;
  bool FTaken = false;
};

}  // namespace

TWebKitLinkClicks::TWebKitLinkClicks(TWebKitHost& aHost)
    : FHost(aHost), FDecidePolicy(aHost.View(), "decide-policy", G_CALLBACK(OnDecidePolicy), this) {}

TWebKitLinkClicks::~TWebKitLinkClicks() {
  // The posted work holds a bare pointer to this object, so it is dropped before the object goes.
  FOpen.Clear();
  FDecidePolicy.disconnect();
}

bool TWebKitLinkClicks::OpensElsewhere(WebKitNavigationAction* aAction) {
  // Other navigations, such as a reload or a form sent with Ctrl held, stay in the page.
  if (webkit_navigation_action_get_navigation_type(aAction) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return false;
  const guint modifiers = webkit_navigation_action_get_modifiers(aAction);
  return webkit_navigation_action_get_mouse_button(aAction) == kMiddleButton ||
         (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
}

gboolean TWebKitLinkClicks::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* aDecision,
                                           WebKitPolicyDecisionType aType, gpointer aSelf) {
  // The cast below holds for these two types only; a response decision is another class.
  if (aType != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && aType != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(aDecision));
  if (!OpensElsewhere(action)) return FALSE;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  // Without an address there is nothing to open, so the engine decides as usual.
  if (!uri || !*uri) return FALSE;
  webkit_policy_decision_ignore(aDecision);
  static_cast<TWebKitLinkClicks*>(aSelf)->OpenInNewWindow(uri);
  return TRUE;
}

void TWebKitLinkClicks::OpenInNewWindow(const std::string& aUri) {
  // The address is copied, since the engine's string need not outlive the signal. The arguments
  // live only during the emit, so a handler must call SetNewWindow before it returns.
  FOpen.Post([this, aUri] {
    TLinkWindowArgs args(aUri);
    FHost.Browser().OnNewWindowRequested.emit(args);
  });
}
