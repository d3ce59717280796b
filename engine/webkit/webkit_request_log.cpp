/*
 * Gives each http or https load an id and raises its start, answer and end under that id. The
 * resource pointer is the key that ties the signals together: Started opens an entry in FOpen,
 * Redirected and Responded report answers against it, Failed and CertificateFailed only note an
 * outcome in it, and Finished removes it and raises the end. A second path begins in the injected
 * script, whose messages reach Blocked; that raises a start and an end together for an address
 * missing from FRequested. Signals for a resource without an entry are ignored, so Started has to
 * come first.
 */
#include "engine/webkit/webkit_request_log.h"

#include <algorithm>
#include <memory>

#include <libsoup/soup.h>

#include "engine/network_log.h"
#include "engine/webkit/webkit_browser.h"

namespace {

constexpr const char* kWorld = "quillet-request-log";
// The script below spells this name out in its messageHandlers call, so the two must change
// together.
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
  if (tag !== 'IMG' && tag !== 'VIDEO' && tag !== 'AUDIO' && tag !== 'SOURCE') return;
  var url = element.currentSrc || element.src;
  if (url) window.webkit.messageHandlers.quilletRefusedLoad.postMessage(tag + ' ' + url);
}, true);
)JS";

// A header sent several times gives one entry per occurrence. A null header block, as a response
// that did not come over HTTP may have, gives an empty list.
std::vector<TCoreWebView2HttpHeader> HeadersOf(SoupMessageHeaders* aHeaders) {
  std::vector<TCoreWebView2HttpHeader> headers;
  if (!aHeaders) return headers;
  SoupMessageHeadersIter iter;
  const char *name, *value;
  soup_message_headers_iter_init(&iter, aHeaders);
  while (soup_message_headers_iter_next(&iter, &name, &value)) headers.push_back({name, value});
  return headers;
}

// Null counts as no network address, so callers may use the pointer unchecked once this returned
// true. Addresses such as data: or blob: stay out of the log.
bool IsNetworkAddress(const char* aUri) {
  return aUri && (g_str_has_prefix(aUri, "http:") || g_str_has_prefix(aUri, "https:"));
}

// The body's length as the server announced it, when it did.
std::int64_t AnnouncedLength(WebKitURIResponse* aResponse) {
  SoupMessageHeaders* headers = aResponse ? webkit_uri_response_get_http_headers(aResponse) : nullptr;
  // -1 means unknown, which differs from an announced 0: "Content-Length: 512" gives 512, a
  // chunked answer gives -1.
  if (!headers || soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH) return -1;
  return static_cast<std::int64_t>(soup_message_headers_get_content_length(headers));
}

}  // namespace

TWebKitRequestLog::TWebKitRequestLog(TWebKitBrowser& aBrowser,
                                     std::function<bool(COREWEBVIEW2_WEB_RESOURCE_CONTEXT)> aBlocked)
    : FBrowser(aBrowser), FBlocked(std::move(aBlocked)) {
  WebKitUserContentManager* manager = FBrowser.ContentManager();
  if (!manager) return;
  // When registration fails, FScript stays null and refused loads go unreported; ordinary requests
  // are still logged.
  if (!webkit_user_content_manager_register_script_message_handler(manager, kHandler, kWorld)) return;
  FBlockedMessages = GSignalConnection(manager, (std::string("script-message-received::") + kHandler).c_str(),
                                       G_CALLBACK(OnBlockedMessage), this);
  // The world must be the one the handler was registered in, or the script would not find the
  // handler. Starting with the document puts the listener in place before the first element can
  // fail.
  FScript = webkit_user_script_new_for_world(kRefusedLoadScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, FScript);
}

TWebKitRequestLog::~TWebKitRequestLog() {
  // Disconnecting comes first, so that no message can arrive at an object being taken apart.
  FBlockedMessages.disconnect();
  if (WebKitUserContentManager* manager = FBrowser.ContentManager()) {
    if (FScript) webkit_user_content_manager_remove_script(manager, FScript);
    webkit_user_content_manager_unregister_script_message_handler(manager, kHandler, kWorld);
  }
  // This gives back the reference the constructor got when it created the script; the manager
  // holds one of its own.
  if (FScript) webkit_user_script_unref(FScript);
}

// Asked only when a request begins or a refusal is reported. A request already in FOpen is
// followed to its end even if the listener has gone by then.
bool TWebKitRequestLog::Recording() const { return !FBrowser.OnNetworkRequestStarted.empty(); }

std::uint64_t TWebKitRequestLog::Start(const std::string& aMethod, const std::string& aUrl, bool aNavigation,
                                       bool aIsMain, std::vector<TCoreWebView2HttpHeader> aHeaders) {
  // A page that never navigates away keeps asking: the recent past is enough.
  if (aNavigation || FRequested.size() >= 20000) FRequested.clear();
  // Inserted after the clearing above, so a navigation's own address belongs to the new page's
  // set.
  FRequested.insert(aUrl);
  TNetworkRequestStarted event;
  event.Id = FNextId++;
  event.Method = aMethod;
  event.Url = aUrl;
  event.StartsNavigation = aNavigation;
  event.IsMainResource = aIsMain;
  event.RequestHeaders = std::move(aHeaders);
  // Wall time tells when the request happened but may jump if the clock is set; durations come
  // from the monotonic time, which the later events carry too.
  event.WallClockUs = g_get_real_time();
  event.MonotonicUs = g_get_monotonic_time();
  FBrowser.OnNetworkRequestStarted.emit(event);
  return event.Id;
}

void TWebKitRequestLog::Started(WebKitWebResource* aResource, WebKitURIRequest* aRequest, bool aIsMain) {
  const char* uri = webkit_uri_request_get_uri(aRequest);
  if (!Recording() || !IsNetworkAddress(uri)) return;
  const char* method = webkit_uri_request_get_http_method(aRequest);
  TOpen open;
  open.Id = Start(method ? method : "GET", uri, aIsMain, aIsMain, HeadersOf(webkit_uri_request_get_http_headers(aRequest)));
  // Stored after the start event was raised, so listeners run before the entry exists. The
  // assignment also replaces an entry left under a reused pointer.
  FOpen[aResource] = std::move(open);
}

// aRequest already describes the new address, while aRedirect answers the old one. If request 7
// gets a 302 to /b, the listeners see answer 7, end 7 with RedirectUrl /b, then start 8 for /b,
// all under one resource.
void TWebKitRequestLog::Redirected(WebKitWebResource* aResource, WebKitURIRequest* aRequest,
                                   WebKitURIResponse* aRedirect) {
  auto it = FOpen.find(aResource);
  if (it == FOpen.end() || !aRedirect) return;
  const char* uri = webkit_uri_request_get_uri(aRequest);
  // The hop ends with its 3xx answer; the next one is a request of its own.
  Answer(it->second.Id, aRedirect);
  TNetworkRequestFinished end;
  end.Id = it->second.Id;
  end.RedirectUrl = uri ? uri : "";
  end.BodySize = std::max<std::int64_t>(AnnouncedLength(aRedirect), 0);
  end.MonotonicUs = g_get_monotonic_time();
  FBrowser.OnNetworkRequestFinished.emit(end);
  // A hop to an address outside http and https ends the trace: with the entry gone, the resource's
  // later signals are ignored.
  if (!IsNetworkAddress(uri)) {
    FOpen.erase(it);
    return;
  }
  const char* method = webkit_uri_request_get_http_method(aRequest);
  it->second = TOpen{};
  // Passed as no navigation even for the main resource, because that would clear FRequested in the
  // middle of a redirect chain.
  it->second.Id = Start(method ? method : "GET", uri, false, webkit_web_view_get_main_resource(FBrowser.View()) == aResource,
                        HeadersOf(webkit_uri_request_get_http_headers(aRequest)));
}

void TWebKitRequestLog::Responded(WebKitWebResource* aResource) {
  auto it = FOpen.find(aResource);
  if (it == FOpen.end()) return;
  if (WebKitURIResponse* response = webkit_web_resource_get_response(aResource)) Answer(it->second.Id, response);
}

// Serves both final answers and redirect hops. The response must not be null; both callers check
// it.
void TWebKitRequestLog::Answer(std::uint64_t aId, WebKitURIResponse* aResponse) {
  TNetworkResponseArrived event;
  event.Id = aId;
  event.Status = static_cast<int>(webkit_uri_response_get_status_code(aResponse));
  const char* mime = webkit_uri_response_get_mime_type(aResponse);
  event.MimeType = mime ? mime : "";
  event.Headers = HeadersOf(webkit_uri_response_get_http_headers(aResponse));
  event.MonotonicUs = g_get_monotonic_time();
  FBrowser.OnNetworkResponseArrived.emit(event);
}

// Raises nothing itself: the outcome waits in the entry until Finished reports it. Only the
// general failure keeps the engine's message.
void TWebKitRequestLog::Failed(WebKitWebResource* aResource, GError* aError) {
  auto it = FOpen.find(aResource);
  if (it == FOpen.end() || !aError) return;
  if (aError->domain == G_TLS_ERROR) {
    it->second.Outcome = TRequestOutcome::CertificateError;
  } else if (g_error_matches(aError, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    it->second.Outcome = TRequestOutcome::Cancelled;
  } else {
    it->second.Outcome = TRequestOutcome::Failed;
    it->second.Message = aError->message ? aError->message : "";
  }
}

void TWebKitRequestLog::CertificateFailed(WebKitWebResource* aResource) {
  auto it = FOpen.find(aResource);
  if (it != FOpen.end()) it->second.Outcome = TRequestOutcome::CertificateError;
}

void TWebKitRequestLog::Finished(WebKitWebResource* aResource) {
  auto it = FOpen.find(aResource);
  if (it == FOpen.end()) return;
  TNetworkRequestFinished event;
  event.Id = it->second.Id;
  event.Outcome = it->second.Outcome;
  event.Message = std::move(it->second.Message);
  event.MonotonicUs = g_get_monotonic_time();
  // The entry goes before any event is raised or body read, since the pointer may later belong to
  // another resource. What the end needs was taken out above.
  FOpen.erase(it);
  WebKitURIResponse* response = webkit_web_resource_get_response(aResource);
  const char* mime = response ? webkit_uri_response_get_mime_type(response) : nullptr;
  // With NetworkBodies off, a completed text/html answer is read but an image/png is not; a failed
  // or cancelled load is never read.
  const bool wanted = event.Outcome == TRequestOutcome::Completed && response &&
                      (FBrowser.NetworkBodies() || IsTextMimeType(mime ? mime : ""));
  if (!wanted) {
    Emit(event, aResource, response);
    return;
  }
  // The body is read first and the end raised with it; the end's time is the
  // load's, not the read's.
  struct TRead {
    // A bare pointer, valid only while Alive is not cancelled. The browser's cancellable must
    // therefore be cancelled before the log is destroyed.
    TWebKitRequestLog* Log;
    GRef<GCancellable> Alive;
    GRef<WebKitURIResponse> Response;
    TNetworkRequestFinished Event;
  };
  webkit_web_resource_get_data(
      aResource, FBrowser.Cancellable(),
      [](GObject* aObject, GAsyncResult* aResult, gpointer aData) {
        std::unique_ptr<TRead> read(static_cast<TRead*>(aData));
        gsize length = 0;
        guchar* data = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(aObject), aResult, &length, nullptr);
        // Checked before Log is touched; a cancelled read drops its end event.
        if (g_cancellable_is_cancelled(read->Alive.get())) {
          g_free(data);
          return;
        }
        // One NUL byte is the engine's stand-in for a body it did not keep.
        const bool placeholder = length == 1 && data && data[0] == 0 && AnnouncedLength(read->Response.get()) != 1;
        if (data && !placeholder)
          read->Event.Body = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), length);
        g_free(data);
        read->Log->Emit(read->Event, WEBKIT_WEB_RESOURCE(aObject), read->Response.get());
      },
      new TRead{this, GRef<GCancellable>::Ref(FBrowser.Cancellable()), GRef<WebKitURIResponse>::Ref(response),
                std::move(event)});
}

void TWebKitRequestLog::Emit(TNetworkRequestFinished& aEvent, WebKitWebResource*, WebKitURIResponse* aResponse) {
  const std::int64_t announced = AnnouncedLength(aResponse);
  // The announced length wins over the body read: 300 announced and 1200 read gives 300, nothing
  // announced gives 1200, and neither gives -1.
  aEvent.BodySize = announced >= 0 ? announced : aEvent.Body ? static_cast<std::int64_t>(aEvent.Body->size()) : -1;
  if (aEvent.Outcome != TRequestOutcome::Completed) aEvent.BodySize = -1;
  FBrowser.OnNetworkRequestFinished.emit(aEvent);
}

void TWebKitRequestLog::OnBlockedMessage(WebKitUserContentManager*, JSCValue* aValue, gpointer aSelf) {
  auto* self = static_cast<TWebKitRequestLog*>(aSelf);
  if (!self->Recording() || !aValue || !jsc_value_is_string(aValue)) return;
  g_autofree char* text = jsc_value_to_string(aValue);
  const std::string message = text ? text : "";
  const auto space = message.find(' ');
  if (space == std::string::npos) return;
  self->Blocked(message.substr(0, space), message.substr(space + 1));
}

void TWebKitRequestLog::Blocked(const std::string& aTag, const std::string& aUrl) {
  // VIDEO, AUDIO and SOURCE all count as media.
  const auto context = aTag == "IMG" ? COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE : COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA;
  // A load that failed after it was requested has its own row already, and
  // without the filter nothing was refused.
  if (!IsNetworkAddress(aUrl.c_str()) || FRequested.count(aUrl) || !FBlocked(context)) return;
  TNetworkRequestFinished end;
  // Start also adds the address to FRequested, so further errors for the same address add no
  // second row until the set is cleared.
  end.Id = Start("GET", aUrl, false, false, {});
  end.Outcome = TRequestOutcome::Blocked;
  end.MonotonicUs = g_get_monotonic_time();
  FBrowser.OnNetworkRequestFinished.emit(end);
}
