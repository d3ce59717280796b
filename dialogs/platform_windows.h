// The desktop's side of the engine's platform delegate: one download list and
// one task manager for the whole program, made when first asked for, so that
// every main window shows the same ones and a window closed keeps neither
// from the others.
#pragma once
#include <memory>

#include "dialogs/downloads_frm.h"
#include "dialogs/task_manager_frm.h"
#include "engine/platform_delegate.h"

class TPlatformWindows final : public IPlatformDelegate {
 public:
  TPlatformWindows();
  ~TPlatformWindows() override;
  TPlatformWindows(const TPlatformWindows&) = delete;
  TPlatformWindows& operator=(const TPlatformWindows&) = delete;

  void ShowDownload(std::shared_ptr<ICoreWebView2DownloadOperation> aOperation, bool aBringToFront) override;
  void ShowDownloads() override;
  void ShowTaskManager(TProcessSource aSource) override;

  // Null until first shown.
  TDownloadsFrm* Downloads() const { return FDownloads.get(); }
  TTaskManagerFrm* TaskManager() const { return FTaskManager.get(); }

 private:
  std::unique_ptr<TDownloadsFrm> FDownloads;
  std::unique_ptr<TTaskManagerFrm> FTaskManager;
};
