// An HTML file too big for the engine, loaded as a string through the window
// on the real engine: the engine refuses it at once (and the window does not
// even read a file that cannot decode to less), the page shown stays, nothing
// is started or ended, and the next file loads as usual.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <glib/gstdio.h>

#include "dialogs/text_viewer_frm.h"
#include "engine/webkit/browser/webkit_browser.h"
#include "mainwindow/quillet_frm.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/scripted_engine.h"
#include "tests/support/test_files.h"

namespace {

std::string Page(const std::string& aTitle) {
  return "<html><head><title>" + aTitle + "</title></head><body>" + aTitle + "</body></html>";
}

class MarkupLimitTest : public EngineWindowTest {
 protected:
  void SetUp() override {
    EngineWindowTest::SetUp();
    FBrowser->OnProcessFailed.connect([this](COREWEBVIEW2_PROCESS_FAILED_KIND) { ++ProcessFailures; });
  }
  // Loads a file through the window and waits until its title shows.
  bool LoadShown(const std::string& aFile, const std::string& aTitle) {
    Window->LoadFromFileAsString(aFile);
    return WaitUntil([&] { return FBrowser->DocumentTitle() == aTitle; });
  }

  const std::string& Dir = Scratch.Path();
  int ProcessFailures = 0;
};

TEST_F(MarkupLimitTest, AFileOverTheLimitLeavesThePageShownAndTheNextFileLoads) {
  WriteFile(Dir + "/before.html", Page("Before"));
  ASSERT_TRUE(LoadShown(Dir + "/before.html", "Before"));

  // Plain paragraphs, as a real document would be, just over the limit.
  const std::string line = "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit.</p>\n";
  std::string big = "<html><head><title>Big</title></head><body>\n";
  big.reserve(TWebKitBrowser::MaxMarkupBytes + line.size() * 2);
  while (big.size() <= TWebKitBrowser::MaxMarkupBytes) big += line;
  WriteFile(Dir + "/big.html", big);
  big.clear();
  big.shrink_to_fit();

  const std::size_t events = FEvents.size();
  Window->LoadFromFileAsString(Dir + "/big.html");
  PumpFor(1.0);
  EXPECT_EQ(std::vector<std::string>(FEvents.begin() + static_cast<std::ptrdiff_t>(events), FEvents.end()),
            std::vector<std::string>{}) << "the refused markup started something";
  EXPECT_EQ(FBrowser->DocumentTitle(), "Before");
  EXPECT_EQ(ProcessFailures, 0);
  EXPECT_TRUE(Services.DebugLines.empty());
  EXPECT_TRUE(Services.Messages.empty());

  WriteFile(Dir + "/after.html", Page("After"));
  EXPECT_TRUE(LoadShown(Dir + "/after.html", "After"));
}

// Reading and decoding a file far over the limit would hold the window for
// seconds only for the engine to refuse it: it is never opened.
TEST_F(MarkupLimitTest, AFileThatCannotDecodeUnderTheLimitIsNeverOpened) {
  WriteFile(Dir + "/before.html", Page("Before"));
  ASSERT_TRUE(LoadShown(Dir + "/before.html", "Before"));
  // A hole: as big as a real file to the window, and costs no disk.
  const std::string huge = Dir + "/huge.html";
  WriteFile(huge, "");
  ASSERT_EQ(truncate(huge.c_str(), std::int64_t{1} << 30), 0);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, huge.c_str(), IN_OPEN | IN_ACCESS), 0);

  const std::size_t events = FEvents.size();
  Window->LoadFromFileAsString(huge);
  PumpFor(0.5);
  char buffer[4096];
  const ssize_t got = read(watch, buffer, sizeof buffer);
  const int readErrno = errno;
  close(watch);
  EXPECT_EQ(got, -1) << "the file was opened";
  EXPECT_EQ(readErrno, EAGAIN);
  EXPECT_EQ(FEvents.size(), events);
  EXPECT_EQ(FBrowser->DocumentTitle(), "Before");
  EXPECT_TRUE(Services.DebugLines.empty());
}

TEST_F(MarkupLimitTest, TheEngineRefusesMarkupOverItsLimitAndTakesSmallerMarkup) {
  EXPECT_FALSE(FBrowser->NavigateToString(std::string(TWebKitBrowser::MaxMarkupBytes + 1, 'x')));
  EXPECT_TRUE(FBrowser->NavigateToString(Page("Small")));
  EXPECT_TRUE(WaitUntil([&] { return FBrowser->DocumentTitle() == "Small"; }));
}

}  // namespace
