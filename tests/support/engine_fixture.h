// The WebKitGTK browser on the real engine: one loader per test process
// (ephemeral session unless a test asks for a profile), a fresh window, host
// and browser per test, and waits that iterate the main loop until a
// condition holds or a generous timeout passes.
#pragma once
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include "engine/webkit/browser/webkit_browser.h"
#include "engine/webkit/browser/engine_loader.h"
#include "engine/wv_window_parent.h"
#include "tests/support/scripted_engine.h"
#include "tests/support/test_files.h"

class TQuilletFrm;
class TTextViewerFrm;
class TTestServer;

// Iterates the default main context until aCondition holds; false on timeout.
bool WaitUntil(const std::function<bool()>& aCondition, double aTimeoutSeconds = 40.0);
// Iterates the main context for a while (to let late events arrive).
void PumpFor(double aSeconds);

// The view's own load events from the watch's making on, the engine's error
// page loads among them (the browser keeps those from its events).
class TViewLoads {
 public:
  explicit TViewLoads(WebKitWebView* aView);
  ~TViewLoads();
  TViewLoads(const TViewLoads&) = delete;
  TViewLoads& operator=(const TViewLoads&) = delete;
  // Waits until the error page that follows the latest failed load has
  // loaded: by then whatever that page's load does (its title, its address)
  // has been done. False on timeout or when no load has failed.
  bool WaitForErrorPage(double aTimeoutSeconds = 40.0);

 private:
  std::vector<int> FEvents;  // WebKitLoadEvent values; a failure is kept as -1
  std::vector<GSignalConnection> FSignals;
  // A failure is seen by an emission hook: the browser's handler may end the
  // signal's emission (it shows a page of its own) before any later handler.
  WebKitWebView* FView;
  guint FFailedSignal = 0;
  gulong FFailedHook = 0;
};

class EngineTest : public ::testing::Test {
 protected:
  EngineTest();
  ~EngineTest() override;
  void SetUp() override;
  void TearDown() override;

  // Navigate and wait for the navigation's completion; returns its status code.
  int LoadAndWait(const std::string& aUrl);
  // Waits for one more completion than there were when called (or aCount).
  bool WaitForCompletions(std::size_t aCount, double aTimeoutSeconds = 40.0);
  // Runs a script in the page and returns its value as a string.
  std::string EvalJs(const std::string& aScript);
  // Proves that the engine has caught up, in place of waiting a while: loads
  // a page of its own and waits for its completion, by which time whatever
  // the engine still owed (a late completion, an error page, a title) has
  // arrived. The sentinel's own events are taken off FEvents and
  // FCompletions, so that the test goes on to assert that nothing else came.
  // False, with a test failure, when the sentinel never completed.
  bool CatchUp();
  // FEvents with only the events that start with one of the prefixes, in order.
  std::vector<std::string> EventsOf(std::initializer_list<const char*> aPrefixes) const;

  // The program's main window over this browser, as once the browser was
  // created, shown (a login dialog needs a shown owner). Its file dialogs and
  // message boxes are scripted; files it writes belong in Scratch.
  void MakeWindow();

  static TWebKitLoader& SharedLoader();

  std::unique_ptr<Gtk::Window> FWindow;
  Gtk::Box* FHost = nullptr;
  std::unique_ptr<TWVWindowParent> FParent;
  std::unique_ptr<TWebKitBrowser> FBrowser;
  // "Starting", "Completed:<code>", "Source:<uri>", "Title:<title>", "Status:<text>"
  std::vector<std::string> FEvents;
  std::vector<int> FCompletions;

  TScriptedServices Services;
  TTextViewerFrm* Viewer = nullptr;
  TQuilletFrm* Window = nullptr;
  TScratchFolder Scratch{"quillet-engine"};

 private:
  std::unique_ptr<TTestServer> FSentinelServer;
  int FSentinels = 0;
};

// The main window over the real engine from the start: EngineTest with
// MakeWindow done.
class EngineWindowTest : public EngineTest {
 protected:
  void SetUp() override;
  // Through the address box and Go; the status code, -1 when none came.
  int GoAndWait(const std::string& aUrl);
  // Whether the captured headers hold this line.
  bool HasHeader(const std::string& aLine) const;
};
