// Files that are not what they claim and places that cannot be written: the
// window neither crashes nor freezes, and a failed save damages nothing.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <glib/gstdio.h>

#include "tests/support/window_fixture.h"

namespace {

class FileFaultsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    g_autofree char* dir = g_dir_make_tmp("quillet-files-XXXXXX", nullptr);
    Dir = dir;
    MakeReadyWindow();
  }
  void TearDown() override {
    if (Mounted) umount(Mount.c_str());
    std::string cmd = "rm -rf '" + Dir + "'";
    (void)system(cmd.c_str());
    WindowTest::TearDown();
  }
  std::string Path(const std::string& aName) const { return Dir + "/" + aName; }
  std::string Dir, Mount;
  bool Mounted = false;
};

TEST_F(FileFaultsTest, LoadingWhatIsNotAFileDoesNothing) {
  std::string fifo = Path("fifo.html");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& name : {Dir, fifo, Path("missing.html")}) {
    Window->LoadFromFileAsString(name);  // a FIFO with no writer would block a read: it must not be opened
    Window->LoadFromFileAsFileURI(name);
  }
  EXPECT_TRUE(Browser.Calls.empty());
  EXPECT_TRUE(Services.DebugLines.empty());
}

TEST_F(FileFaultsTest, ABinaryFileLoadedAsHtmlBecomesText) {
  std::string bin(4096, '\0');
  for (std::size_t i = 0; i < bin.size(); ++i) bin[i] = static_cast<char>((i * 131) % 256);
  ASSERT_TRUE(g_file_set_contents(Path("binary.html").c_str(), bin.data(), static_cast<gssize>(bin.size()), nullptr));
  Window->LoadFromFileAsString(Path("binary.html"));
  ASSERT_EQ(Browser.Calls.size(), 1u);
  std::string shown = Browser.Calls[0].substr(std::string("NavigateToString:").size());
  EXPECT_TRUE(g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr));
}

TEST_F(FileFaultsTest, SavingWhereTheFolderVanishedGivesTheDebugLineOnly) {
  std::string gone = Path("gone");
  ASSERT_EQ(g_mkdir(gone.c_str(), 0700), 0);
  ASSERT_EQ(g_rmdir(gone.c_str()), 0);
  Window->SaveAsTextFile(gone + "/page.txt", "text");
  ASSERT_EQ(Services.DebugLines.size(), 1u);
  EXPECT_EQ(Services.DebugLines[0].rfind("TQuilletFrm.SaveAsTextFile error: ", 0), 0u);
  EXPECT_TRUE(Services.Messages.empty());
}

TEST_F(FileFaultsTest, AFullDiskLeavesTheExistingFileAsItWas) {
  Mount = Path("small");
  ASSERT_EQ(g_mkdir(Mount.c_str(), 0700), 0);
  if (mount("tmpfs", Mount.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << g_strerror(errno) << ")";
  Mounted = true;
  std::string file = Mount + "/page.txt";
  ASSERT_TRUE(g_file_set_contents(file.c_str(), "the old page\r\n", -1, nullptr));
  Window->SaveAsTextFile(file, std::string(256 * 1024, 'x'));
  ASSERT_EQ(Services.DebugLines.size(), 1u);
  EXPECT_EQ(Services.DebugLines[0].rfind("TQuilletFrm.SaveAsTextFile error: ", 0), 0u);
  g_autofree char* content = nullptr;
  ASSERT_TRUE(g_file_get_contents(file.c_str(), &content, nullptr, nullptr));
  EXPECT_STREQ(content, "the old page\r\n");
  // No temporary file is left behind either.
  GDir* dir = g_dir_open(Mount.c_str(), 0, nullptr);
  int entries = 0;
  while (g_dir_read_name(dir)) ++entries;
  g_dir_close(dir);
  EXPECT_EQ(entries, 1);
}

}  // namespace
