#include "engine/webkit/browser/navigation.h"

#include <algorithm>

#include "common/debug_log.h"
#include "engine/webkit/browser/browser_parts.h"
#include "engine/wv_browser.h"

TWebKitNavigation::TWebKitNavigation(TWebKitHost& aHost) : FHost(aHost) {
  WebKitWebView* view = aHost.View();
  FSignals.emplace_back(view, "load-changed", G_CALLBACK(OnLoadChanged), this);
  FSignals.emplace_back(view, "load-failed", G_CALLBACK(OnLoadFailed), this);
  FSignals.emplace_back(view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  FSignals.emplace_back(view, "notify::title", G_CALLBACK(OnTitleChanged), this);
  FSignals.emplace_back(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
}

template <typename THook>
void TWebKitNavigation::Tell(THook aHook) {
  if (FParts) FParts->Tell(aHook);
}

void TWebKitNavigation::StartUserNavigation(std::function<void()> aLoad) {
  Tell([](TWebKitPart& aPart) { aPart.UserLoadAsked(); });
  const bool errorPageDue = FNavPhase == TNavPhase::ErrorPagePending || FNavPhase == TNavPhase::ErrorPageLoading;
  if (errorPageDue || FUserLoadHolds > 0) {
    FDeferredLoad = std::move(aLoad);  // a later request replaces an earlier one
    // The engine's error page may never come, so its wait is bounded; a page
    // of Quillet's own always ends in the engine's load events (a new web
    // process may take seconds to start first), and a load asked before they
    // come would supersede it, its cancellation then ending the new load.
    if (errorPageDue && !FOwnPageDue && !FDeferredRun.Pending()) RunDeferredLoadSoon(kErrorPageWaitMs);
    return;
  }
  if (FNavPhase == TNavPhase::Retrying) FNavPhase = TNavPhase::Idle;
  aLoad();
}

void TWebKitNavigation::ReleaseUserLoads() {
  if (FUserLoadHolds == 0 || --FUserLoadHolds > 0) return;
  // One waiting for the error page goes when that has loaded (or its wait ends).
  if (FDeferredLoad && !FDeferredRun.Pending()) RunDeferredLoadSoon(0);
}

void TWebKitNavigation::RunDeferredLoadSoon(guint aDelayMs) {
  FDeferredRun.Clear();
  FDeferredRun.Post([this] { RunDeferredLoad(); }, aDelayMs);
}

void TWebKitNavigation::RunDeferredLoad() {
  if (FUserLoadHolds > 0) return;  // the last release runs it
  auto load = std::move(FDeferredLoad);
  DropDeferredLoad();
  if (!load || !FHost.View()) return;
  FOwnPageDue = false;
  FNavPhase = TNavPhase::Idle;
  load();
}

void TWebKitNavigation::DropDeferredLoad() {
  FDeferredLoad = nullptr;
  FDeferredRun.Clear();
}

void TWebKitNavigation::Stop() {
  DropDeferredLoad();
  webkit_web_view_stop_loading(FHost.View());
}

void TWebKitNavigation::OnLoadChanged(WebKitWebView* aView, WebKitLoadEvent aEvent, gpointer aSelf) {
  auto* self = static_cast<TWebKitNavigation*>(aSelf);
  // Before the machine's own step, whose events reach the window (which may
  // let the browser go meanwhile).
  if (aEvent == WEBKIT_LOAD_STARTED) self->Tell([](TWebKitPart& aPart) { aPart.EngineLoadStarted(); });
  self->FollowLoad(aView, aEvent);
}

void TWebKitNavigation::FollowLoad(WebKitWebView* aView, WebKitLoadEvent aEvent) {
  auto* self = this;
  switch (aEvent) {
    case WEBKIT_LOAD_STARTED:
      if (self->FNavPhase == TNavPhase::ErrorPagePending) {
        self->FNavPhase = TNavPhase::ErrorPageLoading;
        return;
      }
      if (self->FNavPhase == TNavPhase::Retrying) {
        self->FNavPhase = TNavPhase::Loading;
        return;
      }
      self->FRetriedInternalError = false;
      self->FCancelledRetries = 0;
      self->FNavPhase = TNavPhase::Loading;
      self->FLoadFailed = false;
      self->FStatusCode = 0;
      self->FResponseSeen = false;
      self->FRestoredPage = false;
      self->FHost.Browser().OnNavigationStarting.emit();
      self->Tell([](TWebKitPart& aPart) { aPart.MainLoadStarted(); });
      break;
    case WEBKIT_LOAD_REDIRECTED:
      if (self->FNavPhase == TNavPhase::Loading) self->FHost.Browser().OnNavigationStarting.emit();
      break;
    case WEBKIT_LOAD_COMMITTED:
      if (self->FNavPhase == TNavPhase::Loading) {
        if (!self->FResponseSeen) self->TakeRestoredPageStatus(aView);
        self->Tell([](TWebKitPart& aPart) { aPart.MainLoadCommitted(); });
      }
      break;
    case WEBKIT_LOAD_FINISHED:
      if (self->FNavPhase == TNavPhase::Retrying) return;
      if (self->FNavPhase == TNavPhase::ErrorPageLoading) {
        self->FNavPhase = TNavPhase::Idle;
        self->FOwnPageDue = false;
        // From the main loop, outside the engine's signal.
        if (self->FDeferredLoad) self->RunDeferredLoadSoon(0);
        return;
      }
      if (self->FNavPhase == TNavPhase::ErrorPagePending) {
        // The failed load ends here; its error page load follows.
      } else {
        self->FNavPhase = TNavPhase::Idle;
      }
      {
        TCoreWebView2NavigationCompletedEventArgs args(!self->FLoadFailed, self->FLoadFailed ? 0 : self->FStatusCode);
        self->FHost.Browser().OnNavigationCompleted.emit(args);
      }
      self->Tell([](TWebKitPart& aPart) { aPart.AfterNavigationCompleted(); });
      break;
  }
}

gboolean TWebKitNavigation::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* aFailingUri, GError* aError,
                                         gpointer aSelf) {
  auto* self = static_cast<TWebKitNavigation*>(aSelf);
  if (self->FNavPhase == TNavPhase::ErrorPageLoading) return FALSE;
  // The engine sometimes cancels a page it has just restored from its page
  // cache, and shows it all the same: that page did not fail.
  if (self->FRestoredPage && g_error_matches(aError, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
    return FALSE;
  if (self->FNavPhase == TNavPhase::Loading && aFailingUri && *aFailingUri) {
    bool retry = false;
    if (self->FParts)
      retry = self->FParts->Ask([&](TWebKitPart& aPart) { return aPart.RetriesFailedMainLoad(aFailingUri, aError); });
    if (retry) {
      self->RetryMainLoad(aFailingUri, 0);
      return TRUE;
    }
  }
  // A network process that died leaves the web process with one internal
  // error on the next load; the engine has already started a new network
  // process, so the same load is asked once more within this navigation;
  // not when the network process died under this very load (a part says so):
  // that load is reported as interrupted, not sent again unasked.
  bool ended = false;
  self->Tell([&](TWebKitPart& aPart) { ended = aPart.EndsFailedMainLoad(aFailingUri, aError) || ended; });
  if (aError->domain == g_quark_from_static_string("WebKitErrorDomain") && aError->code == 300 && !ended &&
      !self->FRetriedInternalError && aFailingUri && *aFailingUri && self->FNavPhase == TNavPhase::Loading) {
    self->FRetriedInternalError = true;
    self->RetryMainLoad(aFailingUri, 0);
    return TRUE;
  }
  // Dropping the session's connections (TWebKitCertificates::ResetConnectionsWhenIdle)
  // makes the engine end the next HTTPS page load to a host it had shown as
  // "cancelled" (GIO's error, not the network error of a stop), measured
  // seconds later too, and with no word of a certificate; an immediate second
  // try was seen to end so again. A try a moment later reaches the server, so
  // a refusal is reported as one and a good page loads. How long the engine
  // keeps cancelling grows with the machine's load: two tries in a row were
  // cancelled on a busy machine, four (0.6 s) on a busier one.
  if (g_error_matches(aError, G_IO_ERROR, G_IO_ERROR_CANCELLED) && self->FCancelledRetries < kCancelledRetries &&
      aFailingUri && *aFailingUri && self->FNavPhase == TNavPhase::Loading) {
    ++self->FCancelledRetries;
    QuilletDebugOutput("Page load cancelled by the engine, try " + std::to_string(self->FCancelledRetries) + ": " +
                       aFailingUri);
    self->RetryMainLoad(aFailingUri, std::min(kCancelledRetryStepMs * self->FCancelledRetries, kCancelledRetryMaxMs));
    return TRUE;
  }
  self->FLoadFailed = true;
  // WebKit shows no error page for a cancelled load, nor when a load turns into
  // a download or is interrupted by a policy change.
  const bool noErrorPage = g_error_matches(aError, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                           g_error_matches(aError, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
                           g_error_matches(aError, WEBKIT_MEDIA_ERROR, WEBKIT_MEDIA_ERROR_WILL_HANDLE_LOAD) ||
                           g_error_matches(aError, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  if (!noErrorPage) self->FNavPhase = TNavPhase::ErrorPagePending;
  self->Tell([&](TWebKitPart& aPart) { aPart.MainLoadFailed(aFailingUri, aError); });
  // TRUE keeps the engine's own error page away: a part has shown its own.
  bool replaced = false;
  if (!noErrorPage && aFailingUri && *aFailingUri)
    self->Tell([&](TWebKitPart& aPart) { replaced = replaced || aPart.ReplacesErrorPage(aFailingUri, aError); });
  return replaced;
}

// Loaded as the engine loads its error page (ErrorPagePending hides it from
// the window), whether for a failure or for a page whose process ended.
void TWebKitNavigation::ShowOwnPage(const std::string& aHtml, const std::string& aUri) {
  FNavPhase = TNavPhase::ErrorPagePending;
  FOwnPageDue = true;
  webkit_web_view_load_alternate_html(FHost.View(), aHtml.c_str(), aUri.c_str(), nullptr);
}

void TWebKitNavigation::RetryMainLoad(const std::string& aUri, guint aDelayMs) {
  FNavPhase = TNavPhase::Retrying;
  FRetryUri = aUri;
  FRetry.Clear();
  FRetry.Post(
      [this] {
        if (FNavPhase == TNavPhase::Retrying) webkit_web_view_load_uri(FHost.View(), FRetryUri.c_str());
      },
      aDelayMs);
}

// The machine keeps the status of the page's own response; the parts hear
// of the decision, then the first of them that decides answers it (what a
// response leads to, shown or downloaded, say). A decision no part takes is
// the engine's.
gboolean TWebKitNavigation::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* aDecision,
                                           WebKitPolicyDecisionType aType, gpointer aSelf) {
  auto* self = static_cast<TWebKitNavigation*>(aSelf);
  if (aType == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* decision = WEBKIT_RESPONSE_POLICY_DECISION(aDecision);
    if (webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
      WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
      self->FStatusCode = static_cast<int>(webkit_uri_response_get_status_code(response));
      self->FResponseSeen = true;
    }
  }
  if (!self->FParts) return FALSE;
  self->Tell([&](TWebKitPart& aPart) { aPart.PolicyAsked(aDecision, aType); });
  return self->FParts->Ask([&](TWebKitPart& aPart) { return aPart.DecidesPolicy(aDecision, aType); });
}

// Back and Forward to a page restored from the page cache bring no new
// response (the server sees no request), but the engine keeps the one the
// page was shown with, and the page is shown with it again. Markup loaded as
// a string has a response of status 0: such a load keeps 0, as does one
// stopped before any response.
void TWebKitNavigation::TakeRestoredPageStatus(WebKitWebView* aView) {
  WebKitWebResource* page = webkit_web_view_get_main_resource(aView);
  WebKitURIResponse* response = page ? webkit_web_resource_get_response(page) : nullptr;
  const int status = response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
  if (status == 0) return;
  FStatusCode = status;
  FRestoredPage = true;
}

void TWebKitNavigation::OnTitleChanged(WebKitWebView*, GParamSpec*, gpointer aSelf) {
  auto* self = static_cast<TWebKitNavigation*>(aSelf);
  // The error page's own title is not the page's.
  if (self->FNavPhase == TNavPhase::ErrorPageLoading || self->FNavPhase == TNavPhase::ErrorPagePending) return;
  self->FHost.Browser().OnDocumentTitleChanged.emit();
}

void TWebKitNavigation::OnWebProcessTerminated(WebKitWebView* aView, WebKitWebProcessTerminationReason aReason,
                                               gpointer aSelf) {
  auto* self = static_cast<TWebKitNavigation*>(aSelf);
  const char* uri = webkit_web_view_get_uri(aView);
  const char* title = webkit_web_view_get_title(aView);
  const std::string deadUri = uri ? uri : "", deadTitle = title ? title : "";
  // A renderer that dies mid-load never finishes that load: close it here so
  // the window sees its one completion and returns to idle.
  const bool cutShort = self->FNavPhase == TNavPhase::Loading;
  self->FNavPhase = TNavPhase::Idle;
  self->FOwnPageDue = false;
  if (cutShort) {
    TCoreWebView2NavigationCompletedEventArgs args(false, 0);
    self->FHost.Browser().OnNavigationCompleted.emit(args);
  }
  bool onPurpose = false;
  if (aReason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
    self->Tell([&](TWebKitPart& aPart) { onPurpose = aPart.EndedWebProcess() || onPurpose; });
  if (onPurpose) return;
  g_message("The web process ended (reason %d)", static_cast<int>(aReason));
  self->FHost.Browser().OnProcessFailed.emit(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  self->Tell([&](TWebKitPart& aPart) { aPart.WebProcessEnded(aReason, deadUri, deadTitle); });
}
