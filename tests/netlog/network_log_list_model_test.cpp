// The network log list's model: what it announces must let a list that
// follows only its change signals show exactly its rows, every row that
// changed in place must be announced, and a selected row must stay selected
// through changes, re-sorting and the rows around it coming and going.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtkmm/singleselection.h>

#include "dialogs/network_log_list_model.h"

namespace {

TNetworkLogEntryPtr MakeEntry(std::uint64_t aNumber, int aStatus) {
  auto entry = std::make_shared<TNetworkLogEntry>();
  entry->Number = aNumber;
  entry->Url = "http://h.test/r" + std::to_string(aNumber);
  entry->Status = aStatus;
  return entry;
}

TNetworkLogEntryPtr EntryOf(const Glib::RefPtr<TNetworkLogListModel>& aModel, guint aPosition) {
  GObject* item = static_cast<GObject*>(g_list_model_get_item(G_LIST_MODEL(aModel->gobj()), aPosition));
  if (!item) return nullptr;
  auto* row = dynamic_cast<TNetworkLogRow*>(Glib::ObjectBase::_get_current_wrapper(item));
  TNetworkLogEntryPtr entry = row ? row->Entry() : nullptr;
  g_object_unref(item);
  return entry;
}

int ByStatus(const TNetworkLogEntryPtr& aLeft, const TNetworkLogEntryPtr& aRight) {
  return aLeft->Status < aRight->Status ? -1 : aRight->Status < aLeft->Status ? 1 : 0;
}

// A list that knows the model only through its change signals.
class TMirror {
 public:
  explicit TMirror(const Glib::RefPtr<TNetworkLogListModel>& aModel) : FModel(aModel) {
    FConnection = aModel->signal_items_changed().connect([this](guint aPosition, guint aRemoved, guint aAdded) {
      ASSERT_LE(aPosition + aRemoved, Rows.size());
      Rows.erase(Rows.begin() + aPosition, Rows.begin() + aPosition + aRemoved);
      for (guint i = 0; i < aAdded; ++i) {
        Rows.insert(Rows.begin() + aPosition + i, EntryOf(FModel, aPosition + i));
        Redrawn.insert(Rows[aPosition + i].get());
      }
    });
  }
  ~TMirror() { FConnection.disconnect(); }

  std::vector<TNetworkLogEntryPtr> Rows;
  std::set<const TNetworkLogEntry*> Redrawn;

 private:
  Glib::RefPtr<TNetworkLogListModel> FModel;
  sigc::connection FConnection;
};

std::vector<TNetworkLogEntryPtr> ModelRows(const Glib::RefPtr<TNetworkLogListModel>& aModel) {
  std::vector<TNetworkLogEntryPtr> rows;
  for (guint i = 0; i < aModel->Size(); ++i) rows.push_back(aModel->EntryAt(i));
  return rows;
}

}  // namespace

TEST(NetworkLogListModelTest, AListFollowingItsSignalsAlwaysShowsItsRowsAndRedrawsEveryChangedOne) {
  // A simulated log: rows start, change, leave from the front (the cap) and
  // are sometimes all cleared; the filter shows rows whose number is not a
  // multiple of 5. Half of the steps sort by status, half keep the log's order.
  std::mt19937 random(20261216);
  auto model = TNetworkLogListModel::Create();
  TMirror mirror(model);
  std::vector<TNetworkLogEntryPtr> log;
  std::uint64_t next = 1;
  auto shown = [](const TNetworkLogEntryPtr& e) { return e->Number % 5 != 0; };
  auto inLog = [&log](const TNetworkLogEntry& aEntry) {
    return std::any_of(log.begin(), log.end(), [&aEntry](const auto& e) { return e.get() == &aEntry; });
  };
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    if (step % 50 == 25) model->SetOrder(step % 100 == 25 ? TNetworkLogListModel::TOrder(ByStatus) : nullptr);
    std::vector<TNetworkLogEntryPtr> added, changed;
    for (int n = static_cast<int>(random() % 6); n > 0; --n) {
      log.push_back(MakeEntry(next++, 0));
      if (shown(log.back())) added.push_back(log.back());
    }
    for (int n = static_cast<int>(random() % 4); n > 0 && !log.empty(); --n) {
      auto& entry = log[random() % log.size()];
      entry->Status = static_cast<int>(100 + random() % 5 * 100);
      changed.push_back(entry);
    }
    if (log.size() > 40) log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(log.size() - 40));
    if (step % 97 == 96) {
      log.clear();
      next = 1;  // a fresh list numbers from 1 again
    }
    mirror.Redrawn.clear();
    model->Update(inLog, added, changed);

    ASSERT_EQ(mirror.Rows, ModelRows(model));
    std::vector<TNetworkLogEntryPtr> expected;
    std::copy_if(log.begin(), log.end(), std::back_inserter(expected), shown);
    auto sorted = ModelRows(model);
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a->Number < b->Number; });
    ASSERT_EQ(sorted, expected);
    for (guint i = 1; i < model->Size(); ++i) {
      const auto &a = model->EntryAt(i - 1), &b = model->EntryAt(i);
      if (step % 100 >= 25 && step % 100 < 75) {
        ASSERT_TRUE(a->Status < b->Status || (a->Status == b->Status && a->Number < b->Number)) << i;
      } else {
        ASSERT_LT(a->Number, b->Number) << i;
      }
    }
    for (const auto& entry : changed) {
      if (shown(entry) && inLog(*entry)) {
        EXPECT_TRUE(mirror.Redrawn.count(entry.get())) << entry->Number;
      }
    }
  }
}

TEST(NetworkLogListModelTest, OneEntryIsOneRowObjectWhileHeldSoTheSelectionFollowsIt) {
  auto model = TNetworkLogListModel::Create();
  std::vector<TNetworkLogEntryPtr> log;
  for (std::uint64_t n = 1; n <= 6; ++n) log.push_back(MakeEntry(n, static_cast<int>(700 - n * 100)));
  model->Reset(log);
  auto selection = Gtk::SingleSelection::create(model);
  selection->set_autoselect(false);
  selection->set_selected(1);
  ASSERT_EQ(EntryOf(model, selection->get_selected()), log[1]);
  GObject* held = static_cast<GObject*>(g_list_model_get_item(G_LIST_MODEL(model->gobj()), 1));
  GObject* again = static_cast<GObject*>(g_list_model_get_item(G_LIST_MODEL(model->gobj()), 1));
  EXPECT_EQ(held, again);
  g_object_unref(again);
  g_object_unref(held);

  auto inLog = [&log](const TNetworkLogEntry& aEntry) {
    return std::any_of(log.begin(), log.end(), [&aEntry](const auto& e) { return e.get() == &aEntry; });
  };
  // The selected row changes in place, then the list is sorted by status,
  // then the row before it leaves the log and a new one comes.
  log[1]->Status = 201;
  model->Update(inLog, {}, {log[1]});
  EXPECT_EQ(EntryOf(model, selection->get_selected()), log[1]);
  model->SetOrder(ByStatus);
  EXPECT_EQ(selection->get_selected(), 2u);
  EXPECT_EQ(EntryOf(model, selection->get_selected()), log[1]);
  log.erase(log.begin());
  log.push_back(MakeEntry(7, 50));
  model->Update(inLog, {log.back()}, {});
  EXPECT_EQ(EntryOf(model, selection->get_selected()), log[0]);
  EXPECT_EQ(log[0]->Number, 2u);

  // Gone from the log, it is no longer selected.
  log.erase(log.begin());
  model->Update(inLog, {}, {});
  EXPECT_EQ(selection->get_selected(), GTK_INVALID_LIST_POSITION);
}
