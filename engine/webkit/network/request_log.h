// The request log's engine side: follows the loads response capture watches
// and raises the browser's plain request events for them.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <webkit/webkit.h>

#include "engine/network_events.h"
#include "engine/webkit/glib/gobject_ptr.h"
#include "engine/webkit/network/http_auth.h"
#include "engine/webkit/network/response_capture.h"
#include "engine/webkit/webkit_host.h"

class TWebKitRequestLog final : public TWebKitPart, public TResourceObserver, public TAuthObserver {
 public:
  TWebKitRequestLog(TWebKitHost& aHost, TWebKitCapture& aCapture, TWebKitAuth& aAuth);
  ~TWebKitRequestLog() override;

  // Nothing is done for the log while nobody listens.
  bool Recording() const;
  // A load refused before it left the page (no request was sent): its row
  // starts and ends at once, with aOutcome.
  void LogUnsent(const std::string& aUrl, TRequestOutcome aOutcome);

  void ResourceStarted(const TResourceLoad& aLoad) override;
  void ResourceRedirected(const TResourceLoad& aLoad, WebKitURIResponse* aRedirect) override;
  void ResourceResponse(const TResourceLoad& aLoad, WebKitURIResponse* aResponse) override;
  void ResourceFailed(const TResourceLoad& aLoad, const GError* aError) override;
  void ResourceTlsFailed(const TResourceLoad& aLoad, GTlsCertificate*, GTlsCertificateFlags) override;
  void ResourceFinished(const TResourceLoad& aLoad) override;
  // The challenge's answer ends the row with its 401 and, when credentials
  // went back, starts one for the request sent again.
  void LoadChallenged(std::uint64_t aSerial, int aStatus, std::int64_t aChallengedUs, bool aRetried) override;

 private:
  struct TOpen {
    std::uint64_t Id = 0;
    TRequestOutcome Outcome = TRequestOutcome::Completed;
    std::string Message;
  };
  std::uint64_t Start(WebKitURIRequest* aRequest, bool aNavigation, bool aIsMain);
  std::uint64_t Start(const std::string& aMethod, const std::string& aUrl, bool aNavigation, bool aIsMain,
                      std::vector<TCoreWebView2HttpHeader> aHeaders);
  void Answer(std::uint64_t aId, WebKitURIResponse* aResponse);
  void Emit(TNetworkRequestFinished& aEvent, WebKitURIResponse* aResponse);

  TWebKitHost& FHost;
  TWebKitCapture& FCapture;
  TWebKitAuth& FAuth;
  // Keyed by the load's serial: a resource's address may be reused.
  std::unordered_map<std::uint64_t, TOpen> FOpen;
  std::uint64_t FNextId = 1;
};
