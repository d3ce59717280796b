// HTTP authentication on WebKitGTK: a challenge raises
// OnBasicAuthenticationRequested with the address of the request it stopped,
// and the window's answer (or deferral) goes back to the engine once.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <webkit/webkit.h>

#include "engine/webkit/gobject_ptr.h"
#include "engine/webkit/webkit_capture.h"
#include "engine/webkit/webkit_host.h"

class TAuthChallenge;

class TWebKitAuth final : public TWebKitPart, public TResourceObserver {
 public:
  TWebKitAuth(TWebKitHost& aHost, TWebKitCapture& aCapture);
  ~TWebKitAuth() override;
  TWebKitAuth(const TWebKitAuth&) = delete;
  TWebKitAuth& operator=(const TWebKitAuth&) = delete;

  void ResourceFinished(const TResourceLoad& aLoad) override { FClaimed.erase(aLoad.Serial); }

 private:
  static gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest*, gpointer);
  std::string ChallengedUri(WebKitAuthenticationRequest* aRequest, const std::shared_ptr<TAuthChallenge>& aChallenge);

  TWebKitHost& FHost;
  TWebKitCapture& FCapture;
  GSignalConnection FAuthenticate;
  // The open challenge each load is waiting for, by the load's serial.
  std::map<std::uint64_t, std::weak_ptr<TAuthChallenge>> FClaimed;
};
