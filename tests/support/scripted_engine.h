// Scripted doubles of the engine interface and the toolkit services: every
// command is recorded by name (with its argument where it has one), results
// are set by the test, and events are raised by emitting the browser's signals.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/services.h"
#include "engine/wv_browser.h"
#include "engine/wv_loader.h"

// A loader with no engine behind it: StartWebView2 only reports whether an error is on record and
// does not make the loader ready. The test moves it on with MakeReady, Fail or KeepNothing, which
// go through the base class's own setters.
class TScriptedLoader final : public TWVLoader {
 public:
  bool StartWebView2() override { return !InitializationError(); }
  // Empty until MakeReady, whatever Version holds.
  std::string AvailableBrowserVersion() const override { return Initialized() ? Version : ""; }
  void MakeReady() { SetInitialized(); }
  void Fail(const std::string& aLine) { AddError(aLine); }
  void KeepNothing(const std::string& aNotice) { SetProfileNotice(aNotice); }
  std::string Version = "2.50.6";
};

// Commands go through Record and getters return public fields the test fills in. No command here
// loads anything or raises an event, so a test that wants the effect of a navigation sets
// SourceText and emits the signals itself.
class TScriptedBrowser final : public TWVBrowser {
 public:
  std::vector<std::string> Calls;
  // Keyed by the bare command name, without the argument: to make each Navigate fail, set
  // "Navigate" to false, not "Navigate:about:blank".
  std::map<std::string, bool> Results;  // a command's result by name; true when not set
  // Set by the test. CreateBrowser only records the call, so Initialized() stays false after it.
  bool Created = false;
  bool HasPrintSettings = true;
  TCoreWebView2PrintSettings PrintSettings;
  bool CanBack = false, CanForward = false, Muted = false;
  std::string SourceText, TitleText, StatusText, UserAgentText = "WebKit default";
  double ZoomFactor = 1.0;
  std::vector<TCoreWebView2ProcessInfo> Processes;
  // Kept apart from Calls, where adding a filter leaves just the command's name and neither
  // address nor context.
  std::vector<std::pair<std::string, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> Filters;
  IStreamPtr LastCaptureStream;

  bool Called(const std::string& aCall) const;
  // Forgets the recorded calls only; Results and the other fields keep their values.
  void ClearCalls() { Calls.clear(); }

  bool CreateBrowser(TWVWindowParent&, bool) override { return Record("CreateBrowser"); }
  bool Initialized() const override { return Created; }
  bool AddWebResourceRequestedFilter(const std::string& aUri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT aContext) override {
    Filters.emplace_back(aUri, aContext);
    return Record("AddWebResourceRequestedFilter");
  }
  bool RefreshWebResourceRequestedFilters() override { return Record("RefreshWebResourceRequestedFilters"); }
  TCoreWebView2PrintSettings* CoreWebView2PrintSettings() override {
    // Null until Created is set, and also after that when HasPrintSettings is false, so both cases
    // can be tested. Otherwise it points at the public member, where the test can read what the
    // caller changed.
    return Created && HasPrintSettings ? &PrintSettings : nullptr;
  }
  // The first string is what Calls shows, the second the key into Results: Navigate("about:blank")
  // is recorded as "Navigate:about:blank" and answered by the entry "Navigate".
  bool Navigate(const std::string& aUri) override { return Record("Navigate:" + aUri, "Navigate"); }
  bool NavigateToString(const std::string& aHTML) override { return Record("NavigateToString:" + aHTML, "NavigateToString"); }
  bool GoBack() override { return Record("GoBack"); }
  bool GoForward() override { return Record("GoForward"); }
  bool Refresh() override { return Record("Refresh"); }
  bool Stop() override { return Record("Stop"); }
  bool CanGoBack() const override { return CanBack; }
  bool CanGoForward() const override { return CanForward; }
  std::string Source() const override { return SourceText; }
  std::string DocumentTitle() const override { return TitleText; }
  std::string StatusBarText() const override { return StatusText; }
  bool RetrieveHTML() override { return Record("RetrieveHTML"); }
  bool RetrieveText() override { return Record("RetrieveText"); }
  bool RetrieveMHTML() override { return Record("RetrieveMHTML"); }
  bool Print() override { return Record("Print"); }
  // Both kinds of print dialog share the result key "ShowPrintUI" but leave different calls.
  bool ShowPrintUI(bool aSystem) override { return Record(aSystem ? "ShowPrintUI:system" : "ShowPrintUI:browser", "ShowPrintUI"); }
  bool PrintToPdf(const std::string& aPath) override { return Record("PrintToPdf:" + aPath, "PrintToPdf"); }
  bool PrintToPdfStream() override { return Record("PrintToPdfStream"); }
  bool CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT aFormat, IStreamPtr aStream) override {
    // Nothing is written to the stream here; it is kept so the test can get at it after the call.
    LastCaptureStream = std::move(aStream);
    // The format appears as its number: a format of value 0 is recorded as "CapturePreview:0".
    return Record("CapturePreview:" + std::to_string(aFormat), "CapturePreview");
  }
  bool GetFavicon(COREWEBVIEW2_FAVICON_IMAGE_FORMAT aFormat) override {
    return Record("GetFavicon:" + std::to_string(aFormat), "GetFavicon");
  }
  bool IsMuted() const override { return Muted; }
  void SetUserAgent(const std::string& aUserAgent) override {
    UserAgentText = aUserAgent;
    // The command returns nothing, so an entry for it in Results has no effect on the caller.
    Record("SetUserAgent:" + aUserAgent, "SetUserAgent");
  }
  std::string UserAgent() const override { return UserAgentText; }
  bool ClearCache() override { return Record("ClearCache"); }
  bool ClearBrowsingDataAll() override { return Record("ClearBrowsingDataAll"); }
  bool OpenDevToolsWindow() override { return Record("OpenDevToolsWindow"); }
  bool OpenTaskManagerWindow() override { return Record("OpenTaskManagerWindow"); }
  bool OpenDownloadsWindow() override { return Record("OpenDownloadsWindow"); }
  std::vector<TCoreWebView2ProcessInfo> GetProcessInfos() const override { return Processes; }
  TPageCertificate Certificate;
  // Points at a member, so the pointer is never null and is valid as long as this browser is.
  TPageCertificates* Certificates() override { return &FCertificates; }
  TFindInPage* Find() override { return &FFind; }
  std::size_t BlockedCount = 0;
  std::size_t ContentBlockedCount() const override { return BlockedCount; }

 protected:
  bool SetZoomFactor(double aFactor) override {
    // Stored before the result is looked up, so ZoomFactor changes even when the test has the
    // command report failure.
    ZoomFactor = aFactor;
    // std::to_string writes six decimals: 1.25 is recorded as "SetZoomFactor:1.250000".
    return Record("SetZoomFactor:" + std::to_string(aFactor), "SetZoomFactor");
  }
  bool SetIsMuted(bool aMuted) override {
    // As with the zoom, the new value stays even when the scripted result is false.
    Muted = aMuted;
    return Record(aMuted ? "SetIsMuted:true" : "SetIsMuted:false", "SetIsMuted");
  }
  void ApplyOffline(bool aOffline) override { Record(aOffline ? "ApplyOffline:true" : "ApplyOffline:false"); }
  void ApplyIgnoreCertificateErrors(bool aIgnore) override {
    Record(aIgnore ? "ApplyIgnoreCertificateErrors:true" : "ApplyIgnoreCertificateErrors:false");
  }

 private:
  // Private, yet open to the two nested classes below, which record into the same Calls and so
  // keep the order between page commands and feature commands.
  bool Record(const std::string& aCall, const std::string& aName = {});

  // The features' contracts, recorded in Calls as the browser's own commands are.
  class TCertificates final : public TPageCertificates {
   public:
    explicit TCertificates(TScriptedBrowser& aBrowser) : FBrowser(aBrowser) {}
    TPageCertificate PageCertificate() const override { return FBrowser.Certificate; }
    bool Trust(const std::string& aHost, const std::string& aSha256, bool aRemember) override {
      // Host and fingerprint are separated by a blank, and " remember" follows only when asked
      // for: "TrustCertificateForHost:localhost ab12 remember".
      return FBrowser.Record("TrustCertificateForHost:" + aHost + " " + aSha256 + (aRemember ? " remember" : ""),
                             "TrustCertificateForHost");
    }
    bool Forget() override { return FBrowser.Record("ForgetTrustedCertificates"); }

   private:
    TScriptedBrowser& FBrowser;
  };
  class TFind final : public TFindInPage {
   public:
    explicit TFind(TScriptedBrowser& aBrowser) : FBrowser(aBrowser) {}
    bool Start(const std::string& aText, bool aMatchCase) override {
      // A search that matches case ends in " case", so "StartFind:word case" could also come from
      // a plain search for "word case".
      return FBrowser.Record("StartFind:" + aText + (aMatchCase ? " case" : ""), "StartFind");
    }
    bool Next() override { return FBrowser.Record("FindNext"); }
    bool Previous() override { return FBrowser.Record("FindPrevious"); }
    void Stop() override { FBrowser.Record("StopFind"); }

   private:
    TScriptedBrowser& FBrowser;
  };
  // Both members only store the reference while the browser is still being constructed and use it
  // later.
  TCertificates FCertificates{*this};
  TFind FFind{*this};
};

// Claims a size and counts what is asked of it; it holds no bytes.
class TClaimedSizeStream final : public IStream {
 public:
  explicit TClaimedSizeStream(std::int64_t aSize) : FSize(aSize) {}
  // Returns whatever the test claimed, so code that decides by size can be shown a huge stream
  // that takes no memory.
  std::int64_t GetSize() const override { return FSize; }
  void SetPosition(std::int64_t) override {}
  std::int32_t Read(void*, std::int32_t) override {
    // Reads shows whether the content was asked for at all. The 0 returned means no bytes, however
    // large the claimed size.
    ++Reads;
    return 0;
  }
  std::int32_t Write(const void*, std::int32_t) override { return 0; }
  int Reads = 0;

 private:
  std::int64_t FSize;
};

// A download the test drives: it sets the numbers and raises the
// notifications itself.
class TScriptedDownload final : public ICoreWebView2DownloadOperation, public ICoreWebView2DownloadNotifier {
 public:
  // The getters return these fields unchecked, so odd combinations such as Received above Total
  // are possible. Changing a field notifies nobody until the test raises the notification.
  std::int64_t Total = 0;
  std::int64_t Received = 0;
  // Empty means there is no estimate.
  std::optional<std::time_t> End;
  std::int32_t StateValue = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;  // any value, valid or not
  std::string Path;
  std::int64_t TotalBytesToReceive() const override { return Total; }
  std::int64_t BytesReceived() const override { return Received; }
  std::optional<std::time_t> EstimatedEndTime() const override { return End; }
  // The number is passed on without a range check, so a state outside the known ones reaches the
  // code that reads it.
  COREWEBVIEW2_DOWNLOAD_STATE State() const override { return static_cast<COREWEBVIEW2_DOWNLOAD_STATE>(StateValue); }
  std::string ResultFilePath() const override { return Path; }
  // Only counts. State() stays as it was until the test changes StateValue, as an engine might
  // answer a cancel later.
  void Cancel() override { ++Cancels; }
  int Cancels = 0;
};

// Dialog answers are queued by the test; a dialog with no queued answer is
// recorded and left open (its callback is kept in Pending* to answer later).
class TScriptedServices final : public TToolkitServices {
 public:
  std::vector<std::string> Messages;
  std::vector<std::string> DebugLines;
  std::vector<TFileDialogRequest> FileDialogs;  // every request, in order
  // Two kinds of nothing differ here: an empty entry answers the dialog as cancelled, while an
  // empty queue gives no answer at all.
  std::deque<std::optional<TFileDialogAnswer>> FileAnswers;
  std::vector<std::pair<std::string, std::string>> InputQueries;  // caption, prompt
  std::vector<std::string> InputDefaults;
  // Follows the same rule as FileAnswers: an empty entry is a cancel, an empty string an accepted
  // answer.
  std::deque<std::optional<std::string>> InputAnswers;
  std::function<void(std::optional<TFileDialogAnswer>)> PendingFileDialog;
  std::function<void(std::optional<std::string>)> PendingInput;

  void ShowMessage(const std::string& aText, std::function<void()> aDone = {}) override {
    Messages.push_back(aText);
    // Runs inside the call, as if the box were closed at once. The text is recorded first, so the
    // continuation already finds it in Messages.
    if (aDone) aDone();
  }
  void RunFileDialog(const TFileDialogRequest& aRequest,
                     std::function<void(std::optional<TFileDialogAnswer>)> aDone) override;
  void InputQuery(const std::string& aCaption, const std::string& aPrompt, const std::string& aDefault,
                  std::function<void(std::optional<std::string>)> aDone) override;
  void OutputDebugString(const std::string& aLine) override { DebugLines.push_back(aLine); }

  // Shorthands for the answers of the next file dialog.
  void AcceptFile(const std::string& aFileName, int aFilterIndex = 1) {
    // Answers wait in a queue, so they can be prepared before the command that opens the dialog
    // runs.
    FileAnswers.push_back(TFileDialogAnswer{aFileName, aFilterIndex});
  }
  void CancelFile() { FileAnswers.push_back(std::nullopt); }
};
