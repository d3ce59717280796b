#include "engine/webkit/webkit_auth.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "common/address.h"
#include "engine/wv_browser.h"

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
  // Runs once, as the answer goes to the engine: with true when credentials went.
  std::function<void(bool)> OnAnswered;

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
    const bool retried = !FCancel && FHasCredentials;
    Forget();
    FCancelled.disconnect();
    FRequest.reset();
    if (auto answered = std::exchange(OnAnswered, nullptr)) answered(retried);
  }

 private:
  static void OnEngineCancelled(WebKitAuthenticationRequest*, gpointer aSelf) {
    // The engine gave the challenge up (the load was stopped): an answer
    // would land on a dead request.
    auto* self = static_cast<TAuthChallenge*>(aSelf);
    self->FDone = true;
    self->Forget();
    self->OnAnswered = nullptr;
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

std::optional<TOrigin> OriginOf(const char* aUri) {
  auto address = aUri ? ParseAddress(aUri) : std::nullopt;
  if (!address) return std::nullopt;
  return TOrigin{address->Scheme, address->Host, address->EffectivePort()};
}

}  // namespace

TWebKitAuth::TWebKitAuth(TWebKitHost& aHost, TWebKitCapture& aCapture)
    : FHost(aHost), FCapture(aCapture), FAuthenticate(aHost.View(), "authenticate", G_CALLBACK(OnAuthenticate), this) {
  aCapture.AddObserver(*this);
}

TWebKitAuth::~TWebKitAuth() = default;

gboolean TWebKitAuth::OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* aRequest, gpointer aSelf) {
  auto* self = static_cast<TWebKitAuth*>(aSelf);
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
  auto [uri, serial] = self->ChallengedUri(aRequest, challenge);
  if (serial && self->FObserver) {
    // The answer may come after the browser went (a deferral kept by the window).
    const int status = webkit_authentication_request_is_for_proxy(aRequest) ? 407 : 401;
    challenge->OnAnswered = [self, alive = GRef<GCancellable>::Ref(self->FHost.Cancellable()), serial, status,
                             challenged = g_get_monotonic_time()](bool aRetried) {
      if (!g_cancellable_is_cancelled(alive.get()) && self->FObserver)
        self->FObserver->LoadChallenged(serial, status, challenged, aRetried);
    };
  }
  auto args = std::make_shared<TWebKitAuthArgs>(challenge, uri, realm ? realm : "");
  self->FHost.Browser().OnBasicAuthenticationRequested.emit(args);
  if (!args->DeferralTaken()) challenge->Complete();
  return TRUE;
}

// The engine names only the challenged origin. The address is that of the
// oldest request to that origin still waiting for its response and not
// already waiting for another challenge's answer (a server answers in order);
// failing that, the view's address (the challenged one for a page).
std::pair<std::string, std::uint64_t> TWebKitAuth::ChallengedUri(WebKitAuthenticationRequest* aRequest,
                                                                const std::shared_ptr<TAuthChallenge>& aChallenge) {
  WebKitSecurityOrigin* securityOrigin = webkit_authentication_request_get_security_origin(aRequest);
  TOrigin challenged;
  if (securityOrigin) {
    const char* scheme = webkit_security_origin_get_protocol(securityOrigin);
    const char* host = webkit_security_origin_get_host(securityOrigin);
    TAddress origin{scheme ? scheme : "", NormalizeHost(host ? host : ""), webkit_security_origin_get_port(securityOrigin)};
    challenged = {origin.Scheme, origin.Host, origin.EffectivePort()};
    webkit_security_origin_unref(securityOrigin);
  }
  const TResourceLoad* best = nullptr;
  for (const auto& [resource, load] : FCapture.Loads()) {
    if (webkit_web_resource_get_response(resource)) continue;
    if (auto claim = FClaimed.find(load->Serial); claim != FClaimed.end()) {
      if (auto open = claim->second.lock(); open && !open->Done()) continue;
    }
    auto origin = OriginOf(webkit_web_resource_get_uri(resource));
    if (origin && *origin == challenged && (!best || load->Serial < best->Serial)) best = load.get();
  }
  if (!best) return {FHost.Browser().Source(), 0};
  FClaimed[best->Serial] = aChallenge;
  return {webkit_web_resource_get_uri(best->Resource.get()), best->Serial};
}
