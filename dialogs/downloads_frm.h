// The program's download list (WebKit has none): every download of the
// session, newest last, each with its name, the folder it went to, its size
// as the desktop writes sizes, its outcome, a Cancel while it runs and an
// "Open folder" that shows the file in the desktop's file manager. Brought
// to the front by the command menu, and by a download no main window follows.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "engine/event_args.h"
#include "toolkit/file_manager.h"
#include "toolkit/tool_window.h"

class TDownloadsFrm : public TToolWindow {
 public:
  // aFiles shows a file's folder; null: the desktop's own, through the session bus.
  explicit TDownloadsFrm(std::unique_ptr<TFileManager> aFiles = nullptr);
  ~TDownloadsFrm() override;

  // Lists the download (once).
  void Add(std::shared_ptr<ICoreWebView2DownloadOperation> aOperation);

  struct TEntry {
    std::string Name;      // empty until the engine chose the file
    std::string Folder;    // where the file is written; empty until chosen
    std::string Progress;  // "3.0 kB of 10.0 kB" or "3.0 kB"
    std::string Status;    // "Downloading", "Done", "Cancelled" or "Failed"
    bool CanCancel = false;
    bool CanOpenFolder = false;
  };
  std::vector<TEntry> Entries() const;
  // The row's buttons, as a click on them.
  void CancelClick(std::size_t aRow);
  void OpenFolderClick(std::size_t aRow);
  // The line under the list: what the last Open folder could not do.
  std::string Message() const { return FMessage.get_visible() ? std::string(FMessage.get_text()) : std::string(); }

 private:
  struct TRow;
  void OpenFolderOf(const std::string& aPath);
  std::unique_ptr<TFileManager> FFiles;
  Gtk::Box FContent{Gtk::Orientation::VERTICAL};
  Gtk::ScrolledWindow FScroll;
  Gtk::Label FEmpty;
  Gtk::Label FMessage;
  Gtk::Box FList{Gtk::Orientation::VERTICAL};
  std::vector<std::unique_ptr<TRow>> FRows;  // after FList: rows leave it first
};
