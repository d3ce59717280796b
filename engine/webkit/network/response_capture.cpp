/*
 * Keeps an entry in FLoads for a resource from the engine's start signal until "finished", and
 * passes the engine's signals for it on to the observers. The first response from a server is
 * announced to the window with a view that shares the load's TResourceState. That state decides
 * what a content request does: it waits while the load runs, starts a read once it has finished,
 * and fails once it has failed. The state and the engine objects are reference-counted, so a view
 * still works after its load's entry is gone. Each content request is answered through
 * OnWebResourceResponseViewGetContentCompleted under the caller's id, as long as the browser
 * lives.
 */
#include "engine/webkit/network/response_capture.h"

#include <libsoup/soup.h>

#include "engine/wv_browser.h"

namespace {

// The engine also reports its own loads (error pages, about:blank, the media
// player's probes) with a response that has no status and no HTTP headers;
// only responses from a server are the window's business.
bool IsServerResponse(WebKitURIResponse* aResponse) {
  // A null response gives false, so OnResponse can pass on whatever the resource holds.
  return aResponse && webkit_uri_response_get_status_code(aResponse) != 0 &&
         webkit_uri_response_get_http_headers(aResponse) != nullptr;
}

// Holds its own references to the resource and the response, so address, status and headers stay
// readable after the load's entry is erased. Only GetContent reaches back into the capture.
class TWebKitResponseView final : public TCoreWebView2WebResourceResponseView {
 public:
  TWebKitResponseView(TWebKitCapture& aCapture, GCancellable* aAlive, WebKitWebResource* aResource,
                      WebKitURIResponse* aResponse, std::shared_ptr<TResourceState> aState)
      : FCapture(aCapture),
        FAlive(GRef<GCancellable>::Ref(aAlive)),
        FResource(GRef<WebKitWebResource>::Ref(aResource)),
        FResponse(GRef<WebKitURIResponse>::Ref(aResponse)),
        FState(std::move(aState)) {}

  std::string Uri() const override {
    const char* uri = webkit_uri_response_get_uri(FResponse.get());
    return uri ? uri : "";
  }
  int StatusCode() const override { return static_cast<int>(webkit_uri_response_get_status_code(FResponse.get())); }

  std::vector<TCoreWebView2HttpHeader> Headers() const override {
    return HeadersOf(webkit_uri_response_get_http_headers(FResponse.get()));
  }

  bool GetContent(std::int32_t aResourceID) override {
    // The window may keep the view longer than the browser lives: once the
    // browser is gone nothing may follow.
    if (g_cancellable_is_cancelled(FAlive.get())) return false;
    // True means that the answer comes as an event, even for a load that has failed; false means
    // that no event will follow.
    switch (FState->Phase) {
      case TResourceState::TPhase::Loading:
        FState->Waiting.push_back(aResourceID);
        break;
      case TResourceState::TPhase::Finished:
        FCapture.StartGetData(FResource.get(), FResponse.get(), aResourceID);
        break;
      case TResourceState::TPhase::Failed:
        FCapture.FailLater(aResourceID);
        break;
    }
    return true;
  }

 private:
  // A plain reference that does not keep the capture alive; GetContent checks FAlive before it
  // touches this.
  TWebKitCapture& FCapture;
  GRef<GCancellable> FAlive;
  GRef<WebKitWebResource> FResource;
  GRef<WebKitURIResponse> FResponse;
  std::shared_ptr<TResourceState> FState;
};

}  // namespace

// A null header block gives an empty list. A name the server sent twice gives two entries, not one
// joined value.
std::vector<TCoreWebView2HttpHeader> HeadersOf(SoupMessageHeaders* aHeaders) {
  std::vector<TCoreWebView2HttpHeader> headers;
  if (!aHeaders) return headers;
  SoupMessageHeadersIter iter;
  const char *name, *value;
  soup_message_headers_iter_init(&iter, aHeaders);
  while (soup_message_headers_iter_next(&iter, &name, &value)) headers.push_back({name, value});
  return headers;
}

// One zero byte with no Content-Length counts as unkept; the same byte with a Content-Length of 1
// is a real body. A null response cannot vouch for the byte, so it counts as unkept too. Any other
// length or byte value is never unkept.
bool IsUnkeptBody(const guchar* aData, gsize aLength, WebKitURIResponse* aResponse) {
  return aLength == 1 && aData && aData[0] == 0 &&
         !(aResponse && webkit_uri_response_get_content_length(aResponse) == 1);
}

TWebKitCapture::TWebKitCapture(TWebKitHost& aHost)
    : FHost(aHost), FStarted(aHost.View(), "resource-load-started", G_CALLBACK(OnResourceLoadStarted), this) {}

// The start signal goes first, so that no new load can enter the map while it is emptied.
// Observers get no ResourceFinished for loads dropped here.
TWebKitCapture::~TWebKitCapture() {
  FStarted.disconnect();
  FLoads.clear();
}

TResourceLoad* TWebKitCapture::Find(WebKitWebResource* aResource) {
  auto it = FLoads.find(aResource);
  return it == FLoads.end() ? nullptr : it->second.get();
}

void TWebKitCapture::OnResourceLoadStarted(WebKitWebView* aView, WebKitWebResource* aResource,
                                           WebKitURIRequest* aRequest, gpointer aSelf) {
  auto* self = static_cast<TWebKitCapture*>(aSelf);
  auto load = std::make_unique<TResourceLoad>();
  load->Resource = GRef<WebKitWebResource>::Ref(aResource);
  load->Request = GRef<WebKitURIRequest>::Ref(aRequest);
  load->IsMain = webkit_web_view_get_main_resource(aView) == aResource;
  // Raised before use, so the first load gets 1 and 0 stays free to mean "no load".
  load->Serial = ++self->FSerial;
  load->Signals.emplace_back(aResource, "notify::response", G_CALLBACK(OnResponse), self);
  load->Signals.emplace_back(aResource, "finished", G_CALLBACK(OnFinished), self);
  load->Signals.emplace_back(aResource, "failed", G_CALLBACK(OnFailed), self);
  load->Signals.emplace_back(aResource, "failed-with-tls-errors", G_CALLBACK(OnTlsFailed), self);
  load->Signals.emplace_back(aResource, "sent-request", G_CALLBACK(OnSentRequest), self);
  // Stored before the observers are told, so one that searches Loads() from its callback finds
  // this load. The reference is to the heap object, which stays put when the map changes.
  const TResourceLoad& started = *(self->FLoads[aResource] = std::move(load));
  self->Tell([&](TResourceObserver& aObserver) { aObserver.ResourceStarted(started); });
}

void TWebKitCapture::OnSentRequest(WebKitWebResource* aResource, WebKitURIRequest* aRequest,
                                   WebKitURIResponse* aRedirect, gpointer aSelf) {
  auto* self = static_cast<TWebKitCapture*>(aSelf);
  TResourceLoad* load = self->Find(aResource);
  if (!load || !aRequest) return;
  // Replaced even when there is no redirect answer; in that case the observers are not told.
  load->Request = GRef<WebKitURIRequest>::Ref(aRequest);
  if (aRedirect) self->Tell([&](TResourceObserver& aObserver) { aObserver.ResourceRedirected(*load, aRedirect); });
}

void TWebKitCapture::OnResponse(WebKitWebResource* aResource, GParamSpec*, gpointer aSelf) {
  auto* self = static_cast<TWebKitCapture*>(aSelf);
  TResourceLoad* load = self->Find(aResource);
  if (!load) return;
  WebKitURIResponse* response = webkit_web_resource_get_response(aResource);
  // The response property can notify more than once, and Reported keeps the window to one event
  // per load. Observers are told on every notification, also when the response is null or not from
  // a server.
  if (!load->Reported && IsServerResponse(response)) {
    load->Reported = true;
    // The view shares the load's state rather than copying it: an id queued through the view lands
    // in the list that OnFinished or FailWaiting later empties.
    auto view = std::make_shared<TWebKitResponseView>(*self, self->FHost.Cancellable(), aResource, response,
                                                      load->State);
    TCoreWebView2WebResourceResponseReceivedEventArgs args(view);
    self->FHost.Browser().OnWebResourceResponseReceived.emit(args);
  }
  self->Tell([&](TResourceObserver& aObserver) { aObserver.ResourceResponse(*load, response); });
}

// A failed resource has no body of its own: the engine would hand over the
// page's current document instead (seen with a 204 answer).
void TWebKitCapture::FailWaiting(TResourceLoad& aLoad) {
  // The phase changes before any completion is raised, so a handler that asks again goes to
  // FailLater instead of joining a list nobody will empty. The exchange leaves Waiting empty, so a
  // second failure signal for the same load completes no id twice.
  aLoad.State->Phase = TResourceState::TPhase::Failed;
  for (auto id : std::exchange(aLoad.State->Waiting, {})) CompleteFailure(id);
}

void TWebKitCapture::OnFailed(WebKitWebResource* aResource, GError* aError, gpointer aSelf) {
  auto* self = static_cast<TWebKitCapture*>(aSelf);
  TResourceLoad* load = self->Find(aResource);
  if (!load) return;
  // The entry stays in FLoads after a failure; OnFinished removes it.
  self->FailWaiting(*load);
  self->Tell([&](TResourceObserver& aObserver) { aObserver.ResourceFailed(*load, aError); });
}

void TWebKitCapture::OnTlsFailed(WebKitWebResource* aResource, GTlsCertificate* aCertificate,
                                 GTlsCertificateFlags aErrors, gpointer aSelf) {
  auto* self = static_cast<TWebKitCapture*>(aSelf);
  TResourceLoad* load = self->Find(aResource);
  if (!load) return;
  self->FailWaiting(*load);
  self->Tell([&](TResourceObserver& aObserver) { aObserver.ResourceTlsFailed(*load, aCertificate, aErrors); });
}

// "finished" ends every load, a failed one too.
void TWebKitCapture::OnFinished(WebKitWebResource* aResource, gpointer aSelf) {
  auto* self = static_cast<TWebKitCapture*>(aSelf);
  auto it = self->FLoads.find(aResource);
  if (it == self->FLoads.end()) return;
  // Taken out of the map but kept alive until this function returns: observers can still use the
  // load they are handed, though Loads() no longer lists it.
  std::unique_ptr<TResourceLoad> load = std::move(it->second);
  self->FLoads.erase(it);
  self->Tell([&](TResourceObserver& aObserver) { aObserver.ResourceFinished(*load); });
  // After a failure the waiting ids have already been completed, and the phase must stay Failed
  // for views that ask later.
  if (load->State->Phase != TResourceState::TPhase::Loading) return;
  // Set before the list is emptied, so later requests start their own read. If ids 4 and 7 were
  // waiting, each gets a separate read and a separate event.
  load->State->Phase = TResourceState::TPhase::Finished;
  WebKitURIResponse* response = webkit_web_resource_get_response(aResource);
  for (auto id : std::exchange(load->State->Waiting, {})) self->StartGetData(aResource, response, id);
}

void TWebKitCapture::StartGetData(WebKitWebResource* aResource, WebKitURIResponse* aResponse,
                                  std::int32_t aResourceID) {
  // The read ends after this call returns, so the callback holds its own reference to the
  // response, which CompleteContent needs to recognise an unkept body. Missing data is reported as
  // a failure, and release() passes the buffer's ownership on.
  ReadResourceBody(FHost.Cancellable(), aResource,
                   [this, response = GRef<WebKitURIResponse>::Ref(aResponse), aResourceID](TResourceBody aBody) {
                     if (!aBody.Data) return CompleteFailure(aResourceID);
                     CompleteContent(aResourceID, aBody.Data.release(), aBody.Length, response.get());
                   });
}

void ReadResourceBody(GCancellable* aAlive, WebKitWebResource* aResource,
                      std::function<void(TResourceBody)> aThen) {
  GAsyncCall(
      aAlive,
      [&](GCancellable* aCancellable, GAsyncReadyCallback aReady, gpointer aData) {
        webkit_web_resource_get_data(aResource, aCancellable, aReady, aData);
      },
      [](GObject* aResourceObject, GAsyncResult* aResult, GError** aError) {
        TResourceBody body;
        body.Data.reset(
            webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(aResourceObject), aResult, &body.Length, aError));
        return body;
      },
      [then = std::move(aThen)](TResourceBody aBody, const GErrorHolder&) { then(std::move(aBody)); });
}

void TWebKitCapture::FailLater(std::int32_t aResourceID) {
  // FailWaiting can call CompleteFailure directly because its ids come from earlier GetContent
  // calls; this path is entered from within GetContent itself and has to be posted.
  FSources.Post([this, aResourceID] { CompleteFailure(aResourceID); });
}

void TWebKitCapture::CompleteFailure(std::int32_t aResourceID) {
  FHost.Browser().OnWebResourceResponseViewGetContentCompleted.emit(E_FAIL, nullptr, aResourceID);
}

void TWebKitCapture::CompleteContent(std::int32_t aResourceID, guchar* aData, gsize aLength,
                                     WebKitURIResponse* aResponse) {
  // Takes over aData, which is either freed here or handed to the stream. An unkept body is still
  // a success: the window gets S_OK with a stream of length 0, whereas CompleteFailure sends
  // E_FAIL and no stream.
  if (IsUnkeptBody(aData, aLength, aResponse)) {
    g_free(aData);
    aData = nullptr;
    aLength = 0;
  }
  IStreamPtr stream = std::make_shared<TMemoryStream>(aData, aLength);
  FHost.Browser().OnWebResourceResponseViewGetContentCompleted.emit(S_OK, stream, aResourceID);
}
