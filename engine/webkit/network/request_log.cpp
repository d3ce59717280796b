#include "engine/webkit/network/request_log.h"

#include <algorithm>
#include <memory>

#include <libsoup/soup.h>

#include "common/mime_type.h"
#include "engine/wv_browser.h"

namespace {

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

TWebKitRequestLog::TWebKitRequestLog(TWebKitHost& aHost, TWebKitCapture& aCapture, TWebKitAuth& aAuth)
    : FHost(aHost), FCapture(aCapture), FAuth(aAuth) {
  aCapture.AddObserver(*this);
  aAuth.SetObserver(this);
}

TWebKitRequestLog::~TWebKitRequestLog() { FAuth.SetObserver(nullptr); }

bool TWebKitRequestLog::Recording() const { return !FHost.Browser().OnNetworkRequestStarted.empty(); }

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
  if (!IsNetworkAddress(uri) || !Recording()) return;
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

void TWebKitRequestLog::LogUnsent(const std::string& aUrl, TRequestOutcome aOutcome) {
  if (!Recording()) return;
  TNetworkRequestFinished end;
  end.Id = Start("GET", aUrl, false, false, {});
  end.Outcome = aOutcome;
  end.MonotonicUs = g_get_monotonic_time();
  FHost.Browser().OnNetworkRequestFinished.emit(end);
}
