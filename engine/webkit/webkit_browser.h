// The browser component on WebKitGTK. The core (this file pair) creates the
// view and reports navigation; each subsystem's engine work lives in a part
// of its own (webkit_output, webkit_network, webkit_downloads, webkit_commands)
// that is made once the view exists.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <webkit/webkit.h>

#include "engine/wv_browser.h"
#include "engine/webkit/gobject_ptr.h"

class TWebKitLoader;
class TWebKitOutput;
class TWebKitNetwork;
class TWebKitDownloads;
class TWebKitCommands;
class TWebKitCertificates;

class TWebKitBrowser final : public TWVBrowser {
 public:
  explicit TWebKitBrowser(TWebKitLoader& aLoader);
  ~TWebKitBrowser() override;

  WebKitWebView* View() const { return FView.get(); }
  WebKitNetworkSession* Session() const;
  WebKitUserContentManager* ContentManager() const { return FContentManager.get(); }
  // Cancelled when the browser goes away: async callbacks check it first.
  GCancellable* Cancellable() const { return FCancellable.get(); }
  // Every command that starts a navigation of the program's own goes
  // through here. WebKit loads its error page a moment after the failed load
  // has ended, and that load cancels any navigation asked for before it: such
  // a navigation waits until the error page has loaded (or, should none come,
  // kErrorPageWaitMs) and then goes.
  void StartUserNavigation(std::function<void()> aLoad);
  static constexpr guint kErrorPageWaitMs = 2000;

  bool CreateBrowser(TWVWindowParent& aParent, bool aUseDefaultEnvironment) override;
  bool Initialized() const override { return static_cast<bool>(FView); }
  bool AddWebResourceRequestedFilter(const std::string& aUri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT aContext) override;
  TCoreWebView2PrintSettings* CoreWebView2PrintSettings() override {
    return FView ? &FPrintSettings : nullptr;
  }
  // The contexts registered with AddWebResourceRequestedFilter.
  const std::vector<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>& RequestFilters() const { return FRequestFilters; }
  bool RefreshWebResourceRequestedFilters() override;  // webkit_network.cpp

  bool Navigate(const std::string& aUri) override;
  // Markup over MaxMarkupBytes is refused (false): see webkit_browser.cpp.
  bool NavigateToString(const std::string& aHTML) override;
  static constexpr std::size_t MaxMarkupBytes = std::size_t{32} << 20;
  std::size_t MaxNavigateToStringBytes() const override { return MaxMarkupBytes; }
  bool GoBack() override;
  bool GoForward() override;
  bool Refresh() override;
  bool Stop() override;
  bool CanGoBack() const override;
  bool CanGoForward() const override;
  std::string Source() const override;
  std::string DocumentTitle() const override;
  std::string StatusBarText() const override { return FStatusBarText; }

  bool RetrieveHTML() override;
  bool RetrieveText() override;
  bool RetrieveMHTML() override;
  bool Print() override;
  bool ShowPrintUI(bool aUseSystemPrintDialog) override;
  bool PrintToPdf(const std::string& aResultFilePath) override;
  bool PrintToPdfStream() override;
  bool CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT aFormat, IStreamPtr aStream) override;
  bool GetFavicon(COREWEBVIEW2_FAVICON_IMAGE_FORMAT aFormat) override;

  bool IsMuted() const override;
  void SetUserAgent(const std::string& aUserAgent) override;
  std::string UserAgent() const override;
  bool ClearCache() override;
  bool ClearBrowsingDataAll() override;
  bool OpenDevToolsWindow() override;
  bool OpenTaskManagerWindow() override;
  std::vector<TCoreWebView2ProcessInfo> GetProcessInfos() const override;

  TPageCertificate PageCertificate() const override;
  bool TrustCertificateForHost(const std::string& aHost, const std::string& aSha256, bool aRemember) override;
  bool ForgetTrustedCertificates() override;
  // Loads aUri again within the current navigation, unseen by the window
  // (the engine's failure of the first try is not reported).
  void RetryInNavigation(const std::string& aUri, guint aDelayMs = 0);

  TWebKitOutput* OutputPart() const { return FOutput.get(); }
  TWebKitNetwork* NetworkPart() const { return FNetwork.get(); }
  TWebKitDownloads* DownloadsPart() const { return FDownloads.get(); }
  TWebKitCommands* CommandsPart() const { return FCommands.get(); }
  TWebKitCertificates* CertificatesPart() const { return FCertificates.get(); }

 protected:
  bool SetZoomFactor(double aFactor) override;
  bool SetIsMuted(bool aMuted) override;
  void ApplyOffline(bool aOffline) override;
  void ApplyIgnoreCertificateErrors(bool aIgnore) override;

 private:
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
  static void OnUriChanged(WebKitWebView*, GParamSpec*, gpointer);
  static void OnTitleChanged(WebKitWebView*, GParamSpec*, gpointer);
  static void OnMouseTargetChanged(WebKitWebView*, WebKitHitTestResult*, guint, gpointer);
  static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
  void MakeParts();
  void FinishCreation();

  TWebKitLoader& FLoader;
  GRef<WebKitWebView> FView;  // our own reference: the view outlives its host box
  GRef<WebKitUserContentManager> FContentManager;
  GRef<GCancellable> FCancellable;
  std::vector<GSignalConnection> FSignals;
  guint FCreateIdle = 0;
  TCoreWebView2PrintSettings FPrintSettings;
  std::vector<COREWEBVIEW2_WEB_RESOURCE_CONTEXT> FRequestFilters;

  // One navigation is one start and one completion. WebKit loads its error
  // page as a second load of its own; that load is hidden from the window.
  enum class TNavPhase { Idle, Loading, Retrying, ErrorPagePending, ErrorPageLoading };
  TNavPhase FNavPhase = TNavPhase::Idle;
  bool FRetriedInternalError = false;
  static constexpr int kCancelledRetries = 3;
  int FCancelledRetries = 0;
  std::string FRetryUri;
  guint FRetryIdle = 0;
  std::function<void()> FDeferredLoad;
  guint FDeferredSource = 0;
  void RunDeferredLoadSoon(guint aDelayMs);
  void RunDeferredLoad();
  void DropDeferredLoad();
  bool FLoadFailed = false;
  int FStatusCode = 0;
  std::string FStatusBarText;

  std::unique_ptr<TWebKitOutput> FOutput;
  std::unique_ptr<TWebKitNetwork> FNetwork;
  std::unique_ptr<TWebKitDownloads> FDownloads;
  std::unique_ptr<TWebKitCommands> FCommands;
  std::unique_ptr<TWebKitCertificates> FCertificates;
};
