#include "engine/webkit/page/page_windows.h"

#include <algorithm>

#include "engine/webkit/browser/webkit_browser.h"
#include "engine/wv_browser.h"

namespace {

class TWebKitNewWindowArgs final : public TCoreWebView2NewWindowRequestedEventArgs {
 public:
  TWebKitNewWindowArgs(WebKitWebView* aView, std::string aUri, bool aUserGesture)
      : FView(aView), FUri(std::move(aUri)), FUserGesture(aUserGesture) {}
  std::string Uri() const override { return FUri; }
  bool IsUserInitiated() const override { return FUserGesture; }
  TCoreWebView2WindowFeatures WindowFeatures() const override {
    TCoreWebView2WindowFeatures features;
    WebKitWindowProperties* properties = webkit_web_view_get_window_properties(FView);
    if (!properties) return features;
    GdkRectangle geometry{};
    webkit_window_properties_get_geometry(properties, &geometry);
    // The engine tells the new window's frame, not what the page asked:
    // what the page left out is the frame of the view not yet shown, at 0,0
    // and of the engine's smallest window size (100 by 100, to which it
    // also raises smaller requests). That size counts as none asked for.
    constexpr int kEngineMinimum = 100;
    features.HasPosition = geometry.x != 0 || geometry.y != 0;
    features.Left = geometry.x;
    features.Top = geometry.y;
    features.HasSize = geometry.width > kEngineMinimum || geometry.height > kEngineMinimum;
    features.Width = geometry.width;
    features.Height = geometry.height;
    features.ShouldDisplayMenuBar = webkit_window_properties_get_menubar_visible(properties);
    features.ShouldDisplayStatus = webkit_window_properties_get_statusbar_visible(properties);
    features.ShouldDisplayToolbar = webkit_window_properties_get_toolbar_visible(properties);
    features.ShouldDisplayScrollBars = webkit_window_properties_get_scrollbars_visible(properties);
    return features;
  }
  bool SetNewWindow(TWVBrowser& aBrowser) override {
    auto* browser = dynamic_cast<TWebKitBrowser*>(&aBrowser);
    if (FTaken || !browser || !browser->AdoptView(GRef<WebKitWebView>::Ref(FView))) return false;
    FTaken = true;
    return true;
  }
  bool Taken() const { return FTaken; }

 private:
  WebKitWebView* FView;
  std::string FUri;
  bool FUserGesture;
  bool FTaken = false;
};

}  // namespace

TWebKitWindows::TWebKitWindows(TWebKitHost& aHost) : FHost(aHost), FPopupLimit(aHost.View()) {
  FSignals.emplace_back(FHost.View(), "create", G_CALLBACK(OnCreate), this);
  FSignals.emplace_back(FHost.View(), "close", G_CALLBACK(OnClose), this);
}

TWebKitWindows::~TWebKitWindows() {
  FDrop.Clear();
  FSignals.clear();
  FPending.clear();
}

GtkWidget* TWebKitWindows::OnCreate(WebKitWebView* aView, WebKitNavigationAction* aAction, gpointer aSelf) {
  auto* self = static_cast<TWebKitWindows*>(aSelf);
  // Refused as the engine refuses one asked for without a click: the
  // page's window.open() gets null.
  if (!self->FPopupLimit.Allow(aAction)) return nullptr;
  WebKitURIRequest* request = webkit_navigation_action_get_request(aAction);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  // Its own content manager, as every browser has (content rules are per
  // window); the settings are the opener's.
  GRef<WebKitUserContentManager> content = GRef<WebKitUserContentManager>::Adopt(webkit_user_content_manager_new());
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", aView, "settings",
                                            webkit_web_view_get_settings(aView), "user-content-manager",
                                            content.get(), nullptr));
  auto pending = std::make_unique<TPending>();
  // Our own reference; the engine takes none from the signal's answer.
  pending->View = GRef<WebKitWebView>::Adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
  pending->Uri = uri ? uri : "";
  pending->UserGesture = webkit_navigation_action_is_user_gesture(aAction);
  pending->ReadyToShow = GSignalConnection(view, "ready-to-show", G_CALLBACK(OnReadyToShow), self);
  self->FPending.push_back(std::move(pending));
  return GTK_WIDGET(view);
}

void TWebKitWindows::OnReadyToShow(WebKitWebView* aView, gpointer aSelf) { static_cast<TWebKitWindows*>(aSelf)->Offer(aView); }

void TWebKitWindows::Offer(WebKitWebView* aView) {
  auto it = std::find_if(FPending.begin(), FPending.end(),
                         [aView](const std::unique_ptr<TPending>& aPending) { return aPending->View.get() == aView; });
  if (it == FPending.end()) return;
  std::unique_ptr<TPending> pending = std::move(*it);
  FPending.erase(it);
  pending->ReadyToShow.disconnect();
  TWebKitNewWindowArgs args(aView, pending->Uri, pending->UserGesture);
  FHost.Browser().OnNewWindowRequested.emit(args);
  if (args.Taken()) return;
  if (args.Handled) g_debug("A new window was handled without a browser; the page gets none");
  // Nobody took it: the page's window object ends up closed.
  FDropped.push_back(std::move(pending->View));
  FDrop.Post([this] { FDropped.clear(); });
}

void TWebKitWindows::OnClose(WebKitWebView*, gpointer aSelf) {
  static_cast<TWebKitWindows*>(aSelf)->FHost.Browser().OnWindowCloseRequested.emit();
}
