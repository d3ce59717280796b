#include "engine/webkit/network/http_auth.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "common/address.h"
#include "common/debug_log.h"
#include "engine/wv_browser.h"

// One challenge and its answer. The answer goes to the engine exactly once:
// when the event returns without a deferral, or when the last deferral goes.
//
// A challenge may outlive its engine request: the engine raises a page's
// challenge and then, as that page's load starts, gives it up (see
// TWebKitAuth). Such a challenge is orphaned; the answer the user gives it
// goes to the engine's next challenge for the same origin and realm, which
// the page's load, asked once more, raises.
class TAuthChallenge {
 public:
  TAuthChallenge(WebKitAuthenticationRequest* aRequest, bool aBeforeLoadStart)
      : FRealm(RealmOf(aRequest)), FOrigin(OriginOfRequest(aRequest)) {
    Bind(aRequest, aBeforeLoadStart);
  }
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
  // The address of the request it stopped, once known.
  const std::string& Uri() const { return FUri; }
  void SetUri(const std::string& aUri) { FUri = aUri; }
  // The engine's request; null once answered or given up.
  WebKitAuthenticationRequest* Request() const { return FRequest.get(); }
  // Runs once, as the answer goes to the engine: with the request answered,
  // and true when credentials went.
  std::function<void(WebKitAuthenticationRequest*, bool)> OnAnswered;
  // Asked when the engine gives the request up: true keeps the challenge
  // open for the engine's next request of the same origin and realm.
  std::function<bool(TAuthChallenge&)> OnEngineGaveUp;

  // The user's answer is in.
  void Complete() {
    if (FDone || FAnswered) return;
    FAnswered = true;
    if (FRequest) Answer();
  }

  bool Orphaned() const { return FOrphaned && !FDone; }
  bool RaisedBeforeLoadStart() const { return FBeforeLoadStart; }
  // Whether aRequest is this orphan's challenge once more.
  bool Matches(WebKitAuthenticationRequest* aRequest) const {
    return Orphaned() && RealmOf(aRequest) == FRealm && OriginOfRequest(aRequest) == FOrigin;
  }
  // The engine's new request for this orphan; answered at once when the user
  // has answered already.
  void Adopt(WebKitAuthenticationRequest* aRequest, bool aBeforeLoadStart) {
    Bind(aRequest, aBeforeLoadStart);
    if (FAnswered) Answer();
  }
  // The page's load may be asked once more for this orphan (a few times at most).
  bool TakeRetry() {
    if (!Orphaned() || FRetries >= kMaxRetries) return false;
    ++FRetries;
    return true;
  }

 private:
  static constexpr int kMaxRetries = 3;

  static std::string RealmOf(WebKitAuthenticationRequest* aRequest) {
    const char* realm = webkit_authentication_request_get_realm(aRequest);
    return realm ? realm : "";
  }
  static std::string OriginOfRequest(WebKitAuthenticationRequest* aRequest) {
    WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(aRequest);
    if (!origin) return "";
    g_autofree char* text = webkit_security_origin_to_string(origin);
    webkit_security_origin_unref(origin);
    return text ? text : "";
  }

  void Bind(WebKitAuthenticationRequest* aRequest, bool aBeforeLoadStart) {
    FRequest = GRef<WebKitAuthenticationRequest>::Ref(aRequest);
    FCancelled = GSignalConnection(aRequest, "cancelled", G_CALLBACK(OnEngineCancelled), this);
    FBeforeLoadStart = aBeforeLoadStart;
    FOrphaned = false;
  }

  void Answer() {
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
    auto request = std::move(FRequest);
    OnEngineGaveUp = nullptr;
    if (auto answered = std::exchange(OnAnswered, nullptr)) answered(request.get(), retried);
  }

  static void OnEngineCancelled(WebKitAuthenticationRequest*, gpointer aSelf) {
    auto* self = static_cast<TAuthChallenge*>(aSelf);
    // Not from inside the engine's signal: the connection goes later.
    auto request = std::move(self->FRequest);
    if (!self->FAnswered && self->OnEngineGaveUp && self->OnEngineGaveUp(*self)) {
      self->FOrphaned = true;
      return;
    }
    // The engine gave the challenge up (the load was stopped): an answer
    // would land on a dead request.
    self->FDone = true;
    self->Forget();
    self->OnAnswered = nullptr;
    self->OnEngineGaveUp = nullptr;
  }
  void Forget() {
    std::fill(FPassword.begin(), FPassword.end(), '\0');
    FPassword.clear();
    FUserName.clear();
    FHasCredentials = false;
  }

  GRef<WebKitAuthenticationRequest> FRequest;
  GSignalConnection FCancelled;
  std::string FUri, FRealm, FOrigin;
  std::string FUserName, FPassword;
  bool FHasCredentials = false;
  bool FCancel = false;
  bool FAnswered = false;  // the user's answer is in
  bool FDone = false;      // the engine has the answer, or gave the challenge up for good
  bool FOrphaned = false;
  bool FBeforeLoadStart = false;
  int FRetries = 0;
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
    : FHost(aHost), FCapture(aCapture) {
  WebKitWebView* view = aHost.View();
  FSignals.emplace_back(view, "authenticate", G_CALLBACK(OnAuthenticate), this);
  aCapture.AddObserver(*this);
}

TWebKitAuth::~TWebKitAuth() = default;

void TWebKitAuth::PolicyAsked(WebKitPolicyDecision*, WebKitPolicyDecisionType aType) {
  // The engine does not tell a frame's navigation from the page's: one
  // decided while the page still loads is taken for a frame's.
  if (aType == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !webkit_web_view_is_loading(FHost.View()))
    FAwaitingLoadStart = true;
}

// The engine asks for a page's login through the network process and learns
// that the page's load has started through the web process. Under load the
// login may come first; the start then gives up the login the engine has
// just raised (measured: WebKitGTK 2.50), and the page's load ends
// "cancelled" while its login dialog is still on screen. Such a login stays
// open, the load is asked once more, and the user's answer goes to the
// login that the new load raises.
bool TWebKitAuth::KeepsOrphan(TAuthChallenge& aChallenge) {
  if (!aChallenge.RaisedBeforeLoadStart() || !FAwaitingLoadStart) return false;
  const char* uri = webkit_web_view_get_uri(FHost.View());
  if (!uri || aChallenge.Uri() != uri) return false;
  return true;
}

bool TWebKitAuth::RetriesFailedMainLoad(const char* aFailingUri, const GError* aError) {
  if (!g_error_matches(aError, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return false;
  for (const auto& weak : FOrphans)
    if (auto orphan = weak.lock(); orphan && orphan->Uri() == aFailingUri && orphan->TakeRetry()) {
      QuilletDebugOutput(std::string(kLoginRetriedLog) + aFailingUri);
      return true;
    }
  return false;
}

void TWebKitAuth::UserLoadAsked() {
  // A load of the user's own replaces the one an orphan waits for.
  FOrphans.clear();
  FAwaitingLoadStart = true;
}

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
  std::erase_if(self->FOrphans, [](const auto& aWeak) { return aWeak.expired() || !aWeak.lock()->Orphaned(); });
  for (const auto& weak : self->FOrphans) {
    if (auto orphan = weak.lock(); orphan && orphan->Matches(aRequest)) {
      // The login the user sees (or saw) is this one's: no second dialog.
      const std::uint64_t serial = self->ChallengedUri(aRequest).second;
      if (serial) self->FClaimed[serial] = orphan;
      orphan->OnAnswered = self->AnsweredHook(serial);
      orphan->Adopt(aRequest, self->FAwaitingLoadStart);
      return TRUE;
    }
  }
  auto challenge = std::make_shared<TAuthChallenge>(aRequest, self->FAwaitingLoadStart);
  std::weak_ptr<TAuthChallenge> weak = challenge;
  challenge->OnEngineGaveUp = [self, alive = GRef<GCancellable>::Ref(self->FHost.Cancellable()),
                               weak](TAuthChallenge& aChallenge) {
    if (g_cancellable_is_cancelled(alive.get()) || !self->KeepsOrphan(aChallenge)) return false;
    self->FOrphans.push_back(weak);
    return true;
  };
  auto [uri, serial] = self->ChallengedUri(aRequest);
  // A sub-resource's login can come before the engine has told of the
  // sub-resource itself (the two come from different processes): the login
  // is raised once it has, so that it names the right address.
  if (!serial && !self->FAwaitingLoadStart) {
    self->FUnnamed.push_back(challenge);
    if (!self->FUnnamedTimeout.Pending())
      self->FUnnamedTimeout.Post([self] { self->RaiseUnnamed(true); }, kUnnamedWaitMs);
    return TRUE;
  }
  self->Raise(challenge, uri, serial);
  return TRUE;
}

void TWebKitAuth::ResourceStarted(const TResourceLoad&) {
  if (!FUnnamed.empty()) RaiseUnnamed(false);
}

void TWebKitAuth::RaiseUnnamed(bool aTimedOut) {
  auto unnamed = std::move(FUnnamed);
  FUnnamed.clear();
  for (auto& challenge : unnamed) {
    if (challenge->Done()) continue;
    auto [uri, serial] = ChallengedUri(challenge->Request());
    if (!serial && !aTimedOut) {
      FUnnamed.push_back(std::move(challenge));
      continue;
    }
    Raise(challenge, uri, serial);
  }
  if (FUnnamed.empty()) FUnnamedTimeout.Clear();
}

// The load a login stopped is known by the time it is answered, if not when
// it was raised (the main load's login can come before the load itself).
std::function<void(WebKitAuthenticationRequest*, bool)> TWebKitAuth::AnsweredHook(std::uint64_t aSerial) {
  // The answer may come after the browser went (a deferral kept by the window).
  return [this, alive = GRef<GCancellable>::Ref(FHost.Cancellable()), aSerial,
          challenged = g_get_monotonic_time()](WebKitAuthenticationRequest* aRequest, bool aRetried) {
    if (g_cancellable_is_cancelled(alive.get()) || !FObserver) return;
    const std::uint64_t serial = aSerial ? aSerial : ChallengedUri(aRequest).second;
    if (!serial) return;
    const int status = webkit_authentication_request_is_for_proxy(aRequest) ? 407 : 401;
    FObserver->LoadChallenged(serial, status, challenged, aRetried);
  };
}

void TWebKitAuth::Raise(const std::shared_ptr<TAuthChallenge>& aChallenge, const std::string& aUri,
                        std::uint64_t aSerial) {
  WebKitAuthenticationRequest* request = aChallenge->Request();
  aChallenge->SetUri(aUri);
  if (aSerial) FClaimed[aSerial] = aChallenge;
  const char* realm = webkit_authentication_request_get_realm(request);
  aChallenge->OnAnswered = AnsweredHook(aSerial);
  auto args = std::make_shared<TWebKitAuthArgs>(aChallenge, aUri, realm ? realm : "");
  FHost.Browser().OnBasicAuthenticationRequested.emit(args);
  if (!args->DeferralTaken()) aChallenge->Complete();
}

// The engine names only the challenged origin. The address is that of the
// oldest request to that origin still waiting for its response and not
// already waiting for another challenge's answer (a server answers in order);
// failing that, the view's address (the challenged one for a page).
std::pair<std::string, std::uint64_t> TWebKitAuth::ChallengedUri(WebKitAuthenticationRequest* aRequest) {
  WebKitSecurityOrigin* securityOrigin = webkit_authentication_request_get_security_origin(aRequest);
  TOrigin challenged;
  if (securityOrigin) {
    const char* scheme = webkit_security_origin_get_protocol(securityOrigin);
    const char* host = webkit_security_origin_get_host(securityOrigin);
    TAddress origin;
    origin.Scheme = scheme ? scheme : "";
    origin.Host = NormalizeHost(host ? host : "");
    origin.Port = webkit_security_origin_get_port(securityOrigin);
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
  return {webkit_web_resource_get_uri(best->Resource.get()), best->Serial};
}
