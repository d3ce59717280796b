/*
 * Carries a view's downloads from the engine's start signal to their end. OnDownloadStarted passes
 * each one through FPermission; those let go, at once or after the user's answer, reach Admit,
 * which wraps them in an operation, announces it and shows it. The operation then follows the
 * engine's signals by itself: it picks and reserves a path, reports progress at a limited rate and
 * ends once. FActive keeps it alive until End calls Forget, and the reserved paths are shared by
 * all views of the process.
 */
#include "engine/webkit/downloads/downloads.h"

#include <algorithm>
#include <cerrno>
#include <set>

#include <glib/gstdio.h>

#include "common/debug_log.h"
#include "common/download_text.h"
#include "engine/platform_delegate.h"
#include "engine/webkit/downloads/download_file_names.h"
#include "engine/wv_browser.h"

namespace {

// Paths chosen for downloads of this process that may not exist on disk yet:
// two downloads of the same name never get the same file.
std::set<std::string>& ReservedPaths() {
  // A path stays here from the choice of destination until End. UniqueFilePath sees only what is
  // on disk, so without this a second "a.zip" could get the same path before the first file
  // exists.
  static std::set<std::string> paths;
  return paths;
}

}  // namespace

class TWebKitDownloadOperation final : public ICoreWebView2DownloadOperation,
                                       public ICoreWebView2DownloadNotifier,
                                       public std::enable_shared_from_this<TWebKitDownloadOperation> {
 public:
  // Folder and interval are copied, so a later change of the owner's settings affects only later
  // downloads, and neither is needed from the owner after Detach.
  TWebKitDownloadOperation(TWebKitDownloads& aOwner, WebKitDownload* aDownload)
      : FOwner(&aOwner),
        FFolder(aOwner.DownloadFolder),
        FIntervalUs(static_cast<gint64>(aOwner.ProgressIntervalMs) * 1000),
        FDownload(GRef<WebKitDownload>::Ref(aDownload)) {
    FSignals.emplace_back(aDownload, "decide-destination", G_CALLBACK(OnDecideDestination), this);
    FSignals.emplace_back(aDownload, "received-data", G_CALLBACK(OnReceivedData), this);
    FSignals.emplace_back(aDownload, "failed", G_CALLBACK(OnFailed), this);
    FSignals.emplace_back(aDownload, "finished", G_CALLBACK(OnFinished), this);
  }

  // The owner is going away; a download with no file chosen yet would be
  // written to WebKit's default place, so it is stopped.
  void Detach() {
    // Cleared before the cancel, so that an End it brings about does not call Forget on an owner
    // being destroyed.
    FOwner = nullptr;
    if (!FEnded && FPath.empty()) webkit_download_cancel(FDownload.get());
  }

  std::int64_t TotalBytesToReceive() const override {
    WebKitURIResponse* response = webkit_download_get_response(FDownload.get());
    // 0 until the response is known.
    return response ? static_cast<std::int64_t>(webkit_uri_response_get_content_length(response)) : 0;
  }
  std::int64_t BytesReceived() const override {
    return static_cast<std::int64_t>(webkit_download_get_received_data_length(FDownload.get()));
  }
  std::optional<std::time_t> EstimatedEndTime() const override {
    // A completed download gives its real end time; in other states this is an estimate from
    // elapsed time and bytes.
    if (FState == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) return FEndTime;
    return EstimateEndTime(webkit_download_get_elapsed_time(FDownload.get()), BytesReceived(),
                           TotalBytesToReceive(), std::time(nullptr));
  }
  COREWEBVIEW2_DOWNLOAD_STATE State() const override { return FState; }
  std::string ResultFilePath() const override { return FPath; }
  // A download held for the user's leave, whose place the engine asked for
  // while it waited.
  void DecideNow(const char* aSuggested) { OnDecideDestination(FDownload.get(), const_cast<gchar*>(aSuggested), this); }
  void Cancel() override {
    if (!FEnded) webkit_download_cancel(FDownload.get());
  }

 private:
  static gboolean OnDecideDestination(WebKitDownload* aDownload, gchar* aSuggested, gpointer aSelf) {
    auto* self = static_cast<TWebKitDownloadOperation*>(aSelf);
    // An existing folder counts as success; missing ones are created for the user alone.
    if (g_mkdir_with_parents(self->FFolder.c_str(), 0700) != 0) {
      QuilletDebugOutput("Download folder " + self->FFolder + ": " + g_strerror(errno));
      webkit_download_cancel(aDownload);
      // TRUE after a cancel too, so that the engine does not go on to choose a place of its own.
      return TRUE;
    }
    const std::string path = UniqueFilePath(self->FFolder, SafeFileName(aSuggested ? aSuggested : ""),
                                            ReservedPaths());
    if (path.empty()) {
      webkit_download_cancel(aDownload);
      return TRUE;
    }
    ReservedPaths().insert(path);
    // A non-empty FPath also marks that a place was chosen: Detach lets such a download run on,
    // and End knows which reservation to release.
    self->FPath = path;
    // Should a file appear at this path after the check, the download fails instead of replacing
    // it.
    webkit_download_set_allow_overwrite(aDownload, FALSE);
    webkit_download_set_destination(aDownload, path.c_str());
    return TRUE;
  }

  static void OnReceivedData(WebKitDownload*, guint64, gpointer aSelf) {
    auto* self = static_cast<TWebKitDownloadOperation*>(aSelf);
    // The report already waiting reads the byte count when it runs, so it covers this data as
    // well.
    if (self->FPendingProgress.Pending()) return;
    const gint64 now = g_get_monotonic_time();
    // In microseconds. With an interval of 500 ms, a last report at 1000000 and now at 1200000,
    // 300000 remain and the report is posted for 301 ms; the added 1 keeps rounding from making it
    // early. The first data, with FLastProgress still 0, is reported at once.
    const gint64 wait = self->FLastProgress + self->FIntervalUs - now;
    if (self->FLastProgress == 0 || wait <= 0) {
      self->EmitProgress(now);
      return;
    }
    self->FPendingProgress.Post([self] { self->EmitProgress(g_get_monotonic_time()); },
                                static_cast<guint>(wait / 1000 + 1));
  }

  void EmitProgress(gint64 aNow) {
    // A handler may release the last reference to this operation, so one is held until both
    // signals are out.
    auto keep = shared_from_this();
    FLastProgress = aNow;
    const auto end = EstimatedEndTime();
    // The estimate is announced only when it differs from the last one; the bytes are announced
    // each time.
    if (end != FLastEstimate) {
      FLastEstimate = end;
      EstimatedEndTimeChanged.emit();
    }
    BytesReceivedChanged.emit();
  }

  static void OnFailed(WebKitDownload*, GError* aError, gpointer aSelf) {
    auto* self = static_cast<TWebKitDownloadOperation*>(aSelf);
    QuilletDebugOutput(std::string("Download failed: ") + (aError ? aError->message : ""));
    // A cancelled download comes this way too, since WebKit reports a cancel as a failure, and so
    // ends as interrupted.
    self->End(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
  }

  // "finished" follows "failed" too; only the first end counts.
  static void OnFinished(WebKitDownload*, gpointer aSelf) {
    static_cast<TWebKitDownloadOperation*>(aSelf)->End(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED);
  }

  void End(COREWEBVIEW2_DOWNLOAD_STATE aState) {
    if (FEnded) return;
    // Set before any signal goes out, so a handler that calls Cancel, or a second end, changes
    // nothing.
    FEnded = true;
    // Forget takes this operation out of FActive, which may hold the last other reference.
    auto keep = shared_from_this();
    // The last progress held back by the throttle is still delivered.
    if (FPendingProgress.Pending()) {
      FPendingProgress.Clear();
      // Sent while FState is still in progress, so listeners get the final byte count before the
      // change of state.
      EmitProgress(g_get_monotonic_time());
    }
    FState = aState;
    FEndTime = std::time(nullptr);
    // A failed download's partial file is gone; a finished one is on disk.
    if (!FPath.empty()) ReservedPaths().erase(FPath);
    // State, end time and the released path are all settled by now, so handlers read final values.
    StateChanged.emit();
    // Last, as the owner has no more use for the operation once its listeners know.
    if (FOwner) FOwner->Forget(this);
  }

  TWebKitDownloads* FOwner;
  std::string FFolder;
  gint64 FIntervalUs;
  GRef<WebKitDownload> FDownload;
  std::vector<GSignalConnection> FSignals;
  std::string FPath;
  COREWEBVIEW2_DOWNLOAD_STATE FState = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  bool FEnded = false;
  std::time_t FEndTime = 0;
  gint64 FLastProgress = 0;
  GSourceHolder FPendingProgress;
  std::optional<std::time_t> FLastEstimate;
};

TWebKitDownloads::TWebKitDownloads(TWebKitHost& aHost)
    : DownloadFolder(DefaultDownloadFolder()),
      FHost(aHost),
      FPermission(aHost, [this](WebKitDownload* aDownload, const char* aSuggested) { Admit(aDownload, aSuggested); }) {
  // Without a session nothing is connected, and no download is followed.
  if (WebKitNetworkSession* session = aHost.Session())
    FStarted = GSignalConnection(session, "download-started", G_CALLBACK(OnDownloadStarted), this);
}

TWebKitDownloads::~TWebKitDownloads() {
  FStarted.disconnect();
  // Detach lets a download that has its file go on and stops one without. Those still held for an
  // answer are cancelled afterwards, when FPermission is destroyed.
  auto active = std::move(FActive);
  for (auto& operation : active) operation->Detach();
}

void TWebKitDownloads::OnDownloadStarted(WebKitNetworkSession*, WebKitDownload* aDownload, gpointer aSelf) {
  auto* self = static_cast<TWebKitDownloads*>(aSelf);
  // The session is shared by every view of the process.
  if (webkit_download_get_web_view(aDownload) != self->FHost.View()) return;
  // Null, as the engine has not asked for a place yet; the operation will receive that signal
  // itself.
  if (self->FPermission.GoesNow(aDownload)) self->Admit(aDownload, nullptr);
}

void TWebKitDownloads::Admit(WebKitDownload* aDownload, const char* aSuggested) {
  // The local reference keeps the operation alive through this method even if a handler cancels it
  // and Forget removes it from FActive.
  auto operation = std::make_shared<TWebKitDownloadOperation>(*this, aDownload);
  FActive.push_back(operation);
  TCoreWebView2DownloadStartingEventArgs args(operation);
  FHost.Browser().OnDownloadStarting.emit(args);
  // A handler that set Handled shows the download itself; the platform is still told of it, with
  // false.
  if (IPlatformDelegate* platform = PlatformDelegate()) platform->ShowDownload(operation, !args.Handled);
  // For a held download "decide-destination" has already gone by and will not be repeated, so the
  // choice is made here. It comes after the announcements, so that listeners already have the
  // operation if choosing a path fails and cancels it.
  if (aSuggested) operation->DecideNow(aSuggested);
}

bool TWebKitDownloads::ShowAll() {
  IPlatformDelegate* platform = PlatformDelegate();
  // False tells the caller that nothing could be shown.
  if (!platform) return false;
  platform->ShowDownloads();
  return true;
}

void TWebKitDownloads::Forget(TWebKitDownloadOperation* aOperation) {
  auto it = std::find_if(FActive.begin(), FActive.end(), [aOperation](const auto& p) { return p.get() == aOperation; });
  // Not finding it is no error. The erase may drop the last reference but the one End holds.
  if (it != FActive.end()) FActive.erase(it);
}

bool TWebKitDownloads::DecidesPolicy(WebKitPolicyDecision* aDecision, WebKitPolicyDecisionType aType) {
  if (aType != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return false;
  // WebKit ignores a response it cannot show (application/octet-stream
  // without a disposition, say); a browser downloads it.
  if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(aDecision))) return false;
  // The download this starts returns through OnDownloadStarted, so it needs the same permission as
  // any other.
  webkit_policy_decision_download(aDecision);
  return true;
}
