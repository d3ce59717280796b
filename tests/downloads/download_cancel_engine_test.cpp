// Cancel in the download list on the real engine: the download stops, the
// file is not left whole, the status bar says it was interrupted, and the
// next download goes on as usual.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <glib/gstdio.h>

#include "dialogs/platform_windows.h"
#include "engine/webkit/downloads/downloads.h"
#include "mainwindow/quillet_frm.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_server.h"

namespace {

// Cancels a slow download through the list's own row, then runs a small one to its end in the same
// window. The fixture joins the browser, the main window and the downloads list, and records each
// text that status panel 0 shows. The test waits on those texts and on the list's rows, then
// checks the files on disk.
std::vector<std::pair<std::string, std::string>> Attachment(const std::string& aName) {
  return {{"Content-Disposition", "attachment; filename=\"" + aName + "\""}};
}

// A missing file gives -1, so the size check after the cancel holds whether the partial file was
// removed or kept.
std::int64_t FileSize(const std::string& aPath) {
  GStatBuf st;
  return g_stat(aPath.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

class DownloadCancelEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from there, so without this check the lines
    // below would use a browser that may not exist.
    if (HasFatalFailure()) return;
    SetPlatformDelegate(&FPlatform);
    FBrowser->DownloadsPart()->DownloadFolder = FFolder;
    MakeWindow();
    // Recording each change keeps short-lived texts that a look at the panel between two waits
    // could miss.
    Window->StatusPanels[0]->property_label().signal_changed().connect(
        [this] { FTexts.push_back(Window->StatusPanel0()); });
  }
  void TearDown() override {
    EngineTest::TearDown();
    SetPlatformDelegate(nullptr);
  }
  bool Saw(const std::string& aText) const { return std::find(FTexts.begin(), FTexts.end(), aText) != FTexts.end(); }
  // The pointer leads to FLast, a copy that the next successful call overwrites, so use it before
  // asking for another row. Null means no list or no such row yet.
  const TDownloadsFrm::TEntry* Entry(std::size_t aRow) const {
    auto* list = FPlatform.Downloads();
    if (!list || list->Entries().size() <= aRow) return nullptr;
    FLast = list->Entries()[aRow];
    return &FLast;
  }

  TPlatformWindows FPlatform;
  TTestServer FServer;
  const std::string FFolder = Scratch.Path() + "/Downloads";
  std::vector<std::string> FTexts;
  mutable TDownloadsFrm::TEntry FLast;
};

TEST_F(DownloadCancelEngineTest, CancelStopsTheRunningDownloadAndTheNextOneGoesOn) {
  constexpr std::int64_t kSize = 4000000;
  // About 8 s at this pace: the test cancels long before the end.
  FServer.RouteSlowBody("/big.bin", kSize, 10000, 20, "application/octet-stream", true, Attachment("big.bin"));
  FServer.RouteContent("/small.bin", "application/octet-stream", TTestServer::PatternBytes(3000), 200,
                       Attachment("small.bin"));
  ASSERT_TRUE(FBrowser->Navigate(FServer.Url("/big.bin")));
  ASSERT_TRUE(WaitUntil([&] {
    const auto* e = Entry(0);
    // Some bytes must have arrived first, so that the cancel meets a transfer already under way.
    return e && e->CanCancel && !e->Name.empty() && e->Progress.rfind("0 bytes", 0) != 0;
  }));
  FPlatform.Downloads()->CancelClick(0);
  ASSERT_TRUE(WaitUntil([&] { return Entry(0) && Entry(0)->Status == "Cancelled"; }));
  EXPECT_FALSE(Entry(0)->CanCancel);
  EXPECT_FALSE(Entry(0)->CanOpenFolder);
  // The status bar's own text for a download that did not finish.
  ASSERT_TRUE(WaitUntil([&] { return Saw("Download was interrupted"); }));
  EXPECT_FALSE(Saw("Download complete!"));
  EXPECT_EQ(Window->FDownloadOperation, nullptr);
  EXPECT_LT(FileSize(FFolder + "/big.bin"), kSize);

  // Forgets the first download's texts, so the waits below can only be met by the second.
  FTexts.clear();
  ASSERT_TRUE(FBrowser->Navigate(FServer.Url("/small.bin")));
  ASSERT_TRUE(WaitUntil([&] { return Saw("Download complete!"); }));
  ASSERT_TRUE(WaitUntil([&] { return Entry(1) && Entry(1)->Status == "Done"; }));
  EXPECT_EQ(Entry(1)->Name, "small.bin");
  EXPECT_EQ(FileSize(FFolder + "/small.bin"), 3000);
  EXPECT_EQ(Window->FDownloadIDGen, 2);
}

}  // namespace
