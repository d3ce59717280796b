/*
 * Keeps the shown log entries as a plain vector and makes row objects only when the list asks for
 * one. Reset, SetOrder and Update each work out the next full vector and hand it to Replace, which
 * alone writes FRows and signals the difference. FLive notes the row objects still held by
 * someone, and weak references take them out again as they die. Update relies on FRows already
 * being sorted by FOrder, which SetOrder and Reset see to.
 */
#include "dialogs/network_log_list_model.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

Glib::RefPtr<TNetworkLogRow> TNetworkLogRow::Create(TNetworkLogEntryPtr aEntry) {
  return Glib::make_refptr_for_instance(new TNetworkLogRow(std::move(aEntry)));
}

TNetworkLogRow::TNetworkLogRow(TNetworkLogEntryPtr aEntry)
    : Glib::ObjectBase(typeid(TNetworkLogRow)), FEntry(std::move(aEntry)) {}

Glib::RefPtr<TNetworkLogListModel> TNetworkLogListModel::Create() {
  return Glib::make_refptr_for_instance(new TNetworkLogListModel());
}

TNetworkLogListModel::TNetworkLogListModel()
    : Glib::ObjectBase(typeid(TNetworkLogListModel)), Gio::ListModel(), Glib::Object() {}

TNetworkLogListModel::~TNetworkLogListModel() {
  // Rows may outlive the model; with the weak references left in place, RowGone would run on a
  // destroyed model.
  for (const auto& [entry, row] : FLive) g_object_weak_unref(row, &TNetworkLogListModel::RowGone, this);
}

GType TNetworkLogListModel::get_item_type_vfunc() { return G_TYPE_OBJECT; }

guint TNetworkLogListModel::get_n_items_vfunc() { return Size(); }

// A position past the end gives null, as GListModel asks. Otherwise the caller receives a
// reference of its own, to the live row of that entry if there is one.
gpointer TNetworkLogListModel::get_item_vfunc(guint aPosition) {
  if (aPosition >= FRows.size()) return nullptr;
  const TNetworkLogEntry* entry = FRows[aPosition].get();
  for (const auto& [liveEntry, row] : FLive)
    if (liveEntry == entry) return g_object_ref(row);
  auto row = TNetworkLogRow::Create(FRows[aPosition]);
  GObject* object = row->gobj();
  // The model holds no strong reference, so once the local pointer goes, the caller's reference
  // alone keeps the row alive.
  g_object_weak_ref(object, &TNetworkLogListModel::RowGone, this);
  FLive.emplace_back(entry, object);
  return g_object_ref(object);
}

void TNetworkLogListModel::RowGone(gpointer aSelf, GObject* aRow) {
  auto& live = static_cast<TNetworkLogListModel*>(aSelf)->FLive;
  live.erase(std::remove_if(live.begin(), live.end(), [aRow](const auto& aLive) { return aLive.second == aRow; }),
             live.end());
}

// The tie-break on Number makes the order definite, which std::sort, not being stable, would not
// do by itself.
bool TNetworkLogListModel::Before(const TNetworkLogEntryPtr& aLeft, const TNetworkLogEntryPtr& aRight) const {
  if (FOrder)
    if (const int order = FOrder(aLeft, aRight)) return order < 0;
  // Equal rows stay in the order they started.
  return aLeft->Number < aRight->Number;
}

void TNetworkLogListModel::Sort(std::vector<TNetworkLogEntryPtr>& aRows) const {
  std::sort(aRows.begin(), aRows.end(), [this](const auto& a, const auto& b) { return Before(a, b); });
}

void TNetworkLogListModel::Reset(std::vector<TNetworkLogEntryPtr> aRows, const std::vector<TNetworkLogEntryPtr>& aChanged) {
  // Given in the log's order, the rows need sorting only in another.
  if (FOrder) Sort(aRows);
  Replace(std::move(aRows), aChanged);
}

void TNetworkLogListModel::SetOrder(TOrder aOrder) {
  FOrder = std::move(aOrder);
  // Sorts a copy, because Replace still needs the old FRows to compare with. With a null order,
  // Before falls back to Number.
  std::vector<TNetworkLogEntryPtr> rows = FRows;
  Sort(rows);
  Replace(std::move(rows), {});
}

void TNetworkLogListModel::Update(const TInLog& aInLog, const std::vector<TNetworkLogEntryPtr>& aAdded,
                              const std::vector<TNetworkLogEntryPtr>& aChanged, std::vector<TNetworkLogEntryPtr>* aGone) {
  std::unordered_set<const TNetworkLogEntry*> changed;
  // In the log's order a change never moves a row; in another it may.
  if (FOrder)
    for (const auto& entry : aChanged) changed.insert(entry.get());
  // next takes the rows that keep their relative order, placed those whose position must be found
  // anew.
  std::vector<TNetworkLogEntryPtr> next, placed;
  next.reserve(FRows.size() + aAdded.size());
  for (const auto& row : FRows) {
    if (!aInLog(*row)) {
      if (aGone) aGone->push_back(row);
      continue;
    }
    (changed.count(row.get()) ? placed : next).push_back(row);
  }
  for (const auto& entry : aAdded)
    if (aInLog(*entry)) placed.push_back(entry);
  if (FOrder) {
    Sort(placed);
    std::vector<TNetworkLogEntryPtr> merged;
    merged.reserve(next.size() + placed.size());
    // std::merge needs both sides sorted: next is, since its rows were in order and none of them
    // changed.
    std::merge(std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()),
               std::make_move_iterator(placed.begin()), std::make_move_iterator(placed.end()),
               std::back_inserter(merged), [this](const auto& a, const auto& b) { return Before(a, b); });
    next = std::move(merged);
  } else {
    // New rows are younger than every row kept.
    std::move(placed.begin(), placed.end(), std::back_inserter(next));
  }
  Replace(std::move(next), aChanged);
}

void TNetworkLogListModel::Replace(std::vector<TNetworkLogEntryPtr> aNext, const std::vector<TNetworkLogEntryPtr>& aChanged) {
  // For A B C D becoming A C D, the prefix is 1 and the suffix 2, so one row is removed at
  // position 1 and none added. Capping the suffix at common - prefix stops a row being counted at
  // both ends.
  const std::size_t common = std::min(FRows.size(), aNext.size());
  std::size_t prefix = 0;
  while (prefix < common && FRows[prefix] == aNext[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < common - prefix && FRows[FRows.size() - 1 - suffix] == aNext[aNext.size() - 1 - suffix]) ++suffix;
  const auto removed = static_cast<guint>(FRows.size() - prefix - suffix);
  const auto added = static_cast<guint>(aNext.size() - prefix - suffix);
  // Set before the signal, since listeners read the new size and rows while it runs.
  FRows = std::move(aNext);
  if (removed || added) items_changed(static_cast<guint>(prefix), removed, added);
  if (aChanged.empty()) return;

  // Rows outside the replaced range that changed in place are announced
  // one run at a time, so that only they are drawn again.
  std::unordered_set<const TNetworkLogEntry*> changed;
  for (const auto& entry : aChanged) changed.insert(entry.get());
  auto announce = [&](std::size_t aFrom, std::size_t aTo) {
    for (std::size_t i = aFrom; i < aTo;) {
      if (!changed.count(FRows[i].get())) {
        ++i;
        continue;
      }
      const std::size_t run = i;
      while (i < aTo && changed.count(FRows[i].get())) ++i;
      const auto length = static_cast<guint>(i - run);
      // Removing and adding the same count redraws rows without moving others: changed rows 3 and
      // 4 give (3, 2, 2).
      items_changed(static_cast<guint>(run), length, length);
    }
  };
  announce(0, prefix);
  announce(prefix + added, FRows.size());
}
