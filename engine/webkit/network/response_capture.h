// Response capture on WebKitGTK: every resource load of the view is followed
// from its start to its end; a server's response is reported to the window
// with a view that reads its body once the load has ended. Other parts follow
// the same loads as observers rather than through signals of their own.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <webkit/webkit.h>

#include "engine/event_args.h"
#include "engine/webkit/glib/gobject_ptr.h"
#include "engine/webkit/webkit_host.h"

// A resource's load as the response views see it; it outlives the load's entry.
struct TResourceState {
  enum class TPhase { Loading, Finished, Failed };
  TPhase Phase = TPhase::Loading;
  // Content requests made before the load ended; served when it ends.
  std::vector<std::int32_t> Waiting;
};

// One resource load of the view, from resource-load-started to finished.
struct TResourceLoad {
  GRef<WebKitWebResource> Resource;
  GRef<WebKitURIRequest> Request;  // as sent: the first, then each redirect's
  bool IsMain = false;      // the view's main resource when it started
  std::uint64_t Serial = 0; // rises with each load started
  bool Reported = false;    // its response went to the window
  std::shared_ptr<TResourceState> State = std::make_shared<TResourceState>();
  std::vector<GSignalConnection> Signals;
};

// Told of each load in the order the engine reports it; an observer is called
// after capture has done its own work for the event, and before a finished
// load is forgotten.
class TResourceObserver {
 public:
  virtual void ResourceStarted(const TResourceLoad&) {}
  // The server redirected the load: aRedirect is its answer, and the load
  // goes on with aLoad.Request (already the new one).
  virtual void ResourceRedirected(const TResourceLoad&, WebKitURIResponse* /*aRedirect*/) {}
  virtual void ResourceResponse(const TResourceLoad&, WebKitURIResponse*) {}
  virtual void ResourceFailed(const TResourceLoad&, const GError*) {}
  virtual void ResourceTlsFailed(const TResourceLoad&, GTlsCertificate*, GTlsCertificateFlags) {}
  virtual void ResourceFinished(const TResourceLoad&) {}

 protected:
  ~TResourceObserver() = default;
};

// Headers in the engine's order.
std::vector<TCoreWebView2HttpHeader> HeadersOf(SoupMessageHeaders* aHeaders);
// A body the engine did not keep (media, favicons, images it could not
// decode) comes back as one NUL byte; a real one-byte body says so in its
// Content-Length.
bool IsUnkeptBody(const guchar* aData, gsize aLength, WebKitURIResponse* aResponse);

// A resource's body as the engine kept it (no Data when it has none), read for
// an owner whose cancellable is aAlive: aThen runs only while that owner lives.
struct TResourceBody {
  std::unique_ptr<guchar, decltype(&g_free)> Data{nullptr, g_free};
  gsize Length = 0;
};
void ReadResourceBody(GCancellable* aAlive, WebKitWebResource* aResource,
                      std::function<void(TResourceBody)> aThen);

class TWebKitCapture final : public TWebKitPart {
 public:
  explicit TWebKitCapture(TWebKitHost& aHost);
  ~TWebKitCapture() override;

  // The observer must outlive this part or be removed first.
  void AddObserver(TResourceObserver& aObserver) { FObservers.push_back(&aObserver); }
  // The loads under way, in no particular order.
  const std::map<WebKitWebResource*, std::unique_ptr<TResourceLoad>>& Loads() const { return FLoads; }

  // Used by the response views.
  void StartGetData(WebKitWebResource* aResource, WebKitURIResponse* aResponse, std::int32_t aResourceID);
  // The completion never comes inside the call that asked for it.
  void FailLater(std::int32_t aResourceID);

 private:
  static void OnResourceLoadStarted(WebKitWebView*, WebKitWebResource*, WebKitURIRequest*, gpointer);
  static void OnSentRequest(WebKitWebResource*, WebKitURIRequest*, WebKitURIResponse*, gpointer);
  static void OnResponse(WebKitWebResource*, GParamSpec*, gpointer);
  static void OnFinished(WebKitWebResource*, gpointer);
  static void OnFailed(WebKitWebResource*, GError*, gpointer);
  static void OnTlsFailed(WebKitWebResource*, GTlsCertificate*, GTlsCertificateFlags, gpointer);

  TResourceLoad* Find(WebKitWebResource* aResource);
  void FailWaiting(TResourceLoad& aLoad);
  void CompleteContent(std::int32_t aResourceID, guchar* aData, gsize aLength, WebKitURIResponse* aResponse);
  void CompleteFailure(std::int32_t aResourceID);
  template <typename TCall>
  void Tell(TCall aCall) {
    for (TResourceObserver* observer : FObservers) aCall(*observer);
  }

  TWebKitHost& FHost;
  GSignalConnection FStarted;
  std::map<WebKitWebResource*, std::unique_ptr<TResourceLoad>> FLoads;
  std::uint64_t FSerial = 0;
  std::vector<TResourceObserver*> FObservers;
  GSourceHolder FSources;
};
