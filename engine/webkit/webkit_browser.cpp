#include "engine/webkit/webkit_browser.h"

#include <unistd.h>

#include <gtkmm/box.h>

#include "engine/webkit/engine_processes.h"
#include "engine/webkit/webkit_auth.h"
#include "engine/webkit/webkit_capture.h"
#include "engine/webkit/webkit_certificates.h"
#include "engine/webkit/webkit_commands.h"
#include "engine/webkit/webkit_downloads.h"
#include "engine/webkit/webkit_filters.h"
#include "engine/webkit/webkit_find.h"
#include "engine/webkit/webkit_loader.h"
#include "engine/webkit/webkit_output.h"
#include "engine/webkit/webkit_page_certificate.h"
#include "engine/webkit/webkit_print.h"
#include "engine/webkit/webkit_request_log.h"
#include "engine/webkit/webkit_windows.h"
#include "engine/wv_window_parent.h"

TWebKitBrowser::TWebKitBrowser(TWebKitLoader& aLoader)
    : FLoader(aLoader), FCancellable(GRef<GCancellable>::Adopt(g_cancellable_new())) {}

TWebKitBrowser::~TWebKitBrowser() {
  g_cancellable_cancel(FCancellable.get());
  FFilterWait.reset();
  FCreation.Clear();
  FRetry.Clear();
  FDeferredRun.Clear();
  // Parts go in the reverse order of their making: the observers of capture
  // before capture.
  FParts.clear();
  FFind.reset();
  FWindows.reset();
  FCommands.reset();
  FPrint.reset();
  FOutput.reset();
  FDownloads.reset();
  FRequestLog.reset();
  FFilters.reset();
  FCertificates.reset();
  FPageCertificate.reset();
  FAuth.reset();
  FCapture.reset();
  FSignals.clear();
  if (FView) {
    GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(FView.get()));
    if (parent && GTK_IS_BOX(parent)) gtk_box_remove(GTK_BOX(parent), GTK_WIDGET(FView.get()));
  }
}

WebKitNetworkSession* TWebKitBrowser::Session() const { return FLoader.NetworkSession(); }

// Starts the engine's process ahead of need by loading about:blank in a view that is never put
// into a window. CreateBrowser later makes the real view related to it. Does nothing when a view
// or a warm view exists already, or while the loader has no session.
void TWebKitBrowser::StartWebProcess() {
  if (FView || FWarmView || !FLoader.Initialized() || !FLoader.NetworkSession()) return;
  FContentManager = GRef<WebKitUserContentManager>::Adopt(webkit_user_content_manager_new());
  auto* warm = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", FLoader.NetworkSession(),
                                            "user-content-manager", FContentManager.get(), nullptr));
  // A new widget comes with a floating reference; sinking it makes it an owned one, which Adopt
  // takes over without adding another.
  FWarmView = GRef<WebKitWebView>::Adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(warm)));
  // The process starts with the page's settings: the same as the view's.
  ApplySettings(warm);
  webkit_web_view_load_uri(warm, "about:blank");
}

// Changes the view's settings object in place. A view made from the warm one is given that same
// object, so it passes through here twice, with the same result.
void TWebKitBrowser::ApplySettings(WebKitWebView* aView) {
  WebKitSettings* settings = webkit_web_view_get_settings(aView);
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  // Tests only that the variable exists: an empty value or "0" turns acceleration off as well.
  if (g_getenv("QUILLET_NO_GPU"))
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

bool TWebKitBrowser::CreateBrowser(TWVWindowParent& aParent, bool) {
  if (FView || FCreation.Pending() || !FLoader.Initialized() || !FLoader.NetworkSession()) return false;
  WebKitWebView* view;
  if (FAdoptedView) {
    view = FAdoptedView.get();
    FContentManager = GRef<WebKitUserContentManager>::Ref(webkit_web_view_get_user_content_manager(view));
  } else if (FWarmView) {
    // A related view shares its page's web process and network session. It
    // is given the page's settings and content manager too: without them the
    // engine (2.50) never started the view's first load.
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", FWarmView.get(), "settings",
                                        webkit_web_view_get_settings(FWarmView.get()), "user-content-manager",
                                        FContentManager.get(), nullptr));
  } else {
    FContentManager = GRef<WebKitUserContentManager>::Adopt(webkit_user_content_manager_new());
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", FLoader.NetworkSession(),
                                        "user-content-manager", FContentManager.get(), nullptr));
  }
  if (FAdoptedView)
    FView = std::move(FAdoptedView);
  else
    FView = GRef<WebKitWebView>::Adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
  ApplySettings(view);
  gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
  aParent.Host().append(*Glib::wrap(GTK_WIDGET(view)));

  FSignals.emplace_back(view, "load-changed", G_CALLBACK(OnLoadChanged), this);
  FSignals.emplace_back(view, "load-failed", G_CALLBACK(OnLoadFailed), this);
  FSignals.emplace_back(view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  FSignals.emplace_back(view, "notify::uri", G_CALLBACK(OnUriChanged), this);
  FSignals.emplace_back(view, "notify::title", G_CALLBACK(OnTitleChanged), this);
  FSignals.emplace_back(view, "mouse-target-changed", G_CALLBACK(OnMouseTargetChanged), this);
  FSignals.emplace_back(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
  MakeParts();

  // The creation completes from the main loop, as the engine's would.
  FCreation.Post([this] { FinishCreation(); });
  return true;
}

void TWebKitBrowser::MakeParts() {
  TWebKitHost& host = *this;
  FCapture = std::make_unique<TWebKitCapture>(host);
  FAuth = std::make_unique<TWebKitAuth>(host, *FCapture);
  FPageCertificate = std::make_unique<TWebKitPageCertificate>(host, FLoader.CertificateExceptions());
  FCertificates = std::make_unique<TWebKitCertificates>(host, *FCapture, *FPageCertificate);
  FFilters = std::make_unique<TWebKitFilters>(host);
  FRequestLog = std::make_unique<TWebKitRequestLog>(host, *FCapture, *FFilters, *FAuth);
  FDownloads = std::make_unique<TWebKitDownloads>(host);
  FOutput = std::make_unique<TWebKitOutput>(host);
  FPrint = std::make_unique<TWebKitPrint>(host);
  FCommands = std::make_unique<TWebKitCommands>(host);
  FWindows = std::make_unique<TWebKitWindows>(host);
  FFind = std::make_unique<TWebKitFind>(host);
  FParts = {FCapture.get(), FAuth.get(), FPageCertificate.get(), FCertificates.get(), FFilters.get(),
            FRequestLog.get(), FDownloads.get(), FOutput.get(), FPrint.get(), FCommands.get(),
            FWindows.get(), FFind.get()};
}

// Handlers of OnAfterCreated run before the first load, so what they set up applies to it, and a
// DefaultURL they set is still used. FAdopted is asked rather than FAdoptedView, whose reference
// moved to FView in CreateBrowser.
void TWebKitBrowser::FinishCreation() {
  // The view holds the process now; the hidden page has done its work.
  FWarmView.reset();
  OnAfterCreated.emit();
  // An adopted view loads what its opener asked for.
  if (!DefaultURL.empty() && !FAdopted) Navigate(DefaultURL);
}

bool TWebKitBrowser::AddWebResourceRequestedFilter(const std::string&, COREWEBVIEW2_WEB_RESOURCE_CONTEXT aContext) {
  if (!FView) return false;
  FFilters->AddContext(aContext);
  return true;
}

// --- navigation ---------------------------------------------------------------

void TWebKitBrowser::StartUserNavigation(std::function<void()> aLoad) {
  TellParts([](TWebKitPart& aPart) { aPart.UserLoadAsked(); });
  const bool errorPageDue = FNavPhase == TNavPhase::ErrorPagePending || FNavPhase == TNavPhase::ErrorPageLoading;
  if (errorPageDue || FUserLoadHolds > 0) {
    FDeferredLoad = std::move(aLoad);  // a later request replaces an earlier one
    if (errorPageDue && !FDeferredRun.Pending()) RunDeferredLoadSoon(kErrorPageWaitMs);
    return;
  }
  if (FNavPhase == TNavPhase::Retrying) FNavPhase = TNavPhase::Idle;
  // Until the content-blocking rules are in, a load waits for them; a later
  // load replaces a waiting one.
  FFilterWait = FLoader.ContentFilters().WhenReady([this, load = std::move(aLoad)] {
    FFilterWait.reset();
    ApplyContentFilter();
    load();
  });
}

// Brings the content manager in line with the filter wanted for FFilterHost. No filter wanted
// means that the applied one is taken off. It may be called before any content manager exists,
// since a rule change can come that early, and then does nothing.
void TWebKitBrowser::ApplyContentFilter() {
  WebKitUserContentFilter* wanted = FLoader.ContentFilters().FilterFor(FFilterHost);
  // Filters are compared by pointer. That holds because FAppliedFilter keeps a reference: the old
  // filter's address cannot be reused by a new one while it is compared here.
  if (!FContentManager || wanted == FAppliedFilter.get()) return;
  if (FAppliedFilter) webkit_user_content_manager_remove_filter(FContentManager.get(), FAppliedFilter.get());
  FAppliedFilter.reset(wanted ? webkit_user_content_filter_ref(wanted) : nullptr);
  if (FAppliedFilter) webkit_user_content_manager_add_filter(FContentManager.get(), FAppliedFilter.get());
}

void TWebKitBrowser::ReleaseUserLoads() {
  if (FUserLoadHolds == 0 || --FUserLoadHolds > 0) return;
  // One waiting for the error page goes when that has loaded (or its wait ends).
  if (FDeferredLoad && !FDeferredRun.Pending()) RunDeferredLoadSoon(0);
}

void TWebKitBrowser::RunDeferredLoadSoon(guint aDelayMs) {
  FDeferredRun.Clear();
  FDeferredRun.Post([this] { RunDeferredLoad(); }, aDelayMs);
}

void TWebKitBrowser::RunDeferredLoad() {
  if (FUserLoadHolds > 0) return;  // the last release runs it
  auto load = std::move(FDeferredLoad);
  DropDeferredLoad();
  if (!load || !FView) return;
  FNavPhase = TNavPhase::Idle;
  load();
}

void TWebKitBrowser::DropDeferredLoad() {
  FDeferredLoad = nullptr;
  FDeferredRun.Clear();
}

bool TWebKitBrowser::Navigate(const std::string& aUri) {
  if (!FView || aUri.empty()) return false;
  // The engine takes absolute addresses only: no scheme added, no search.
  if (!g_uri_is_valid(aUri.c_str(), G_URI_FLAGS_PARSE_RELAXED, nullptr) &&
      !g_str_has_prefix(aUri.c_str(), "about:"))
    return false;
  StartUserNavigation([this, aUri] { webkit_web_view_load_uri(FView.get(), aUri.c_str()); });
  return true;
}

// The engine takes markup handed to it whole, on the main thread, and its
// renderer then needs some fifty times its size. Measured with plain repeated
// paragraphs: 32 MiB is shown in about 10 s with a 1.5 GB renderer; 128 MiB
// holds the main thread 2.6 s and passes 3.9 GB without finishing in a
// minute; 1 GiB holds it 27 s and passes 6.5 GB in two. Beyond the limit the
// string is refused, and the page shown stays, rather than freeze the window
// and exhaust the machine's memory.
bool TWebKitBrowser::NavigateToString(const std::string& aHTML) {
  // The limit counts bytes, not characters, and a string of exactly MaxMarkupBytes is still taken.
  if (!FView || aHTML.size() > MaxMarkupBytes) return false;
  // Without a base address the page counts as about:blank, so relative links in the markup have
  // nothing to resolve against.
  StartUserNavigation([this, aHTML] { webkit_web_view_load_html(FView.get(), aHTML.c_str(), nullptr); });
  return true;
}

bool TWebKitBrowser::GoBack() {
  if (!FView || !webkit_web_view_can_go_back(FView.get())) return false;
  StartUserNavigation([this] { webkit_web_view_go_back(FView.get()); });
  return true;
}

bool TWebKitBrowser::GoForward() {
  if (!FView || !webkit_web_view_can_go_forward(FView.get())) return false;
  StartUserNavigation([this] { webkit_web_view_go_forward(FView.get()); });
  return true;
}

bool TWebKitBrowser::Refresh() {
  if (!FView) return false;
  StartUserNavigation([this] { webkit_web_view_reload(FView.get()); });
  return true;
}

bool TWebKitBrowser::Stop() {
  if (!FView) return false;
  // A navigation still waiting (for the error page, or held) never starts.
  DropDeferredLoad();
  webkit_web_view_stop_loading(FView.get());
  return true;
}

bool TWebKitBrowser::CanGoBack() const { return FView && webkit_web_view_can_go_back(FView.get()); }
bool TWebKitBrowser::CanGoForward() const { return FView && webkit_web_view_can_go_forward(FView.get()); }

// Copied, because the engine owns the string and may replace it on the next navigation. Empty when
// there is no view or nothing has been loaded.
std::string TWebKitBrowser::Source() const {
  const char* uri = FView ? webkit_web_view_get_uri(FView.get()) : nullptr;
  return uri ? uri : "";
}

std::string TWebKitBrowser::DocumentTitle() const {
  const char* title = FView ? webkit_web_view_get_title(FView.get()) : nullptr;
  return title ? title : "";
}

void TWebKitBrowser::OnLoadChanged(WebKitWebView* aView, WebKitLoadEvent aEvent, gpointer aSelf) {
  auto* self = static_cast<TWebKitBrowser*>(aSelf);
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
      self->OnNavigationStarting.emit();
      self->TellParts([](TWebKitPart& aPart) { aPart.MainLoadStarted(); });
      break;
    case WEBKIT_LOAD_REDIRECTED:
      if (self->FNavPhase == TNavPhase::Loading) self->OnNavigationStarting.emit();
      break;
    case WEBKIT_LOAD_COMMITTED:
      if (self->FNavPhase == TNavPhase::Loading) {
        if (!self->FResponseSeen) self->TakeRestoredPageStatus(aView);
        self->TellParts([](TWebKitPart& aPart) { aPart.MainLoadCommitted(); });
      }
      break;
    case WEBKIT_LOAD_FINISHED:
      if (self->FNavPhase == TNavPhase::Retrying) return;
      if (self->FNavPhase == TNavPhase::ErrorPageLoading) {
        self->FNavPhase = TNavPhase::Idle;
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
        self->OnNavigationCompleted.emit(args);
      }
      self->TellParts([](TWebKitPart& aPart) { aPart.MainLoadFinished(); });
      break;
  }
}

gboolean TWebKitBrowser::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* aFailingUri, GError* aError,
                                      gpointer aSelf) {
  auto* self = static_cast<TWebKitBrowser*>(aSelf);
  if (self->FNavPhase == TNavPhase::ErrorPageLoading) return FALSE;
  // The engine sometimes cancels a page it has just restored from its page
  // cache, and shows it all the same: that page did not fail.
  if (self->FRestoredPage && g_error_matches(aError, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
    return FALSE;
  // A network process that died leaves the web process with one internal
  // error on the next load; the engine has already started a new network
  // process, so the same load is asked once more within this navigation.
  if (aError->domain == g_quark_from_static_string("WebKitErrorDomain") && aError->code == 300 &&
      !self->FRetriedInternalError && aFailingUri && *aFailingUri && self->FNavPhase == TNavPhase::Loading) {
    self->FRetriedInternalError = true;
    self->RetryMainLoad(aFailingUri);
    return TRUE;
  }
  // Dropping the session's connections (TWebKitCertificates::ResetConnectionsWhenIdle)
  // makes the engine end the next HTTPS page load to a host it had shown as
  // "cancelled" (GIO's error, not the network error of a stop), measured
  // seconds later too, and with no word of a certificate; an immediate second
  // try was seen to end so again. A try a moment later reaches the server, so
  // a refusal is reported as one and a good page loads.
  if (g_error_matches(aError, G_IO_ERROR, G_IO_ERROR_CANCELLED) && self->FCancelledRetries < kCancelledRetries &&
      aFailingUri && *aFailingUri && self->FNavPhase == TNavPhase::Loading) {
    ++self->FCancelledRetries;
    self->RetryMainLoad(aFailingUri, 100 * self->FCancelledRetries);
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
  self->TellParts([&](TWebKitPart& aPart) { aPart.MainLoadFailed(aFailingUri, aError); });
  return FALSE;
}

void TWebKitBrowser::RetryMainLoad(const std::string& aUri, guint aDelayMs) {
  FNavPhase = TNavPhase::Retrying;
  FRetryUri = aUri;
  FRetry.Clear();
  FRetry.Post(
      [this] {
        if (FNavPhase == TNavPhase::Retrying) webkit_web_view_load_uri(FView.get(), FRetryUri.c_str());
      },
      aDelayMs);
}

TPageCertificate TWebKitBrowser::PageCertificate() const {
  return FPageCertificate ? FPageCertificate->PageCertificate() : TPageCertificate{};
}

bool TWebKitBrowser::TrustCertificateForHost(const std::string& aHost, const std::string& aSha256, bool aRemember) {
  return FPageCertificate && FPageCertificate->Trust(aHost, aSha256, aRemember);
}

bool TWebKitBrowser::ForgetTrustedCertificates() { return FPageCertificate && FPageCertificate->Forget(); }

gboolean TWebKitBrowser::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* aDecision,
                                        WebKitPolicyDecisionType aType, gpointer aSelf) {
  auto* self = static_cast<TWebKitBrowser*>(aSelf);
  if (aType != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* decision = WEBKIT_RESPONSE_POLICY_DECISION(aDecision);
  if (webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    self->FStatusCode = static_cast<int>(webkit_uri_response_get_status_code(response));
    self->FResponseSeen = true;
    // The final address, after any redirect, decides whether the page's
    // host is allowed; the document's sub-resources load only after this.
    g_autoptr(GUri) uri = g_uri_parse(webkit_uri_response_get_uri(response), G_URI_FLAGS_NONE, nullptr);
    const char* host = uri ? g_uri_get_host(uri) : nullptr;
    self->FFilterHost = host ? host : "";
    self->ApplyContentFilter();
  }
  // WebKit ignores a response it cannot show (application/octet-stream
  // without a disposition, say); a browser downloads it.
  if (!webkit_response_policy_decision_is_mime_type_supported(decision)) {
    webkit_policy_decision_download(aDecision);
    return TRUE;
  }
  return FALSE;
}

// Back and Forward to a page restored from the page cache bring no new
// response (the server sees no request), but the engine keeps the one the
// page was shown with, and the page is shown with it again. Markup loaded as
// a string has a response of status 0: such a load keeps 0, as does one
// stopped before any response.
void TWebKitBrowser::TakeRestoredPageStatus(WebKitWebView* aView) {
  WebKitWebResource* page = webkit_web_view_get_main_resource(aView);
  WebKitURIResponse* response = page ? webkit_web_resource_get_response(page) : nullptr;
  const int status = response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
  if (status == 0) return;
  FStatusCode = status;
  FRestoredPage = true;
}

void TWebKitBrowser::OnUriChanged(WebKitWebView*, GParamSpec*, gpointer aSelf) {
  static_cast<TWebKitBrowser*>(aSelf)->OnSourceChanged.emit();
}

void TWebKitBrowser::OnTitleChanged(WebKitWebView*, GParamSpec*, gpointer aSelf) {
  auto* self = static_cast<TWebKitBrowser*>(aSelf);
  // The error page's own title is not the page's.
  if (self->FNavPhase == TNavPhase::ErrorPageLoading || self->FNavPhase == TNavPhase::ErrorPagePending) return;
  self->OnDocumentTitleChanged.emit();
}

// Leaving a link gives an empty text, which clears the status bar. Moving between two targets with
// the same link, or between two without one, raises nothing. The text is stored before the event,
// so handlers read the new one.
void TWebKitBrowser::OnMouseTargetChanged(WebKitWebView*, WebKitHitTestResult* aHit, guint, gpointer aSelf) {
  auto* self = static_cast<TWebKitBrowser*>(aSelf);
  const char* link = webkit_hit_test_result_context_is_link(aHit) ? webkit_hit_test_result_get_link_uri(aHit) : nullptr;
  std::string text = link ? link : "";
  if (text == self->FStatusBarText) return;
  self->FStatusBarText = text;
  self->OnStatusBarTextChanged.emit();
}

void TWebKitBrowser::OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason aReason, gpointer aSelf) {
  auto* self = static_cast<TWebKitBrowser*>(aSelf);
  // A renderer that dies mid-load never finishes that load: close it here so
  // the window sees its one completion and returns to idle.
  const bool cutShort = self->FNavPhase == TNavPhase::Loading;
  self->FNavPhase = TNavPhase::Idle;
  if (cutShort) {
    TCoreWebView2NavigationCompletedEventArgs args(false, 0);
    self->OnNavigationCompleted.emit(args);
  }
  g_message("The web process ended (reason %d)", static_cast<int>(aReason));
  self->OnProcessFailed.emit(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
}

// --- the parts' commands -------------------------------------------------------------

bool TWebKitBrowser::RetrieveHTML() {
  return FOutput && FOutput->RetrieveScript("document.documentElement.outerHTML", false);
}
bool TWebKitBrowser::RetrieveText() { return FOutput && FOutput->RetrieveScript("document.body.textContent", true); }
bool TWebKitBrowser::RetrieveMHTML() { return FOutput && FOutput->RetrieveMHTML(); }
bool TWebKitBrowser::CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT aFormat, IStreamPtr aStream) {
  return FOutput && FOutput->CapturePreview(aFormat, std::move(aStream));
}
bool TWebKitBrowser::GetFavicon(COREWEBVIEW2_FAVICON_IMAGE_FORMAT aFormat) {
  return FOutput && FOutput->GetFavicon(aFormat);
}
bool TWebKitBrowser::Print() { return FPrint && FPrint->Print(); }
// GTK's print dialog stands for both the browser's and the system's.
bool TWebKitBrowser::ShowPrintUI(bool) { return FPrint && FPrint->ShowPrintUI(); }
bool TWebKitBrowser::PrintToPdf(const std::string& aResultFilePath) {
  return FPrint && FPrint->PrintToPdf(aResultFilePath);
}
bool TWebKitBrowser::PrintToPdfStream() { return FPrint && FPrint->PrintToPdfStream(); }

bool TWebKitBrowser::RefreshWebResourceRequestedFilters() {
  if (!FFilters) return false;
  FFilters->Refresh();
  return true;
}

void TWebKitBrowser::ApplyIgnoreCertificateErrors(bool aIgnore) {
  if (FCertificates) FCertificates->ApplyTlsErrorsPolicy(aIgnore);
}

bool TWebKitBrowser::IsMuted() const { return FView && webkit_web_view_get_is_muted(FView.get()); }

// An empty string makes the engine go back to its default user agent.
void TWebKitBrowser::SetUserAgent(const std::string& aUserAgent) {
  if (!FView) return;
  webkit_settings_set_user_agent(webkit_web_view_get_settings(FView.get()), aUserAgent.c_str());
}

std::string TWebKitBrowser::UserAgent() const {
  if (!FView) return {};
  const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(FView.get()));
  return agent ? agent : "";
}

bool TWebKitBrowser::ClearCache() {
  if (!FView) return false;
  FCommands->ClearWebsiteData(
      static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE), false);
  return true;
}

bool TWebKitBrowser::ClearBrowsingDataAll() {
  if (!FView || !Session()) return false;
  FCommands->ClearWebsiteData(WEBKIT_WEBSITE_DATA_ALL, true);
  return true;
}

bool TWebKitBrowser::OpenDevToolsWindow() { return FView && FCommands->ShowInspector(); }

bool TWebKitBrowser::OpenTaskManagerWindow() {
  if (!FView) return false;
  FCommands->ShowTaskManager();
  return true;
}

// The search starts from this program's own process id, not from this view.
std::vector<TCoreWebView2ProcessInfo> TWebKitBrowser::GetProcessInfos() const {
  if (!FView) return {};
  return EnumerateEngineProcesses(getpid());
}

// The factor is passed on unchanged: 1.0 is the normal size, 1.5 half as large again.
bool TWebKitBrowser::SetZoomFactor(double aFactor) {
  if (!FView) return false;
  webkit_web_view_set_zoom_level(FView.get(), aFactor);
  return true;
}

bool TWebKitBrowser::SetIsMuted(bool aMuted) {
  if (!FView) return false;
  webkit_web_view_set_is_muted(FView.get(), aMuted);
  return true;
}

void TWebKitBrowser::ApplyOffline(bool aOffline) {
  if (FCommands) FCommands->SetOffline(aOffline);
}

// --- windows and find ------------------------------------------------------------

bool TWebKitBrowser::AdoptView(GRef<WebKitWebView> aView) {
  // Must come before CreateBrowser, and works once: FAdopted stays set for good. On refusal the
  // reference passed in is released on return.
  if (!aView || FView || FAdopted) return false;
  FAdoptedView = std::move(aView);
  FAdopted = true;
  // The adopted view brings its own web process, so the one kept warm is no longer needed.
  FWarmView.reset();
  return true;
}

bool TWebKitBrowser::StartFind(const std::string& aText, bool aMatchCase) {
  return FFind && FFind->Start(aText, aMatchCase);
}
bool TWebKitBrowser::FindNext() { return FFind && FFind->Step(true); }
bool TWebKitBrowser::FindPrevious() { return FFind && FFind->Step(false); }
void TWebKitBrowser::StopFind() {
  if (FFind) FFind->Stop();
}
