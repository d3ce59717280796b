// Windows a page opens and closes: the view's create, ready-to-show and close
// signals. A page asking for a window gets a view related to its own (same
// web process where the engine allows, same session, window.opener); the
// window is asked for only once the engine has told the page's wishes for
// it (ready-to-show), and a view nobody took is dropped.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <webkit/webkit.h>

#include "engine/webkit/glib/gobject_ptr.h"
#include "engine/webkit/page/popup_limit.h"
#include "engine/webkit/webkit_host.h"

class TWebKitWindows final : public TWebKitPart {
 public:
  explicit TWebKitWindows(TWebKitHost& aHost);
  ~TWebKitWindows() override;

  // Views made for the page and not yet given to a window.
  std::size_t PendingViews() const { return FPending.size(); }

 private:
  struct TPending {
    GRef<WebKitWebView> View;
    std::string Uri;
    bool UserGesture = false;
    GSignalConnection ReadyToShow;
  };
  static GtkWidget* OnCreate(WebKitWebView* aView, WebKitNavigationAction* aAction, gpointer aSelf);
  static void OnReadyToShow(WebKitWebView* aView, gpointer aSelf);
  static void OnClose(WebKitWebView* aView, gpointer aSelf);
  void Offer(WebKitWebView* aView);

  TWebKitHost& FHost;
  TPopupLimit FPopupLimit;
  std::vector<GSignalConnection> FSignals;
  std::vector<std::unique_ptr<TPending>> FPending;
  // Views nobody took, dropped from the main loop (not inside their own signal).
  std::vector<GRef<WebKitWebView>> FDropped;
  GSourceHolder FDrop;
};
