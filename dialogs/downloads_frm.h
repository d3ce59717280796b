// The engine's own download list: WebKit has none, so the downloads that no
// handler takes (Handled left false) are shown here, each with its name,
// progress, outcome and a button that opens its folder.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include "engine/event_args.h"
#include "toolkit/tool_window.h"

class TDownloadsFrm : public TToolWindow {
 public:
  TDownloadsFrm();
  ~TDownloadsFrm() override;

  // Lists the download and shows the window (brought to the front).
  void Add(std::shared_ptr<ICoreWebView2DownloadOperation> aOperation);

  struct TEntry {
    std::string Name;      // empty until the engine chose the file
    std::string Progress;  // "3 of 10 bytes" or "3 bytes"
    std::string Status;    // "Downloading", "Done" or "Failed"
  };
  std::vector<TEntry> Entries() const;

 private:
  struct TRow;
  Gtk::ScrolledWindow FScroll;
  Gtk::Box FList{Gtk::Orientation::VERTICAL};
  std::vector<std::unique_ptr<TRow>> FRows;  // after FList: rows leave it first
};
