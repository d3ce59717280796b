// HTTP authentication on WebKitGTK: a challenge raises
// OnBasicAuthenticationRequested with the address of the request it stopped,
// and the window's answer (or deferral) goes back to the engine once.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <webkit/webkit.h>

#include "engine/webkit/glib/gobject_ptr.h"
#include "engine/webkit/network/response_capture.h"
#include "engine/webkit/webkit_host.h"

class TAuthChallenge;

// Told when a challenge that stopped one of the view's loads is answered: the
// server's 401 (407 from a proxy) never shows as the load's response, since
// the engine asks for the login in its midst.
class TAuthObserver {
 public:
  // aSerial is the load's (TResourceLoad::Serial); aChallengedUs the
  // monotonic time the challenge came; aRetried whether credentials went back,
  // so that the engine sends the request again.
  virtual void LoadChallenged(std::uint64_t aSerial, int aStatus, std::int64_t aChallengedUs, bool aRetried) = 0;

 protected:
  ~TAuthObserver() = default;
};

// What the debug log says when a page's load is asked once more because the
// engine gave its login up as the load started; the address follows.
inline constexpr const char* kLoginRetriedLog = "Login given up by the engine as its page started; loading again: ";

class TWebKitAuth final : public TWebKitPart, public TResourceObserver {
 public:
  TWebKitAuth(TWebKitHost& aHost, TWebKitCapture& aCapture);
  ~TWebKitAuth() override;

  void ResourceStarted(const TResourceLoad& aLoad) override;
  void ResourceFinished(const TResourceLoad& aLoad) override { FClaimed.erase(aLoad.Serial); }
  // The observer must outlive this part.
  void SetObserver(TAuthObserver* aObserver) { FObserver = aObserver; }

  void UserLoadAsked() override;
  void EngineLoadStarted() override { FAwaitingLoadStart = false; }
  void PolicyAsked(WebKitPolicyDecision* aDecision, WebKitPolicyDecisionType aType) override;
  bool RetriesFailedMainLoad(const char* aFailingUri, const GError* aError) override;

 private:
  static gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest*, gpointer);
  // The address, and the serial of the load it stopped (0 when none was found).
  std::pair<std::string, std::uint64_t> ChallengedUri(WebKitAuthenticationRequest* aRequest);
  // Whether a challenge the engine gave up is the page's own, given up by
  // the start of the very load it stopped.
  bool KeepsOrphan(TAuthChallenge& aChallenge);
  std::function<void(WebKitAuthenticationRequest*, bool)> AnsweredHook(std::uint64_t aSerial);
  void Raise(const std::shared_ptr<TAuthChallenge>& aChallenge, const std::string& aUri, std::uint64_t aSerial);
  // Raises the logins waiting for their sub-resource's start that now have
  // it, or all of them when the wait is over.
  void RaiseUnnamed(bool aTimedOut);

  TWebKitHost& FHost;
  TWebKitCapture& FCapture;
  std::vector<GSignalConnection> FSignals;
  TAuthObserver* FObserver = nullptr;
  // A navigation was decided on and its load has not started yet.
  bool FAwaitingLoadStart = false;
  // Challenges the engine gave up too early, waiting for their load's next try.
  std::vector<std::weak_ptr<TAuthChallenge>> FOrphans;
  // Logins whose sub-resource the engine has not told of yet; raised with the
  // page's address should it never.
  std::vector<std::shared_ptr<TAuthChallenge>> FUnnamed;
  GSourceHolder FUnnamedTimeout;
  static constexpr guint kUnnamedWaitMs = 1000;
  // The open challenge each load is waiting for, by the load's serial.
  std::map<std::uint64_t, std::weak_ptr<TAuthChallenge>> FClaimed;
};
