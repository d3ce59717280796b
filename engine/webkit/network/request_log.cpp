#include "engine/webkit/network/request_log.h"

#include <algorithm>
#include <memory>

#include <libsoup/soup.h>

#include "common/mime_type.h"
#include "engine/webkit/commands/block_images.h"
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

// The body's length on the wire as the server announced it, when it did.
std::int64_t AnnouncedLength(WebKitURIResponse* aResponse) {
  SoupMessageHeaders* headers = aResponse ? webkit_uri_response_get_http_headers(aResponse) : nullptr;
  if (!headers || soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH) return -1;
  return static_cast<std::int64_t>(soup_message_headers_get_content_length(headers));
}

// A Content-Encoding (gzip, br, ...) makes the bytes received differ from the
// body the page gets; "identity" is none.
bool IsEncoded(WebKitURIResponse* aResponse) {
  SoupMessageHeaders* headers = aResponse ? webkit_uri_response_get_http_headers(aResponse) : nullptr;
  const char* coding = headers ? soup_message_headers_get_list(headers, "Content-Encoding") : nullptr;
  return coding && *coding && g_ascii_strcasecmp(coding, "identity") != 0;
}

// The decoded length known from the headers alone, -1 when it is not.
std::int64_t DecodedLengthOf(WebKitURIResponse* aResponse) {
  return IsEncoded(aResponse) ? -1 : AnnouncedLength(aResponse);
}

}  // namespace

TWebKitRequestLog::TWebKitRequestLog(TWebKitHost& aHost, TWebKitCapture& aCapture, TWebKitFilters& aFilters,
                                     TWebKitAuth& aAuth)
    : FHost(aHost), FCapture(aCapture), FFilters(aFilters), FAuth(aAuth) {
  aCapture.AddObserver(*this);
  aAuth.SetObserver(this);
  WebKitUserContentManager* manager = FHost.ContentManager();
  if (!manager || !webkit_user_content_manager_register_script_message_handler(manager, kHandler, kWorld)) return;
  FRefusedLoads = GSignalConnection(manager, (std::string("script-message-received::") + kHandler).c_str(),
                                    G_CALLBACK(OnRefusedLoad), this);
  FScript = webkit_user_script_new_for_world(kRefusedLoadScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, FScript);
}

TWebKitRequestLog::~TWebKitRequestLog() {
  FAuth.SetObserver(nullptr);
  FRefusedLoads.disconnect();
  if (WebKitUserContentManager* manager = FHost.ContentManager()) {
    if (FScript) webkit_user_content_manager_remove_script(manager, FScript);
    webkit_user_content_manager_unregister_script_message_handler(manager, kHandler, kWorld);
  }
  if (FScript) webkit_user_script_unref(FScript);
}

bool TWebKitRequestLog::Recording() const { return !FHost.Browser().OnNetworkRequestStarted.empty(); }

void TWebKitRequestLog::MainLoadStarted() {
  // Addresses the page asked for, looked up when an element fails: kept
  // whether or not anybody records, since the count needs them too.
  FRequested.clear();
}

void TWebKitRequestLog::MainLoadCommitted() {
  if (FContentBlocked == 0) return;
  FContentBlocked = 0;
  FHost.Browser().OnContentBlockedCountChanged.emit();
}

std::uint64_t TWebKitRequestLog::Start(WebKitURIRequest* aRequest, bool aNavigation, bool aIsMain) {
  const char* method = webkit_uri_request_get_http_method(aRequest);
  return Start(method ? method : "GET", webkit_uri_request_get_uri(aRequest), aNavigation, aIsMain,
               HeadersOf(webkit_uri_request_get_http_headers(aRequest)));
}

std::uint64_t TWebKitRequestLog::Start(const std::string& aMethod, const std::string& aUrl, bool aNavigation,
                                       bool aIsMain, std::vector<TCoreWebView2HttpHeader> aHeaders) {
  TNetworkRequestStarted event;
  event.Id = FNextId++;
  event.Method = aMethod;
  event.Url = aUrl;
  event.StartsNavigation = aNavigation;
  event.IsMainResource = aIsMain;
  event.RequestHeaders = std::move(aHeaders);
  event.WallClockUs = g_get_real_time();
  event.MonotonicUs = g_get_monotonic_time();
  FHost.Browser().OnNetworkRequestStarted.emit(event);
  return event.Id;
}

void TWebKitRequestLog::ResourceStarted(const TResourceLoad& aLoad) {
  const char* uri = aLoad.Request ? webkit_uri_request_get_uri(aLoad.Request.get()) : nullptr;
  if (!IsNetworkAddress(uri)) return;
  // A page that never navigates away keeps asking: the recent past is enough.
  if (FRequested.size() >= 20000) FRequested.clear();
  FRequested.insert(uri);
  if (!Recording()) return;
  FOpen[aLoad.Serial].Id = Start(aLoad.Request.get(), aLoad.IsMain, aLoad.IsMain);
}

void TWebKitRequestLog::ResourceRedirected(const TResourceLoad& aLoad, WebKitURIResponse* aRedirect) {
  auto it = FOpen.find(aLoad.Serial);
  if (it == FOpen.end()) return;
  const char* uri = webkit_uri_request_get_uri(aLoad.Request.get());
  // The hop ends with its 3xx answer; the next one is a request of its own.
  Answer(it->second.Id, aRedirect);
  TNetworkRequestFinished end;
  end.Id = it->second.Id;
  end.RedirectUrl = uri ? uri : "";
  end.BodySize = AnnouncedLength(aRedirect);
  end.ContentSize = DecodedLengthOf(aRedirect);
  end.MonotonicUs = g_get_monotonic_time();
  FHost.Browser().OnNetworkRequestFinished.emit(end);
  if (!IsNetworkAddress(uri)) {
    FOpen.erase(it);
    return;
  }
  it->second = TOpen{};
  it->second.Id = Start(aLoad.Request.get(), false, aLoad.IsMain);
}

void TWebKitRequestLog::ResourceResponse(const TResourceLoad& aLoad, WebKitURIResponse* aResponse) {
  auto it = FOpen.find(aLoad.Serial);
  if (it != FOpen.end() && aResponse) Answer(it->second.Id, aResponse);
}

void TWebKitRequestLog::Answer(std::uint64_t aId, WebKitURIResponse* aResponse) {
  TNetworkResponseArrived event;
  event.Id = aId;
  event.Status = static_cast<int>(webkit_uri_response_get_status_code(aResponse));
  const char* mime = webkit_uri_response_get_mime_type(aResponse);
  event.MimeType = mime ? mime : "";
  event.Headers = HeadersOf(webkit_uri_response_get_http_headers(aResponse));
  event.MonotonicUs = g_get_monotonic_time();
  FHost.Browser().OnNetworkResponseArrived.emit(event);
}

void TWebKitRequestLog::LoadChallenged(std::uint64_t aSerial, int aStatus, std::int64_t aChallengedUs,
                                       bool aRetried) {
  auto it = FOpen.find(aSerial);
  if (it == FOpen.end()) return;
  // The engine shows neither the challenge's headers nor its body: the row
  // has the status and its time only.
  TNetworkResponseArrived answer;
  answer.Id = it->second.Id;
  answer.Status = aStatus;
  answer.StatusText = soup_status_get_phrase(static_cast<guint>(aStatus));
  answer.MonotonicUs = aChallengedUs;
  FHost.Browser().OnNetworkResponseArrived.emit(answer);
  // Without credentials the load goes on: its end (the 401 the engine then
  // shows, or its cancellation) ends this row.
  if (!aRetried) return;
  TNetworkRequestFinished end;
  end.Id = it->second.Id;
  end.MonotonicUs = aChallengedUs;
  FHost.Browser().OnNetworkRequestFinished.emit(end);
  it->second = TOpen{};
  for (const auto& [resource, load] : FCapture.Loads())
    if (load->Serial == aSerial) it->second.Id = Start(load->Request.get(), false, load->IsMain);
  if (!it->second.Id) FOpen.erase(it);
}

void TWebKitRequestLog::ResourceFailed(const TResourceLoad& aLoad, const GError* aError) {
  auto it = FOpen.find(aLoad.Serial);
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

void TWebKitRequestLog::ResourceTlsFailed(const TResourceLoad& aLoad, GTlsCertificate*, GTlsCertificateFlags) {
  auto it = FOpen.find(aLoad.Serial);
  if (it != FOpen.end()) it->second.Outcome = TRequestOutcome::CertificateError;
}

void TWebKitRequestLog::ResourceFinished(const TResourceLoad& aLoad) {
  auto it = FOpen.find(aLoad.Serial);
  if (it == FOpen.end()) return;
  TNetworkRequestFinished event;
  event.Id = it->second.Id;
  event.Outcome = it->second.Outcome;
  event.Message = std::move(it->second.Message);
  event.MonotonicUs = g_get_monotonic_time();
  FOpen.erase(it);
  WebKitWebResource* resource = aLoad.Resource.get();
  WebKitURIResponse* response = webkit_web_resource_get_response(resource);
  const char* mime = response ? webkit_uri_response_get_mime_type(response) : nullptr;
  // Read too when only the body can tell its decoded length (compressed or
  // chunked): the engine gives no count of its own.
  const bool wanted = event.Outcome == TRequestOutcome::Completed && response &&
                      (FHost.Browser().NetworkBodies() || IsTextMimeType(mime ? mime : "") ||
                       DecodedLengthOf(response) < 0);
  if (!wanted) return Emit(event, response);
  // The body is read first and the end raised with it; the end's time is the
  // load's, not the read's.
  ReadResourceBody(
      FHost.Cancellable(), resource,
      [this, event, response = GRef<WebKitURIResponse>::Ref(response)](TResourceBody aBody) mutable {
        if (aBody.Data && !IsUnkeptBody(aBody.Data.get(), aBody.Length, response.get()))
          event.Body = std::make_shared<const std::string>(reinterpret_cast<const char*>(aBody.Data.get()), aBody.Length);
        Emit(event, response.get());
      });
}

// The engine keeps the bodies of a frame's own document and of the
// subresources its document loader holds; for others (an answer with an
// error status, fetch and XHR, an iframe's document, a subresource reached
// through a redirect) it hands back nothing, and only the headers can say how
// long the body was.
void TWebKitRequestLog::Emit(TNetworkRequestFinished& aEvent, WebKitURIResponse* aResponse) {
  const std::int64_t announced = AnnouncedLength(aResponse);
  const std::int64_t decoded = DecodedLengthOf(aResponse);
  // An empty body reads back like one the engine did not keep.
  if (!aEvent.Body && decoded == 0 && aEvent.Outcome == TRequestOutcome::Completed)
    aEvent.Body = std::make_shared<const std::string>();
  const auto read = aEvent.Body ? static_cast<std::int64_t>(aEvent.Body->size()) : std::int64_t{-1};
  aEvent.ContentSize = read >= 0 ? read : decoded;
  // Received bytes are the announced length, or the body itself when
  // nothing was encoded; the engine counts them nowhere else.
  aEvent.BodySize = announced >= 0 ? announced : IsEncoded(aResponse) ? -1 : read;
  if (aEvent.Outcome != TRequestOutcome::Completed) aEvent.BodySize = aEvent.ContentSize = -1;
  FHost.Browser().OnNetworkRequestFinished.emit(aEvent);
}

void TWebKitRequestLog::OnRefusedLoad(WebKitUserContentManager*, JSCValue* aValue, gpointer aSelf) {
  auto* self = static_cast<TWebKitRequestLog*>(aSelf);
  if (!aValue || !jsc_value_is_string(aValue)) return;
  g_autofree char* text = jsc_value_to_string(aValue);
  const std::string message = text ? text : "";
  const auto space = message.find(' ');
  if (space == std::string::npos) return;
  self->Refused(message.substr(0, space), message.substr(space + 1));
}

void TWebKitRequestLog::Refused(const std::string& aTag, const std::string& aUrl) {
  // A load that failed after it was requested has its own row already, and
  // without a filter nothing was refused. The window's own image and media
  // blocking is named first: with it on, such an element never reaches the
  // lists.
  if (!IsNetworkAddress(aUrl.c_str()) || FRequested.count(aUrl)) return;
  const auto context = aTag == "IMG" ? COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE : COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA;
  TRequestOutcome outcome;
  if (IsMediaTag(aTag) && FFilters.BlockingApplied(context)) {
    outcome = TRequestOutcome::Blocked;
  } else if (FHost.ContentFilterApplied()) {
    outcome = TRequestOutcome::ContentFiltered;
    ++FContentBlocked;
    FHost.Browser().OnContentBlockedCountChanged.emit();
  } else {
    return;
  }
  if (!Recording()) return;
  TNetworkRequestFinished end;
  end.Id = Start("GET", aUrl, false, false, {});
  end.Outcome = outcome;
  end.MonotonicUs = g_get_monotonic_time();
  FHost.Browser().OnNetworkRequestFinished.emit(end);
}
