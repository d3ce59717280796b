/*
 * Keeps a window's list, summary and details pane in step with a request log that may change many
 * times a second. The log's signals queue their news; Flush, run by a 100 ms timer or by a method
 * that needs fresh rows, hands the batch to the list model, then updates the labels and the
 * timeline. While the window is hidden the queues are dropped and FStale is set, so that the next
 * Flush or showing rebuilds the rows from the whole log in Refill. FShown is the entry that the
 * details pane and the copy buttons work on.
 */
#include "dialogs/network_log_frm.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include <gdkmm/clipboard.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/paned.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/tooltip.h>

#include "netlog/curl_command.h"
#include "engine/header_lines.h"
#include "dialogs/network_log_columns.h"
#include "dialogs/network_log_items.h"

namespace {

using namespace network_log_items;

}  // namespace

TNetworkLogFrm::TNetworkLogFrm(TNetworkLog& aLog, TToolkitServices& aServices, TSaveDialog& aSaveDialog)
    : TToolWindow(&aServices), FLog(aLog), FServices(aServices), FSaveDialog(aSaveDialog) {
  set_title("Network log");
  set_default_size(900, 560);
  FModel = TNetworkLogListModel::Create();
  FLeftProbe = TNetworkLogRow::Create(nullptr);
  FRightProbe = TNetworkLogRow::Create(nullptr);
  // Makes the timeline column and its shared cells, which the first Refill below already uses
  // through UpdateTimeline.
  BuildLayout();
  Track(List.get_sorter()->signal_changed().connect([this](Gtk::Sorter::Change) { OnSortChanged(); }));
  FSelection = Gtk::SingleSelection::create(FModel);
  // With autoselect on, GTK would pick a row by itself and fill the details pane without a click.
  FSelection->set_autoselect(false);
  FSelection->set_can_unselect(true);
  List.set_model(FSelection);
  FSelection->signal_selection_changed().connect([this](guint, guint) { OnSelectionChanged(); });

  FilterEdit.signal_changed().connect([this] {
    FFilter.SetText(FilterEdit.get_text());
    // The clear icon only while there is something to clear.
    if (FilterEdit.get_text().empty())
      FilterEdit.unset_icon(Gtk::Entry::IconPosition::SECONDARY);
    else
      FilterEdit.set_icon_from_icon_name("edit-clear-symbolic", Gtk::Entry::IconPosition::SECONDARY);
    // A new text can bring back hidden rows as well as drop shown ones, so the rows are taken
    // again from the whole log.
    Refill();
  });
  FilterEdit.signal_icon_release().connect([this](Gtk::Entry::IconPosition aIcon) {
    if (aIcon == Gtk::Entry::IconPosition::SECONDARY) FilterEdit.set_text("");
  });
  ClearBtn.signal_clicked().connect(sigc::mem_fun(*this, &TNetworkLogFrm::ClearClick));
  SaveBtn.signal_clicked().connect(sigc::mem_fun(*this, &TNetworkLogFrm::SaveAsHarClick));
  // The box takes the log's setting before its handler is connected, so opening the window does
  // not write the setting back.
  KeepCheck.set_active(FLog.KeepAcrossNavigations);
  KeepCheck.signal_toggled().connect([this] { FLog.KeepAcrossNavigations = KeepCheck.get_active(); });
  BodiesCheck.set_active(FLog.KeepBodies());
  BodiesCheck.signal_toggled().connect([this] { FLog.SetKeepBodies(BodiesCheck.get_active()); });

  // The log outlives the window.
  Track(FLog.OnAdded.connect(sigc::mem_fun(*this, &TNetworkLogFrm::OnAdded)));
  Track(FLog.OnRemovedFront.connect(sigc::mem_fun(*this, &TNetworkLogFrm::OnRemovedFront)));
  Track(FLog.OnChanged.connect(sigc::mem_fun(*this, &TNetworkLogFrm::OnChanged)));
  Track(FLog.OnPageLoaded.connect(sigc::mem_fun(*this, &TNetworkLogFrm::UpdateSummary)));
  signal_show().connect([this] {
    if (FStale) Refill();
  });
  Refill();
}

// The timers' handlers and the log's signals call into this window, so they are cut before its
// members go.
TNetworkLogFrm::~TNetworkLogFrm() {
  FFlushTimer.disconnect();
  FTimelineTick.disconnect();
  for (auto& c : FConnections) c.disconnect();
}

// The named controls are members of the window; the boxes and scrollers around them are managed,
// so they go with their parent.
void TNetworkLogFrm::BuildLayout() {
  auto* root = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
  root->set_margin(6);
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  FilterEdit.set_placeholder_text("Filter addresses");
  FilterEdit.set_hexpand(true);
  FilterEdit.set_icon_tooltip_text("Clear the filter", Gtk::Entry::IconPosition::SECONDARY);
  ClearBtn.set_tooltip_text("Remove every request from the log");
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&FilterEdit, &ClearBtn, &KeepCheck, &BodiesCheck,
                                                             &CredentialsCheck, &SaveBtn})
    bar->append(*w);
  root->append(*bar);

  AddNetworkLogColumns(List);
  AddTimelineColumn();
  List.set_show_column_separators(true);
  auto* listScroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  listScroll->set_child(List);
  listScroll->set_vexpand(true);
  auto* listBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
  listBox->append(*listScroll);
  SummaryLabel.set_xalign(0);
  listBox->append(SummaryLabel);
  Details.set_editable(false);
  Details.set_monospace(true);
  auto* detailsScroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  detailsScroll->set_child(Details);
  detailsScroll->set_vexpand(true);
  auto* detailsBar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  detailsBar->append(CopyCurlBtn);
  detailsBar->append(CopyAddressBtn);
  CopyCurlBtn.set_sensitive(false);
  CopyAddressBtn.set_sensitive(false);
  CopyCurlBtn.signal_clicked().connect(sigc::mem_fun(*this, &TNetworkLogFrm::CopyCurlClick));
  CopyAddressBtn.signal_clicked().connect(sigc::mem_fun(*this, &TNetworkLogFrm::CopyAddressClick));
  auto* detailsBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
  detailsBox->append(*detailsBar);
  detailsBox->append(*detailsScroll);
  auto* paned = Gtk::make_managed<Gtk::Paned>(Gtk::Orientation::VERTICAL);
  paned->set_start_child(*listBox);
  paned->set_end_child(*detailsBox);
  paned->set_position(340);
  paned->set_vexpand(true);
  root->append(*paned);
  DroppedLabel.set_xalign(0);
  root->append(DroppedLabel);
  set_child(*root);
}

void TNetworkLogFrm::Refill() {
  const bool stale = std::exchange(FStale, false);
  std::vector<TNetworkLogEntryPtr> rows;
  for (const auto& entry : FLog.Entries())
    if (FFilter.Matches(*entry)) rows.push_back(entry);
  // The queued changes go along so that rows which stay, but changed in place, are announced too.
  FModel->Reset(std::move(rows), FPendingChanged);
  // The index still counts the former rows; the flag makes UpdateTimeline count the new ones from
  // scratch.
  FTimelineIndexStale = true;
  // Which rows changed while the window was hidden was not kept, so every row is announced as
  // changed.
  if (stale) FModel->RedrawAll();
  // A busy page can leave thousands here: give the room back.
  FPendingAdds = {};
  FPendingChanged = {};
  UpdateDropped();
  UpdateSummary();
  UpdateTimeline();
}

// The model sorts its entries itself and borrows the headers' sorter for the comparison. With no
// column chosen it goes back to the log's order.
void TNetworkLogFrm::OnSortChanged() {
  GtkSorter* sorter = List.get_sorter()->gobj();
  if (gtk_sorter_get_order(sorter) == GTK_SORTER_ORDER_NONE) {
    FModel->SetOrder(nullptr);
    return;
  }
  FModel->SetOrder([this, sorter](const TNetworkLogEntryPtr& aLeft, const TNetworkLogEntryPtr& aRight) {
    // The probes hold the entries only while they are compared.
    FLeftProbe->Point(aLeft);
    FRightProbe->Point(aRight);
    // The sorter's answer already includes the direction: for a descending column it is reversed,
    // so the model needs no notion of descending.
    const int order = gtk_sorter_compare(sorter, FLeftProbe->gobj(), FRightProbe->gobj());
    FLeftProbe->Point(nullptr);
    FRightProbe->Point(nullptr);
    return order;
  });
}

// While hidden, one flag replaces the queues, so a busy page does not pile up entries for a list
// that nobody sees.
void TNetworkLogFrm::ScheduleFlush() {
  if (!get_visible()) {
    FStale = true;
    FPendingAdds = {};
    FPendingChanged = {};
    return;
  }
  // A running timer is not started again, so steady news cannot put the flush off: news at 0, 30
  // and 90 ms is shown together at about 100 ms.
  if (!FFlushTimer.connected())
    FFlushTimer = Glib::signal_timeout().connect(
        [this] {
          Flush();
          return false;
        },
        100);
}

// Also called directly by methods that must see current rows; cutting the timer first spares a
// second flush for the same news.
void TNetworkLogFrm::Flush() {
  FFlushTimer.disconnect();
  if (FStale) {
    Refill();
    return;
  }
  std::vector<TNetworkLogEntryPtr> added;
  for (const auto& entry : FPendingAdds)
    if (FFilter.Matches(*entry)) added.push_back(entry);
  // Gets the rows that were shown and have left the log, which the timeline index must take out
  // again. An entry that came and went within one batch is in neither list, so the index is not
  // asked to remove what it never counted.
  std::vector<TNetworkLogEntryPtr> gone;
  auto inLog = [this](const TNetworkLogEntry& aEntry) { return FLog.Contains(aEntry); };
  FModel->Update(inLog, added, FPendingChanged, &gone);
  // What the list took of the added rows: those still in the log.
  std::erase_if(added, [&](const TNetworkLogEntryPtr& aEntry) { return !inLog(*aEntry); });
  FPendingAdds = {};
  FPendingChanged = {};
  UpdateDropped();
  UpdateSummary();
  UpdateTimeline(gone, added);
}

void TNetworkLogFrm::OnAdded(const TNetworkLogEntryPtr& aEntry) {
  FPendingAdds.push_back(aEntry);
  ScheduleFlush();
}

void TNetworkLogFrm::OnRemovedFront(std::size_t) {
  // Done at once rather than at the flush, so the copy buttons do not go on offering a request the
  // log has dropped.
  if (FShown && !FLog.Contains(*FShown)) ShowDetails(nullptr);
  ScheduleFlush();
}

void TNetworkLogFrm::OnChanged(const TNetworkLogEntryPtr& aEntry) {
  // Merges repeats in a row only, which needs no search: changes to A, A, B, A are queued as A, B,
  // A.
  if (FPendingChanged.empty() || FPendingChanged.back() != aEntry) FPendingChanged.push_back(aEntry);
  if (aEntry == FShown) ShowDetails(aEntry);
  ScheduleFlush();
}

void TNetworkLogFrm::UpdateDropped() {
  DroppedLabel.set_text(FLog.Dropped() ? std::to_string(FLog.Dropped()) + " older requests dropped (the log keeps " +
                                             std::to_string(FLog.MaxEntries()) + ")"
                                       : "");
}

// Adds up the bytes received for the rows shown, not for the whole log. Unknown sizes are negative
// and are left out: -1, 500 and 1500 give 2000, written "2.0 kB". The Size column prefers
// ContentSize, so its figures need not add up to this total.
void TNetworkLogFrm::UpdateSummary() {
  std::int64_t bytes = 0;
  for (guint i = 0; i < FModel->Size(); ++i)
    if (const auto& entry = FModel->EntryAt(i); entry->BodySize > 0) bytes += entry->BodySize;
  g_autofree char* size = g_format_size(static_cast<guint64>(bytes));
  std::string text = std::to_string(FModel->Size()) + " of " + std::to_string(FLog.Count()) + " requests shown, " +
                     size + " transferred";
  if (const auto load = FLog.PageLoadMs()) {
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.0f", *load);
    text += std::string(", page loaded in ") + ms + " ms";
  }
  SummaryLabel.set_text(text);
}

std::string TNetworkLogFrm::SummaryText() {
  Flush();
  return SummaryLabel.get_text();
}

void TNetworkLogFrm::OnSelectionChanged() {
  auto item = std::dynamic_pointer_cast<TNetworkLogRow>(FSelection->get_selected_item());
  ShowDetails(item ? item->Entry() : nullptr);
}

// Null empties the pane and disables both copy buttons. Called for a new selection, and again when
// the shown entry changes.
void TNetworkLogFrm::ShowDetails(const TNetworkLogEntryPtr& aEntry) {
  FShown = aEntry;
  CopyCurlBtn.set_sensitive(aEntry != nullptr);
  CopyAddressBtn.set_sensitive(aEntry != nullptr);
  if (!aEntry) {
    Details.get_buffer()->set_text("");
    return;
  }
  std::string text = aEntry->Method + " " + aEntry->Url + "\n";
  const std::string status = aEntry->StatusLabel();
  text += "Status: " + (status.empty() ? std::string("(waiting)") : status) + "\n";
  if (!aEntry->RedirectUrl.empty()) text += "Redirected to: " + aEntry->RedirectUrl + "\n";
  text += "\nRequest headers\n";
  for (const auto& header : aEntry->RequestHeaders) text += "  " + FormatHeaderLine(header) + "\n";
  text += "\nResponse headers\n";
  for (const auto& header : aEntry->ResponseHeaders) text += "  " + FormatHeaderLine(header) + "\n";
  if (aEntry->Body && aEntry->IsText()) {
    // The cut is made by bytes and can split a character, while the text buffer takes valid UTF-8
    // only. Half of a two-byte "é" at the end becomes a replacement character.
    std::string start = aEntry->Body->substr(0, TNetworkLog::PreviewBytes);
    char* valid = g_utf8_make_valid(start.data(), static_cast<gssize>(start.size()));
    text += "\nBody (start)\n" + std::string(valid) + "\n";
    g_free(valid);
  }
  Details.get_buffer()->set_text(text);
}

void TNetworkLogFrm::ClearClick() {
  FLog.Clear();
  // Empties the list now instead of after the timer's delay.
  Flush();
}

void TNetworkLogFrm::SaveAsHarClick() {
  // The dialog is handed in from outside, so its filter and extension are set before each use.
  FSaveDialog.Filter = "HAR files (*.har)|*.har";
  FSaveDialog.DefaultExt = "har";
  // The log and the check boxes are read once the user has accepted, so requests that arrive while
  // the dialog is open are saved too. The whole log is written, whatever the filter hides.
  FSaveDialog.Execute([this](bool aAccepted) {
    if (!aAccepted || FSaveDialog.FileName.empty()) return;
    try {
      SaveHar(FSaveDialog.FileName, FLog.Entries(),
              {.IncludeBodies = BodiesCheck.get_active(), .IncludeCredentials = CredentialsCheck.get_active()});
    } catch (const std::exception& e) {
      FServices.OutputDebugString(std::string("TNetworkLogFrm.SaveAsHarClick error: ") + e.what());
      ShowSaveError("The network log could not be saved as " + FSaveDialog.FileName + ": " + e.what());
    }
  });
}

guint TNetworkLogFrm::VisibleRows() {
  Flush();
  return FModel->Size();
}

// EntryAt does not check its range, so a position past the end is answered with null here.
TNetworkLogEntryPtr TNetworkLogFrm::VisibleEntry(guint aPosition) {
  Flush();
  return aPosition < FModel->Size() ? FModel->EntryAt(aPosition) : nullptr;
}

// The box that lets credentials into the HAR file decides here as well; with nothing shown the
// text is empty.
std::string TNetworkLogFrm::CurlText() const {
  return FShown ? CurlCommand(*FShown, CredentialsCheck.get_active()) : std::string();
}

void TNetworkLogFrm::CopyCurlClick() {
  if (FShown) get_clipboard()->set_text(CurlText());
}

void TNetworkLogFrm::CopyAddressClick() {
  if (FShown) get_clipboard()->set_text(FShown->Url);
}

std::string TNetworkLogFrm::DetailsText() const { return Details.get_buffer()->get_text(); }

void TNetworkLogFrm::SelectVisible(guint aPosition) {
  Flush();
  // Selecting leads to ShowDetails through the selection's signal. With autoselect off, a position
  // past the end clears the selection.
  FSelection->set_selected(aPosition);
}

// Works through the list's own sorter, as a header click does, and so ends in OnSortChanged. The
// title must match exactly, and an unknown one leaves the order alone. "Size" descending puts the
// largest first and unknown sizes, being negative, last.
void TNetworkLogFrm::SortBy(const std::string& aColumnTitle, bool aDescending) {
  Flush();
  auto columns = List.get_columns();
  for (guint i = 0; i < columns->get_n_items(); ++i) {
    auto column = std::dynamic_pointer_cast<Gtk::ColumnViewColumn>(columns->get_object(i));
    if (column && column->get_title().raw() == aColumnTitle)
      List.sort_by_column(column, aDescending ? Gtk::SortType::DESCENDING : Gtk::SortType::ASCENDING);
  }
}
