// Wrappers around the engine's event arguments and objects. Handlers receive
// them by reference; only those the Parts keep beyond a handler (a download
// operation, an authentication request) are shared pointers.
#pragma once
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/enums.h"
#include "engine/hresult.h"
#include "engine/live_objects.h"
#include "engine/stream.h"

class TWVBrowser;

class TCoreWebView2NavigationCompletedEventArgs {
 public:
  TCoreWebView2NavigationCompletedEventArgs(bool aIsSuccess, int aHttpStatusCode)
      : FIsSuccess(aIsSuccess), FHttpStatusCode(aHttpStatusCode) {}
  bool IsSuccess() const { return FIsSuccess; }
  // The main response's status code, 0 when no HTTP response came.
  int HttpStatusCode() const { return FHttpStatusCode; }

 private:
  bool FIsSuccess;
  int FHttpStatusCode;
};

struct TCoreWebView2HttpHeader {
  std::string Name;
  std::string Value;
};

// A response as the engine reports it; the body is asked for separately.
class TCoreWebView2WebResourceResponseView : public TLiveObjects<TCoreWebView2WebResourceResponseView> {
 public:
  virtual ~TCoreWebView2WebResourceResponseView() = default;
  virtual std::string Uri() const = 0;
  virtual int StatusCode() const = 0;
  // Headers in the engine's order.
  virtual std::vector<TCoreWebView2HttpHeader> Headers() const = 0;
  // Asks for the body; OnWebResourceResponseViewGetContentCompleted follows once
  // with aResourceID. False (nothing follows) when the view is gone.
  virtual bool GetContent(std::int32_t aResourceID) = 0;
};

class TCoreWebView2WebResourceResponseReceivedEventArgs {
 public:
  explicit TCoreWebView2WebResourceResponseReceivedEventArgs(
      std::shared_ptr<TCoreWebView2WebResourceResponseView> aResponse)
      : FResponse(std::move(aResponse)) {}
  // May be null when the engine gives no view.
  std::shared_ptr<TCoreWebView2WebResourceResponseView> Response() const { return FResponse; }

 private:
  std::shared_ptr<TCoreWebView2WebResourceResponseView> FResponse;
};

// A request the engine is about to make, for a registered resource context.
class TCoreWebView2WebResourceRequestedEventArgs {
 public:
  TCoreWebView2WebResourceRequestedEventArgs(std::string aUri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT aContext)
      : FUri(std::move(aUri)), FContext(aContext) {}
  const std::string& Uri() const { return FUri; }
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT ResourceContext() const { return FContext; }
  // The handler answers the request locally (block) or leaves it (pass).
  void SetBlocked(bool aBlocked) { FBlocked = aBlocked; }
  bool Blocked() const { return FBlocked; }

 private:
  std::string FUri;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT FContext;
  bool FBlocked = false;
};

class TCoreWebView2ServerCertificateErrorDetectedEventArgs {
 public:
  TCoreWebView2ServerCertificateErrorDetectedEventArgs(std::string aRequestUri, bool aIsPage)
      : FRequestUri(std::move(aRequestUri)), FIsPage(aIsPage) {}
  const std::string& RequestUri() const { return FRequestUri; }
  bool IsPage() const { return FIsPage; }
  COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION Action() const { return FAction; }
  void SetAction(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION aAction) { FAction = aAction; }

 private:
  std::string FRequestUri;
  bool FIsPage;
  COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION FAction = COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT;
};

// Holding the deferral keeps the challenged request waiting; releasing the
// last reference ends it and the engine goes on with the answer set so far.
class TCoreWebView2Deferral : public TLiveObjects<TCoreWebView2Deferral> {
 public:
  virtual ~TCoreWebView2Deferral() = default;
};

class TCoreWebView2BasicAuthenticationRequestedEventArgs
    : public TLiveObjects<TCoreWebView2BasicAuthenticationRequestedEventArgs> {
 public:
  virtual ~TCoreWebView2BasicAuthenticationRequestedEventArgs() = default;
  virtual std::string Uri() const = 0;
  virtual std::string Realm() const = 0;
  virtual std::shared_ptr<TCoreWebView2Deferral> GetDeferral() = 0;
  // The answer, used when the deferral ends.
  virtual void SetCredentials(const std::string& aUserName, const std::string& aPassword) = 0;
  virtual void SetCancel(bool aCancel) = 0;
};

// The engine's download; the wrapper below follows it for the window.
class ICoreWebView2DownloadOperation : public TLiveObjects<ICoreWebView2DownloadOperation> {
 public:
  virtual ~ICoreWebView2DownloadOperation() = default;
  virtual std::int64_t TotalBytesToReceive() const = 0;  // 0 when unknown
  virtual std::int64_t BytesReceived() const = 0;
  // Local time of the estimated end; nullopt when it cannot be estimated yet.
  virtual std::optional<std::time_t> EstimatedEndTime() const = 0;
  virtual COREWEBVIEW2_DOWNLOAD_STATE State() const = 0;
  virtual std::string ResultFilePath() const = 0;
  // Stops a running download; it ends interrupted, without its file.
  virtual void Cancel() = 0;
};

class TCoreWebView2DownloadStartingEventArgs {
 public:
  explicit TCoreWebView2DownloadStartingEventArgs(std::shared_ptr<ICoreWebView2DownloadOperation> aOperation)
      : FOperation(std::move(aOperation)) {}
  std::shared_ptr<ICoreWebView2DownloadOperation> DownloadOperation() const { return FOperation; }
  // True: the engine shows no download UI of its own for this download.
  bool Handled = false;

 private:
  std::shared_ptr<ICoreWebView2DownloadOperation> FOperation;
};

struct TCoreWebView2ProcessInfo {
  COREWEBVIEW2_PROCESS_KIND Kind = COREWEBVIEW2_PROCESS_KIND_BROWSER;
  std::int32_t ProcessId = 0;
};

// One print settings object shared by the silent print and both PDF outputs.
struct TCoreWebView2PrintSettings {
  std::string HeaderTitle;
  bool ShouldPrintHeaderAndFooter = false;
};

// What a page asked of the window it opens (window.open's features); a
// value the page did not give is not set.
struct TCoreWebView2WindowFeatures {
  bool HasPosition = false;
  bool HasSize = false;
  std::int32_t Left = 0, Top = 0;
  std::int32_t Width = 0, Height = 0;  // the page's area, without the window's own controls
  bool ShouldDisplayMenuBar = true;
  bool ShouldDisplayStatus = true;
  bool ShouldDisplayToolbar = true;
  bool ShouldDisplayScrollBars = true;
};

// A link, form or script of the page asks for a new window. The handler
// supplies a browser of the same engine that was not created yet: that
// browser then shows the new page, related to its opener (window.opener and
// postMessage work between them). Neither supplied nor Handled, the page gets
// no window.
class TCoreWebView2NewWindowRequestedEventArgs {
 public:
  virtual ~TCoreWebView2NewWindowRequestedEventArgs() = default;
  // The address the new window loads; empty for a blank window.
  virtual std::string Uri() const = 0;
  virtual bool IsUserInitiated() const = 0;
  virtual TCoreWebView2WindowFeatures WindowFeatures() const = 0;
  // False when aBrowser cannot take the page (another engine's, or created).
  virtual bool SetNewWindow(TWVBrowser& aBrowser) = 0;
  bool Handled = false;
};
