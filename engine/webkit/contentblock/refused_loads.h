// The loads content blocking refused in the view's page: counted for the
// page shown, and each given its row in the request log. The engine itself
// says nothing of them: no resource-load-started, no failed resource, no
// console message the application can read. What remains is the element's
// own error event in the page, for an address that was never requested; a
// refused fetch, XHR, beacon, WebSocket or frame shows no such event and
// goes unseen. An image or a medium the window's own blocking refused is
// logged as blocked, not counted: with it on, such an element never reaches
// the lists.
#pragma once
#include <cstddef>
#include <string>
#include <unordered_set>

#include <webkit/webkit.h>

#include "engine/webkit/glib/gobject_ptr.h"
#include "engine/webkit/network/response_capture.h"
#include "engine/webkit/webkit_host.h"

class TWebKitFilters;
class TWebKitPageRules;
class TWebKitRequestLog;

class TWebKitRefusedLoads final : public TWebKitPart, public TResourceObserver {
 public:
  TWebKitRefusedLoads(TWebKitHost& aHost, TWebKitCapture& aCapture, TWebKitFilters& aFilters,
                      TWebKitPageRules& aRules, TWebKitRequestLog& aLog);
  ~TWebKitRefusedLoads() override;

  // Loads of the page shown that the filter lists refused (counted whether
  // or not anybody records the requests).
  std::size_t Count() const { return FCount; }

  void MainLoadStarted() override;
  void MainLoadCommitted() override;
  void ResourceStarted(const TResourceLoad& aLoad) override;

 private:
  static void OnRefusedLoad(WebKitUserContentManager*, JSCValue*, gpointer);
  void Refused(const std::string& aTag, const std::string& aUrl);

  TWebKitHost& FHost;
  TWebKitFilters& FFilters;
  TWebKitPageRules& FRules;
  TWebKitRequestLog& FLog;
  // Addresses requested since the page began: an element load that failed
  // without ever being requested was refused before it left the page.
  std::unordered_set<std::string> FRequested;
  std::size_t FCount = 0;
  GSignalConnection FMessages;
  WebKitUserScript* FScript = nullptr;  // a boxed type: its own unref
};
