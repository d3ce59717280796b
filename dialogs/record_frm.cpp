/*
 * Shows what the recorder's store holds: a search yields visits, choosing one loads its requests
 * into a table, and two reports tell which hosts and sites were in contact. SearchClick refills
 * FVisits and drops the selection, because FSelected is an index into that list. Actions on one
 * visit go through SelectedVisit, while the reports and the clearing of a site go through
 * ReportHost. Stored requests become network log entries, so the log's columns and the HAR writer
 * can serve them. FShowing marks list changes made by code, which the selection handler must
 * ignore.
 */
#include "dialogs/record_frm.h"

#include <algorithm>
#include <ctime>

#include <glib.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/noselection.h>
#include <gtkmm/sortlistmodel.h>

#include "dialogs/network_log_columns.h"

#include "netlog/har_writer.h"
#include "record/record_settings.h"

namespace {

// There is no default label, so a compiler can warn when an enumerator is not handled. A value
// outside the listed ones counts as Completed.
TRequestOutcome LogOutcome(TRecordOutcome aOutcome) {
  switch (aOutcome) {
    case TRecordOutcome::Done: return TRequestOutcome::Completed;
    case TRecordOutcome::Failed: return TRequestOutcome::Failed;
    case TRecordOutcome::Cancelled: return TRequestOutcome::Cancelled;
    case TRecordOutcome::CertificateError: return TRequestOutcome::CertificateError;
    case TRecordOutcome::ContentFiltered: return TRequestOutcome::ContentFiltered;
    case TRecordOutcome::BlockedMedia: return TRequestOutcome::Blocked;
  }
  return TRequestOutcome::Completed;
}

// "Name: value" lines back into headers.
std::vector<TCoreWebView2HttpHeader> HeaderList(const std::string& aLines) {
  // Only the first colon splits a line, so "Referer: a:b" gives "Referer" and "a:b". One space
  // after the colon is dropped, and a line without a colon or starting with one is skipped. The
  // last line needs no line break.
  std::vector<TCoreWebView2HttpHeader> headers;
  std::size_t start = 0;
  while (start < aLines.size()) {
    std::size_t end = aLines.find('\n', start);
    if (end == std::string::npos) end = aLines.size();
    const std::string line = aLines.substr(start, end - start);
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos && colon > 0) {
      std::string value = line.substr(colon + 1);
      if (!value.empty() && value.front() == ' ') value.erase(0, 1);
      headers.push_back({line.substr(0, colon), value});
    }
    start = end + 1;
  }
  return headers;
}

// Takes microseconds since the Unix epoch and drops the fraction of a second: 1,500,000 counts as
// second 1. The result is in the machine's time zone, as are the dates from ParseRecordDate.
std::string LocalTime(std::int64_t aUs) {
  const std::time_t seconds = static_cast<std::time_t>(aUs / 1000000);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// A negative count gives an empty text rather than a huge size after the cast to unsigned. The
// string from GLib belongs to the caller, hence the copy before g_free.
std::string Size(std::int64_t aBytes) {
  if (aBytes < 0) return "";
  char* text = g_format_size(static_cast<guint64>(aBytes));
  std::string result = text;
  g_free(text);
  return result;
}

// Rounds down, so 1999 microseconds read "1 ms"; a negative time gives an empty text.
std::string Millis(std::int64_t aUs) {
  if (aUs < 0) return "";
  return std::to_string(aUs / 1000) + " ms";
}

}  // namespace

// The table, the text lines and the HAR export all convert through here, so a new field needs to
// be copied only once. aNumber is the caller's running count from 1, not something the record
// stores.
TNetworkLogEntryPtr RecordRequestToLogEntry(const TRecordRequest& aRow, std::uint64_t aNumber) {
  auto entry = std::make_shared<TNetworkLogEntry>();
  entry->Number = aNumber;
  entry->Id = static_cast<std::uint64_t>(aRow.Id);
  entry->Method = aRow.Method;
  entry->Url = aRow.Address;
  entry->IsMainResource = aRow.MainResource;
  entry->RequestHeaders = HeaderList(aRow.RequestHeaders);
  entry->WallClockUs = aRow.StartedUs;
  // The record keeps the timings from the start; the log's clock starts at it.
  entry->StartUs = 0;
  entry->ResponseUs = aRow.ResponseAfterUs;
  entry->EndUs = aRow.EndAfterUs;
  entry->Status = aRow.Status;
  entry->StatusText = aRow.StatusText;
  entry->MimeType = aRow.Type;
  entry->ResponseHeaders = HeaderList(aRow.ResponseHeaders);
  entry->Outcome = LogOutcome(aRow.Outcome);
  entry->Message = aRow.Message;
  entry->RedirectUrl = aRow.RedirectTo;
  entry->BodySize = aRow.BodySize;
  entry->ContentSize = aRow.ContentSize;
  return entry;
}

std::optional<std::int64_t> ParseRecordDate(const std::string& aText) {
  int year = 0, month = 0, day = 0;
  char rest = 0;
  // The extra %c catches trailing text: "2024-05-06" fills three fields and passes, "2024-05-06x"
  // fills four and "2024-05" two, and both fail. Empty text fails as well.
  if (std::sscanf(aText.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &rest) != 3) return std::nullopt;
  // Turns down dates that fit the pattern but do not exist, such as 2023-02-30.
  if (!g_date_valid_dmy(static_cast<GDateDay>(day), static_cast<GDateMonth>(month), static_cast<GDateYear>(year)))
    return std::nullopt;
  // Midnight in local time, then seconds turned into microseconds to match the store's times.
  GDateTime* start = g_date_time_new_local(year, month, day, 0, 0, 0);
  if (!start) return std::nullopt;
  const std::int64_t us = g_date_time_to_unix(start) * 1000000;
  g_date_time_unref(start);
  return us;
}

TRecordFrm::TRecordFrm(TRecorder& aRecorder, TToolkitServices& aServices, TSaveDialog& aSaveDialog,
                       std::function<void(const std::string&)> aOpen, std::string aSettingsFile)
    : TToolWindow(&aServices),
      FRecorder(aRecorder),
      FServices(aServices),
      FSaveDialog(aSaveDialog),
      FOpen(std::move(aOpen)),
      FSettingsFile(std::move(aSettingsFile)) {
  set_title("Record");
  set_default_size(900, 700);
  FContent.set_margin(8);

  SearchEdt.set_hexpand(true);
  SearchEdt.set_placeholder_text("Words, host:example.com");
  FromEdt.set_placeholder_text("From (YYYY-MM-DD)");
  ToEdt.set_placeholder_text("To (YYYY-MM-DD)");
  FSearchRow.append(SearchEdt);
  FSearchRow.append(FromEdt);
  FSearchRow.append(ToEdt);
  FSearchRow.append(SearchBtn);
  FContent.append(FSearchRow);

  FVisitScroll.set_child(FVisitList);
  FVisitScroll.set_vexpand(true);
  FContent.append(FVisitScroll);

  FVisitButtons.append(OpenBtn);
  FVisitButtons.append(SaveBtn);
  FVisitButtons.append(ClearSiteBtn);
  FVisitButtons.append(ClearAllBtn);
  FContent.append(FVisitButtons);

  AddNetworkLogColumns(RequestView);
  RequestView.set_show_column_separators(true);
  // Sorting happens in a model wrapped around FRequestModel, so a click on a column header
  // reorders the view and leaves the rows in FRequestModel as they were.
  RequestView.set_model(Gtk::NoSelection::create(Gtk::SortListModel::create(FRequestModel, RequestView.get_sorter())));
  FRequestScroll.set_child(RequestView);
  FRequestScroll.set_vexpand(true);
  FContent.append(FRequestScroll);

  HostEdt.set_hexpand(true);
  HostEdt.set_placeholder_text("Host (the chosen visit's when empty)");
  FHostRow.append(HostEdt);
  FHostRow.append(SitesBtn);
  FHostRow.append(TalkedBtn);
  FContent.append(FHostRow);
  FReportScroll.set_child(FReportList);
  FReportScroll.set_size_request(-1, 120);
  FContent.append(FReportScroll);

  KeepChk.set_active(FRecorder.Enabled);
  FContent.append(KeepChk);
  TotalsLbl.set_xalign(0);
  StatusLbl.set_xalign(0);
  StatusLbl.set_wrap(true);
  FContent.append(TotalsLbl);
  FContent.append(StatusLbl);
  set_child(FContent);

  SearchBtn.signal_clicked().connect(sigc::mem_fun(*this, &TRecordFrm::SearchClick));
  SearchEdt.signal_activate().connect(sigc::mem_fun(*this, &TRecordFrm::SearchClick));
  FromEdt.signal_activate().connect(sigc::mem_fun(*this, &TRecordFrm::SearchClick));
  ToEdt.signal_activate().connect(sigc::mem_fun(*this, &TRecordFrm::SearchClick));
  OpenBtn.signal_clicked().connect(sigc::mem_fun(*this, &TRecordFrm::OpenClick));
  SaveBtn.signal_clicked().connect(sigc::mem_fun(*this, &TRecordFrm::SaveAsHarClick));
  SitesBtn.signal_clicked().connect(sigc::mem_fun(*this, &TRecordFrm::SitesThatTalkedToClick));
  TalkedBtn.signal_clicked().connect(sigc::mem_fun(*this, &TRecordFrm::WhatSiteTalkedToClick));
  ClearAllBtn.signal_clicked().connect([this] { ClearRecordClick(false); });
  ClearSiteBtn.signal_clicked().connect([this] { ClearRecordClick(true); });
  // GTK raises this for changes made by code as well, and with a null row when the selection goes
  // away. FShowing filters out the former, so refilling the list does not load requests.
  FVisitList.signal_row_selected().connect([this](Gtk::ListBoxRow* aRow) {
    if (FShowing || !aRow) return;
    SelectVisit(static_cast<std::size_t>(aRow->get_index()));
  });
  // Connected after the box got its first value above, so building the window does not write the
  // settings file. The choice takes effect in the recorder even when there is no settings file or
  // writing it fails.
  KeepChk.signal_toggled().connect([this] {
    const bool keep = KeepChk.get_active();
    FRecorder.Enabled = keep;
    if (!FSettingsFile.empty() && !WriteKeepRecord(FSettingsFile, keep))
      ShowSaveError("\"Keep a record\" could not be saved in " + FSettingsFile + ".");
  });
  // The recorder outlives the window.
  Track(FRecorder.OnStatusChanged.connect(sigc::mem_fun(*this, &TRecordFrm::StatusChanged)));
  Refresh();
}

TRecordFrm::~TRecordFrm() = default;

// When the box has to change, set_active raises the toggled handler, which sets the recorder to
// the value it already has and writes the setting again.
void TRecordFrm::BeforeShow() {
  // Another main window's record window may have turned it since.
  if (KeepChk.get_active() != FRecorder.Enabled) KeepChk.set_active(FRecorder.Enabled);
  Refresh();
  SearchClick();
}

void TRecordFrm::Refresh() {
  // Only the last message taken is kept, and an earlier one stays when there is no new one. This
  // must come before StatusChanged, which adds FStoreMessage to its text.
  for (auto& message : FRecorder.Store().TakeMessages()) FStoreMessage = message;
  StatusChanged(FRecorder.Store().Status());
  const auto totals = FRecorder.Store().Totals();
  TotalsLbl.set_text("The record holds " + std::to_string(totals.Visits) + " visits and " +
                     std::to_string(totals.Requests) + " requests; its file takes " + Size(totals.FileBytes) + ".");
}

// Runs from the recorder's signal and from Refresh. A Recording state still reads "Not recording."
// while the recorder is switched off.
void TRecordFrm::StatusChanged(const TRecordStatus& aStatus) {
  std::string text;
  switch (aStatus.State) {
    case TRecordState::Starting: text = "Opening the record."; break;
    case TRecordState::Recording: text = FRecorder.Enabled ? "Recording." : "Not recording."; break;
    case TRecordState::Paused: text = "Recording is paused."; break;
    case TRecordState::Unavailable: text = "The record is not available."; break;
  }
  if (!aStatus.Message.empty()) text += " " + aStatus.Message;
  // The store's message may be the very one the status carries; the comparison keeps it from
  // appearing twice.
  if (!FStoreMessage.empty() && FStoreMessage != aStatus.Message) text += " " + FStoreMessage;
  StatusLbl.set_text(text);
}

// Fills in the fields only; the visits stay as they are until SearchClick runs.
void TRecordFrm::SetSearch(const std::string& aText, const std::string& aFrom, const std::string& aTo) {
  SearchEdt.set_text(aText);
  FromEdt.set_text(aFrom);
  ToEdt.set_text(aTo);
}

void TRecordFrm::SearchClick() {
  TRecordSearch search = ParseRecordSearch(SearchEdt.get_text());
  search.FromUs = ParseRecordDate(FromEdt.get_text());
  // The To day is included: the search ends at the next day's start.
  if (auto to = ParseRecordDate(ToEdt.get_text())) search.ToUs = *to + std::int64_t{24} * 3600 * 1000000;
  // A date that is none is shown as wrong, and left out of the search.
  for (auto* entry : {&FromEdt, &ToEdt}) {
    // An empty field is not an error; it just leaves that end of the search open.
    if (!entry->get_text().empty() && !ParseRecordDate(entry->get_text()))
      entry->add_css_class("error");
    else
      entry->remove_css_class("error");
  }
  // What was just recorded shows too; a paused store is not waited for long.
  FRecorder.Store().Flush(std::chrono::seconds(1));
  FVisits = FRecorder.Store().Search(search);
  // The old index would point at some other visit in the new list, so the selection and its
  // requests go before anything is shown.
  FSelected.reset();
  FRequests.clear();
  ShowVisits();
  ShowRequests();
  Refresh();
}

// Serves both a click in the list and a call from code. After a click the row is already selected;
// otherwise it is selected here under FShowing, so that the handler does not call back and load
// the requests twice. A row out of range changes nothing.
void TRecordFrm::SelectVisit(std::size_t aRow) {
  if (aRow >= FVisits.size()) return;
  FSelected = aRow;
  FRequests = FRecorder.Store().Requests(FVisits[aRow].Id);
  ShowRequests();
  if (auto* row = FVisitList.get_row_at_index(static_cast<int>(aRow)); row && !row->is_selected()) {
    FShowing = true;
    FVisitList.select_row(*row);
    FShowing = false;
  }
}

// Returns a copy, so the caller's visit stays intact when a later search replaces FVisits.
std::optional<TRecordVisit> TRecordFrm::SelectedVisit() const {
  if (!FSelected || *FSelected >= FVisits.size()) return std::nullopt;
  return FVisits[*FSelected];
}

// One line per visit in the order of FVisits. SelectVisit uses a row's index as an index into
// FVisits, so leaving out or sorting lines here would select the wrong visit.
std::vector<std::string> TRecordFrm::VisitLines() const {
  std::vector<std::string> lines;
  for (const auto& visit : FVisits) {
    const std::string& address = visit.FinalAddress.empty() ? visit.Address : visit.FinalAddress;
    lines.push_back(LocalTime(visit.StartedUs) + "  " + (visit.Title.empty() ? "(no title)" : visit.Title) + "  " +
                    address + "  " + std::to_string(visit.RequestCount) + " requests, " +
                    std::to_string(visit.ThirdPartyHosts) + " third-party hosts, " +
                    std::to_string(visit.BlockedCount) + " blocked");
  }
  return lines;
}

std::vector<std::string> TRecordFrm::RequestLines() const {
  std::vector<std::string> lines;
  std::uint64_t number = 0;
  for (const auto& row : FRequests) {
    const auto entry = RecordRequestToLogEntry(row, ++number);
    // TimeMs is in milliseconds and Millis takes microseconds: 12.5 becomes 12500 and reads "12
    // ms". A negative time leaves the column empty.
    const double ms = entry->TimeMs();
    lines.push_back(entry->Method + "  " + entry->Url + "  " + entry->StatusLabel() + "  " + entry->MimeType +
                    "  " + Size(entry->BodySize) + "  " +
                    (ms >= 0 ? Millis(static_cast<std::int64_t>(ms * 1000)) : std::string()) +
                    (row.ThirdParty ? "  third-party" : ""));
  }
  return lines;
}

std::vector<std::string> TRecordFrm::ReportLines() const { return FReportLines; }

void TRecordFrm::SetLines(Gtk::ListBox& aList, const std::vector<std::string>& aLines) {
  // Removing a selected row changes the selection, so the flag covers the emptying as well as the
  // filling.
  FShowing = true;
  while (auto* row = aList.get_row_at_index(0)) aList.remove(*row);
  for (const auto& line : aLines) {
    auto* label = Gtk::make_managed<Gtk::Label>(line);
    label->set_xalign(0);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    // The list wraps the label in a row of its own, and the managed label is freed along with it.
    aList.append(*label);
  }
  FShowing = false;
}

void TRecordFrm::ShowVisits() { SetLines(FVisitList, VisitLines()); }
void TRecordFrm::ShowRequests() {
  std::vector<TNetworkLogEntryPtr> rows;
  std::uint64_t number = 0;
  for (const auto& row : FRequests) rows.push_back(RecordRequestToLogEntry(row, ++number));
  FRequestModel->Reset(std::move(rows));
}

void TRecordFrm::OpenClick() {
  const auto visit = SelectedVisit();
  if (!visit || !FOpen) return;
  FOpen(visit->FinalAddress.empty() ? visit->Address : visit->FinalAddress);
}

// Reads the requests from the store by the visit's Id and moves them into the callback, so
// choosing another visit while the dialog is open does not change what gets saved.
void TRecordFrm::SaveAsHarClick() {
  const auto visit = SelectedVisit();
  if (!visit) return;
  std::deque<TNetworkLogEntryPtr> entries;
  std::uint64_t number = 0;
  for (const auto& row : FRecorder.Store().Requests(visit->Id)) entries.push_back(RecordRequestToLogEntry(row, ++number));
  FSaveDialog.Filter = "HAR files (*.har)|*.har";
  FSaveDialog.DefaultExt = "har";
  FSaveDialog.Execute([this, entries = std::move(entries)](bool aAccepted) {
    if (!aAccepted || FSaveDialog.FileName.empty()) return;
    try {
      // The record keeps no bodies, and its headers are redacted already.
      SaveHar(FSaveDialog.FileName, entries, {});
    } catch (const std::exception& e) {
      // A failed save ends here with a debug line and a message to the user, so the exception does
      // not escape into the dialog's code.
      FServices.OutputDebugString(std::string("TRecordFrm.SaveAsHarClick error: ") + e.what());
      ShowSaveError("The visit could not be saved as " + FSaveDialog.FileName + ": " + e.what());
    }
  });
}

// A typed host wins over the chosen visit's. Empty means there is neither, and the callers then
// report or clear nothing.
std::string TRecordFrm::ReportHost() const {
  const std::string typed = HostEdt.get_text();
  if (!typed.empty()) return typed;
  if (auto visit = SelectedVisit()) return visit->Host;
  return "";
}

void TRecordFrm::SitesThatTalkedToClick() {
  const std::string host = ReportHost();
  // Both reports share one list, so each clears the other's results too. Without a host the list
  // ends up empty.
  FHostVisits.clear();
  FTalkedTo.clear();
  FReportLines.clear();
  if (!host.empty()) {
    FHostVisits = FRecorder.Store().SitesThatTalkedTo(host);
    for (const auto& item : FHostVisits)
      FReportLines.push_back(LocalTime(item.Visit.StartedUs) + "  " + item.Visit.Host + "  " +
                             (item.Visit.FinalAddress.empty() ? item.Visit.Address : item.Visit.FinalAddress) +
                             "  " + std::to_string(item.Requests) + " requests");
    if (FHostVisits.empty()) FReportLines.push_back("No other site's page requested " + host + ".");
  }
  SetLines(FReportList, FReportLines);
}

// The opposite direction to SitesThatTalkedToClick: it starts from a site and lists the hosts its
// pages requested, with counts of requests, visits and blocked ones.
void TRecordFrm::WhatSiteTalkedToClick() {
  const std::string host = ReportHost();
  FHostVisits.clear();
  FTalkedTo.clear();
  FReportLines.clear();
  if (!host.empty()) {
    FTalkedTo = FRecorder.Store().WhatSiteTalkedTo(host);
    for (const auto& item : FTalkedTo)
      FReportLines.push_back(item.Host + "  " + std::to_string(item.Requests) + " requests in " +
                             std::to_string(item.Visits) + " visits, " + std::to_string(item.Blocked) + " blocked");
    if (FTalkedTo.empty()) FReportLines.push_back("The pages of " + RecordSiteOf(host) + " requested no other host.");
  }
  SetLines(FReportList, FReportLines);
}

void TRecordFrm::ClearRecordClick(bool aSiteOnly) {
  std::string site;
  if (aSiteOnly) {
    const std::string host = ReportHost();
    // An empty site means the whole record below, so without this return a request to clear one
    // site would turn into an offer to clear everything.
    if (host.empty()) return;
    site = host;
  }
  TPageQuestionFrm::TLayout layout;
  layout.Title = "Clear record";
  layout.Message = site.empty() ? "Clear everything the record holds?"
                                : "Clear every visit of " + RecordSiteOf(site) + " from the record?";
  layout.OkCaption = "Clear";
  // The answer comes after this method has returned, so site is captured by value. It runs inside
  // the question's own Finish, so FQuestion must not be reset from here. Asking again replaces the
  // earlier question window.
  FQuestion = std::make_unique<TPageQuestionFrm>(*this, layout, [this, site](bool aOk, const std::string&, bool) {
    if (!aOk) return;
    if (site.empty())
      FRecorder.Store().ClearAll();
    else
      FRecorder.Store().ClearSite(site);
    FRecorder.Store().Flush(std::chrono::seconds(1));
    // Searching again drops the cleared visits from the list, along with a selection that may no
    // longer exist, and updates the totals.
    SearchClick();
  });
  FQuestion->present();
}
