// Files that are not what they claim and places that cannot be written: the
// window neither crashes nor freezes, and a failed save damages nothing.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <glib/gstdio.h>

#include "tests/support/test_files.h"
#include "tests/support/window_fixture.h"

namespace {

// Root passes every permission check through two capabilities. While this
// lives, the calling thread has them no longer in effect (they stay
// permitted, so they come back at the end); the window's loads and saves run
// on this thread, synchronously, so they meet the permission bits as any
// user would. Without root the bits apply anyway and nothing changes.
class TWithoutPermissionOverride {
 public:
  TWithoutPermissionOverride() {
    if (syscall(SYS_capget, &FHeader, FSaved) != 0) return;
    __user_cap_data_struct reduced[2] = {FSaved[0], FSaved[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    FChanged = syscall(SYS_capset, &FHeader, reduced) == 0;
  }
  ~TWithoutPermissionOverride() {
    if (FChanged) syscall(SYS_capset, &FHeader, FSaved);
  }
  TWithoutPermissionOverride(const TWithoutPermissionOverride&) = delete;
  TWithoutPermissionOverride& operator=(const TWithoutPermissionOverride&) = delete;
  // Whether the permission bits now hold for this thread. (access() is no
  // probe: for root it checks with the permitted capabilities.)
  static bool BitsHold(const std::string& aUnreadableFile) {
    int fd = open(aUnreadableFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES;
    close(fd);
    return false;
  }

 private:
  __user_cap_header_struct FHeader{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct FSaved[2]{};
  bool FChanged = false;
};

class FileFaultsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    MakeReadyWindow();
  }
  void TearDown() override {
    Unprivileged.reset();
    if (Mounted) umount(Mount.c_str());
    WindowTest::TearDown();
  }
  std::string Path(const std::string& aName) const { return Scratch / aName; }
  // Drops the permission override for the rest of the test; false when the
  // bits still do not hold (a capability that cannot be dropped here).
  bool DropPermissionOverride(const std::string& aUnreadableFile) {
    Unprivileged = std::make_unique<TWithoutPermissionOverride>();
    return TWithoutPermissionOverride::BitsHold(aUnreadableFile);
  }
  // Something captured, so that Save resource as has bytes to write.
  void CaptureBody(const std::string& aBody) {
    Browser.OnWebResourceResponseViewGetContentCompleted.emit(
        S_OK, std::make_shared<TMemoryStream>(std::vector<std::uint8_t>(aBody.begin(), aBody.end())), 0);
  }
  // Saves the captured body to aFile through the menu and the dialog.
  void SaveResourceAs(const std::string& aFile) {
    Services.AcceptFile(aFile);
    Window->ClickMenuItem("Saveresourceas1");
  }

  TScratchFolder Scratch{"quillet-files"};
  const std::string& Dir = Scratch.Path();
  std::string Mount;
  bool Mounted = false;
  std::unique_ptr<TWithoutPermissionOverride> Unprivileged;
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
  EXPECT_EQ(FolderNames(Mount).size(), 1u);
}

TEST_F(FileFaultsTest, AnUnreadableFileGivesTheDebugLineAndNoNavigation) {
  const std::string file = Path("secret.html");
  WriteFile(file, "<html><body>secret</body></html>");
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  if (!DropPermissionOverride(file)) GTEST_SKIP() << "permission bits do not apply to this thread";
  Window->LoadFromFileAsString(file);
  EXPECT_EQ(Services.DebugLines, std::vector<std::string>{"TQuilletFrm.LoadFromFileAsString error: Cannot open file \"" +
                                                          file + "\". " + g_strerror(EACCES)});
  EXPECT_TRUE(Browser.Calls.empty());
  EXPECT_TRUE(Services.Messages.empty());
}

// A folder that cannot be written, by its permission bits or by a file system
// mounted read-only: both saves give their debug line alone, and the file
// already there keeps its bytes.
TEST_F(FileFaultsTest, SavingIntoAFolderThatCannotBeWrittenChangesNothing) {
  struct Place {
    const char* Name;
    std::string Folder;
    int Errno;
  };
  std::vector<Place> places;
  const std::string locked = Path("locked");
  ASSERT_EQ(g_mkdir(locked.c_str(), 0700), 0);
  places.push_back({"folder without write permission", locked, EACCES});
  Mount = Path("readonly");
  ASSERT_EQ(g_mkdir(Mount.c_str(), 0700), 0);
  if (mount("tmpfs", Mount.c_str(), "tmpfs", 0, "size=64k") == 0) {
    Mounted = true;
    places.push_back({"read-only file system", Mount, EROFS});
  } else {
    ADD_FAILURE() << "no tmpfs here (" << g_strerror(errno) << "): only the permission case runs";
  }
  for (const Place& place : places) {
    WriteFile(place.Folder + "/page.txt", "the old page\r\n");
    WriteFile(place.Folder + "/page.html", "<p>the old resource</p>");
  }
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  if (Mounted) {
    ASSERT_EQ(mount(nullptr, Mount.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  }
  const std::string unreadable = Path("unreadable");
  WriteFile(unreadable, "x");
  ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
  if (!DropPermissionOverride(unreadable)) GTEST_SKIP() << "permission bits do not apply to this thread";
  CaptureBody("<p>the new resource</p>");

  for (const Place& place : places) {
    SCOPED_TRACE(place.Name);
    Services.DebugLines.clear();
    const std::string text = place.Folder + "/page.txt", html = place.Folder + "/page.html";
    Window->SaveAsTextFile(text, "the new page");
    SaveResourceAs(html);
    const std::string textLine = "TQuilletFrm.SaveAsTextFile error: Cannot create file \"" + text + "\". " +
                                 g_strerror(place.Errno);
    ASSERT_EQ(Services.DebugLines.size(), 2u) << ::testing::PrintToString(Services.DebugLines);
    EXPECT_EQ(Services.DebugLines[0], textLine);
    EXPECT_EQ(Services.DebugLines[1].rfind("TQuilletFrm.Saveresourceas1Click error: ", 0), 0u) << Services.DebugLines[1];
    EXPECT_NE(Services.DebugLines[1].find(g_strerror(place.Errno)), std::string::npos) << Services.DebugLines[1];
    EXPECT_EQ(ReadFile(text), "the old page\r\n");
    EXPECT_EQ(ReadFile(html), "<p>the old resource</p>");
    EXPECT_EQ(FolderNames(place.Folder).size(), 2u) << "nothing new in the folder";
  }
  EXPECT_TRUE(Services.Messages.empty());
}

}  // namespace
