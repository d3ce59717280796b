// The navigation machine of the WebKitGTK browser: the only subscriber to the
// view's load signals and its policy decisions (see TWebKitHost). One navigation is one start and one completion for the
// window; WebKit's own error page (a second load of its own) and the loads
// retried within a navigation are hidden from it. The parts hear of the main
// load through TWebKitPart's hooks, in their order.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <webkit/webkit.h>

#include "engine/webkit/glib/gobject_ptr.h"
#include "engine/webkit/webkit_host.h"

class TWebKitParts;

class TWebKitNavigation {
 public:
  // Connects to the host's view, which exists: before the parts connect theirs.
  explicit TWebKitNavigation(TWebKitHost& aHost);
  TWebKitNavigation(const TWebKitNavigation&) = delete;
  TWebKitNavigation& operator=(const TWebKitNavigation&) = delete;

  // The parts told of the main load; none (null) while they are destroyed.
  void TellParts(TWebKitParts* aParts) { FParts = aParts; }

  // Every command that starts a navigation of the program's own goes
  // through here. WebKit loads its error page a moment after the failed load
  // has ended, and that load cancels any navigation asked for before it: such
  // a navigation waits until the error page has loaded (or, should the
  // engine's not come, kErrorPageWaitMs; Quillet's own always comes) and
  // then goes.
  void StartUserNavigation(std::function<void()> aLoad);
  static constexpr guint kErrorPageWaitMs = 2000;
  // A navigation still waiting (for the error page, or held) never starts.
  void Stop();
  // See TWebKitHost.
  void RetryMainLoad(const std::string& aUri, guint aDelayMs);
  void HoldUserLoads() { ++FUserLoadHolds; }
  void ReleaseUserLoads();
  void ShowOwnPage(const std::string& aHtml, const std::string& aUri);

 private:
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer);
  void FollowLoad(WebKitWebView* aView, WebKitLoadEvent aEvent);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
  static void OnTitleChanged(WebKitWebView*, GParamSpec*, gpointer);
  static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
  template <typename THook>
  void Tell(THook aHook);

  TWebKitHost& FHost;
  TWebKitParts* FParts = nullptr;
  std::vector<GSignalConnection> FSignals;

  enum class TNavPhase { Idle, Loading, Retrying, ErrorPagePending, ErrorPageLoading };
  TNavPhase FNavPhase = TNavPhase::Idle;
  bool FRetriedInternalError = false;
  // Tries of a page load the engine cancelled after the session's connections
  // were dropped, each later than the one before (kCancelledRetryStepMs more,
  // up to kCancelledRetryMaxMs): about 3 s in all.
  static constexpr int kCancelledRetries = 8;
  static constexpr guint kCancelledRetryStepMs = 100;
  static constexpr guint kCancelledRetryMaxMs = 500;
  int FCancelledRetries = 0;
  std::string FRetryUri;
  GSourceHolder FRetry;
  std::function<void()> FDeferredLoad;
  GSourceHolder FDeferredRun;
  int FUserLoadHolds = 0;
  bool FOwnPageDue = false;  // the page due is Quillet's own (ShowOwnPage), not the engine's
  void RunDeferredLoadSoon(guint aDelayMs);
  void RunDeferredLoad();
  void DropDeferredLoad();
  bool FLoadFailed = false;
  int FStatusCode = 0;
  bool FResponseSeen = false;  // this load had a main response of its own
  bool FRestoredPage = false;  // this load showed a page the engine kept
  void TakeRestoredPageStatus(WebKitWebView* aView);
};
