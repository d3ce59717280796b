#include "engine/webkit/webkit_network.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>

#include <glib/gstdio.h>
#include <libsoup/soup.h>

#include "engine/webkit/webkit_browser.h"
#include "engine/webkit/webkit_certificates.h"

// A resource's load as the response views see it; it outlives the watch.
struct TResourceState {
  enum class TPhase { Loading, Finished, Failed };
  TPhase Phase = TPhase::Loading;
  // Content requests made before the load ended; served when it ends.
  std::vector<std::int32_t> Waiting;
};

class TAuthChallenge;

struct TWebKitNetwork::TWatch {
  GRef<WebKitWebResource> Resource;
  bool IsMain = false;
  bool Reported = false;
  bool CertificateErrorReported = false;
  std::uint64_t Serial = 0;
  std::weak_ptr<TAuthChallenge> Challenge;  // the open challenge it is waiting for
  std::shared_ptr<TResourceState> State = std::make_shared<TResourceState>();
  std::vector<GSignalConnection> Signals;
};

struct TWebKitNetwork::TBlockFilter {
  TBlockFilter(COREWEBVIEW2_WEB_RESOURCE_CONTEXT aContext, const char* aResourceType)
      : Context(aContext), ResourceType(aResourceType) {}
  ~TBlockFilter() {
    if (Filter) webkit_user_content_filter_unref(Filter);
  }
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT Context;
  const char* ResourceType;
  WebKitUserContentFilter* Filter = nullptr;  // compiled once, kept for the browser's life
  bool Compiling = false;
  bool Wanted = false;
  bool Applied = false;
};

namespace {

// The engine's content filters know resource types, not the request contexts
// of the interface; a context missing here cannot be blocked on this engine.
struct TContextType {
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT Context;
  const char* ResourceType;
};
constexpr TContextType kBlockableContexts[] = {
    {COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT, "document"},
    {COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET, "style-sheet"},
    {COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE, "image"},
    {COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA, "media"},
    {COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT, "font"},
    {COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT, "script"},
};

const char* ResourceTypeOf(COREWEBVIEW2_WEB_RESOURCE_CONTEXT aContext) {
  for (const auto& entry : kBlockableContexts)
    if (entry.Context == aContext) return entry.ResourceType;
  return nullptr;
}

// The engine also reports its own loads (error pages, about:blank, the media
// player's probes) with a response that has no status and no HTTP headers;
// only responses from a server are the window's business.
bool IsServerResponse(WebKitURIResponse* aResponse) {
  return aResponse && webkit_uri_response_get_status_code(aResponse) != 0 &&
         webkit_uri_response_get_http_headers(aResponse) != nullptr;
}

// A body as the engine handed it over: the stream owns that buffer, so the
// window's one read makes the only copy of it.
class TEngineBodyStream final : public IStream {
 public:
  TEngineBodyStream(guchar* aData, gsize aLength) : FData(aData), FLength(aLength) {}
  ~TEngineBodyStream() override { g_free(FData); }
  TEngineBodyStream(const TEngineBodyStream&) = delete;
  TEngineBodyStream& operator=(const TEngineBodyStream&) = delete;
  std::int64_t GetSize() const override { return static_cast<std::int64_t>(FLength); }
  void SetPosition(std::int64_t aPosition) override {
    FPosition = std::clamp<std::int64_t>(aPosition, 0, static_cast<std::int64_t>(FLength));
  }
  std::int32_t Read(void* aBuffer, std::int32_t aCount) override {
    if (aCount <= 0 || FPosition >= static_cast<std::int64_t>(FLength)) return 0;
    auto n = std::min<std::int64_t>(aCount, static_cast<std::int64_t>(FLength) - FPosition);
    std::memcpy(aBuffer, FData + FPosition, static_cast<std::size_t>(n));
    FPosition += n;
    return static_cast<std::int32_t>(n);
  }
  std::int32_t Write(const void*, std::int32_t) override { return 0; }

 private:
  guchar* FData;
  gsize FLength;
  std::int64_t FPosition = 0;
};

class TWebKitResponseView final : public TCoreWebView2WebResourceResponseView {
 public:
  TWebKitResponseView(TWebKitNetwork& aNetwork, GCancellable* aAlive, WebKitWebResource* aResource,
                      WebKitURIResponse* aResponse, std::shared_ptr<TResourceState> aState)
      : FNetwork(aNetwork),
        FAlive(GRef<GCancellable>::Ref(aAlive)),
        FResource(GRef<WebKitWebResource>::Ref(aResource)),
        FResponse(GRef<WebKitURIResponse>::Ref(aResponse)),
        FState(std::move(aState)) {}

  std::string Uri() const override {
    const char* uri = webkit_uri_response_get_uri(FResponse.get());
    return uri ? uri : "";
  }
  int StatusCode() const override { return static_cast<int>(webkit_uri_response_get_status_code(FResponse.get())); }

  std::vector<TCoreWebView2HttpHeader> Headers() const override {
    std::vector<TCoreWebView2HttpHeader> headers;
    SoupMessageHeaders* soupHeaders = webkit_uri_response_get_http_headers(FResponse.get());
    if (!soupHeaders) return headers;
    SoupMessageHeadersIter iter;
    const char *name, *value;
    soup_message_headers_iter_init(&iter, soupHeaders);
    while (soup_message_headers_iter_next(&iter, &name, &value)) headers.push_back({name, value});
    return headers;
  }

  bool GetContent(std::int32_t aResourceID) override {
    // The browser is gone: nothing may follow.
    if (g_cancellable_is_cancelled(FAlive.get())) return false;
    switch (FState->Phase) {
      case TResourceState::TPhase::Loading:
        FState->Waiting.push_back(aResourceID);
        break;
      case TResourceState::TPhase::Finished:
        FNetwork.StartGetData(FResource.get(), FResponse.get(), aResourceID);
        break;
      case TResourceState::TPhase::Failed:
        PostFailure(aResourceID);
        break;
    }
    return true;
  }

 private:
  // The completion never comes inside the call that asked for it.
  void PostFailure(std::int32_t aResourceID) {
    struct TPosted {
      TWebKitNetwork* Network;
      GRef<GCancellable> Alive;
      std::int32_t Id;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer aData) -> gboolean {
          auto* posted = static_cast<TPosted*>(aData);
          if (!g_cancellable_is_cancelled(posted->Alive.get()))
            posted->Network->CompleteContent(posted->Id, false, nullptr, 0, nullptr);
          return G_SOURCE_REMOVE;
        },
        new TPosted{&FNetwork, FAlive, aResourceID}, [](gpointer aData) { delete static_cast<TPosted*>(aData); });
  }

  TWebKitNetwork& FNetwork;
  GRef<GCancellable> FAlive;
  GRef<WebKitWebResource> FResource;
  GRef<WebKitURIResponse> FResponse;
  std::shared_ptr<TResourceState> FState;
};

}  // namespace

// One challenge and its answer. The answer goes to the engine exactly once:
// when the event returns without a deferral, or when the last deferral goes.
class TAuthChallenge {
 public:
  explicit TAuthChallenge(WebKitAuthenticationRequest* aRequest)
      : FRequest(GRef<WebKitAuthenticationRequest>::Ref(aRequest)),
        FCancelled(aRequest, "cancelled", G_CALLBACK(OnEngineCancelled), this) {}
  ~TAuthChallenge() { Forget(); }
  TAuthChallenge(const TAuthChallenge&) = delete;
  TAuthChallenge& operator=(const TAuthChallenge&) = delete;

  void SetCredentials(const std::string& aUserName, const std::string& aPassword) {
    Forget();
    FUserName = aUserName;
    FPassword = aPassword;
    FHasCredentials = true;
  }
  void SetCancel(bool aCancel) { FCancel = aCancel; }
  bool Done() const { return FDone; }

  void Complete() {
    if (FDone) return;
    FDone = true;
    if (FCancel) {
      webkit_authentication_request_cancel(FRequest.get());
    } else if (FHasCredentials) {
      // Persistence NONE: the credential is for this request only, never kept
      // in a keyring or on disk.
      WebKitCredential* credential =
          webkit_credential_new(FUserName.c_str(), FPassword.c_str(), WEBKIT_CREDENTIAL_PERSISTENCE_NONE);
      webkit_authentication_request_authenticate(FRequest.get(), credential);
      webkit_credential_free(credential);
    } else {
      // No answer at all: the engine goes on without credentials (the
      // server's own 401 answer).
      webkit_authentication_request_authenticate(FRequest.get(), nullptr);
    }
    Forget();
    FCancelled.disconnect();
    FRequest.reset();
  }

 private:
  static void OnEngineCancelled(WebKitAuthenticationRequest*, gpointer aSelf) {
    // The engine gave the challenge up (the load was stopped): an answer
    // would land on a dead request.
    auto* self = static_cast<TAuthChallenge*>(aSelf);
    self->FDone = true;
    self->Forget();
  }
  void Forget() {
    std::fill(FPassword.begin(), FPassword.end(), '\0');
    FPassword.clear();
    FUserName.clear();
    FHasCredentials = false;
  }

  GRef<WebKitAuthenticationRequest> FRequest;
  GSignalConnection FCancelled;
  std::string FUserName, FPassword;
  bool FHasCredentials = false;
  bool FCancel = false;
  bool FDone = false;
};

namespace {

class TWebKitDeferral final : public TCoreWebView2Deferral {
 public:
  explicit TWebKitDeferral(std::shared_ptr<TAuthChallenge> aChallenge) : FChallenge(std::move(aChallenge)) {}
  ~TWebKitDeferral() override { FChallenge->Complete(); }

 private:
  std::shared_ptr<TAuthChallenge> FChallenge;
};

class TWebKitAuthArgs final : public TCoreWebView2BasicAuthenticationRequestedEventArgs {
 public:
  TWebKitAuthArgs(std::shared_ptr<TAuthChallenge> aChallenge, std::string aUri, std::string aRealm)
      : FChallenge(std::move(aChallenge)), FUri(std::move(aUri)), FRealm(std::move(aRealm)) {}
  std::string Uri() const override { return FUri; }
  std::string Realm() const override { return FRealm; }
  std::shared_ptr<TCoreWebView2Deferral> GetDeferral() override {
    if (auto deferral = FDeferral.lock()) return deferral;
    auto deferral = std::make_shared<TWebKitDeferral>(FChallenge);
    FDeferral = deferral;
    FDeferralTaken = true;
    return deferral;
  }
  void SetCredentials(const std::string& aUserName, const std::string& aPassword) override {
    FChallenge->SetCredentials(aUserName, aPassword);
  }
  void SetCancel(bool aCancel) override { FChallenge->SetCancel(aCancel); }
  bool DeferralTaken() const { return FDeferralTaken; }

 private:
  std::shared_ptr<TAuthChallenge> FChallenge;
  std::weak_ptr<TWebKitDeferral> FDeferral;
  bool FDeferralTaken = false;
  std::string FUri, FRealm;
};

struct TOrigin {
  std::string Scheme, Host;
  int Port = 0;
  bool operator==(const TOrigin&) const = default;
};

int DefaultPort(const std::string& aScheme) { return aScheme == "https" ? 443 : aScheme == "http" ? 80 : 0; }

std::optional<TOrigin> OriginOf(const char* aUri) {
  GUri* uri = aUri ? g_uri_parse(aUri, G_URI_FLAGS_NONE, nullptr) : nullptr;
  if (!uri) return std::nullopt;
  TOrigin origin{g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "", g_uri_get_host(uri) ? g_uri_get_host(uri) : "",
                 g_uri_get_port(uri)};
  if (origin.Port <= 0) origin.Port = DefaultPort(origin.Scheme);
  g_uri_unref(uri);
  return origin;
}

}  // namespace

// --- life ---------------------------------------------------------------------

TWebKitNetwork::TWebKitNetwork(TWebKitBrowser& aBrowser) : FBrowser(aBrowser) {
  WebKitWebView* view = FBrowser.View();
  FSignals.emplace_back(view, "resource-load-started", G_CALLBACK(OnResourceLoadStarted), this);
  FSignals.emplace_back(view, "load-failed-with-tls-errors", G_CALLBACK(OnLoadFailedWithTlsErrors), this);
  FSignals.emplace_back(view, "authenticate", G_CALLBACK(OnAuthenticate), this);
  FSignals.emplace_back(view, "load-changed", G_CALLBACK(OnLoadChanged), this);
  FSignals.emplace_back(view, "load-failed", G_CALLBACK(OnLoadFailed), this);
  // Once per navigation: the engine's own retries and error pages are no
  // navigations of their own.
  FNavigationStarting = FBrowser.OnNavigationStarting.connect([this] {
    FPageCertificateErrorReported = false;
    FPendingPageCertificateError.reset();
  });
  // The setting may have been made before the browser existed.
  if (FBrowser.IgnoreCertificateErrors()) ApplyTlsErrorsPolicy(true);
}

TWebKitNetwork::~TWebKitNetwork() {
  FNavigationStarting.disconnect();
  if (FConnectionResetIdle) g_source_remove(FConnectionResetIdle);
  FSignals.clear();
  FWatches.clear();
  FFilters.clear();
  if (!FFilterFolder.empty()) {
    if (GDir* dir = g_dir_open(FFilterFolder.c_str(), 0, nullptr)) {
      while (const char* name = g_dir_read_name(dir)) {
        g_autofree char* path = g_build_filename(FFilterFolder.c_str(), name, nullptr);
        g_unlink(path);
      }
      g_dir_close(dir);
    }
    g_rmdir(FFilterFolder.c_str());
  }
}

bool TWebKitBrowser::RefreshWebResourceRequestedFilters() {
  if (!FNetwork) return false;
  FNetwork->RefreshRequestFilters();
  return true;
}

void TWebKitBrowser::ApplyIgnoreCertificateErrors(bool aIgnore) {
  if (FNetwork) FNetwork->ApplyTlsErrorsPolicy(aIgnore);
}

// --- blocking -------------------------------------------------------------------

void TWebKitNetwork::RefreshRequestFilters() {
  std::set<COREWEBVIEW2_WEB_RESOURCE_CONTEXT> asked;
  for (auto context : FBrowser.RequestFilters()) {
    const char* type = ResourceTypeOf(context);
    if (!type || !asked.insert(context).second) continue;
    auto& filter = FFilters[context];
    if (!filter) filter = std::make_unique<TBlockFilter>(context, type);
    // The engine cannot tell one request from another before it is sent:
    // the handler answers for every request of the context, shown as the
    // filter's own pattern.
    TCoreWebView2WebResourceRequestedEventArgs args("*", context);
    FBrowser.OnWebResourceRequested.emit(args);
    filter->Wanted = args.Blocked();
    if (filter->Filter)
      ApplyFilter(*filter);
    else
      CompileFilter(*filter);
  }
}

bool TWebKitNetwork::BlockingApplied(COREWEBVIEW2_WEB_RESOURCE_CONTEXT aContext) const {
  auto it = FFilters.find(aContext);
  return it != FFilters.end() && it->second->Applied;
}

void TWebKitNetwork::ApplyFilter(TBlockFilter& aFilter) {
  WebKitUserContentManager* manager = FBrowser.ContentManager();
  if (!manager || !aFilter.Filter || aFilter.Wanted == aFilter.Applied) return;
  if (aFilter.Wanted)
    webkit_user_content_manager_add_filter(manager, aFilter.Filter);
  else
    webkit_user_content_manager_remove_filter(manager, aFilter.Filter);
  aFilter.Applied = aFilter.Wanted;
}

void TWebKitNetwork::CompileFilter(TBlockFilter& aFilter) {
  if (aFilter.Compiling) return;
  if (FFilterFolder.empty()) {
    g_autofree char* folder = g_dir_make_tmp("quillet-filters-XXXXXX", nullptr);
    if (!folder) {
      g_warning("No folder for the request filters; images and media cannot be blocked.");
      return;
    }
    FFilterFolder = folder;
  }
  aFilter.Compiling = true;
  g_autoptr(WebKitUserContentFilterStore) store = webkit_user_content_filter_store_new(FFilterFolder.c_str());
  const std::string rules = std::string(R"([{"trigger":{"url-filter":".*","resource-type":[")") +
                            aFilter.ResourceType + R"("]},"action":{"type":"block"}}])";
  const std::string id = std::string("quillet-block-") + aFilter.ResourceType;
  g_autoptr(GBytes) source = g_bytes_new(rules.data(), rules.size());
  struct TCompile {
    TWebKitNetwork* Network;
    GRef<GCancellable> Alive;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT Context;
  };
  webkit_user_content_filter_store_save(
      store, id.c_str(), source, FBrowser.Cancellable(),
      [](GObject* aStore, GAsyncResult* aResult, gpointer aData) {
        std::unique_ptr<TCompile> compile(static_cast<TCompile*>(aData));
        GErrorHolder error;
        WebKitUserContentFilter* compiled =
            webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(aStore), aResult, error.out());
        if (g_cancellable_is_cancelled(compile->Alive.get())) {
          if (compiled) webkit_user_content_filter_unref(compiled);
          return;
        }
        auto& filter = *compile->Network->FFilters.at(compile->Context);
        filter.Compiling = false;
        if (!compiled) {
          g_warning("The request filter for %s could not be compiled: %s", filter.ResourceType, error.message());
          return;
        }
        filter.Filter = compiled;
        compile->Network->ApplyFilter(filter);
      },
      new TCompile{this, GRef<GCancellable>::Ref(FBrowser.Cancellable()), aFilter.Context});
}

// --- responses and their bodies ---------------------------------------------------

TWebKitNetwork::TWatch* TWebKitNetwork::FindWatch(WebKitWebResource* aResource) {
  auto it = FWatches.find(aResource);
  return it == FWatches.end() ? nullptr : it->second.get();
}

void TWebKitNetwork::OnResourceLoadStarted(WebKitWebView* aView, WebKitWebResource* aResource, WebKitURIRequest*,
                                           gpointer aSelf) {
  auto* self = static_cast<TWebKitNetwork*>(aSelf);
  auto watch = std::make_unique<TWatch>();
  watch->Resource = GRef<WebKitWebResource>::Ref(aResource);
  watch->IsMain = webkit_web_view_get_main_resource(aView) == aResource;
  watch->Serial = ++self->FWatchSerial;
  watch->Signals.emplace_back(aResource, "notify::response", G_CALLBACK(OnResponse), self);
  watch->Signals.emplace_back(aResource, "finished", G_CALLBACK(OnResourceFinished), self);
  watch->Signals.emplace_back(aResource, "failed", G_CALLBACK(OnResourceFailed), self);
  watch->Signals.emplace_back(aResource, "failed-with-tls-errors", G_CALLBACK(OnResourceTlsFailed), self);
  self->FWatches[aResource] = std::move(watch);
}

void TWebKitNetwork::OnResponse(WebKitWebResource* aResource, GParamSpec*, gpointer aSelf) {
  auto* self = static_cast<TWebKitNetwork*>(aSelf);
  TWatch* watch = self->FindWatch(aResource);
  if (!watch || watch->Reported) return;
  WebKitURIResponse* response = webkit_web_resource_get_response(aResource);
  if (!IsServerResponse(response)) return;
  watch->Reported = true;
  auto view = std::make_shared<TWebKitResponseView>(*self, self->FBrowser.Cancellable(), aResource, response,
                                                    watch->State);
  TCoreWebView2WebResourceResponseReceivedEventArgs args(view);
  self->FBrowser.OnWebResourceResponseReceived.emit(args);
}

void TWebKitNetwork::OnResourceFailed(WebKitWebResource* aResource, GError* aError, gpointer aSelf) {
  auto* self = static_cast<TWebKitNetwork*>(aSelf);
  TWatch* watch = self->FindWatch(aResource);
  if (!watch) return;
  if (aError && aError->domain == G_TLS_ERROR && !watch->IsMain && !watch->CertificateErrorReported) {
    watch->CertificateErrorReported = true;
    const char* uri = webkit_web_resource_get_uri(aResource);
    TCoreWebView2ServerCertificateErrorDetectedEventArgs args(uri ? uri : "", false);
    self->FBrowser.OnServerCertificateErrorDetected.emit(args);
  }
  // A failed resource has no body of its own: the engine would hand over the
  // page's current document instead (seen with a 204 answer).
  watch->State->Phase = TResourceState::TPhase::Failed;
  auto waiting = std::exchange(watch->State->Waiting, {});
  for (auto id : waiting) self->CompleteContent(id, false, nullptr, 0, nullptr);
}

void TWebKitNetwork::OnResourceFinished(WebKitWebResource* aResource, gpointer aSelf) {
  auto* self = static_cast<TWebKitNetwork*>(aSelf);
  auto it = self->FWatches.find(aResource);
  if (it == self->FWatches.end()) return;
  std::unique_ptr<TWatch> watch = std::move(it->second);
  self->FWatches.erase(it);
  if (watch->State->Phase != TResourceState::TPhase::Loading) return;
  watch->State->Phase = TResourceState::TPhase::Finished;
  WebKitURIResponse* response = webkit_web_resource_get_response(aResource);
  for (auto id : std::exchange(watch->State->Waiting, {})) self->StartGetData(aResource, response, id);
}

void TWebKitNetwork::StartGetData(WebKitWebResource* aResource, WebKitURIResponse* aResponse,
                                  std::int32_t aResourceID) {
  struct TGetData {
    TWebKitNetwork* Network;
    GRef<GCancellable> Alive;
    GRef<WebKitURIResponse> Response;
    std::int32_t Id;
  };
  webkit_web_resource_get_data(
      aResource, FBrowser.Cancellable(),
      [](GObject* aResourceObject, GAsyncResult* aResult, gpointer aData) {
        std::unique_ptr<TGetData> request(static_cast<TGetData*>(aData));
        GErrorHolder error;
        gsize length = 0;
        guchar* data =
            webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(aResourceObject), aResult, &length, error.out());
        if (g_cancellable_is_cancelled(request->Alive.get())) {
          g_free(data);
          return;
        }
        request->Network->CompleteContent(request->Id, data != nullptr, data, length, request->Response.get());
      },
      new TGetData{this, GRef<GCancellable>::Ref(FBrowser.Cancellable()), GRef<WebKitURIResponse>::Ref(aResponse),
                   aResourceID});
}

void TWebKitNetwork::CompleteContent(std::int32_t aResourceID, bool aSucceeded, guchar* aData, gsize aLength,
                                     WebKitURIResponse* aResponse) {
  if (!aSucceeded) {
    g_free(aData);
    FBrowser.OnWebResourceResponseViewGetContentCompleted.emit(E_FAIL, nullptr, aResourceID);
    return;
  }
  // A body the engine did not keep (media, favicons, images it could not
  // decode) comes back as one NUL byte; a real one-byte body says so in its
  // Content-Length.
  if (aLength == 1 && aData && aData[0] == 0 &&
      !(aResponse && webkit_uri_response_get_content_length(aResponse) == 1)) {
    g_free(aData);
    aData = nullptr;
    aLength = 0;
  }
  IStreamPtr stream = std::make_shared<TEngineBodyStream>(aData, aLength);
  FBrowser.OnWebResourceResponseViewGetContentCompleted.emit(S_OK, stream, aResourceID);
}

// --- certificate errors -------------------------------------------------------------

gboolean TWebKitNetwork::OnLoadFailedWithTlsErrors(WebKitWebView*, gchar* aFailingUri, GTlsCertificate* aCertificate,
                                                   GTlsCertificateFlags aFlags, gpointer aSelf) {
  auto* self = static_cast<TWebKitNetwork*>(aSelf);
  TWebKitCertificates* certificates = self->FBrowser.CertificatesPart();
  if (certificates && certificates->PageRefused(aFailingUri, aCertificate, aFlags)) {
    // An exception of the user's trusts this very certificate for this host:
    // no refusal to tell, no error page; the same navigation tries again.
    self->FBrowser.RetryInNavigation(aFailingUri ? aFailingUri : "");
    return TRUE;
  }
  self->FPageCertificateErrorReported = true;
  self->FPendingPageCertificateError = aFailingUri ? aFailingUri : "";
  // FALSE keeps the engine's default: load-failed follows and its error page
  // is shown. An ALWAYS_ALLOW answer is not taken from here.
  return FALSE;
}

void TWebKitNetwork::ReportPageCertificateError() {
  if (!FPendingPageCertificateError) return;
  TCoreWebView2ServerCertificateErrorDetectedEventArgs args(*std::exchange(FPendingPageCertificateError, std::nullopt),
                                                            true);
  FBrowser.OnServerCertificateErrorDetected.emit(args);
}

void TWebKitNetwork::OnResourceTlsFailed(WebKitWebResource* aResource, GTlsCertificate*, GTlsCertificateFlags,
                                         gpointer aSelf) {
  auto* self = static_cast<TWebKitNetwork*>(aSelf);
  TWatch* watch = self->FindWatch(aResource);
  if (!watch) return;
  watch->State->Phase = TResourceState::TPhase::Failed;
  for (auto id : std::exchange(watch->State->Waiting, {})) self->CompleteContent(id, false, nullptr, 0, nullptr);
  // The page's own failure was reported by the view's signal already.
  if (watch->IsMain || watch->CertificateErrorReported) return;
  watch->CertificateErrorReported = true;
  const char* uri = webkit_web_resource_get_uri(aResource);
  TCoreWebView2ServerCertificateErrorDetectedEventArgs args(uri ? uri : "", false);
  self->FBrowser.OnServerCertificateErrorDetected.emit(args);
}

// The engine does not always say a failure was a certificate's: a host whose
// certificate was accepted earlier in the session fails later with only the
// TLS error (seen after errors were ignored, then no longer).
gboolean TWebKitNetwork::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* aFailingUri, GError* aError,
                                      gpointer aSelf) {
  auto* self = static_cast<TWebKitNetwork*>(aSelf);
  if (aError && aError->domain == G_TLS_ERROR && !self->FPageCertificateErrorReported) {
    self->FPageCertificateErrorReported = true;
    self->FPendingPageCertificateError = aFailingUri ? aFailingUri : "";
  }
  return FALSE;
}

void TWebKitNetwork::ApplyTlsErrorsPolicy(bool aIgnore) {
  WebKitNetworkSession* session = FBrowser.Session();
  if (!session) return;
  webkit_network_session_set_tls_errors_policy(session,
                                               aIgnore ? WEBKIT_TLS_ERRORS_POLICY_IGNORE : WEBKIT_TLS_ERRORS_POLICY_FAIL);
  FConnectionResetPending = !aIgnore;
  if (FConnectionResetPending) ResetConnectionsWhenIdle();
}

// Connections opened while errors were ignored stay pooled and would keep
// serving the bad hosts; setting the proxy mode again drops them. That also
// cancels loads in flight, so while the view loads it waits for the end.
void TWebKitNetwork::ResetConnectionsWhenIdle() {
  if (!FConnectionResetPending) return;
  if (FBrowser.View() && webkit_web_view_is_loading(FBrowser.View())) return;  // again at FINISHED
  FConnectionResetPending = false;
  // Nothing in this program sets a proxy: the current mode is the default.
  // Setting the same mode again changes nothing (measured), so it goes
  // through another mode first.
  webkit_network_session_set_proxy_settings(FBrowser.Session(), WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
  webkit_network_session_set_proxy_settings(FBrowser.Session(), WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
}

void TWebKitNetwork::OnLoadChanged(WebKitWebView*, WebKitLoadEvent aEvent, gpointer aSelf) {
  auto* self = static_cast<TWebKitNetwork*>(aSelf);
  if (aEvent == WEBKIT_LOAD_STARTED) self->RefreshRequestFilters();
  if (aEvent == WEBKIT_LOAD_FINISHED && self->FConnectionResetPending && !self->FConnectionResetIdle) {
    // After the other handlers of the load's end have run.
    self->FConnectionResetIdle = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer aData) -> gboolean {
          auto* network = static_cast<TWebKitNetwork*>(aData);
          network->FConnectionResetIdle = 0;
          network->ResetConnectionsWhenIdle();
          return G_SOURCE_REMOVE;
        },
        self, nullptr);
  }
}

// --- authentication -----------------------------------------------------------------

gboolean TWebKitNetwork::OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* aRequest, gpointer aSelf) {
  auto* self = static_cast<TWebKitNetwork*>(aSelf);
  switch (webkit_authentication_request_get_scheme(aRequest)) {
    case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED:
    case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED:
    case WEBKIT_AUTHENTICATION_SCHEME_SERVER_TRUST_EVALUATION_REQUESTED:
      return FALSE;  // not a user name and password: the engine's own handling
    default:
      break;
  }
  auto challenge = std::make_shared<TAuthChallenge>(aRequest);
  const char* realm = webkit_authentication_request_get_realm(aRequest);
  auto args = std::make_shared<TWebKitAuthArgs>(challenge, self->ChallengedUri(aRequest, challenge), realm ? realm : "");
  self->FBrowser.OnBasicAuthenticationRequested.emit(args);
  if (!args->DeferralTaken()) challenge->Complete();
  return TRUE;
}

// The engine names only the challenged origin. The address is that of the
// oldest request to that origin still waiting for its response and not
// already waiting for another challenge's answer (a server answers in order);
// failing that, the view's address (the challenged one for a page).
std::string TWebKitNetwork::ChallengedUri(WebKitAuthenticationRequest* aRequest,
                                          const std::shared_ptr<TAuthChallenge>& aChallenge) {
  WebKitSecurityOrigin* securityOrigin = webkit_authentication_request_get_security_origin(aRequest);
  TOrigin challenged;
  if (securityOrigin) {
    const char* scheme = webkit_security_origin_get_protocol(securityOrigin);
    const char* host = webkit_security_origin_get_host(securityOrigin);
    challenged.Scheme = scheme ? scheme : "";
    challenged.Host = host ? host : "";
    challenged.Port = webkit_security_origin_get_port(securityOrigin);
    if (challenged.Port <= 0) challenged.Port = DefaultPort(challenged.Scheme);
    webkit_security_origin_unref(securityOrigin);
  }
  TWatch* best = nullptr;
  for (const auto& [resource, watch] : FWatches) {
    if (webkit_web_resource_get_response(resource)) continue;
    if (auto open = watch->Challenge.lock(); open && !open->Done()) continue;
    auto origin = OriginOf(webkit_web_resource_get_uri(resource));
    if (origin && *origin == challenged && (!best || watch->Serial < best->Serial)) best = watch.get();
  }
  if (!best) return FBrowser.Source();
  best->Challenge = aChallenge;
  return webkit_web_resource_get_uri(best->Resource.get());
}
