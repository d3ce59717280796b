// Download tracking of the main window over the scripted engine: one tracked
// download, ids, the progress texts and the two final texts.
#include <gtest/gtest.h>

#include <clocale>
#include <limits>

#include "common/download_text.h"
#include "tests/support/window_fixture.h"

namespace {

// Plays the engine's part with scripted downloads, whose fields the tests set and whose signals
// they emit by hand, and watches the window's tracked operation, its id counter and status panel
// 0. Start raises the starting event and tells whether the window took the download; after that,
// the download's own signals reach the window through its wrapper. Fields must be set before the
// signal is emitted, because the text is made from their values at that moment. A further download
// is accepted only once the tracked one has completed or been interrupted.
class DownloadTrackingTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    std::setlocale(LC_TIME, "C");
    MakeReadyWindow();
  }
  // The fixed end time makes whole texts comparable, and with the default total of 100 the
  // received count is also the percentage.
  std::shared_ptr<TScriptedDownload> NewDownload(std::int64_t aTotal = 100) {
    auto d = std::make_shared<TScriptedDownload>();
    d->Total = aTotal;
    d->End = EndTime();
    return d;
  }
  // Raises OnDownloadStarting as the engine does; true when the window took it.
  bool Start(std::shared_ptr<ICoreWebView2DownloadOperation> aOperation) {
    // Only this copy of the pointer is handed over; the tests keep their own and can still inspect
    // the signals after the window has released the download.
    TCoreWebView2DownloadStartingEventArgs args(std::move(aOperation));
    Browser.OnDownloadStarting.emit(args);
    return args.Handled;
  }
  static std::time_t EndTime() {
    std::tm tm{};
    tm.tm_year = 126;
    tm.tm_mon = 11;
    tm.tm_mday = 15;
    tm.tm_hour = 14;
    tm.tm_min = 35;
    tm.tm_sec = 7;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
  }
  // Zero stands for no tracked download; it cannot be mistaken for an id, as those start at 1.
  std::int32_t TrackedId() const { return Window->FDownloadOperation ? Window->FDownloadOperation->DownloadID() : 0; }
};

TEST_F(DownloadTrackingTest, TheFirstDownloadIsTrackedWithId1AndItsProgressShown) {
  auto d = NewDownload(4);
  Window->SetStatusPanel0("Navigation completed. HTTP Status code: 200");
  EXPECT_TRUE(Start(d));
  EXPECT_EQ(TrackedId(), 1);
  // Nothing is written when a download starts.
  EXPECT_EQ(Window->StatusPanel0(), "Navigation completed. HTTP Status code: 200");
  d->Received = 1;
  d->BytesReceivedChanged.emit();
  EXPECT_EQ(Window->StatusPanel0(), "Downloading... 25% - Estimated end time : 14:35:07");
  d->Received = 3;
  d->StateChanged.emit();  // still in progress: the text is refreshed
  EXPECT_EQ(Window->StatusPanel0(), "Downloading... 75% - Estimated end time : 14:35:07");
  // A change of the estimate alone does not refresh the text.
  d->Received = 4;
  d->EstimatedEndTimeChanged.emit();
  EXPECT_EQ(Window->StatusPanel0(), "Downloading... 75% - Estimated end time : 14:35:07");
}

TEST_F(DownloadTrackingTest, CompletionAndInterruptionEndTheTrackingFromInsideTheirNotification) {
  struct Case {
    COREWEBVIEW2_DOWNLOAD_STATE State;
    const char* Text;
  };
  std::int32_t expectedId = 0;
  for (Case c : {Case{COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED, "Download complete!"},
                 Case{COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED, "Download was interrupted"}}) {
    auto d = NewDownload();
    ASSERT_TRUE(Start(d));
    EXPECT_EQ(TrackedId(), ++expectedId);  // 1, then 2 after the first ended
    d->StateValue = c.State;
    // The window drops its wrapper while this very signal is still being delivered, so the release
    // has to work from inside the handler.
    d->StateChanged.emit();
    EXPECT_EQ(Window->StatusPanel0(), c.Text);
    EXPECT_EQ(Window->FDownloadOperation, nullptr);
    // Released: the download's notifications reach the window no more.
    EXPECT_TRUE(d->BytesReceivedChanged.empty());
    EXPECT_TRUE(d->StateChanged.empty());
    // Back in progress, so that a handler still connected would overwrite the final text with a
    // progress text and be noticed.
    d->StateValue = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    d->StateChanged.emit();
    Window->WVBrowser1BytesReceivedChanged(expectedId);  // a late one for the old id
    EXPECT_EQ(Window->StatusPanel0(), c.Text);
  }
}

TEST_F(DownloadTrackingTest, ASecondDownloadIsLeftToTheEngineAndGetsNoId) {
  auto first = NewDownload();
  auto second = NewDownload();
  ASSERT_TRUE(Start(first));
  first->Received = 10;
  first->BytesReceivedChanged.emit();
  const std::string text = Window->StatusPanel0();
  EXPECT_FALSE(Start(second));
  EXPECT_EQ(Window->FDownloadIDGen, 1);
  second->Received = 90;
  second->BytesReceivedChanged.emit();
  second->StateValue = COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED;
  second->StateChanged.emit();
  EXPECT_EQ(Window->StatusPanel0(), text);
  EXPECT_EQ(TrackedId(), 1);
  // A download without an engine operation is not tracked either.
  first->StateValue = COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED;
  first->StateChanged.emit();
  // The first download has ended by now, so the refusal comes from the missing operation and not
  // from an occupied place.
  EXPECT_FALSE(Start(nullptr));
  EXPECT_EQ(Window->FDownloadIDGen, 1);
}

TEST_F(DownloadTrackingTest, NotificationsForAnotherIdChangeNothing) {
  auto d = NewDownload();
  ASSERT_TRUE(Start(d));
  Window->SetStatusPanel0("before");
  // With the state already completed, acting on the wrong id would show: it would write the final
  // text and end the tracking.
  d->StateValue = COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED;
  Window->WVBrowser1BytesReceivedChanged(2);
  Window->WVBrowser1DownloadStateChanged(2);
  EXPECT_EQ(Window->StatusPanel0(), "before");
  EXPECT_EQ(TrackedId(), 1);
}

TEST_F(DownloadTrackingTest, AStateOutsideTheEnumerationChangesNothing) {
  auto d = NewDownload();
  ASSERT_TRUE(Start(d));
  // The enumeration's values run from 0 to 2, so 3 is the first one past it.
  for (std::int32_t state : {3, 7, -1}) {
    Window->SetStatusPanel0("before");
    d->StateValue = state;
    d->StateChanged.emit();
    EXPECT_EQ(Window->StatusPanel0(), "before") << state;
    EXPECT_EQ(TrackedId(), 1) << state;
  }
}

TEST_F(DownloadTrackingTest, WithoutAnEstimateTheTimeOfTheUpdateIsShown) {
  auto d = NewDownload(0);
  d->End = std::nullopt;
  ASSERT_TRUE(Start(d));
  const std::string before = FormatLongTime(std::time(nullptr));
  // The clock may reach the next second during the update, so the time is taken on both sides and
  // either one is accepted.
  d->BytesReceivedChanged.emit();
  const std::string after = FormatLongTime(std::time(nullptr));
  const std::string text = Window->StatusPanel0();
  const std::string prefix = "Downloading... 0 bytes - Estimated end time : ";
  ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
  const std::string shown = text.substr(prefix.size());
  EXPECT_TRUE(shown == before || shown == after) << shown;
}

TEST_F(DownloadTrackingTest, NoIdPastTheLastOneIsHandedOut) {
  // One below the limit: the first download gets 2147483647, and another increment would overflow
  // the signed counter.
  Window->FDownloadIDGen = std::numeric_limits<std::int32_t>::max() - 1;
  auto last = NewDownload();
  ASSERT_TRUE(Start(last));
  EXPECT_EQ(TrackedId(), std::numeric_limits<std::int32_t>::max());
  last->StateValue = COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED;
  last->StateChanged.emit();
  auto next = NewDownload();
  EXPECT_FALSE(Start(next));
  EXPECT_EQ(Window->FDownloadOperation, nullptr);
  EXPECT_EQ(Window->FDownloadIDGen, std::numeric_limits<std::int32_t>::max());
  EXPECT_TRUE(next->StateChanged.empty());
  // The single line belongs to the refused download; the accepted one wrote none.
  EXPECT_EQ(Services.DebugLines.size(), 1u);
}

TEST_F(DownloadTrackingTest, DestroyingTheWindowReleasesTheWrapperWithoutText) {
  auto d = NewDownload();
  ASSERT_TRUE(Start(d));
  // Shows that the window was connected, without which the empty signals after the deletion would
  // prove nothing.
  EXPECT_FALSE(d->StateChanged.empty());
  delete Window;
  // Cleared so that nothing later reaches the deleted window through this pointer.
  Window = nullptr;
  EXPECT_TRUE(d->StateChanged.empty());
  EXPECT_TRUE(d->BytesReceivedChanged.empty());
  // The engine's own events reach no window either.
  Browser.OnDownloadStateChanged.emit(1);
}

}  // namespace
