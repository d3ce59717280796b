// The main window over the scripted engine: a fresh window per test.
#pragma once
#include <memory>

#include <gtest/gtest.h>

#include "dialogs/text_viewer_frm.h"
#include "mainwindow/quillet_frm.h"
#include "tests/support/scripted_engine.h"

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Creates the window (FormCreate runs) with an optional start address.
  void MakeWindow(std::optional<std::string> aStartAddress = std::nullopt);
  // Loader ready, FormShow, browser created and OnAfterCreated raised.
  void MakeReadyWindow();
  // Runs pending main-loop work (idle callbacks, posted messages).
  static void Pump();

  TScriptedLoader Loader;
  TScriptedBrowser Browser;
  TScriptedServices Services;
  TTextViewerFrm* Viewer = nullptr;
  // What MakeWindow hands the window; none by default.
  TWindowOpener* Windows = nullptr;
  TRecorder* Recorder = nullptr;
  TQuilletFrm* Window = nullptr;
};
