// The request log's engine side: turns the resource signals that response
// capture already watches into the browser's plain request events, and
// reports the element loads the content filters refused (the engine itself
// says nothing of those).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <webkit/webkit.h>

#include "engine/enums.h"
#include "engine/network_events.h"
#include "engine/webkit/gobject_ptr.h"

class TWebKitBrowser;

class TWebKitRequestLog {
 public:
  // aBlocked tells whether the filter of a context is applied right now.
  TWebKitRequestLog(TWebKitBrowser& aBrowser, std::function<bool(COREWEBVIEW2_WEB_RESOURCE_CONTEXT)> aBlocked);
  ~TWebKitRequestLog();
  TWebKitRequestLog(const TWebKitRequestLog&) = delete;
  TWebKitRequestLog& operator=(const TWebKitRequestLog&) = delete;

  // Nothing is done for the log while nobody listens.
  bool Recording() const;

  void Started(WebKitWebResource* aResource, WebKitURIRequest* aRequest, bool aIsMain);
  void Redirected(WebKitWebResource* aResource, WebKitURIRequest* aRequest, WebKitURIResponse* aRedirect);
  void Responded(WebKitWebResource* aResource);
  void Failed(WebKitWebResource* aResource, GError* aError);
  void CertificateFailed(WebKitWebResource* aResource);
  void Finished(WebKitWebResource* aResource);

 private:
  struct TOpen {
    std::uint64_t Id = 0;
    TRequestOutcome Outcome = TRequestOutcome::Completed;
    std::string Message;
  };
  static void OnBlockedMessage(WebKitUserContentManager*, JSCValue*, gpointer);
  void Blocked(const std::string& aTag, const std::string& aUrl);
  std::uint64_t Start(const std::string& aMethod, const std::string& aUrl, bool aNavigation, bool aIsMain,
                      std::vector<TCoreWebView2HttpHeader> aHeaders);
  void Answer(std::uint64_t aId, WebKitURIResponse* aResponse);
  void Emit(TNetworkRequestFinished& aEvent, WebKitWebResource* aResource, WebKitURIResponse* aResponse);

  TWebKitBrowser& FBrowser;
  std::function<bool(COREWEBVIEW2_WEB_RESOURCE_CONTEXT)> FBlocked;
  std::unordered_map<WebKitWebResource*, TOpen> FOpen;
  // Addresses requested since the page began: an element load that failed
  // without ever being requested was refused before it left the page.
  std::unordered_set<std::string> FRequested;
  std::uint64_t FNextId = 1;
  GSignalConnection FBlockedMessages;
  WebKitUserScript* FScript = nullptr;  // a boxed type: its own unref
};
