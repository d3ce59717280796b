#include "engine/webkit/certificates/certificate_errors.h"

#include "engine/webkit/certificates/page_certificate.h"
#include "engine/wv_browser.h"

TWebKitCertificates::TWebKitCertificates(TWebKitHost& aHost, TWebKitCapture& aCapture, TWebKitPageCertificate& aPage)
    : FHost(aHost), FPage(aPage) {
  aCapture.AddObserver(*this);
  FSignals.emplace_back(aHost.View(), "load-failed-with-tls-errors", G_CALLBACK(OnLoadFailedWithTlsErrors), this);
  FSignals.emplace_back(aHost.View(), "notify::is-loading", G_CALLBACK(OnLoadingChanged), this);
  // The setting may have been made before the browser existed.
  if (aHost.Browser().IgnoreCertificateErrors()) ApplyTlsErrorsPolicy(true);
}

TWebKitCertificates::~TWebKitCertificates() = default;

void TWebKitCertificates::ReportPage(const char* aUri) {
  FPageErrorReported = true;
  FPendingPageError = aUri ? aUri : "";
}

void TWebKitCertificates::MainLoadStarted() {
  FPageErrorReported = false;
  FPendingPageError.reset();
}

// The page's refusal is told only now: the window writes the completion's
// status text, and the refusal's, told after it, is the one that stays.
void TWebKitCertificates::AfterNavigationCompleted() {
  if (!FPendingPageError) return;
  TCoreWebView2ServerCertificateErrorDetectedEventArgs args(*std::exchange(FPendingPageError, std::nullopt), true);
  FHost.Browser().OnServerCertificateErrorDetected.emit(args);
}

// The page's own failure is reported by the view's signals.
void TWebKitCertificates::ReportResource(const TResourceLoad& aLoad) {
  if (aLoad.IsMain || !FReportedLoads.insert(aLoad.Serial).second) return;
  const char* uri = webkit_web_resource_get_uri(aLoad.Resource.get());
  TCoreWebView2ServerCertificateErrorDetectedEventArgs args(uri ? uri : "", false);
  FHost.Browser().OnServerCertificateErrorDetected.emit(args);
}

gboolean TWebKitCertificates::OnLoadFailedWithTlsErrors(WebKitWebView*, gchar* aFailingUri,
                                                        GTlsCertificate* aCertificate, GTlsCertificateFlags aFlags,
                                                        gpointer aSelf) {
  auto* self = static_cast<TWebKitCertificates*>(aSelf);
  if (self->FPage.PageRefused(aFailingUri, aCertificate, aFlags)) {
    // An exception of the user's trusts this very certificate for this host:
    // no refusal to tell, no error page; the same navigation tries again.
    self->FHost.RetryMainLoad(aFailingUri ? aFailingUri : "");
    return TRUE;
  }
  self->ReportPage(aFailingUri);
  // FALSE keeps the engine's default: load-failed follows and its error page
  // is shown. An ALWAYS_ALLOW answer is not taken from here.
  return FALSE;
}

// The engine does not always say a failure was a certificate's: a host whose
// certificate was accepted earlier in the session fails later with only the
// TLS error (seen after errors were ignored, then no longer).
void TWebKitCertificates::MainLoadFailed(const char* aFailingUri, const GError* aError) {
  if (aError && aError->domain == G_TLS_ERROR && !FPageErrorReported) ReportPage(aFailingUri);
}

void TWebKitCertificates::ResourceFailed(const TResourceLoad& aLoad, const GError* aError) {
  if (aError && aError->domain == G_TLS_ERROR) ReportResource(aLoad);
}

void TWebKitCertificates::ResourceTlsFailed(const TResourceLoad& aLoad, GTlsCertificate*, GTlsCertificateFlags) {
  ReportResource(aLoad);
}

void TWebKitCertificates::ApplyTlsErrorsPolicy(bool aIgnore) {
  WebKitNetworkSession* session = FHost.Session();
  if (!session) return;
  webkit_network_session_set_tls_errors_policy(session,
                                               aIgnore ? WEBKIT_TLS_ERRORS_POLICY_IGNORE : WEBKIT_TLS_ERRORS_POLICY_FAIL);
  FConnectionResetPending = !aIgnore;
  if (FConnectionResetPending) ResetConnectionsWhenIdle();
}

void TWebKitCertificates::OnLoadingChanged(WebKitWebView* aView, GParamSpec*, gpointer aSelf) {
  auto* self = static_cast<TWebKitCertificates*>(aSelf);
  if (!self->FConnectionResetPending || webkit_web_view_is_loading(aView) || self->FConnectionReset.Pending()) return;
  // After the other handlers of the load's end have run.
  self->FConnectionReset.Post([self] { self->ResetConnectionsWhenIdle(); });
}

// Connections opened while errors were ignored stay pooled and would keep
// serving the bad hosts; setting the proxy mode again drops them. That also
// cancels loads in flight, so while the view loads it waits for the end.
void TWebKitCertificates::ResetConnectionsWhenIdle() {
  if (!FConnectionResetPending) return;
  if (webkit_web_view_is_loading(FHost.View())) return;  // again when loading stops
  ResetConnections();
}

// The program's next load must not reach a bad host through a connection
// kept from before: the drop cannot wait for the view to be idle, since the
// view may still be loading the page this load replaces (whose loads go with
// it anyway), and a drop that waited would come after the new load had taken
// a kept connection.
void TWebKitCertificates::UserLoadAsked() {
  if (FConnectionResetPending) ResetConnections();
}

void TWebKitCertificates::ResetConnections() {
  FConnectionResetPending = false;
  // Nothing in this program sets a proxy: the current mode is the default.
  // Setting the same mode again changes nothing (measured), so it goes
  // through another mode first.
  WebKitNetworkSession* session = FHost.Session();
  webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
  webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
  // The network process drops the connections when it gets to the new
  // setting, which may be after a load asked for at once has been sent over
  // one of them (the bad host then saw the request). A question it answers
  // in the order it was asked (after the setting) tells when that is done;
  // the program's loads wait for the answer.
  ++FDropsUnderWay;
  FHost.HoldUserLoads();
  GAsyncCall(
      FHost.Cancellable(),
      [session](GCancellable* aCancellable, GAsyncReadyCallback aReady, gpointer aData) {
        webkit_website_data_manager_fetch(webkit_network_session_get_website_data_manager(session),
                                          WEBKIT_WEBSITE_DATA_COOKIES, aCancellable, aReady, aData);
      },
      [](GObject* aManager, GAsyncResult* aResult, GError** aError) {
        GList* data = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(aManager), aResult, aError);
        g_list_free_full(data, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
        return true;
      },
      [this](bool, const GErrorHolder&) {
        --FDropsUnderWay;
        FHost.ReleaseUserLoads();
      });
}
