// The WebKitGTK browser on the real engine: one loader per test process
// (ephemeral session unless a test asks for a profile), a fresh window, host
// and browser per test, and waits that iterate the main loop until a
// condition holds or a generous timeout passes.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include "engine/webkit/webkit_browser.h"
#include "engine/webkit/webkit_loader.h"
#include "engine/wv_window_parent.h"
#include "tests/support/scripted_engine.h"

class TQuilletFrm;
class TTextViewerFrm;

// Iterates the default main context until aCondition holds; false on timeout.
bool WaitUntil(const std::function<bool()>& aCondition, double aTimeoutSeconds = 40.0);
// Iterates the main context for a while (to let late events arrive).
void PumpFor(double aSeconds);

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Navigate and wait for the navigation's completion; returns its status code.
  int LoadAndWait(const std::string& aUrl);
  // Waits for one more completion than there were when called (or aCount).
  bool WaitForCompletions(std::size_t aCount, double aTimeoutSeconds = 40.0);
  // Runs a script in the page and returns its value as a string.
  std::string EvalJs(const std::string& aScript);

  static TWebKitLoader& SharedLoader();

  std::unique_ptr<Gtk::Window> FWindow;
  Gtk::Box* FHost = nullptr;
  std::unique_ptr<TWVWindowParent> FParent;
  std::unique_ptr<TWebKitBrowser> FBrowser;
  // "Starting", "Completed:<code>", "Source:<uri>", "Title:<title>", "Status:<text>"
  std::vector<std::string> FEvents;
  std::vector<int> FCompletions;
};

// The main window over the real engine: EngineTest's browser in a shown
// TQuilletFrm whose dialogs are scripted (the login dialog is the real one).
class EngineWindowTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Through the address box and Go; the status code, -1 when none came.
  int GoAndWait(const std::string& aUrl);
  // Whether the captured headers hold this line.
  bool HasHeader(const std::string& aLine) const;

  TScriptedServices Services;
  TTextViewerFrm* Viewer = nullptr;
  TQuilletFrm* Window = nullptr;
};
