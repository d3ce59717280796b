#include "dialogs/downloads_frm.h"

#include <giomm/appinfo.h>
#include <giomm/file.h>
#include <glibmm/miscutils.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include "common/debug_log.h"
#include "engine/wv_browser.h"

struct TDownloadsFrm::TRow {
  explicit TRow(std::shared_ptr<ICoreWebView2DownloadOperation> aOperation) : Operation(std::move(aOperation)) {
    Box.set_spacing(4);
    Box.set_margin(6);
    Name.set_xalign(0);
    Name.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    Line.set_spacing(8);
    Progress.set_hexpand(true);
    Progress.set_valign(Gtk::Align::CENTER);
    Detail.set_xalign(0);
    OpenFolder.set_label("Open folder");
    Line.append(Progress);
    Line.append(Detail);
    Line.append(OpenFolder);
    Box.append(Name);
    Box.append(Line);
    OpenFolder.signal_clicked().connect([this] {
      const std::string path = Operation->ResultFilePath();
      if (path.empty()) return;
      try {
        Gio::AppInfo::launch_default_for_uri(Gio::File::create_for_path(Glib::path_get_dirname(path))->get_uri());
      } catch (const Glib::Error& e) {
        QuilletDebugOutput(std::string("Open folder error: ") + e.what());
      }
    });
    if (auto notifier = std::dynamic_pointer_cast<ICoreWebView2DownloadNotifier>(Operation)) {
      Connections.push_back(notifier->BytesReceivedChanged.connect([this] { Update(); }));
      Connections.push_back(notifier->StateChanged.connect([this] { Update(); }));
    }
    Update();
  }
  ~TRow() {
    for (auto& c : Connections) c.disconnect();
  }

  void Update() {
    const std::string path = Operation->ResultFilePath();
    Entry.Name = path.empty() ? std::string() : Glib::path_get_basename(path);
    Name.set_text(Entry.Name.empty() ? "Waiting for the server..." : Entry.Name);
    const auto received = Operation->BytesReceived();
    const auto total = Operation->TotalBytesToReceive();
    Entry.Progress = std::to_string(received) + (total > 0 ? " of " + std::to_string(total) : std::string()) + " bytes";
    switch (Operation->State()) {
      case COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED: Entry.Status = "Done"; break;
      case COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED: Entry.Status = "Failed"; break;
      default: Entry.Status = "Downloading"; break;
    }
    if (Entry.Status == "Done")
      Progress.set_fraction(1.0);
    else if (total > 0)
      Progress.set_fraction(std::min(1.0, static_cast<double>(received) / static_cast<double>(total)));
    else
      Progress.pulse();
    Detail.set_text(Entry.Progress + " - " + Entry.Status);
    OpenFolder.set_sensitive(!path.empty());
  }

  std::shared_ptr<ICoreWebView2DownloadOperation> Operation;
  TEntry Entry;
  Gtk::Box Box{Gtk::Orientation::VERTICAL};
  Gtk::Label Name;
  Gtk::Box Line{Gtk::Orientation::HORIZONTAL};
  Gtk::ProgressBar Progress;
  Gtk::Label Detail;
  Gtk::Button OpenFolder;
  std::vector<sigc::connection> Connections;
};

TDownloadsFrm::TDownloadsFrm() {
  set_title("Downloads");
  set_default_size(480, 240);
  FScroll.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  FScroll.set_child(FList);
  set_child(FScroll);
}

TDownloadsFrm::~TDownloadsFrm() {
  for (auto& row : FRows) FList.remove(row->Box);
  FRows.clear();
}

void TDownloadsFrm::Add(std::shared_ptr<ICoreWebView2DownloadOperation> aOperation) {
  if (!aOperation) return;
  FRows.push_back(std::make_unique<TRow>(std::move(aOperation)));
  FList.append(FRows.back()->Box);
  present();
}

std::vector<TDownloadsFrm::TEntry> TDownloadsFrm::Entries() const {
  std::vector<TEntry> entries;
  for (const auto& row : FRows) entries.push_back(row->Entry);
  return entries;
}
