// Network inspection on WebKitGTK: request blocking through the engine's
// content filters, response reports with their bodies, certificate errors and
// HTTP authentication challenges.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/sigc++.h>
#include <webkit/webkit.h>

#include "engine/enums.h"
#include "engine/webkit/gobject_ptr.h"

class TWebKitBrowser;
struct TResourceState;
class TAuthChallenge;

class TWebKitNetwork {
 public:
  explicit TWebKitNetwork(TWebKitBrowser& aBrowser);
  ~TWebKitNetwork();
  TWebKitNetwork(const TWebKitNetwork&) = delete;
  TWebKitNetwork& operator=(const TWebKitNetwork&) = delete;

  // Asks OnWebResourceRequested once per registered context and adds or
  // removes that context's content filter to match the answer.
  void RefreshRequestFilters();
  // True while the content filter of aContext is in the view's content manager.
  bool BlockingApplied(COREWEBVIEW2_WEB_RESOURCE_CONTEXT aContext) const;
  void ApplyTlsErrorsPolicy(bool aIgnore);
  // True while connections kept from a time of ignored errors still wait to
  // be dropped (that waits until the view is not loading).
  bool ConnectionResetPending() const { return FConnectionResetPending; }
  // Raises the page's certificate error held since its refusal; the browser
  // calls it once the navigation's completion has been told.
  void ReportPageCertificateError();

  // Used by the response views: raises the content completion on the browser.
  void CompleteContent(std::int32_t aResourceID, bool aSucceeded, guchar* aData, gsize aLength,
                       WebKitURIResponse* aResponse);
  void StartGetData(WebKitWebResource* aResource, WebKitURIResponse* aResponse, std::int32_t aResourceID);

 private:
  struct TBlockFilter;
  struct TWatch;

  static void OnResourceLoadStarted(WebKitWebView*, WebKitWebResource*, WebKitURIRequest*, gpointer);
  static void OnResponse(WebKitWebResource*, GParamSpec*, gpointer);
  static void OnResourceFinished(WebKitWebResource*, gpointer);
  static void OnResourceFailed(WebKitWebResource*, GError*, gpointer);
  static void OnResourceTlsFailed(WebKitWebResource*, GTlsCertificate*, GTlsCertificateFlags, gpointer);
  static gboolean OnLoadFailedWithTlsErrors(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, gpointer);
  static gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest*, gpointer);
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);

  TWatch* FindWatch(WebKitWebResource* aResource);
  void CompileFilter(TBlockFilter& aFilter);
  void ApplyFilter(TBlockFilter& aFilter);
  std::string ChallengedUri(WebKitAuthenticationRequest* aRequest, const std::shared_ptr<TAuthChallenge>& aChallenge);
  void ResetConnectionsWhenIdle();

  TWebKitBrowser& FBrowser;
  std::vector<GSignalConnection> FSignals;
  std::map<COREWEBVIEW2_WEB_RESOURCE_CONTEXT, std::unique_ptr<TBlockFilter>> FFilters;
  std::map<WebKitWebResource*, std::unique_ptr<TWatch>> FWatches;
  std::uint64_t FWatchSerial = 0;
  std::string FFilterFolder;
  bool FPageCertificateErrorReported = false;
  std::optional<std::string> FPendingPageCertificateError;
  sigc::connection FNavigationStarting;
  bool FConnectionResetPending = false;
  guint FConnectionResetIdle = 0;
};
