// The request log's engine side: follows the loads response capture watches
// and raises the browser's plain request events for them, and reports the
// element loads the content filters refused. The engine itself says nothing
// of those: no resource-load-started, no failed resource, no console message
// the application can read. What remains is the element's own error event
// in the page, for an address that was never requested; a refused fetch,
// XHR, beacon, WebSocket or frame shows no such event and goes unseen.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <webkit/webkit.h>

#include "engine/network_events.h"
#include "engine/webkit/glib/gobject_ptr.h"
#include "engine/webkit/network/http_auth.h"
#include "engine/webkit/network/response_capture.h"
#include "engine/webkit/webkit_host.h"

class TWebKitFilters;

class TWebKitRequestLog final : public TWebKitPart, public TResourceObserver, public TAuthObserver {
 public:
  TWebKitRequestLog(TWebKitHost& aHost, TWebKitCapture& aCapture, TWebKitFilters& aFilters, TWebKitAuth& aAuth);
  ~TWebKitRequestLog() override;
  TWebKitRequestLog(const TWebKitRequestLog&) = delete;
  TWebKitRequestLog& operator=(const TWebKitRequestLog&) = delete;

  // Nothing is done for the log while nobody listens.
  bool Recording() const;
  // Loads of the page shown that the filter lists refused (counted whether
  // or not anybody records).
  std::size_t ContentBlocked() const { return FContentBlocked; }

  void MainLoadStarted() override;
  void MainLoadCommitted() override;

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
  static void OnRefusedLoad(WebKitUserContentManager*, JSCValue*, gpointer);
  void Refused(const std::string& aTag, const std::string& aUrl);
  std::uint64_t Start(WebKitURIRequest* aRequest, bool aNavigation, bool aIsMain);
  std::uint64_t Start(const std::string& aMethod, const std::string& aUrl, bool aNavigation, bool aIsMain,
                      std::vector<TCoreWebView2HttpHeader> aHeaders);
  void Answer(std::uint64_t aId, WebKitURIResponse* aResponse);
  void Emit(TNetworkRequestFinished& aEvent, WebKitURIResponse* aResponse);

  TWebKitHost& FHost;
  TWebKitCapture& FCapture;
  TWebKitFilters& FFilters;
  TWebKitAuth& FAuth;
  // Keyed by the load's serial: a resource's address may be reused.
  std::unordered_map<std::uint64_t, TOpen> FOpen;
  // Addresses requested since the page began: an element load that failed
  // without ever being requested was refused before it left the page.
  std::unordered_set<std::string> FRequested;
  std::uint64_t FNextId = 1;
  std::size_t FContentBlocked = 0;
  GSignalConnection FRefusedLoads;
  WebKitUserScript* FScript = nullptr;  // a boxed type: its own unref
};
