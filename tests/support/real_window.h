// The program's main window over the real engine outside a test fixture: for
// the benchmarks, the soak run and tests that bring a loader of their own.
// The file dialogs are scripted; everything else (the login dialog included)
// is the program's own.
#pragma once
#include <string>
#include <vector>

#include "dialogs/text_viewer_frm.h"
#include "engine/webkit/browser/webkit_browser.h"
#include "engine/webkit/browser/engine_loader.h"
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
  // Types aUrl into the address box and presses Go; the status of the
  // navigation's completion (0 for a failed one), -1 when none came.
  int GoAndWait(const std::string& aUrl);

  TWebKitBrowser Browser;
  TScriptedServices Services;
  TTextViewerFrm* Viewer = nullptr;
  TQuilletFrm* Window = nullptr;
  // The status of every completed navigation, in order, from the start.
  std::vector<int> Completions;

 private:
  sigc::connection FCompletionCounter;
};
