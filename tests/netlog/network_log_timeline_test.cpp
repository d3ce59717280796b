// The "Timeline" column: bars of a known sequence of requests on one axis,
// in order and to scale, as the list's cells draw them; and the details
// pane's copy buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>

#include <gdkmm/clipboard.h>

#include "dialogs/network_log_frm.h"
#include "dialogs/network_log_timeline.h"
#include "netlog/curl_command.h"
#include "netlog/network_log.h"
#include "tests/netlog/request_events.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/window_fixture.h"

namespace {

constexpr std::int64_t kMs = 1000;

// Start, answer (-1: none) and end (-1: still under way) in milliseconds
// from the first start, and what became of it.
struct TRequest {
  std::int64_t Start, Answer, End;
  TRequestOutcome Outcome = TRequestOutcome::Completed;
};

// The known sequence: two overlapping, one long, one that failed without an
// answer.
const TRequest kSequence[] = {
    {0, 100, 300},
    {50, 250, 260},
    {300, 350, 1000},
    {400, -1, 500, TRequestOutcome::Failed},
};
// Where each bar lies as a share of the axis (0 to 1000 ms).
const double kExpected[][3] = {{0.0, 0.1, 0.3}, {0.05, 0.25, 0.26}, {0.3, 0.35, 1.0}, {0.4, 0.5, 0.5}};

constexpr std::int64_t kBaseUs = 5000000;

void Emit(TWVBrowser& aBrowser, std::uint64_t aId, const TRequest& aRequest) {
  auto start = StartedEvent(aId, "http://t.test/" + std::to_string(aId));
  start.MonotonicUs = kBaseUs + aRequest.Start * kMs;
  aBrowser.OnNetworkRequestStarted.emit(start);
  if (aRequest.Answer >= 0) {
    auto answer = AnswerEvent(aId, 200, "text/plain");
    answer.MonotonicUs = kBaseUs + aRequest.Answer * kMs;
    aBrowser.OnNetworkResponseArrived.emit(answer);
  }
  if (aRequest.End >= 0) {
    auto end = EndEvent(aId, aRequest.Outcome);
    end.MonotonicUs = kBaseUs + aRequest.End * kMs;
    aBrowser.OnNetworkRequestFinished.emit(end);
  }
}

TNetworkLogEntry EntryOf(const TRequest& aRequest) {
  TNetworkLogEntry entry;
  entry.StartUs = kBaseUs + aRequest.Start * kMs;
  entry.ResponseUs = aRequest.Answer >= 0 ? kBaseUs + aRequest.Answer * kMs : -1;
  if (aRequest.End >= 0) {
    entry.EndUs = kBaseUs + aRequest.End * kMs;
    entry.Outcome = aRequest.Outcome;
  }
  return entry;
}

}  // namespace

TEST(NetworkLogTimeline, BarsLieInOrderAndToScaleOnTheAxisOfTheRowsShown) {
  TNetworkLogTimeline timeline;
  std::vector<TNetworkLogEntry> entries;
  for (const auto& r : kSequence) entries.push_back(EntryOf(r));
  timeline.Reset();
  for (const auto& e : entries) timeline.Add(e);
  timeline.Close(kBaseUs + 99999 * kMs);  // nothing is under way: now does not count
  EXPECT_EQ(timeline.FirstUs(), kBaseUs);
  EXPECT_EQ(timeline.LastUs(), kBaseUs + 1000 * kMs);
  EXPECT_FALSE(timeline.AnyInFlight());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    const TTimelineBar bar = timeline.BarOf(entries[i], 400);
    EXPECT_DOUBLE_EQ(bar.Start, kExpected[i][0] * 400);
    EXPECT_DOUBLE_EQ(bar.Answer, kExpected[i][1] * 400);
    EXPECT_DOUBLE_EQ(bar.End, kExpected[i][2] * 400);
    EXPECT_FALSE(bar.InFlight);
  }
  EXPECT_EQ(timeline.Describe(entries[1]), "start 50 ms, wait 200 ms, receive 10 ms");
  // No answer: all of it was waiting, as in the HAR's timings.
  EXPECT_EQ(timeline.Describe(entries[3]), "start 400 ms, wait 100 ms, receive 0 ms");

  // A request under way stretches the axis to now; the others shrink to it.
  TNetworkLogEntry open = EntryOf({1500, 1600, -1});
  timeline.Reset();
  for (const auto& e : entries) timeline.Add(e);
  timeline.Add(open);
  timeline.Close(kBaseUs + 2000 * kMs);
  EXPECT_TRUE(timeline.AnyInFlight());
  EXPECT_EQ(timeline.LastUs(), kBaseUs + 2000 * kMs);
  EXPECT_EQ(timeline.BarOf(open, 200), (TTimelineBar{150, 160, 200, true}));
  EXPECT_EQ(timeline.BarOf(entries[2], 200), (TTimelineBar{30, 35, 100, false}));
  EXPECT_EQ(timeline.Describe(open), "start 1500 ms, wait 100 ms, receive 400 ms (under way)");
}

TEST(NetworkLogTimeline, NoRowsOrOneInstantStillGiveABarInsideTheCell) {
  TNetworkLogTimeline timeline;
  timeline.Reset();
  timeline.Close(0);
  EXPECT_TRUE(timeline.Empty());
  TNetworkLogEntry instant = EntryOf({0, 0, 0});
  timeline.Add(instant);
  timeline.Close(kBaseUs);
  const TTimelineBar bar = timeline.BarOf(instant, 100);
  EXPECT_EQ(bar, (TTimelineBar{0, 0, 0, false}));
}

// What a cell draws: each edge of the bar on the nearest device pixel's
// edge, still in order, for any scale.
TEST(NetworkLogTimeline, PixelBarsPutEachEdgeOnTheNearestDevicePixel) {
  TNetworkLogTimeline timeline;
  timeline.Reset();
  // An axis of 1000 ms (the open one reaches now) on a cell 199 units wide.
  const TNetworkLogEntry done = EntryOf({2, 503, 998}), open = EntryOf({0, 1, -1});
  timeline.Add(done);
  timeline.Add(open);
  timeline.Close(kBaseUs + 1000 * kMs);
  struct {
    int Scale;
    TTimelineBar Expected;
  } const cases[] = {
      // Exactly 0.398, 100.097 and 198.602.
      {1, {0, 100, 199, false}},
      {2, {0.5, 100, 198.5, false}},
      {3, {1.0 / 3, 100, 596.0 / 3, false}},
      {0, {0, 100, 199, false}},  // no scale known: whole units
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Scale);
    const TTimelineBar exact = timeline.BarOf(done, 199), pixel = timeline.PixelBarOf(done, 199, c.Scale);
    EXPECT_NEAR(pixel.Start, c.Expected.Start, 1e-5);
    EXPECT_NEAR(pixel.Answer, c.Expected.Answer, 1e-5);
    EXPECT_NEAR(pixel.End, c.Expected.End, 1e-5);
    EXPECT_FALSE(pixel.InFlight);
    // Never more than half a device pixel from the exact bar.
    const double half = 0.5 / std::max(c.Scale, 1) + 1e-9;
    EXPECT_LE(std::abs(pixel.Start - exact.Start), half);
    EXPECT_LE(std::abs(pixel.Answer - exact.Answer), half);
    EXPECT_LE(std::abs(pixel.End - exact.End), half);
  }
  // Under way: it keeps its look, and edges a fraction apart may meet but not cross.
  const TTimelineBar openBar = timeline.PixelBarOf(open, 199, 1);
  EXPECT_TRUE(openBar.InFlight);
  EXPECT_LE(openBar.Start, openBar.Answer);
  EXPECT_LE(openBar.Answer, openBar.End);
  EXPECT_EQ(openBar, (TTimelineBar{0, 0, 199, true}));
}

// The axis kept up from what came and went must be the axis counted again
// over all rows, whatever the order of starts, repeated times, rows that
// finish between updates or leave while still under way.
TEST(NetworkLogTimeline, TheAxisKeptUpFromChangesIsTheAxisOfAllRowsCountedAgain) {
  std::mt19937 random(23);
  auto pick = [&](int aFrom, int aTo) { return std::uniform_int_distribution<int>(aFrom, aTo)(random); };
  TNetworkLogTimelineIndex index;
  std::vector<TNetworkLogEntryPtr> shown;
  std::int64_t now = kBaseUs;
  auto finish = [&](TNetworkLogEntry& aEntry) {
    if (pick(0, 2)) aEntry.ResponseUs = aEntry.StartUs + pick(0, 3) * kMs;
    aEntry.EndUs = std::max(aEntry.StartUs, aEntry.ResponseUs) + pick(0, 3) * kMs;
    aEntry.Outcome = pick(0, 4) ? TRequestOutcome::Completed : TRequestOutcome::Failed;
    now = std::max(now, aEntry.EndUs);
  };
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    std::vector<TNetworkLogEntryPtr> gone, added;
    // Some leave: a few anywhere, or the oldest as past the cap; now and then all.
    if (pick(0, 30) == 0) {
      gone = std::exchange(shown, {});
    } else {
      for (int n = pick(0, 4); n > 0 && !shown.empty(); --n) {
        const auto at = shown.begin() + (pick(0, 1) ? 0 : pick(0, static_cast<int>(shown.size()) - 1));
        gone.push_back(*at);
        shown.erase(at);
      }
    }
    // Requests under way get answers and end, outside any update.
    for (auto& entry : shown)
      if (!entry->Finished() && pick(0, 2) == 0) finish(*entry);
    for (int n = pick(0, 5); n > 0; --n) {
      auto entry = std::make_shared<TNetworkLogEntry>();
      // Starts out of order and often equal.
      entry->StartUs = kBaseUs + pick(0, 40) * kMs;
      if (pick(0, 1)) finish(*entry);
      added.push_back(entry);
      shown.push_back(entry);
    }
    index.Update(gone, added);
    now += pick(0, 2) * kMs;
    TNetworkLogTimeline kept, counted;
    index.Fill(kept, now);
    counted.Reset();
    for (const auto& entry : shown) counted.Add(*entry);
    counted.Close(now);
    ASSERT_EQ(index.Size(), shown.size());
    ASSERT_EQ(kept.Empty(), counted.Empty());
    if (counted.Empty()) continue;
    ASSERT_EQ(kept.FirstUs(), counted.FirstUs());
    ASSERT_EQ(kept.LastUs(), counted.LastUs());
    ASSERT_EQ(kept.AnyInFlight(), counted.AnyInFlight());
  }
}

namespace {

class NetworkLogTimelineWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    MakeReadyWindow();
    Window->ClickMenuItem("Networklog1");
    Pump();
    Frm = Window->NetworkLogFrm();
  }
  // Where a length in the cell lands on the screen's pixels.
  double OnPixels(double aUnits) const {
    const double scale = std::max(Frm->get_scale_factor(), 1);
    return std::round(aUnits * scale) / scale;
  }
  TNetworkLogFrm* Frm = nullptr;
};

}  // namespace

TEST_F(NetworkLogTimelineWindowTest, TheColumnsCellsDrawEachRowsBarOnTheCommonAxisAndRedrawAsItGrows) {
  ASSERT_NE(Frm, nullptr);
  for (std::size_t i = 0; i < std::size(kSequence); ++i) Emit(Browser, i + 1, kSequence[i]);
  ASSERT_EQ(Frm->VisibleRows(), std::size(kSequence));
  auto drawnAsExpected = [&](const double (*aExpected)[3], std::size_t aCount) {
    for (std::size_t i = 0; i < aCount; ++i) {
      auto drawn = Frm->DrawnBar(i + 1);
      if (!drawn || drawn->Width <= 0) return false;
      if (std::abs(drawn->Bar.Start - OnPixels(aExpected[i][0] * drawn->Width)) > 1e-6 ||
          std::abs(drawn->Bar.Answer - OnPixels(aExpected[i][1] * drawn->Width)) > 1e-6 ||
          std::abs(drawn->Bar.End - OnPixels(aExpected[i][2] * drawn->Width)) > 1e-6)
        return false;
    }
    return true;
  };
  EXPECT_TRUE(WaitUntil([&] { return drawnAsExpected(kExpected, std::size(kSequence)); }, 20));

  // A later request doubles the axis: every bar on screen is drawn again at
  // half its length.
  Emit(Browser, 5, {1900, 1950, 2000});
  const double halved[][3] = {{0.0, 0.05, 0.15}, {0.025, 0.125, 0.13}, {0.15, 0.175, 0.5}, {0.2, 0.25, 0.25},
                              {0.95, 0.975, 1.0}};
  EXPECT_TRUE(WaitUntil([&] { return Frm->VisibleRows() == 5 && drawnAsExpected(halved, 5); }, 20));
  // The hover text of a row is its own start, wait and receive.
  EXPECT_EQ(Frm->Timeline().Describe(*Frm->VisibleEntry(4)), "start 1900 ms, wait 50 ms, receive 50 ms");
}

// A cell is drawn again when what it shows changes on the screen's pixels,
// not whenever the axis moves: while a page loads it moves all the time.
TEST_F(NetworkLogTimelineWindowTest, WhenTheAxisMovesOnlyCellsWhosePixelsChangeAreDrawnAgain) {
  ASSERT_NE(Frm, nullptr);
  // An instant at the axis's start lies at 0 however the axis grows; the
  // other reaches the axis's end.
  Emit(Browser, 1, {0, 0, 0});
  Emit(Browser, 2, {0, 500, 1000});
  ASSERT_TRUE(WaitUntil([&] { return Frm->DrawnBar(1) && Frm->DrawnBar(2); }, 20));
  const int instantDraws = Frm->DrawnBar(1)->Draws, longDraws = Frm->DrawnBar(2)->Draws;
  const double width = Frm->DrawnBar(2)->Width;
  ASSERT_EQ(Frm->DrawnBar(2)->Bar.End, OnPixels(width));

  // The axis doubles: the long one is drawn again at half its length, in
  // the frame that draws the new row.
  Emit(Browser, 3, {2000, 2000, 2000});
  ASSERT_TRUE(WaitUntil([&] { return Frm->DrawnBar(3) && Frm->DrawnBar(2)->Bar.End == OnPixels(width / 2); }, 20));
  EXPECT_EQ(Frm->DrawnBar(2)->Draws, longDraws + 1);
  EXPECT_EQ(Frm->DrawnBar(1)->Draws, instantDraws);
  EXPECT_EQ(Frm->DrawnBar(1)->Bar, (TTimelineBar{0, 0, 0, false}));

  // It grows by a hair: a bar is drawn again only if one of its edges now
  // rounds to another pixel.
  const TNetworkLogTimeline before = Frm->Timeline();
  const auto pixelsBefore = [&](std::uint64_t aNumber) {
    return before.PixelBarOf(*Frm->VisibleEntry(static_cast<guint>(aNumber - 1)), Frm->DrawnBar(aNumber)->Width,
                             Frm->get_scale_factor());
  };
  const TTimelineBar longBefore = pixelsBefore(2), newBefore = pixelsBefore(3);
  const int longDrawsBefore = Frm->DrawnBar(2)->Draws, newDrawsBefore = Frm->DrawnBar(3)->Draws;
  Emit(Browser, 4, {2000, 2000, 2001});
  ASSERT_TRUE(WaitUntil([&] { return Frm->DrawnBar(4).has_value(); }, 20));
  EXPECT_EQ(Frm->DrawnBar(1)->Draws, instantDraws);
  EXPECT_EQ(Frm->DrawnBar(2)->Draws, longDrawsBefore + (Frm->DrawnBar(2)->Bar != longBefore ? 1 : 0));
  EXPECT_EQ(Frm->DrawnBar(3)->Draws, newDrawsBefore + (Frm->DrawnBar(3)->Bar != newBefore ? 1 : 0));
  // Whatever was drawn, what is on screen is the bar on the axis of now.
  for (std::uint64_t number = 1; number <= 4; ++number) {
    SCOPED_TRACE(number);
    const auto drawn = Frm->DrawnBar(number);
    EXPECT_EQ(drawn->Bar, Frm->Timeline().PixelBarOf(*Frm->VisibleEntry(static_cast<guint>(number - 1)), drawn->Width,
                                                     Frm->get_scale_factor()));
  }
}

// The list answers hovering for all its timeline cells: over a row's bar
// (with a few pixels' slack) the text is that row's, anywhere else none.
TEST_F(NetworkLogTimelineWindowTest, HoveringARowsBarShowsItsStartWaitAndReceive) {
  ASSERT_NE(Frm, nullptr);
  for (std::size_t i = 0; i < std::size(kSequence); ++i) Emit(Browser, i + 1, kSequence[i]);
  ASSERT_EQ(Frm->VisibleRows(), std::size(kSequence));
  ASSERT_TRUE(WaitUntil([&] {
    for (std::uint64_t n = 1; n <= std::size(kSequence); ++n)
      if (!Frm->DrawnBar(n)) return false;
    return true;
  }, 20));
  std::vector<GtkWidget*> cells;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* aWidget) {
    if (std::string(G_OBJECT_TYPE_NAME(aWidget)) == "TTimelineCellWidget" && gtk_widget_get_mapped(aWidget))
      cells.push_back(aWidget);
    for (GtkWidget* child = gtk_widget_get_first_child(aWidget); child; child = gtk_widget_get_next_sibling(child))
      walk(child);
  };
  walk(GTK_WIDGET(Frm->List.gobj()));
  ASSERT_EQ(cells.size(), std::size(kSequence));

  std::set<std::uint64_t> hovered;
  for (GtkWidget* cell : cells) {
    // Across the cell at mid height, a pixel at a time.
    const int width = gtk_widget_get_width(cell);
    std::optional<std::uint64_t> number;
    int first = -1, last = -1;
    for (int x = 0; x < width; ++x) {
      const graphene_point_t inCell = GRAPHENE_POINT_INIT(x + 0.5f, gtk_widget_get_height(cell) / 2.0f);
      graphene_point_t inList;
      ASSERT_TRUE(gtk_widget_compute_point(cell, GTK_WIDGET(Frm->List.gobj()), &inCell, &inList));
      const auto tip = Frm->TimelineTooltipAt(inList.x, inList.y);
      if (!tip) continue;
      std::optional<std::uint64_t> row;
      for (guint i = 0; i < Frm->VisibleRows(); ++i)
        if (Frm->Timeline().Describe(*Frm->VisibleEntry(i)) == tip->Text) row = Frm->VisibleEntry(i)->Number;
      ASSERT_TRUE(row) << tip->Text;
      // One row per cell, over one stretch, and the area holds the point.
      if (number) {
        EXPECT_EQ(*number, *row);
      }
      number = row;
      if (first < 0) first = x;
      EXPECT_TRUE(last < 0 || last == x - 1) << x;
      last = x;
      EXPECT_TRUE(inList.x >= tip->Area.get_x() && inList.x <= tip->Area.get_x() + tip->Area.get_width() &&
                  inList.y >= tip->Area.get_y() && inList.y <= tip->Area.get_y() + tip->Area.get_height())
          << x;
    }
    ASSERT_TRUE(number);
    hovered.insert(*number);
    SCOPED_TRACE(*number);
    const auto drawn = Frm->DrawnBar(*number);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(first, std::max(0, static_cast<int>(std::ceil(drawn->Bar.Start - 3.5))));
    EXPECT_EQ(last, std::min(width - 1, static_cast<int>(std::floor(drawn->Bar.End + 2.5))));
  }
  EXPECT_EQ(hovered, (std::set<std::uint64_t>{1, 2, 3, 4}));

  // Over another column's cell, or once the column is hidden: nothing.
  graphene_point_t inList;
  const graphene_point_t left = GRAPHENE_POINT_INIT(-20.0f, gtk_widget_get_height(cells[0]) / 2.0f);
  ASSERT_TRUE(gtk_widget_compute_point(cells[0], GTK_WIDGET(Frm->List.gobj()), &left, &inList));
  EXPECT_FALSE(Frm->TimelineTooltipAt(inList.x, inList.y));
  const graphene_point_t middle = GRAPHENE_POINT_INIT(1.0f, gtk_widget_get_height(cells[0]) / 2.0f);
  ASSERT_TRUE(gtk_widget_compute_point(cells[0], GTK_WIDGET(Frm->List.gobj()), &middle, &inList));
  Frm->ShowTimeline(false);
  EXPECT_FALSE(Frm->TimelineTooltipAt(inList.x, inList.y));
}

TEST_F(NetworkLogTimelineWindowTest, CopyAsCurlAndCopyAddressPutTheSelectedRequestOnTheClipboard) {
  ASSERT_NE(Frm, nullptr);
  auto start = StartedEvent(1, "http://t.test/api?x=1", false, "POST");
  start.RequestHeaders = {{"Authorization", "Bearer SECRETTOKEN"}, {"Content-Type", "text/plain"}};
  Browser.OnNetworkRequestStarted.emit(start);
  EXPECT_FALSE(Frm->CopyCurlBtn.get_sensitive());
  Frm->SelectVisible(0);
  EXPECT_TRUE(Frm->CopyCurlBtn.get_sensitive());
  EXPECT_TRUE(Frm->CopyAddressBtn.get_sensitive());

  auto clipboardText = [&] {
    std::optional<std::string> text;
    auto clipboard = Frm->get_clipboard();
    clipboard->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& aResult) {
      try {
        text = clipboard->read_text_finish(aResult);
      } catch (const Glib::Error&) {
        text = "";
      }
    });
    EXPECT_TRUE(WaitUntil([&] { return text.has_value(); }, 20));
    return text.value_or("");
  };
  g_signal_emit_by_name(Frm->CopyAddressBtn.gobj(), "clicked");
  EXPECT_EQ(clipboardText(), "http://t.test/api?x=1");
  g_signal_emit_by_name(Frm->CopyCurlBtn.gobj(), "clicked");
  const std::string redacted = clipboardText();
  EXPECT_EQ(redacted, CurlCommand(*Frm->VisibleEntry(0), false));
  EXPECT_EQ(redacted.find("SECRETTOKEN"), std::string::npos);
  Frm->CredentialsCheck.set_active(true);
  g_signal_emit_by_name(Frm->CopyCurlBtn.gobj(), "clicked");
  EXPECT_NE(clipboardText().find("Authorization: Bearer SECRETTOKEN"), std::string::npos);
}

// The window keeps its axis from the list's news: rows that leave (past the
// log's cap, by the filter) take their part of the axis with them.
TEST_F(NetworkLogTimelineWindowTest, TheAxisFollowsTheRowsShownAsTheOldestGoAndTheFilterChanges) {
  ASSERT_NE(Frm, nullptr);
  Frm->KeepCheck.set_active(true);
  const std::size_t cap = Window->NetworkLog().MaxEntries();
  // Each request i starts at i ms; the first three take long and are the
  // last to end, so both ends of the axis move when they go.
  for (std::uint64_t id = 1; id <= cap; ++id) {
    const auto at = static_cast<std::int64_t>(id);
    Emit(Browser, id, id <= 3 ? TRequest{at, at + 1, 50000} : TRequest{at, at + 1, at + 2});
  }
  ASSERT_EQ(Frm->VisibleRows(), cap);
  EXPECT_EQ(Frm->Timeline().FirstUs(), kBaseUs + 1 * kMs);
  EXPECT_EQ(Frm->Timeline().LastUs(), kBaseUs + 50000 * kMs);

  const auto last = static_cast<std::int64_t>(cap) + 3;
  for (std::uint64_t id = cap + 1; id <= cap + 3; ++id) Emit(Browser, id, {static_cast<std::int64_t>(id), -1, -1});
  ASSERT_EQ(Frm->VisibleRows(), cap);
  EXPECT_EQ(Frm->VisibleEntry(0)->Number, 4u);
  EXPECT_EQ(Frm->Timeline().FirstUs(), kBaseUs + 4 * kMs);
  EXPECT_TRUE(Frm->Timeline().AnyInFlight());
  // Under way, the newest stretch the axis to now, past every end.
  EXPECT_GE(Frm->Timeline().LastUs(), kBaseUs + last * kMs);
  for (std::uint64_t id = cap + 1; id <= cap + 3; ++id) {
    auto end = EndEvent(id, TRequestOutcome::Completed);
    end.MonotonicUs = kBaseUs + (last + 7) * kMs;
    Browser.OnNetworkRequestFinished.emit(end);
  }
  ASSERT_EQ(Frm->VisibleRows(), cap);
  EXPECT_FALSE(Frm->Timeline().AnyInFlight());
  EXPECT_EQ(Frm->Timeline().LastUs(), kBaseUs + (last + 7) * kMs);

  // Only rows 1000 and 10000 to 10003 match: the axis is theirs.
  Frm->FilterEdit.set_text("t.test/1000");
  ASSERT_EQ(Frm->VisibleRows(), 5u);
  EXPECT_EQ(Frm->Timeline().FirstUs(), kBaseUs + 1000 * kMs);
  EXPECT_EQ(Frm->Timeline().LastUs(), kBaseUs + (last + 7) * kMs);
  Frm->FilterEdit.set_text("");
  ASSERT_EQ(Frm->VisibleRows(), cap);
  EXPECT_EQ(Frm->Timeline().FirstUs(), kBaseUs + 4 * kMs);

  g_signal_emit_by_name(Frm->ClearBtn.gobj(), "clicked");
  EXPECT_EQ(Frm->VisibleRows(), 0u);
  EXPECT_TRUE(Frm->Timeline().Empty());
}
