// The rows of the "Network log" list: the log's entries that pass the
// window's filter, in the order the list's column headers ask for.
//
// It keeps one pointer per shown entry and nothing else: a row object exists
// only while something holds it (the rows on screen, the selection), so ten
// thousand requests cost the window under a megabyte where a store of row
// objects with a filtering and a sorting model over it cost about seven.
// Changes are announced as one range plus the rows that changed in place, so
// the list keeps its scroll position and its selection.
#pragma once
#include <functional>
#include <utility>
#include <vector>

#include <giomm/listmodel.h>
#include <glibmm/object.h>

#include "netlog/network_log.h"

// One row as the list sees it: a handle on a log entry.
class TNetworkLogRow : public Glib::Object {
 public:
  static Glib::RefPtr<TNetworkLogRow> Create(TNetworkLogEntryPtr aEntry);
  const TNetworkLogEntryPtr& Entry() const { return FEntry; }
  // For comparing entries through a sorter that takes row objects.
  void Point(TNetworkLogEntryPtr aEntry) { FEntry = std::move(aEntry); }

 protected:
  explicit TNetworkLogRow(TNetworkLogEntryPtr aEntry);

 private:
  TNetworkLogEntryPtr FEntry;
};

// The interface comes first: glibmm adds it to the type before the object is made.
class TNetworkLogListModel : public Gio::ListModel, public Glib::Object {
 public:
  // Negative, zero or positive, as strcmp; null keeps the log's order.
  using TOrder = std::function<int(const TNetworkLogEntryPtr&, const TNetworkLogEntryPtr&)>;
  using TInLog = std::function<bool(const TNetworkLogEntry&)>;

  static Glib::RefPtr<TNetworkLogListModel> Create();
  ~TNetworkLogListModel() override;

  guint Size() const { return static_cast<guint>(FRows.size()); }
  const TNetworkLogEntryPtr& EntryAt(guint aPosition) const { return FRows[aPosition]; }

  // Shows exactly aRows (in the log's order, already filtered), ordered;
  // aChanged changed in place.
  void Reset(std::vector<TNetworkLogEntryPtr> aRows, const std::vector<TNetworkLogEntryPtr>& aChanged = {});
  // The log's news since the last call: rows for which aInLog is false have
  // left the log; aAdded (filtered, in the log's order) are new; aChanged
  // changed in place, shown or not. aGone, if given, gets the rows shown
  // before that have left.
  void Update(const TInLog& aInLog, const std::vector<TNetworkLogEntryPtr>& aAdded,
              const std::vector<TNetworkLogEntryPtr>& aChanged, std::vector<TNetworkLogEntryPtr>* aGone = nullptr);
  void SetOrder(TOrder aOrder);
  // Every row may have changed (news were dropped while nobody looked).
  void RedrawAll() { items_changed(0, Size(), Size()); }

 protected:
  TNetworkLogListModel();
  GType get_item_type_vfunc() override;
  guint get_n_items_vfunc() override;
  gpointer get_item_vfunc(guint aPosition) override;

 private:
  bool Before(const TNetworkLogEntryPtr& aLeft, const TNetworkLogEntryPtr& aRight) const;
  void Sort(std::vector<TNetworkLogEntryPtr>& aRows) const;
  // Takes aNext as the rows and announces the difference.
  void Replace(std::vector<TNetworkLogEntryPtr> aNext, const std::vector<TNetworkLogEntryPtr>& aChanged);
  static void RowGone(gpointer aSelf, GObject* aRow);

  std::vector<TNetworkLogEntryPtr> FRows;
  TOrder FOrder;
  // The row objects alive now, so that one entry is always one object while
  // held: the selection finds its row again after a change by identity.
  std::vector<std::pair<const TNetworkLogEntry*, GObject*>> FLive;
};
