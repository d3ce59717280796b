/*
 * Creates the download list and the task manager on first request and reuses them afterwards. A
 * download is added to the list even when its window is not to come forward.
 */
#include "dialogs/platform_windows.h"

TPlatformWindows::TPlatformWindows() = default;

TPlatformWindows::~TPlatformWindows() {
  // The same order in which the members would be destroyed by themselves.
  FTaskManager.reset();
  FDownloads.reset();
}

void TPlatformWindows::ShowDownload(std::shared_ptr<ICoreWebView2DownloadOperation> aOperation, bool aBringToFront) {
  if (!FDownloads) FDownloads = std::make_unique<TDownloadsFrm>();
  FDownloads->Add(std::move(aOperation));
  if (aBringToFront) FDownloads->ShowAndRaise();
}

void TPlatformWindows::ShowDownloads() {
  if (!FDownloads) FDownloads = std::make_unique<TDownloadsFrm>();
  FDownloads->ShowAndRaise();
}

void TPlatformWindows::ShowTaskManager(TProcessSource aSource) {
  // The processes are the program's, whichever window asked: the first
  // source serves every later showing.
  if (!FTaskManager) FTaskManager = std::make_unique<TTaskManagerFrm>(std::move(aSource));
  FTaskManager->ShowAndRaise();
}
