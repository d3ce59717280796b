/*
 * Lists downloads in a window, one TRow per operation handed to Add. A row subscribes to its
 * operation's change events, and each event runs Update, which rewrites both the widgets and the
 * row's Entry; Entries copies those out as text. Cancel and open-folder clicks take a row's
 * position in the order of adding. Rows stay until the window is destroyed, and opening a folder
 * goes through FFiles, whose failure answer appears below the list.
 */
#include "dialogs/downloads_frm.h"

#include <algorithm>

#include <glib.h>
#include <glibmm/miscutils.h>
#include <gtkmm/button.h>
#include <gtkmm/progressbar.h>

#include "engine/wv_browser.h"

namespace {

// Sizes as the desktop's own windows write them (SI units: "5.0 kB", "1.2 MB").
std::string SizeText(std::int64_t aBytes) {
  // A negative count would turn into a huge unsigned number in the cast, so it is raised to 0
  // first.
  char* text = g_format_size(static_cast<guint64>(std::max<std::int64_t>(aBytes, 0)));
  std::string result = text;
  g_free(text);
  return result;
}

}  // namespace

// One download and its widgets. Its handlers capture this and the list holds its Box, so a row
// must not move in memory; FRows therefore keeps it behind a unique_ptr.
struct TDownloadsFrm::TRow {
  TRow(TDownloadsFrm& aOwner, std::shared_ptr<ICoreWebView2DownloadOperation> aOperation)
      : Owner(aOwner), Operation(std::move(aOperation)) {
    Box.set_spacing(4);
    Box.set_margin(6);
    Name.set_xalign(0);
    Name.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    Folder.set_xalign(0);
    Folder.set_ellipsize(Pango::EllipsizeMode::START);
    Folder.add_css_class("dim-label");
    Line.set_spacing(8);
    Progress.set_hexpand(true);
    Progress.set_valign(Gtk::Align::CENTER);
    Detail.set_xalign(0);
    Cancel.set_label("Cancel");
    OpenFolder.set_label("Open folder");
    Line.append(Progress);
    Line.append(Detail);
    Line.append(Cancel);
    Line.append(OpenFolder);
    Box.append(Name);
    Box.append(Folder);
    Box.append(Line);
    Cancel.signal_clicked().connect([this] { CancelClick(); });
    OpenFolder.signal_clicked().connect([this] { Owner.OpenFolderOf(Operation->ResultFilePath()); });
    // An operation without the notifier interface sends no events here, so after construction its
    // row changes only through CancelClick.
    if (auto notifier = std::dynamic_pointer_cast<ICoreWebView2DownloadNotifier>(Operation)) {
      Connections.push_back(notifier->BytesReceivedChanged.connect([this] { Update(); }));
      Connections.push_back(notifier->StateChanged.connect([this] { Update(); }));
    }
    Update();
  }
  // The operation is shared and can outlive the row, so its signals must not reach a destroyed
  // one.
  ~TRow() {
    for (auto& c : Connections) c.disconnect();
  }

  void CancelClick() {
    if (CancelAsked || Operation->State() != COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return;
    // Set before Cancel, since a state change raised during that call runs Update, which reads the
    // flag to say "Cancelled" instead of "Failed".
    CancelAsked = true;
    Operation->Cancel();
    Update();
  }

  void Update() {
    const std::string path = Operation->ResultFilePath();
    Entry.Name = path.empty() ? std::string() : Glib::path_get_basename(path);
    Entry.Folder = path.empty() ? std::string() : Glib::path_get_dirname(path);
    Name.set_text(Entry.Name.empty() ? "Waiting for the server..." : Entry.Name);
    Folder.set_text(Entry.Folder.empty() ? std::string() : "In " + Entry.Folder);
    Folder.set_tooltip_text(path);
    const auto received = Operation->BytesReceived();
    const auto total = Operation->TotalBytesToReceive();
    // Without a known total only the received size is shown. With 1,200,000 of 5,000,000 bytes the
    // text is "1.2 MB of 5.0 MB" and the bar below stands at 0.24.
    Entry.Progress = SizeText(received) + (total > 0 ? " of " + SizeText(total) : std::string());
    const auto state = Operation->State();
    switch (state) {
      case COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED: Entry.Status = "Done"; break;
      case COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED: Entry.Status = CancelAsked ? "Cancelled" : "Failed"; break;
      default: Entry.Status = "Downloading"; break;
    }
    // A finished download fills the bar even if its total was not known; an overshoot such as 300
    // of 200 bytes is capped at 1.0.
    if (state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED)
      Progress.set_fraction(1.0);
    else if (total > 0)
      Progress.set_fraction(std::min(1.0, static_cast<double>(received) / static_cast<double>(total)));
    else if (state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS)
      Progress.pulse();
    Detail.set_text(Entry.Progress + " - " + Entry.Status);
    // A cancelled or failed download leaves no file to show.
    Entry.CanCancel = state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS && !CancelAsked;
    Entry.CanOpenFolder = !path.empty() && state != COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
    // After a cancel request the button stays visible but greyed until the state is no longer in
    // progress.
    Cancel.set_visible(state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS);
    Cancel.set_sensitive(Entry.CanCancel);
    OpenFolder.set_sensitive(Entry.CanOpenFolder);
  }

  TDownloadsFrm& Owner;
  std::shared_ptr<ICoreWebView2DownloadOperation> Operation;
  bool CancelAsked = false;
  TEntry Entry;
  Gtk::Box Box{Gtk::Orientation::VERTICAL};
  Gtk::Label Name;
  Gtk::Label Folder;
  Gtk::Box Line{Gtk::Orientation::HORIZONTAL};
  Gtk::ProgressBar Progress;
  Gtk::Label Detail;
  Gtk::Button Cancel;
  Gtk::Button OpenFolder;
  std::vector<sigc::connection> Connections;
};

TDownloadsFrm::TDownloadsFrm(std::unique_ptr<TFileManager> aFiles)
    : FFiles(aFiles ? std::move(aFiles) : std::make_unique<TFileManager>()) {
  set_title("Downloads");
  set_default_size(480, 240);
  FEmpty.set_text("No downloads yet.");
  FEmpty.set_margin(12);
  FEmpty.add_css_class("dim-label");
  FList.append(FEmpty);
  FScroll.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  FScroll.set_vexpand(true);
  FScroll.set_child(FList);
  FMessage.set_xalign(0);
  FMessage.set_wrap(true);
  FMessage.set_margin(6);
  FMessage.set_visible(false);
  FContent.append(FScroll);
  FContent.append(FMessage);
  set_child(FContent);
}

TDownloadsFrm::~TDownloadsFrm() {
  // The boxes are members of the rows, so they leave the list before the rows are destroyed.
  for (auto& row : FRows) FList.remove(row->Box);
  FRows.clear();
}

void TDownloadsFrm::Add(std::shared_ptr<ICoreWebView2DownloadOperation> aOperation) {
  if (!aOperation) return;
  // The same operation offered twice keeps its one row; pointers are compared before the move
  // below empties aOperation.
  for (const auto& row : FRows)
    if (row->Operation == aOperation) return;
  FEmpty.set_visible(false);
  FRows.push_back(std::make_unique<TRow>(*this, std::move(aOperation)));
  FList.append(FRows.back()->Box);
}

std::vector<TDownloadsFrm::TEntry> TDownloadsFrm::Entries() const {
  std::vector<TEntry> entries;
  for (const auto& row : FRows) entries.push_back(row->Entry);
  return entries;
}

void TDownloadsFrm::CancelClick(std::size_t aRow) {
  if (aRow < FRows.size()) FRows[aRow]->CancelClick();
}

void TDownloadsFrm::OpenFolderClick(std::size_t aRow) {
  // Uses the same flag as the button, so an interrupted download or one without a path is ignored.
  if (aRow < FRows.size() && FRows[aRow]->Entry.CanOpenFolder) OpenFolderOf(FRows[aRow]->Operation->ResultFilePath());
}

void TDownloadsFrm::OpenFolderOf(const std::string& aPath) {
  if (aPath.empty()) return;
  FMessage.set_visible(false);
  // The answer comes from the main loop; the file manager goes with the
  // window, and with it any answer still to come.
  FFiles->ShowItem(aPath, [this, aPath](TFileShown aHow, const std::string& aError) {
    if (aHow != TFileShown::Nothing) return;
    FMessage.set_text("No file manager could show the folder (" + aError + "). The file is " + aPath + ".");
    FMessage.set_visible(true);
  });
}
