// HTTP authentication on WebKitGTK: a challenge raises
// OnBasicAuthenticationRequested with the address of the request it stopped,
// and the window's answer (or deferral) goes back to the engine once.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <webkit/webkit.h>

#include "engine/webkit/gobject_ptr.h"
#include "engine/webkit/webkit_capture.h"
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

class TWebKitAuth final : public TWebKitPart, public TResourceObserver {
 public:
  TWebKitAuth(TWebKitHost& aHost, TWebKitCapture& aCapture);
  ~TWebKitAuth() override;
  TWebKitAuth(const TWebKitAuth&) = delete;
  TWebKitAuth& operator=(const TWebKitAuth&) = delete;

  void ResourceFinished(const TResourceLoad& aLoad) override { FClaimed.erase(aLoad.Serial); }
  // The observer must outlive this part.
  void SetObserver(TAuthObserver* aObserver) { FObserver = aObserver; }

 private:
  static gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest*, gpointer);
  // The address, and the serial of the load it stopped (0 when none was found).
  std::pair<std::string, std::uint64_t> ChallengedUri(WebKitAuthenticationRequest* aRequest,
                                                     const std::shared_ptr<TAuthChallenge>& aChallenge);

  TWebKitHost& FHost;
  TWebKitCapture& FCapture;
  GSignalConnection FAuthenticate;
  TAuthObserver* FObserver = nullptr;
  // The open challenge each load is waiting for, by the load's serial.
  std::map<std::uint64_t, std::weak_ptr<TAuthChallenge>> FClaimed;
};
