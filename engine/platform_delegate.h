// What the engine layer asks of the desktop program around it: the windows
// it has no place for itself (the engine's own download list, the task
// manager). The program sets one delegate at start; the engine's
// implementation calls these verbs and never names a window. With no
// delegate set (a test without windows), nothing is shown.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "engine/event_args.h"

class IPlatformDelegate {
 public:
  using TProcessSource = std::function<std::vector<TCoreWebView2ProcessInfo>()>;

  virtual ~IPlatformDelegate() = default;
  // A download of the session, listed; aBringToFront for one that no main
  // window follows, so that the user sees it go on.
  virtual void ShowDownload(std::shared_ptr<ICoreWebView2DownloadOperation> aOperation, bool aBringToFront) = 0;
  // The list of the session's downloads, brought to the front.
  virtual void ShowDownloads() = 0;
  // The engine's processes, read again from aSource while shown. aSource
  // may be called for as long as the delegate lives.
  virtual void ShowTaskManager(TProcessSource aSource) = 0;
};

// The program's delegate, or null. Set by the start-up, before any browser.
IPlatformDelegate* PlatformDelegate();
void SetPlatformDelegate(IPlatformDelegate* aDelegate);
