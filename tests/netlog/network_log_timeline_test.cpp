// The "Timeline" column: bars of a known sequence of requests on one axis,
// in order and to scale, as the list's cells draw them; and the details
// pane's copy buttons.
#include <gtest/gtest.h>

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
      const double w = drawn->Width;
      if (std::abs(drawn->Bar.Start - aExpected[i][0] * w) > 1e-6 ||
          std::abs(drawn->Bar.Answer - aExpected[i][1] * w) > 1e-6 ||
          std::abs(drawn->Bar.End - aExpected[i][2] * w) > 1e-6)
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
