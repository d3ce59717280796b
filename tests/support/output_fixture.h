// The whole main window over the real engine, with scripted dialogs and
// message boxes: a command runs as the user's click would, the engine answers
// for real, and the test reads the files and messages that result.
#pragma once
#include <memory>
#include <string>

#include "dialogs/text_viewer_frm.h"
#include "engine/webkit/glib/gobject_ptr.h"
#include "mainwindow/quillet_frm.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/scripted_engine.h"
#include "tests/support/test_server.h"

class OutputEngineTest : public EngineWindowTest {
 protected:
  void SetUp() override;

  // Loads aUrl in the window's browser and waits for its completion.
  void Load(const std::string& aUrl);
  // Waits for a completion, after the first aAfter ones, whose address is aUri.
  bool WaitForCompletionOf(const std::string& aUri, std::size_t aAfter);
  std::string Path(const std::string& aName) const { return Scratch / aName; }
  bool Exists(const std::string& aName) const { return Scratch.Holds(aName); }
  int FileCount() const { return Scratch.EntryCount(); }
  // Runs pdftotext over one page (1-based) or the whole document (0).
  static std::string PdfText(const std::string& aPdf, int aPage = 0);
  static int PdfPages(const std::string& aPdf);
  // Waits for the next message box, or for a file to reach a size.
  bool WaitForMessages(std::size_t aCount, double aTimeoutSeconds = 40.0);

  TTestServer Server;
  // The window's browser, so that EvalJs and the waits of the base work on it.
  TWebKitBrowser* Browser() const { return FBrowser.get(); }
  std::size_t Completed = 0;
  std::vector<std::string> CompletedSources;
  std::vector<std::string> LoadErrors;  // the address at each completion
  GSignalConnection FLoadFailures;
};
