/*
 * Starts a loader and drives the main window on top of it, turning navigation signals into
 * blocking waits. The slot connected in the constructor appends a status to Completions, and Show
 * and GoAndWait wait for that list to grow.
 */
#include "tests/support/real_window.h"

#include "tests/support/engine_fixture.h"

bool StartLoader(TWebKitLoader& aLoader) {
  GlobalWebView2Loader = &aLoader;
  if (!aLoader.StartWebView2()) return false;
  WaitUntil([&] { return aLoader.Initialized() || aLoader.InitializationError(); });
  return aLoader.Initialized();
}

TRealWindow::TRealWindow(TWebKitLoader& aLoader) : Browser(aLoader) {
  Viewer = TTextViewerFrm::Create();
  Window = TQuilletFrm::Create({Browser, aLoader, Services, *Viewer, std::string("about:blank")});
  FCompletionCounter = Browser.OnNavigationCompleted.connect(
      [this](const TCoreWebView2NavigationCompletedEventArgs& a) { Completions.push_back(a.HttpStatusCode()); });
}

TRealWindow::~TRealWindow() {
  // The slot captures this, so it goes first; the window is deleted before the viewer it refers
  // to.
  FCompletionCounter.disconnect();
  delete Window;
  delete Viewer;
  PumpFor(0.05);
}

bool TRealWindow::Show() {
  const std::size_t before = Completions.size();
  Window->present();
  return WaitUntil([&] { return Completions.size() > before; });
}

int TRealWindow::GoAndWait(const std::string& aUrl) {
  const std::size_t before = Completions.size();
  Window->SetURLText(aUrl);
  Window->GoBtnClick();
  return WaitUntil([&] { return Completions.size() > before; }) ? Completions.back() : -1;
}
