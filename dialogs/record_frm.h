// The "Record" window: searches the visits and requests the record keeps
// (words over addresses, hosts and titles, "host:" and a date range), shows
// a visit's requests, opens a visit again or saves it as HAR, tells which
// sites talked to a host and what a site talked to, clears the record, and
// turns "Keep a record" on and off. It says how much the record holds and
// what the store last had to say (a full disk, a file moved aside).
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/columnview.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>

#include "dialogs/network_log_list_model.h"
#include "dialogs/page_question_frm.h"
#include "netlog/network_log.h"
#include "record/recorder.h"
#include "toolkit/services.h"
#include "toolkit/tool_window.h"

// A record row as the network log's entry, for the HAR writer; aNumber is
// its place in the visit, from 1.
TNetworkLogEntryPtr RecordRequestToLogEntry(const TRecordRequest& aRow, std::uint64_t aNumber);
// "2027-01-04" (local time) to microseconds since the epoch at that day's
// start; none for anything else.
std::optional<std::int64_t> ParseRecordDate(const std::string& aText);

class TRecordFrm : public TToolWindow {
 public:
  // aOpen loads an address in a new main window; aSettingsFile keeps "Keep a record".
  TRecordFrm(TRecorder& aRecorder, TToolkitServices& aServices, TSaveDialog& aSaveDialog,
             std::function<void(const std::string&)> aOpen, std::string aSettingsFile);
  ~TRecordFrm() override;

  // The search as typed: words, "host:", and the From and To dates.
  void SetSearch(const std::string& aText, const std::string& aFrom = "", const std::string& aTo = "");
  void SearchClick();
  const std::vector<TRecordVisit>& Visits() const { return FVisits; }
  void SelectVisit(std::size_t aRow);
  std::optional<TRecordVisit> SelectedVisit() const;
  // The chosen visit's requests, in the order they started.
  const std::vector<TRecordRequest>& Requests() const { return FRequests; }
  // The lines the lists show, as shown.
  std::vector<std::string> VisitLines() const;
  std::vector<std::string> RequestLines() const;
  std::vector<std::string> ReportLines() const;

  void OpenClick();
  void SaveAsHarClick();
  // The host the reports are about: the chosen visit's, or the one typed.
  void SitesThatTalkedToClick();
  void WhatSiteTalkedToClick();
  const std::vector<TRecordHostVisit>& HostVisits() const { return FHostVisits; }
  const std::vector<TRecordTalkedTo>& TalkedTo() const { return FTalkedTo; }
  // Asks first (Question()); the answer clears everything, or the chosen
  // visit's site when aSiteOnly.
  void ClearRecordClick(bool aSiteOnly);
  TPageQuestionFrm* Question() const { return FQuestion.get(); }

  void SetKeepRecord(bool aKeep) { KeepChk.set_active(aKeep); }
  std::string TotalsText() const { return TotalsLbl.get_text(); }
  std::string StatusText() const { return StatusLbl.get_text(); }
  // Reads the totals and the store's messages again.
  void Refresh();

  Gtk::Entry SearchEdt;
  Gtk::Entry FromEdt;
  Gtk::Entry ToEdt;
  Gtk::Entry HostEdt;
  Gtk::CheckButton KeepChk{"Keep a record"};
  Gtk::Button SearchBtn{"Search"};
  Gtk::Button OpenBtn{"Open"};
  Gtk::Button SaveBtn{"Save as HAR..."};
  Gtk::Button SitesBtn{"Sites that talked to this host"};
  Gtk::Button TalkedBtn{"What this site talked to"};
  Gtk::Button ClearAllBtn{"Clear record..."};
  Gtk::Button ClearSiteBtn{"Clear this site..."};
  Gtk::Label TotalsLbl;
  Gtk::Label StatusLbl;
  // The chosen visit's requests in the network log's columns.
  Gtk::ColumnView RequestView;

 protected:
  void BeforeShow() override;

 private:
  std::string ReportHost() const;
  void ShowVisits();
  void ShowRequests();
  void SetLines(Gtk::ListBox& aList, const std::vector<std::string>& aLines);
  void StatusChanged(const TRecordStatus& aStatus);

  TRecorder& FRecorder;
  TToolkitServices& FServices;
  TSaveDialog& FSaveDialog;
  std::function<void(const std::string&)> FOpen;
  std::string FSettingsFile;
  std::vector<TRecordVisit> FVisits;
  std::optional<std::size_t> FSelected;
  std::vector<TRecordRequest> FRequests;
  std::vector<TRecordHostVisit> FHostVisits;
  std::vector<TRecordTalkedTo> FTalkedTo;
  std::vector<std::string> FReportLines;
  std::string FStoreMessage;
  bool FShowing = false;  // the lists are being filled: selections are not the user's

  Gtk::Box FContent{Gtk::Orientation::VERTICAL, 6};
  Gtk::Box FSearchRow{Gtk::Orientation::HORIZONTAL, 6};
  Gtk::Box FVisitButtons{Gtk::Orientation::HORIZONTAL, 6};
  Gtk::Box FHostRow{Gtk::Orientation::HORIZONTAL, 6};
  Gtk::ScrolledWindow FVisitScroll;
  Gtk::ScrolledWindow FRequestScroll;
  Gtk::ScrolledWindow FReportScroll;
  Gtk::ListBox FVisitList;
  Glib::RefPtr<TNetworkLogListModel> FRequestModel = TNetworkLogListModel::Create();
  Gtk::ListBox FReportList;
  std::unique_ptr<TPageQuestionFrm> FQuestion;
};
