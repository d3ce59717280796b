// The browser component: the commands, properties and events every handler
// goes through. Commands return the engine's true/false; events are sigc
// signals, so a connection made with a sigc::trackable receiver (every Gtk
// window) dies with that receiver.
//
// Glossary: the interface's names, and what each is on WebKitGTK
// (engine/webkit/).
//   TWVLoader               the process-wide engine: one WebKitNetworkSession
//                           (ephemeral, or kept in a profile folder).
//   TWVWindowParent         the GtkBox the WebKitWebView is appended to.
//   TWVBrowser              one WebKitWebView with its own
//                           WebKitUserContentManager (TWebKitBrowser).
//   ...NavigationCompleted  WebKit's load-changed FINISHED of a navigation's
//                           main load; the engine's error page load is hidden.
//   ...WebResourceRequested no per-request question exists: the answer for a
//                           context becomes a content rule blocking its type.
//   ...WebResourceResponseView a WebKitWebResource and its WebKitURIResponse;
//                           the body is webkit_web_resource_get_data.
//   ...ServerCertificateErrorDetected load-failed-with-tls-errors for the
//                           page, a resource's TLS failure for the others.
//   ...BasicAuthenticationRequested and TCoreWebView2Deferral
//                           the view's authenticate signal and its
//                           WebKitAuthenticationRequest, answered once.
//   ICoreWebView2DownloadOperation a WebKitDownload of this view.
//   TCoreWebView2PrintSettings GtkPrintSettings and a GtkPageSetup; the
//                           header and footer are drawn on the PDF afterwards.
//   TCoreWebView2ProcessInfo a WebKit process found under /proc.
//   IStream                 bytes in memory (TMemoryStream) or a file.
// HRESULT codes (engine/hresult.h) carry outcomes to events:
//   S_OK        it worked (for a silent print: the job ended; its status says how).
//   E_FAIL      the engine's call failed (error in the debug log).
//   E_ABORT     cut short: another silent print was running.
//   S_FALSE, E_NOTIMPL, E_INVALIDARG, E_ACCESSDENIED, E_OUTOFMEMORY
//               never produced by the WebKitGTK layer; the window still
//               names E_INVALIDARG for a print.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sigc++/sigc++.h>

#include "engine/event_args.h"
#include "engine/find_in_page.h"
#include "engine/hresult.h"
#include "engine/network_events.h"
#include "engine/page_certificate.h"
#include "engine/page_questions.h"
#include "engine/page_certificates.h"
#include "engine/stream.h"

class TWVWindowParent;

class TWVBrowser {
 public:
  virtual ~TWVBrowser() = default;

  // --- creation -----------------------------------------------------------
  std::string DefaultURL = "about:blank";
  std::string TargetCompatibleBrowserVersion = "95.0.1020.44";
  bool AllowSingleSignOnUsingOSPrimaryAccount = false;
  // Asks for the browser inside aParent; OnAfterCreated or OnInitializationError
  // follows. False (nothing follows) when the loader is not ready or the browser exists.
  virtual bool CreateBrowser(TWVWindowParent& aParent, bool aUseDefaultEnvironment) = 0;
  virtual bool Initialized() const = 0;
  virtual bool AddWebResourceRequestedFilter(const std::string& aUri,
                                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT aContext) = 0;
  // An engine that cannot ask OnWebResourceRequested per request asks it once
  // per registered filter instead, at every navigation start and whenever this
  // is called (the handler's answer may have changed), and applies the answers
  // to the requests that follow. False when the browser does not exist.
  virtual bool RefreshWebResourceRequestedFilters() { return false; }
  // Null until the browser exists.
  virtual TCoreWebView2PrintSettings* CoreWebView2PrintSettings() = 0;
  virtual void NotifyParentWindowPositionChanged() {}

  // --- navigation ---------------------------------------------------------
  virtual bool Navigate(const std::string& aUri) = 0;
  virtual bool NavigateToString(const std::string& aHTML) = 0;
  // The longest markup (bytes of UTF-8) NavigateToString takes; no limit
  // unless the engine has one.
  virtual std::size_t MaxNavigateToStringBytes() const { return SIZE_MAX; }
  virtual bool GoBack() = 0;
  virtual bool GoForward() = 0;
  virtual bool Refresh() = 0;
  virtual bool Stop() = 0;
  virtual bool CanGoBack() const = 0;
  virtual bool CanGoForward() const = 0;
  virtual std::string Source() const = 0;
  virtual std::string DocumentTitle() const = 0;
  virtual std::string StatusBarText() const = 0;

  // --- page output --------------------------------------------------------
  virtual bool RetrieveHTML() = 0;
  virtual bool RetrieveText() = 0;
  virtual bool RetrieveMHTML() = 0;
  virtual bool Print() = 0;
  virtual bool ShowPrintUI(bool aUseSystemPrintDialog) = 0;
  virtual bool PrintToPdf(const std::string& aResultFilePath) = 0;
  virtual bool PrintToPdfStream() = 0;
  virtual bool CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT aFormat, IStreamPtr aStream) = 0;
  virtual bool GetFavicon(COREWEBVIEW2_FAVICON_IMAGE_FORMAT aFormat) = 0;

  // --- engine commands ----------------------------------------------------
  static constexpr std::array<int, 16> ZoomStepValues{25, 33, 50, 67, 75, 90, 100, 110,
                                                      125, 150, 175, 200, 250, 300, 400, 500};
  static constexpr std::uint8_t DefaultZoomStep = 6;
  bool IncZoomStep();
  bool DecZoomStep();
  bool ResetZoom();
  std::uint8_t ZoomStep() const { return FZoomStep; }
  bool ToggleMuteState() { return SetIsMuted(!IsMuted()); }
  virtual bool IsMuted() const = 0;
  bool Offline() const { return FOffline; }
  void SetOffline(bool aValue);
  bool IgnoreCertificateErrors() const { return FIgnoreCertificateErrors; }
  void SetIgnoreCertificateErrors(bool aValue);
  virtual void SetUserAgent(const std::string& aUserAgent) = 0;
  virtual std::string UserAgent() const = 0;
  virtual bool ClearCache() = 0;
  virtual bool ClearBrowsingDataAll() = 0;
  virtual bool OpenDevToolsWindow() = 0;
  virtual bool OpenTaskManagerWindow() = 0;
  // The list of this session's downloads, brought to the front.
  virtual bool OpenDownloadsWindow() = 0;
  // The engine's processes, this process first; empty before the browser exists.
  virtual std::vector<TCoreWebView2ProcessInfo> GetProcessInfos() const = 0;

  // --- what the program adds, a contract per feature ------------------------
  // Each is null before the browser exists, and for an engine without it.
  virtual TPageCertificates* Certificates() { return nullptr; }
  virtual TFindInPage* Find() { return nullptr; }

  // --- events -------------------------------------------------------------
  sigc::signal<void()> OnAfterCreated;
  sigc::signal<void(HRESULT, const std::string&)> OnInitializationError;
  sigc::signal<void()> OnNavigationStarting;
  sigc::signal<void(const TCoreWebView2NavigationCompletedEventArgs&)> OnNavigationCompleted;
  sigc::signal<void()> OnSourceChanged;
  sigc::signal<void()> OnDocumentTitleChanged;
  sigc::signal<void()> OnStatusBarTextChanged;
  sigc::signal<void(bool, const std::string&)> OnRetrieveHTMLCompleted;
  sigc::signal<void(bool, const std::string&)> OnRetrieveTextCompleted;
  sigc::signal<void(bool, const std::string&)> OnRetrieveMHTMLCompleted;
  sigc::signal<void(HRESULT, COREWEBVIEW2_PRINT_STATUS)> OnPrintCompleted;
  sigc::signal<void(HRESULT, bool)> OnPrintToPdfCompleted;
  sigc::signal<void(HRESULT, IStreamPtr)> OnPrintToPdfStreamCompleted;
  sigc::signal<void(HRESULT)> OnCapturePreviewCompleted;
  sigc::signal<void(HRESULT, IStreamPtr)> OnGetFaviconCompleted;
  sigc::signal<void(TCoreWebView2WebResourceRequestedEventArgs&)> OnWebResourceRequested;
  sigc::signal<void(TCoreWebView2WebResourceResponseReceivedEventArgs&)> OnWebResourceResponseReceived;
  sigc::signal<void(HRESULT, IStreamPtr, std::int32_t)> OnWebResourceResponseViewGetContentCompleted;
  sigc::signal<void(TCoreWebView2ServerCertificateErrorDetectedEventArgs&)> OnServerCertificateErrorDetected;
  sigc::signal<void(std::shared_ptr<TCoreWebView2BasicAuthenticationRequestedEventArgs>)>
      OnBasicAuthenticationRequested;
  sigc::signal<void(TCoreWebView2DownloadStartingEventArgs&)> OnDownloadStarting;
  sigc::signal<void(std::int32_t)> OnBytesReceivedChanged;
  sigc::signal<void(std::int32_t)> OnEstimatedEndTimeChanged;
  sigc::signal<void(std::int32_t)> OnDownloadStateChanged;
  sigc::signal<void(HRESULT)> OnClearBrowsingDataCompleted;
  // One of the engine's processes ended; a navigation it cut short has
  // already been reported completed (code 0).
  sigc::signal<void(COREWEBVIEW2_PROCESS_FAILED_KIND)> OnProcessFailed;
  sigc::signal<void(TCoreWebView2NewWindowRequestedEventArgs&)> OnNewWindowRequested;
  // The page asked to close its window (window.close() in a window a
  // script opened).
  sigc::signal<void()> OnWindowCloseRequested;
  // After each of Find()'s commands: the active match (1-based, 0 for none)
  // and the number of matches. Here, not on the contract, so that the find
  // bar connects before the browser exists.
  sigc::signal<void(std::int32_t, std::int32_t)> OnFindResult;
  // A page's script dialog, and a page's own downloads waiting for leave
  // (engine/page_questions.h). Nobody answering means Cancel and refused.
  sigc::signal<void(std::shared_ptr<TScriptDialogQuestion>)> OnScriptDialogOpening;
  sigc::signal<void(std::shared_ptr<TDownloadsQuestion>)> OnDownloadsQuestion;

  // --- request log ----------------------------------------------------------
  // Every request of the view, raised only while something listens to
  // OnNetworkRequestStarted (an engine with no listener does no work for it).
  sigc::signal<void(const TNetworkRequestStarted&)> OnNetworkRequestStarted;
  sigc::signal<void(const TNetworkResponseArrived&)> OnNetworkResponseArrived;
  sigc::signal<void(const TNetworkRequestFinished&)> OnNetworkRequestFinished;
  // Requests of the page shown that the content-blocking lists refused, as
  // far as the engine lets them be seen (see the engine's notes); 0 again
  // when the next page is shown. OnContentBlockedCountChanged follows each
  // change.
  virtual std::size_t ContentBlockedCount() const { return 0; }
  sigc::signal<void()> OnContentBlockedCountChanged;
  // On: every finished request carries its body; off: only text answers do.
  void SetNetworkBodies(bool aWanted) { FNetworkBodies = aWanted; }
  bool NetworkBodies() const { return FNetworkBodies; }

 protected:
  // The engine side of the component's stored settings.
  virtual bool SetZoomFactor(double aFactor) = 0;
  virtual bool SetIsMuted(bool aMuted) = 0;
  virtual void ApplyOffline(bool aOffline) = 0;
  virtual void ApplyIgnoreCertificateErrors(bool aIgnore) = 0;

 private:
  bool ApplyZoomStep(std::uint8_t aStep);
  std::uint8_t FZoomStep = DefaultZoomStep;
  bool FOffline = false;
  bool FIgnoreCertificateErrors = false;
  bool FNetworkBodies = false;
};

// The wrapper of the engine's current download: holds a reference to the
// operation and its id; once subscribed, the operation's notifications raise
// the browser's download events with that id. Freeing it unsubscribes, also
// from inside one of its own notifications.
class ICoreWebView2DownloadNotifier {
 public:
  virtual ~ICoreWebView2DownloadNotifier() = default;
  sigc::signal<void()> BytesReceivedChanged;
  sigc::signal<void()> EstimatedEndTimeChanged;
  sigc::signal<void()> StateChanged;
};

class TCoreWebView2DownloadOperation : public TLiveObjects<TCoreWebView2DownloadOperation> {
 public:
  TCoreWebView2DownloadOperation(std::shared_ptr<ICoreWebView2DownloadOperation> aOperation,
                                 std::int32_t aDownloadID);
  ~TCoreWebView2DownloadOperation();
  TCoreWebView2DownloadOperation(const TCoreWebView2DownloadOperation&) = delete;
  TCoreWebView2DownloadOperation& operator=(const TCoreWebView2DownloadOperation&) = delete;

  bool AddAllBrowserEvents(TWVBrowser& aBrowser);
  std::int32_t DownloadID() const { return FDownloadID; }
  std::int64_t TotalBytesToReceive() const { return FOperation ? FOperation->TotalBytesToReceive() : 0; }
  std::int64_t BytesReceived() const { return FOperation ? FOperation->BytesReceived() : 0; }
  std::optional<std::time_t> EstimatedEndTime() const {
    return FOperation ? FOperation->EstimatedEndTime() : std::nullopt;
  }
  COREWEBVIEW2_DOWNLOAD_STATE State() const {
    return FOperation ? FOperation->State() : COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  }

 private:
  std::shared_ptr<ICoreWebView2DownloadOperation> FOperation;
  std::int32_t FDownloadID;
  std::vector<sigc::connection> FConnections;
};
