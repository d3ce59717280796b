// The program's main window over the real engine outside a test fixture: for
// the benchmarks, the soak run and tests that bring a loader of their own.
// The file dialogs are scripted; everything else (the login dialog included)
// is the program's own.
#pragma once
#include <string>

#include "dialogs/text_viewer_frm.h"
#include "engine/webkit/webkit_browser.h"
#include "engine/webkit/webkit_loader.h"
#include "mainwindow/quillet_frm.h"
#include "tests/support/scripted_engine.h"

// Starts aLoader (set up by the caller: ephemeral or a profile folder), makes
// it the global loader and waits for its session; false when it failed.
bool StartLoader(TWebKitLoader& aLoader);

class TRealWindow {
 public:
  explicit TRealWindow(TWebKitLoader& aLoader);
  ~TRealWindow();
  TRealWindow(const TRealWindow&) = delete;
  TRealWindow& operator=(const TRealWindow&) = delete;
  // Shows the window, which creates the browser; true once its first page
  // (about:blank) has completed.
  bool Show();

  TWebKitBrowser Browser;
  TScriptedServices Services;
  TTextViewerFrm* Viewer = nullptr;
  TQuilletFrm* Window = nullptr;
};
