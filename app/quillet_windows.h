// Every main window of the program, each with its own browser and toolkit
// services. A window closed is freed from the main loop; the application
// ends when its last window has closed (GtkApplication's own rule).
#pragma once
#include <list>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/application.h>

#include "mainwindow/window_opener.h"

class TQuilletFrm;
class TTextViewerFrm;
class TWebKitBrowser;
class TWebKitLoader;
class TGtkServices;
class TContentBlocking;
class TRecorder;

class TQuilletWindows final : public TWindowOpener {
 public:
  TQuilletWindows(const Glib::RefPtr<Gtk::Application>& aApp, TWebKitLoader& aLoader, TTextViewerFrm& aViewer);
  ~TQuilletWindows() override;
  TQuilletWindows(const TQuilletWindows&) = delete;
  TQuilletWindows& operator=(const TQuilletWindows&) = delete;

  // A window around aBrowser (not created yet), added to the application
  // but not shown.
  TQuilletFrm* Make(std::unique_ptr<TWebKitBrowser> aBrowser, const std::optional<std::string>& aAddress);
  void OpenWindow(const std::optional<std::string>& aAddress) override;
  bool OpenRequestedWindow(TCoreWebView2NewWindowRequestedEventArgs& aArgs) override;
  // Frees every window, at the application's end.
  void CloseAll();
  std::size_t Count() const { return FEntries.size(); }
  // What every window's "Content blocking..." shows; none: the command
  // says blocking is not available.
  TContentBlocking* ContentBlocking = nullptr;
  // Where every window's visits and requests are kept; none: not kept.
  TRecorder* Recorder = nullptr;

 private:
  struct TEntry;
  void Forget(TQuilletFrm* aWindow);

  Glib::RefPtr<Gtk::Application> FApp;
  TWebKitLoader& FLoader;
  TTextViewerFrm& FViewer;
  std::list<std::unique_ptr<TEntry>> FEntries;
};
