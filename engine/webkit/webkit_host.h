// What a part of the WebKitGTK browser may reach: the view and its engine
// objects, the cancellable that ends its asynchronous work, and the interface
// browser whose events it raises and whose settings it reads. The browser's
// navigation machine (TWebKitNavigation) is the only subscriber to the view's
// load signals and to its policy decisions; it hides the engine's own
// error-page loads and calls the parts' hooks (TWebKitPart) in the parts'
// order. A hook either tells (every part hears it, and none answers) or asks
// for a decision (the first part that decides answers, and the parts after it
// are not asked).
#pragma once
#include <string>

#include <webkit/webkit.h>

class TWVBrowser;

class TWebKitHost {
 public:
  virtual WebKitWebView* View() const = 0;
  virtual WebKitNetworkSession* Session() const = 0;
  virtual WebKitUserContentManager* ContentManager() const = 0;
  // Cancelled as the browser goes, before any part is destroyed.
  virtual GCancellable* Cancellable() const = 0;
  virtual TWVBrowser& Browser() = 0;
  // Loads aUri again within the current navigation, after aDelayMs: the
  // window sees neither the failure of the first try nor a new navigation.
  virtual void RetryMainLoad(const std::string& aUri, guint aDelayMs = 0) = 0;
  // A part that needs the engine to have done something before the
  // program's next load holds the program's loads: one asked for meanwhile
  // waits (a later one replaces it) and goes at the last release.
  virtual void HoldUserLoads() = 0;
  virtual void ReleaseUserLoads() = 0;
  // Shows aHtml as the page at aUri in place of the engine's error page (or
  // of a page whose process ended), in a load the window does not see.
  virtual void ShowOwnPage(const std::string& aHtml, const std::string& aUri) = 0;
  // A text for the status bar, told as the engine's status text is.
  virtual void ShowStatusText(const std::string& aText) = 0;

 protected:
  ~TWebKitHost() = default;
};

class TWebKitPart {
 public:
  TWebKitPart() = default;
  virtual ~TWebKitPart() = default;
  // A part is made in place for its view and holds connections to it.
  TWebKitPart(const TWebKitPart&) = delete;
  TWebKitPart& operator=(const TWebKitPart&) = delete;

  // --- told, every part --------------------------------------------------
  // The program asks for a load of its own (an address, Back, Forward,
  // Reload, markup), before the engine is asked: the part may hold it.
  virtual void UserLoadAsked() {}
  // A navigation's main load began (not a retry of it, not an error page).
  virtual void MainLoadStarted() {}
  // Its first bytes arrived: the page shown is now the new one.
  virtual void MainLoadCommitted() {}
  // It ended, successfully or not, and its completion has been raised: the
  // window's handlers have run, so what a part raises from here comes after
  // the completion, and its status text does not replace the part's. Any
  // error page follows unreported. (A load cut short by the end of the web
  // process is completed for the window only.)
  virtual void AfterNavigationCompleted() {}
  // It failed (AfterNavigationCompleted follows); not called for a load
  // retried in place.
  virtual void MainLoadFailed(const char* /*aFailingUri*/, const GError* /*aError*/) {}
  // The engine began a load of the view, whatever it is for: a navigation's
  // main load, a retry of it, or the engine's error page.
  virtual void EngineLoadStarted() {}
  // The engine asks what to do with a navigation, a new window or a
  // response; every part hears of it before any part decides.
  virtual void PolicyAsked(WebKitPolicyDecision* /*aDecision*/, WebKitPolicyDecisionType /*aType*/) {}

  // --- asked, until one decides ------------------------------------------
  // Before a failure is reported: true when the part knows the engine itself
  // cut the load short (not a stop, not the network), so that the same load
  // is asked once more within this navigation.
  virtual bool RetriesFailedMainLoad(const char* /*aFailingUri*/, const GError* /*aError*/) { return false; }
  // The page's process was ended through the engine's API: true when this
  // part ended it on purpose (and goes on from there), so that the window
  // is told of no failure.
  virtual bool EndedWebProcess() { return false; }
  // True when the part has answered aDecision (used, ignored, downloaded);
  // false leaves it to the parts after it, and at last to the engine.
  virtual bool DecidesPolicy(WebKitPolicyDecision* /*aDecision*/, WebKitPolicyDecisionType /*aType*/) {
    return false;
  }
  // Before the engine's internal error is retried: true when the part knows
  // the load was cut by an engine process that ended under it, so that the
  // failure is reported instead.
  virtual bool EndsFailedMainLoad(const char* /*aFailingUri*/, const GError* /*aError*/) { return false; }
  // The failure is about to get the engine's error page: true when the part
  // has shown a page of its own instead (TWebKitHost::ShowOwnPage). The
  // first part that does wins.
  virtual bool ReplacesErrorPage(const char* /*aFailingUri*/, const GError* /*aError*/) { return false; }
  // The page's web process ended; aUri and aTitle are the page's as it died
  // (the engine forgets both just after).
  virtual void WebProcessEnded(WebKitWebProcessTerminationReason /*aReason*/, const std::string& /*aUri*/,
                               const std::string& /*aTitle*/) {}
};
