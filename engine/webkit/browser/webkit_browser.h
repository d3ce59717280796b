// The browser component on WebKitGTK. The core (this file pair) creates the
// view and answers the component's own commands; a feature the program adds
// is reached through its contract, which the feature's part implements
// (Certificates(), Find()). Navigation is reported by the navigation machine
// (TWebKitNavigation), the only subscriber to the view's load signals and
// policy decisions; each subsystem's engine work lives in a part of its own
// (TWebKitParts lists them) that is made once the view exists, reaches the
// browser only through TWebKitHost and hears of the view through
// TWebKitPart's hooks.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <webkit/webkit.h>

#include "engine/wv_browser.h"
#include "engine/webkit/glib/gobject_ptr.h"
#include "engine/webkit/webkit_host.h"

class TWebKitLoader;
class TWebKitNavigation;
class TWebKitParts;
class TWebKitCapture;
class TWebKitCertificates;
class TWebKitFilters;
class TWebKitDownloads;
class TWebKitOutput;
class TWebKitPrint;
class TWebKitCommands;
class TWebKitWindows;

class TWebKitBrowser final : public TWVBrowser, private TWebKitHost {
 public:
  explicit TWebKitBrowser(TWebKitLoader& aLoader);
  ~TWebKitBrowser() override;

  WebKitWebView* View() const override { return FView.get(); }
  WebKitNetworkSession* Session() const override;
  WebKitUserContentManager* ContentManager() const override { return FContentManager.get(); }
  // Cancelled when the browser goes away, before its parts are destroyed.
  GCancellable* Cancellable() const override { return FCancellable.get(); }
  // Every command that starts a navigation of the program's own goes
  // through here (see TWebKitNavigation::StartUserNavigation).
  // aAddress is where the load goes, as far as known before it starts: the
  // content-blocking rules are chosen by its host before the engine sends
  // the request (TWebKitPageRules).
  void StartUserNavigation(std::function<void()> aLoad, const std::string& aAddress = {});
  // Loads the MHTML archive at aPath as the page of the address aUri.
  void LoadMhtmlArchive(const std::string& aPath, const std::string& aUri);

  // Starts the engine's web process (its sandbox included) before the
  // window needs it, so that it starts while the window is being built: a
  // hidden page loads about:blank, and CreateBrowser's view joins that page's
  // process. Needs the loader ready; nothing is shown and no event reaches the
  // window.
  void StartWebProcess();
  bool CreateBrowser(TWVWindowParent& aParent, bool aUseDefaultEnvironment) override;
  // A view the engine made for a page's new window (related to its opener):
  // CreateBrowser shows it instead of making one, and loads nothing itself.
  // False once created, or when given one already.
  bool AdoptView(GRef<WebKitWebView> aView);
  bool Initialized() const override { return static_cast<bool>(FView); }
  bool AddWebResourceRequestedFilter(const std::string& aUri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT aContext) override;
  TCoreWebView2PrintSettings* CoreWebView2PrintSettings() override {
    return FView ? &FPrintSettings : nullptr;
  }
  bool RefreshWebResourceRequestedFilters() override;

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
  bool OpenDownloadsWindow() override;
  std::vector<TCoreWebView2ProcessInfo> GetProcessInfos() const override;

  TPageCertificates* Certificates() override;
  TFindInPage* Find() override;
  void RetryMainLoad(const std::string& aUri, guint aDelayMs = 0) override;
  void HoldUserLoads() override;
  void ReleaseUserLoads() override;
  void ShowOwnPage(const std::string& aHtml, const std::string& aUri) override;
  void ShowStatusText(const std::string& aText) override;
  std::size_t ContentBlockedCount() const override;

  // Null until the view exists.
  TWebKitCapture* CapturePart() const;
  TWebKitCertificates* CertificatesPart() const;
  TWebKitFilters* FiltersPart() const;
  TWebKitDownloads* DownloadsPart() const;
  TWebKitOutput* OutputPart() const;
  TWebKitPrint* PrintPart() const;
  TWebKitCommands* CommandsPart() const;
  TWebKitWindows* WindowsPart() const;

 protected:
  bool SetZoomFactor(double aFactor) override;
  bool SetIsMuted(bool aMuted) override;
  void ApplyOffline(bool aOffline) override;
  void ApplyIgnoreCertificateErrors(bool aIgnore) override;

 private:
  static void OnUriChanged(WebKitWebView*, GParamSpec*, gpointer);
  static void OnMouseTargetChanged(WebKitWebView*, WebKitHitTestResult*, guint, gpointer);
  TWVBrowser& Browser() override { return *this; }
  void FinishCreation();
  void ApplySettings(WebKitWebView* aView);

  TWebKitLoader& FLoader;
  GRef<WebKitWebView> FView;  // our own reference: the view outlives its host box
  GRef<WebKitUserContentManager> FContentManager;
  GRef<WebKitWebView> FWarmView;  // StartWebProcess's hidden page, until the view exists
  GRef<WebKitWebView> FAdoptedView;  // AdoptView's, until CreateBrowser shows it
  bool FAdopted = false;
  GRef<GCancellable> FCancellable;
  std::vector<GSignalConnection> FSignals;
  GSourceHolder FCreation;
  TCoreWebView2PrintSettings FPrintSettings;

  std::string FStatusBarText;
  std::string FLinkUnderPointer;

  // Both made with the view, the machine first: its handlers of the view's
  // signals run before the parts'.
  std::unique_ptr<TWebKitNavigation> FNavigation;
  std::unique_ptr<TWebKitParts> FParts;
};
