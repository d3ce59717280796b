#include "engine/webkit/contentblock/refused_loads.h"

#include "engine/webkit/commands/block_images.h"
#include "engine/webkit/contentblock/page_rules.h"
#include "engine/webkit/network/request_log.h"
#include "engine/wv_browser.h"

namespace {

constexpr const char* kWorld = "quillet-request-log";
constexpr const char* kHandler = "quilletRefusedLoad";

// Runs in a world of its own, so the page can neither see nor imitate it
// (a page's synthetic error events are not trusted). A content filter
// refuses a load inside the page, before any request exists; the element's
// error event is the only trace of it.
constexpr const char* kRefusedLoadScript = R"JS(
document.addEventListener('error', function (event) {
  if (!event.isTrusted) return;
  var element = event.target;
  if (!element || !element.tagName) return;
  var tag = element.tagName;
  var url;
  if (tag === 'IMG' || tag === 'VIDEO' || tag === 'AUDIO' || tag === 'SOURCE') url = element.currentSrc || element.src;
  else if (tag === 'SCRIPT') url = element.src;
  else if (tag === 'LINK') url = element.href;
  if (url) window.webkit.messageHandlers.quilletRefusedLoad.postMessage(tag + ' ' + url);
}, true);
)JS";

bool IsMediaTag(const std::string& aTag) {
  return aTag == "IMG" || aTag == "VIDEO" || aTag == "AUDIO" || aTag == "SOURCE";
}

bool IsNetworkAddress(const char* aUri) {
  return aUri && (g_str_has_prefix(aUri, "http:") || g_str_has_prefix(aUri, "https:"));
}

}  // namespace

TWebKitRefusedLoads::TWebKitRefusedLoads(TWebKitHost& aHost, TWebKitCapture& aCapture, TWebKitFilters& aFilters,
                                         TWebKitPageRules& aRules, TWebKitRequestLog& aLog)
    : FHost(aHost), FFilters(aFilters), FRules(aRules), FLog(aLog) {
  aCapture.AddObserver(*this);
  WebKitUserContentManager* manager = FHost.ContentManager();
  if (!manager || !webkit_user_content_manager_register_script_message_handler(manager, kHandler, kWorld)) return;
  FMessages = GSignalConnection(manager, (std::string("script-message-received::") + kHandler).c_str(),
                                G_CALLBACK(OnRefusedLoad), this);
  FScript = webkit_user_script_new_for_world(kRefusedLoadScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, FScript);
}

TWebKitRefusedLoads::~TWebKitRefusedLoads() {
  FMessages.disconnect();
  if (WebKitUserContentManager* manager = FHost.ContentManager()) {
    if (FScript) webkit_user_content_manager_remove_script(manager, FScript);
    webkit_user_content_manager_unregister_script_message_handler(manager, kHandler, kWorld);
  }
  if (FScript) webkit_user_script_unref(FScript);
}

void TWebKitRefusedLoads::MainLoadStarted() { FRequested.clear(); }

void TWebKitRefusedLoads::MainLoadCommitted() {
  if (FCount == 0) return;
  FCount = 0;
  FHost.Browser().OnContentBlockedCountChanged.emit();
}

void TWebKitRefusedLoads::ResourceStarted(const TResourceLoad& aLoad) {
  const char* uri = aLoad.Request ? webkit_uri_request_get_uri(aLoad.Request.get()) : nullptr;
  if (!IsNetworkAddress(uri)) return;
  // A page that never navigates away keeps asking: the recent past is enough.
  if (FRequested.size() >= 20000) FRequested.clear();
  FRequested.insert(uri);
}

void TWebKitRefusedLoads::OnRefusedLoad(WebKitUserContentManager*, JSCValue* aValue, gpointer aSelf) {
  auto* self = static_cast<TWebKitRefusedLoads*>(aSelf);
  if (!aValue || !jsc_value_is_string(aValue)) return;
  g_autofree char* text = jsc_value_to_string(aValue);
  const std::string message = text ? text : "";
  const auto space = message.find(' ');
  if (space == std::string::npos) return;
  self->Refused(message.substr(0, space), message.substr(space + 1));
}

void TWebKitRefusedLoads::Refused(const std::string& aTag, const std::string& aUrl) {
  // A load that failed after it was requested has its own row already, and
  // without a filter nothing was refused. The window's own image and media
  // blocking is named first: with it on, such an element never reaches the
  // lists.
  if (!IsNetworkAddress(aUrl.c_str()) || FRequested.count(aUrl)) return;
  const auto context = aTag == "IMG" ? COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE : COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA;
  TRequestOutcome outcome;
  if (IsMediaTag(aTag) && FFilters.BlockingApplied(context)) {
    outcome = TRequestOutcome::Blocked;
  } else if (FRules.Applied()) {
    outcome = TRequestOutcome::ContentFiltered;
    ++FCount;
    FHost.Browser().OnContentBlockedCountChanged.emit();
  } else {
    return;
  }
  FLog.LogUnsent(aUrl, outcome);
}
