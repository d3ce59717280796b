// The "Network log" window: the request log as a live, sortable list with a
// filter, the selected request's headers and body start, and HAR export
// through the main window's save dialog. Closing it only hides it.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gdkmm/rectangle.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/columnview.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/singleselection.h>
#include <gtkmm/textview.h>

#include "dialogs/network_log_list_model.h"
#include "netlog/har_writer.h"
#include "netlog/network_log.h"
#include "netlog/network_log_filter.h"
#include "toolkit/services.h"
#include "toolkit/tool_window.h"
#include "dialogs/network_log_timeline.h"

class TNetworkLogFrm : public TToolWindow {
 public:
  TNetworkLogFrm(TNetworkLog& aLog, TToolkitServices& aServices, TSaveDialog& aSaveDialog);
  ~TNetworkLogFrm() override;

  // Writes the log as a HAR file; a file that cannot be written is said to the user.
  void SaveAsHarClick();
  void ClearClick();
  // The rows as shown (filtered and sorted), with the log's latest news.
  guint VisibleRows();
  TNetworkLogEntryPtr VisibleEntry(guint aPosition);
  std::string DetailsText() const;
  // The summary line as shown now, with the log's latest news.
  std::string SummaryText();
  void SelectVisible(guint aPosition);
  // Sorts by the column of that title ("#", "Method", ...).
  void SortBy(const std::string& aColumnTitle, bool aDescending = false);
  // The selected request as a curl command line, and its address; both go
  // to the clipboard from the details pane's buttons.
  std::string CurlText() const;
  void CopyCurlClick();
  void CopyAddressClick();
  // Shows or hides the "Timeline" column; hidden, its axis is not kept up.
  void ShowTimeline(bool aShow);
  // The axis the "Timeline" column draws on, over the rows shown now.
  const TNetworkLogTimeline& Timeline();
  // What a timeline cell on screen drew last for the row of that number:
  // its bar, the cell's width and how often it drew that row since it got
  // it. None when no cell shows it drawn.
  struct TDrawnBar {
    TTimelineBar Bar;
    double Width = 0;
    int Draws = 0;
  };
  std::optional<TDrawnBar> DrawnBar(std::uint64_t aNumber) const;
  // The hover text at a point of the list (its own coordinates) and the
  // area it holds for: over a row's bar only, with a few pixels' slack.
  struct TTimelineTip {
    std::string Text;
    Gdk::Rectangle Area;
  };
  std::optional<TTimelineTip> TimelineTooltipAt(double aX, double aY);
  // A timeline cell's state and what the cells share; the cells' widget is
  // made by GTK's type system, outside this class.
  class TTimelineCell;
  struct TTimelineCells;

  // The filter's own clear is the icon at its end.
  Gtk::Entry FilterEdit;
  Gtk::Button ClearBtn{"Clear log"};
  Gtk::CheckButton KeepCheck{"Keep across navigations"};
  Gtk::CheckButton BodiesCheck{"Include bodies"};
  Gtk::CheckButton CredentialsCheck{"Include cookies and credentials"};
  Gtk::Button SaveBtn{"Save as HAR..."};
  Gtk::Label DroppedLabel;
  Gtk::ColumnView List;
  // Under the list: rows shown of all, bytes transferred, the page's load time.
  Gtk::Label SummaryLabel;
  Gtk::Button CopyCurlBtn{"Copy as cURL"};
  Gtk::Button CopyAddressBtn{"Copy address"};
  Gtk::TextView Details;

 private:
  void BuildLayout();
  void AddTimelineColumn();
  // Takes the axis again over the rows shown, from what changed since the
  // last time (all of them after a refill or while hidden); the cells are
  // drawn again when it moved.
  void UpdateTimeline(const std::vector<TNetworkLogEntryPtr>& aGone = {},
                      const std::vector<TNetworkLogEntryPtr>& aAdded = {});
  void OnAdded(const TNetworkLogEntryPtr& aEntry);
  void OnRemovedFront(std::size_t aCount);
  void OnChanged(const TNetworkLogEntryPtr& aEntry);
  void OnSelectionChanged();
  void ShowDetails(const TNetworkLogEntryPtr& aEntry);
  void UpdateDropped();
  void UpdateSummary();
  void Refill();
  void OnSortChanged();
  // The list takes the log's news in batches while shown, and all at once
  // when shown again; row by row, a busy page costs the list far more than
  // the page itself.
  void ScheduleFlush();
  void Flush();

  TNetworkLog& FLog;
  TToolkitServices& FServices;
  TSaveDialog& FSaveDialog;
  TNetworkLogFilter FFilter;
  Glib::RefPtr<TNetworkLogListModel> FModel;
  Glib::RefPtr<Gtk::SingleSelection> FSelection;
  // The column headers' sorter compares row objects; these two carry the
  // entries it is asked about.
  Glib::RefPtr<TNetworkLogRow> FLeftProbe, FRightProbe;
  TNetworkLogEntryPtr FShown;
  std::vector<TNetworkLogEntryPtr> FPendingAdds;
  std::vector<TNetworkLogEntryPtr> FPendingChanged;
  bool FStale = false;
  sigc::connection FFlushTimer;
  Glib::RefPtr<Gtk::ColumnViewColumn> FTimelineColumn;
  // The axis and the column's cells, shared with the cells: the list may
  // drop them after the window's members are gone.
  std::shared_ptr<TTimelineCells> FTimelineCells;
  TNetworkLogTimelineIndex FTimelineIndex;
  bool FTimelineIndexStale = true;
  // While a request is under way its bar, and so the axis, grows with the clock.
  sigc::connection FTimelineTick;
  std::vector<sigc::connection> FConnections;
};
