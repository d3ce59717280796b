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
}

TRealWindow::~TRealWindow() {
  delete Window;
  delete Viewer;
  PumpFor(0.05);
}

bool TRealWindow::Show() {
  int completions = 0;
  sigc::connection counter = Browser.OnNavigationCompleted.connect(
      [&completions](const TCoreWebView2NavigationCompletedEventArgs&) { ++completions; });
  Window->present();
  const bool shown = WaitUntil([&completions] { return completions > 0; });
  counter.disconnect();
  return shown;
}
