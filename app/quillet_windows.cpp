#include "app/quillet_windows.h"

#include <glibmm/main.h>

#include "toolkit/gtk_services.h"
#include "engine/webkit/browser/webkit_browser.h"
#include "engine/webkit/browser/engine_loader.h"
#include "mainwindow/quillet_frm.h"
#include "record/recorder.h"

struct TQuilletWindows::TEntry {
  std::unique_ptr<TWebKitBrowser> Browser;
  std::unique_ptr<TGtkServices> Services;
  TQuilletFrm* Window = nullptr;
  std::unique_ptr<TRecordFollower> Record;
  sigc::connection Hidden;
  sigc::connection Free;
  ~TEntry() {
    Hidden.disconnect();
    Free.disconnect();
    // The window before the browser it shows.
    delete Window;
    Record.reset();
    Browser.reset();
  }
};

TQuilletWindows::TQuilletWindows(const Glib::RefPtr<Gtk::Application>& aApp, TWebKitLoader& aLoader,
                                 TTextViewerFrm& aViewer)
    : FApp(aApp), FLoader(aLoader), FViewer(aViewer) {}

TQuilletWindows::~TQuilletWindows() { CloseAll(); }

TQuilletFrm* TQuilletWindows::Make(std::unique_ptr<TWebKitBrowser> aBrowser,
                                   const std::optional<std::string>& aAddress) {
  auto entry = std::make_unique<TEntry>();
  entry->Browser = std::move(aBrowser);
  if (Recorder) entry->Record = Recorder->Follow(*entry->Browser);
  entry->Services = std::make_unique<TGtkServices>();
  TQuilletFrmDeps deps{*entry->Browser, FLoader, *entry->Services, FViewer, aAddress, this, ContentBlocking, Recorder};
  entry->Window = TQuilletFrm::Create(deps);
  entry->Services->SetParentWindow(entry->Window);
  TQuilletFrm* window = entry->Window;
  // Closing only hides. Left to itself GTK would destroy the window inside
  // close() while this object and its browser live on: the browser's next
  // event then reached a window whose widgets were already freed. Freed
  // here instead, once the signal that closed it is over; deleting it takes
  // it out of the application, and the last one gone ends the program.
  window->set_hide_on_close(true);
  entry->Hidden = window->signal_hide().connect([this, window] {
    for (auto& e : FEntries)
      if (e->Window == window && !e->Free.connected())
        e->Free = Glib::signal_idle().connect([this, window] {
          Forget(window);
          return false;
        });
  });
  FApp->add_window(*window);
  if (!QuilletFrm) QuilletFrm = window;
  FEntries.push_back(std::move(entry));
  return window;
}

void TQuilletWindows::OpenWindow(const std::optional<std::string>& aAddress) {
  Make(std::make_unique<TWebKitBrowser>(FLoader), aAddress)->present();
}

bool TQuilletWindows::OpenRequestedWindow(TCoreWebView2NewWindowRequestedEventArgs& aArgs) {
  auto browser = std::make_unique<TWebKitBrowser>(FLoader);
  // Before the window shows: showing it creates its browser.
  if (!aArgs.SetNewWindow(*browser)) return false;
  const std::string uri = aArgs.Uri();
  TQuilletFrm* window = Make(std::move(browser), uri.empty() ? std::string("about:blank") : uri);
  window->ApplyWindowFeatures(aArgs.WindowFeatures());
  window->present();
  return true;
}

void TQuilletWindows::Forget(TQuilletFrm* aWindow) {
  FEntries.remove_if([aWindow](const std::unique_ptr<TEntry>& aEntry) { return aEntry->Window == aWindow; });
  if (QuilletFrm == aWindow) QuilletFrm = FEntries.empty() ? nullptr : FEntries.front()->Window;
}

void TQuilletWindows::CloseAll() {
  QuilletFrm = nullptr;
  FEntries.clear();
}
