// Downloads on the real engine, followed by the main window: progress texts
// in status panel 0, the final texts, the bytes on disk, and where the files
// go. Every download is written to a temporary download folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <fstream>
#include <regex>
#include <sstream>

#include <glib/gstdio.h>

#include "dialogs/platform_windows.h"
#include "dialogs/text_viewer_frm.h"
#include "tests/support/test_files.h"
#include "engine/webkit/downloads/downloads.h"
#include "mainwindow/quillet_frm.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/scripted_engine.h"
#include "tests/support/test_server.h"

namespace {


// Fetches files from a local test server through the real engine and compares the status texts,
// the engine's counts and the files on disk. A test registers a route, navigates to it and waits
// until an expected text has turned up in FTexts, which a handler on panel 0's label fills. The
// download folder is set before the first navigation, so that the files land under the scratch
// folder. FTexts grows throughout a test, so a test that waits for the same final text again has
// to clear it first.
std::vector<std::pair<std::string, std::string>> Attachment(const std::string& aName) {
  return {{"Content-Disposition", "attachment; filename=\"" + aName + "\""}};
}

class DownloadEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    std::setlocale(LC_TIME, "C");
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    SetPlatformDelegate(&FPlatform);
    FBrowser->DownloadsPart()->DownloadFolder = FFolder;
    MakeWindow();
    Window->StatusPanels[0]->property_label().signal_changed().connect(
        [this] { FTexts.push_back(Window->StatusPanel0()); });
  }
  bool WaitForText(const std::string& aText) {
    return WaitUntil([&] { return std::find(FTexts.begin(), FTexts.end(), aText) != FTexts.end(); });
  }
  void TearDown() override {
    EngineTest::TearDown();
    SetPlatformDelegate(nullptr);
  }
  std::string InFolder(const std::string& aName) const { return FFolder + "/" + aName; }
  std::vector<std::string> ProgressTexts() const {
    std::vector<std::string> texts;
    for (const auto& t : FTexts)
      if (t.rfind("Downloading...", 0) == 0) texts.push_back(t);
    return texts;
  }

  TPlatformWindows FPlatform;
  TTestServer FServer;
  const std::string& FRoot = Scratch.Path();
  // Built from FRoot, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  const std::string FFolder = FRoot + "/Downloads";
  std::vector<std::string> FTexts;
};

TEST_F(DownloadEngineTest, ADownloadWithALengthShowsPercentagesThenCompletes) {
  constexpr std::int64_t kSize = 400000;
  FServer.RouteSlowBody("/data.bin", kSize, 20000, 15, "application/octet-stream", true, Attachment("data.bin"));
  ASSERT_TRUE(FBrowser->Navigate(FServer.Url("/data.bin")));
  ASSERT_TRUE(WaitForText("Download complete!")) << (FTexts.empty() ? "" : FTexts.back());
  EXPECT_EQ(Window->FDownloadIDGen, 1);
  EXPECT_EQ(Window->FDownloadOperation, nullptr);
  const auto texts = ProgressTexts();
  ASSERT_FALSE(texts.empty());
  const std::regex shape(R"(Downloading\.\.\. (\d+)% - Estimated end time : \d\d:\d\d:\d\d)");
  int last = -1;
  for (const auto& t : texts) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(t, m, shape)) << t;
    const int percent = std::stoi(m[1]);
    EXPECT_GE(percent, last) << t;
    EXPECT_LE(percent, 100) << t;
    last = percent;
  }
  EXPECT_EQ(FTexts.back(), "Download complete!");
  EXPECT_EQ(ReadFile(InFolder("data.bin")), TTestServer::PatternBytes(kSize));
  // Listed, with where it went, but not brought up: the status bar follows it.
  ASSERT_NE(FPlatform.Downloads(), nullptr);
  EXPECT_FALSE(FPlatform.Downloads()->get_visible());
  ASSERT_EQ(FPlatform.Downloads()->Entries().size(), 1u);
  EXPECT_EQ(FPlatform.Downloads()->Entries()[0].Name, "data.bin");
  EXPECT_EQ(FPlatform.Downloads()->Entries()[0].Folder, FFolder);
  EXPECT_EQ(FPlatform.Downloads()->Entries()[0].Status, "Done");
}

TEST_F(DownloadEngineTest, ProgressComesNoMoreOftenThanTheIntervalAndTheLastCountIsDelivered) {
  constexpr std::int64_t kSize = 200000;
  // Small chunks in quick succession: many more engine callbacks than intervals.
  FServer.RouteSlowBody("/many.bin", kSize, 500, 2, "application/octet-stream", true, Attachment("many.bin"));
  std::vector<gint64> times;
  std::int64_t lastCount = -1;
  FBrowser->OnBytesReceivedChanged.connect([&](std::int32_t) {
    times.push_back(g_get_monotonic_time());
    // The operation is null once the window has let go of the download; the count read before that
    // is then kept.
    lastCount = Window->FDownloadOperation ? Window->FDownloadOperation->BytesReceived() : lastCount;
  });
  ASSERT_TRUE(FBrowser->Navigate(FServer.Url("/many.bin")));
  ASSERT_TRUE(WaitForText("Download complete!"));
  ASSERT_GE(times.size(), 2u);
  // Milliseconds become microseconds, the unit of g_get_monotonic_time. With five reports the loop
  // checks numbers 1 to 3, and number 3 must come at least 2.5 intervals after number 0.
  const auto interval = FBrowser->DownloadsPart()->ProgressIntervalMs * 1000;
  // The last one may come sooner: the end delivers what the throttle held back.
  // Each report starts an interval after the one before, but this handler
  // runs after the window's own, which under load take a few milliseconds
  // more one time than the next: reports counted from the first are each at
  // least that many intervals later, less the first one's lateness (half an
  // interval allowed). Reports at every chunk, or at a shorter interval,
  // fall behind that by more with each report.
  for (std::size_t i = 1; i + 1 < times.size(); ++i)
    EXPECT_GE(times[i] - times[0], static_cast<gint64>(i) * interval - interval / 2) << i;
  EXPECT_EQ(lastCount, kSize);
}

TEST_F(DownloadEngineTest, ADownloadWithoutALengthShowsByteCounts) {
  constexpr std::int64_t kSize = 150000;
  FServer.RouteSlowBody("/stream.bin", kSize, 15000, 15, "application/octet-stream", false, Attachment("stream.bin"));
  ASSERT_TRUE(FBrowser->Navigate(FServer.Url("/stream.bin")));
  ASSERT_TRUE(WaitForText("Download complete!"));
  const auto texts = ProgressTexts();
  ASSERT_FALSE(texts.empty());
  // Without a total no percentage can be computed, so the shape demands a plain byte count.
  const std::regex shape(R"(Downloading\.\.\. (\d+) bytes - Estimated end time : \d\d:\d\d:\d\d)");
  for (const auto& t : texts) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(t, m, shape)) << t;
    EXPECT_LE(std::stoll(m[1]), kSize);
  }
  EXPECT_EQ(ReadFile(InFolder("stream.bin")), TTestServer::PatternBytes(kSize));
}

TEST_F(DownloadEngineTest, ADroppedConnectionInterruptsTheDownload) {
  FServer.RouteSlowBody("/drop.bin", 300000, 20000, 15, "application/octet-stream", true, Attachment("drop.bin"),
                        100000);
  ASSERT_TRUE(FBrowser->Navigate(FServer.Url("/drop.bin")));
  ASSERT_TRUE(WaitForText("Download was interrupted"));
  EXPECT_EQ(Window->FDownloadOperation, nullptr);
  // Only a complete file is ruled out; how much of an interrupted one stays on disk is left open.
  EXPECT_NE(ReadFile(InFolder("drop.bin")).size(), 300000u);
}

TEST_F(DownloadEngineTest, ASecondDownloadGoesOnInTheDownloadsWindowAndTheNextTrackedOneGetsId2) {
  // About 4 s: still running when the second one, listed after it, is done,
  // however loaded the machine.
  constexpr std::int64_t kFirst = 2000000;
  FServer.RouteSlowBody("/first.bin", kFirst, 10000, 20, "application/octet-stream", true, Attachment("same.bin"));
  FServer.RouteContent("/second.bin", "application/octet-stream", TTestServer::PatternBytes(5000), 200,
                       Attachment("same.bin"));
  FServer.RouteContent("/third.bin", "application/octet-stream", TTestServer::PatternBytes(7000), 200,
                       Attachment("third.bin"));
  ASSERT_TRUE(FBrowser->Navigate(FServer.Url("/first.bin")));
  ASSERT_TRUE(WaitUntil([&] { return !ProgressTexts().empty(); }));
  ASSERT_TRUE(FBrowser->Navigate(FServer.Url("/second.bin")));
  ASSERT_TRUE(WaitUntil([&] {
    auto* w = FPlatform.Downloads();
    return w && w->Entries().size() == 2 && w->Entries()[1].Status == "Done";
  }));
  // Every download is listed; the one the status bar follows came first.
  EXPECT_EQ(FPlatform.Downloads()->Entries()[0].Name, "same.bin");
  const auto entry = FPlatform.Downloads()->Entries()[1];
  EXPECT_EQ(entry.Name, "same (1).bin");  // the first download's file is not replaced
  EXPECT_EQ(entry.Progress, "5.0\xC2\xA0kB of 5.0\xC2\xA0kB");
  EXPECT_TRUE(FPlatform.Downloads()->get_visible());
  EXPECT_EQ(Window->FDownloadIDGen, 1);
  ASSERT_NE(Window->FDownloadOperation, nullptr);
  EXPECT_EQ(Window->FDownloadOperation->DownloadID(), 1);
  // Only the tracked download wrote into status panel 0.
  for (const auto& t : ProgressTexts()) EXPECT_EQ(t.find("5000 bytes"), std::string::npos) << t;
  ASSERT_TRUE(WaitForText("Download complete!"));
  EXPECT_EQ(ReadFile(InFolder("same.bin")), TTestServer::PatternBytes(kFirst));
  EXPECT_EQ(ReadFile(InFolder("same (1).bin")), TTestServer::PatternBytes(5000));

  FTexts.clear();
  ASSERT_TRUE(FBrowser->Navigate(FServer.Url("/third.bin")));
  ASSERT_TRUE(WaitForText("Download complete!"));
  EXPECT_EQ(Window->FDownloadIDGen, 2);
  EXPECT_EQ(FPlatform.Downloads()->Entries().size(), 3u);
}

TEST_F(DownloadEngineTest, ServerNamesNeverLeaveTheFolderNorReplaceAFile) {
  // The folder is made here because the file that must survive has to be in it before the first
  // download.
  ASSERT_EQ(g_mkdir_with_parents(FFolder.c_str(), 0700), 0);
  std::ofstream(InFolder("report.txt")) << "keep";
  FServer.RouteContent("/report", "application/octet-stream", "new report", 200, Attachment("report.txt"));
  FServer.RouteContent("/escape", "application/octet-stream", "escaped?", 200, Attachment("../outside.txt"));
  FServer.RouteContent("/hidden", "application/octet-stream", "dot", 200, Attachment(".profile"));
  for (const char* path : {"/report", "/escape", "/hidden"}) {
    FTexts.clear();
    ASSERT_TRUE(FBrowser->Navigate(FServer.Url(path)));
    ASSERT_TRUE(WaitForText("Download complete!")) << path;
  }
  EXPECT_EQ(ReadFile(InFolder("report.txt")), "keep");
  EXPECT_EQ(ReadFile(InFolder("report (1).txt")), "new report");
  EXPECT_EQ(ReadFile(InFolder("outside.txt")), "escaped?");
  EXPECT_EQ(ReadFile(InFolder("profile")), "dot");
  // The complete listing of the parent folder shows that "../outside.txt" was not written beside
  // the download folder; the next listing shows that no other files were left inside it.
  EXPECT_EQ(FolderNames(FRoot), std::vector<std::string>{"Downloads"});
  EXPECT_EQ(FolderNames(FFolder), (std::vector<std::string>{"outside.txt", "profile", "report (1).txt", "report.txt"}));
}

TEST_F(DownloadEngineTest, AnOctetStreamWithoutDispositionIsDownloaded) {
  FServer.RouteContent("/blob", "application/octet-stream", TTestServer::PatternBytes(3000));
  ASSERT_TRUE(FBrowser->Navigate(FServer.Url("/blob")));
  ASSERT_TRUE(WaitForText("Download complete!"));
  // The test does not fix the name chosen for a download without a suggested one; it requires
  // exactly one file and reads whatever that is called.
  const auto names = FolderNames(FFolder);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(ReadFile(InFolder(names[0])), TTestServer::PatternBytes(3000));
}

}  // namespace
