/*
 * Gives each test a fresh viewer and, on request, a window over scripted parts, freeing both
 * afterwards.
 */
#include "tests/support/window_fixture.h"

#include <glibmm/main.h>

void WindowTest::SetUp() {
  Viewer = TTextViewerFrm::Create();
  TextViewerFrm = Viewer;
}

void WindowTest::TearDown() {
  // Goes before the viewer it was given; null when the test made none.
  delete Window;
  Window = nullptr;
  delete Viewer;
  Viewer = nullptr;
  TextViewerFrm = nullptr;
  Pump();
}

void WindowTest::MakeWindow(std::optional<std::string> aStartAddress) {
  Window = TQuilletFrm::Create({Browser, Loader, Services, *Viewer, aStartAddress, Windows, nullptr, Recorder});
}

void WindowTest::MakeReadyWindow() {
  Loader.MakeReady();
  MakeWindow();
  Window->FormShow();
  Browser.Created = true;
  Browser.OnAfterCreated.emit();
  Browser.ClearCalls();
}

void WindowTest::Pump() {
  auto ctx = Glib::MainContext::get_default();
  // Never blocks; the cap ends the loop when callbacks keep queuing more work.
  for (int i = 0; i < 1000 && ctx->iteration(false); ++i) {
  }
}
