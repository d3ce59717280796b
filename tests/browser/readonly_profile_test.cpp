// A profile folder the program cannot use, on the real engine: it browses in
// a session that keeps nothing, every window says so over the page, and
// nothing is written where the profile should be. The places: a file where
// the folder should be, and a folder that cannot be written (a read-only
// file system when running as root, whom permission bits do not stop; its
// permission bits otherwise).
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib/gstdio.h>

#include "engine/webkit/browser/engine_loader.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/real_window.h"
#include "tests/support/test_files.h"
#include "tests/support/test_server.h"

namespace {

constexpr const char* kPage = "<html><head><title>Kept nowhere</title></head><body>page</body></html>";

class ReadOnlyProfileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (FMounted) umount(FMount.c_str());
    if (!FLocked.empty()) chmod(FLocked.c_str(), 0700);
    GlobalWebView2Loader = nullptr;
  }
  // A folder that cannot be written, with one file in it already.
  std::string UnwritableFolder() {
    const std::string folder = FScratch / "CustomCache";
    EXPECT_EQ(g_mkdir(folder.c_str(), 0700), 0);
    if (geteuid() == 0) {
      if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
        ADD_FAILURE() << "no tmpfs here: " << g_strerror(errno);
        return folder;
      }
      FMount = folder;
      FMounted = true;
      EXPECT_TRUE(g_file_set_contents((folder + "/keep").c_str(), "k", 1, nullptr));
      EXPECT_EQ(mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << g_strerror(errno);
    } else {
      EXPECT_TRUE(g_file_set_contents((folder + "/keep").c_str(), "k", 1, nullptr));
      EXPECT_EQ(chmod(folder.c_str(), 0500), 0);
      FLocked = folder;
    }
    return folder;
  }
  // Starts the engine on aFolder, opens a main window on it and loads a
  // page of the local server; the window's bar text.
  void BrowsesKeepingNothing(const std::string& aFolder, const std::string& aNoticeStart) {
    TWebKitLoader loader;
    loader.UserDataFolder = aFolder;
    ASSERT_TRUE(StartLoader(loader)) << loader.ErrorMessage();
    EXPECT_FALSE(loader.InitializationError());
    ASSERT_NE(loader.NetworkSession(), nullptr);
    EXPECT_TRUE(webkit_network_session_is_ephemeral(loader.NetworkSession()));
    EXPECT_EQ(loader.ProfileNotice().rfind(aNoticeStart + aFolder, 0), 0u) << loader.ProfileNotice();
    EXPECT_NE(loader.ProfileNotice().find("will be kept"), std::string::npos) << loader.ProfileNotice();

    TTestServer server;
    server.RouteContent("/page", "text/html", kPage);
    TRealWindow window(loader);
    ASSERT_TRUE(window.Show());
    EXPECT_EQ(window.GoAndWait(server.Url("/page")), 200);
    ASSERT_TRUE(WaitUntil([&] { return window.Window->Caption() == "Quillet + Kept nowhere"; }))
        << window.Window->Caption();
    EXPECT_EQ(window.Window->ProfileBarText(), loader.ProfileNotice());
    window.Window->CloseProfileBar();
    EXPECT_EQ(window.Window->ProfileBarText(), "");
  }

  TScratchFolder FScratch{"quillet-readonly-profile"};
  std::string FMount, FLocked;
  bool FMounted = false;
};

TEST_F(ReadOnlyProfileTest, AFolderThatCannotBeWrittenBrowsesInASessionThatKeepsNothing) {
  const std::string folder = UnwritableFolder();
  ASSERT_FALSE(HasFailure());
  BrowsesKeepingNothing(folder, "The profile folder cannot be written: ");
  // Nothing was added beside the file that was there.
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"keep"});
}

TEST_F(ReadOnlyProfileTest, AFileWhereTheFolderShouldBeBrowsesInASessionThatKeepsNothing) {
  const std::string file = FScratch / "CustomCache";
  ASSERT_TRUE(g_file_set_contents(file.c_str(), "not a folder", -1, nullptr));
  BrowsesKeepingNothing(file, "The profile folder cannot be created: ");
  EXPECT_EQ(ReadFile(file), "not a folder");
}

}  // namespace
