// The engine loader's checks and its asynchronous start, on the real engine.
#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include "engine/webkit/browser/engine_loader.h"
#include "tests/support/engine_fixture.h"

namespace {

// A fresh folder for each test, removed with everything the engine wrote in it. Declare it before
// the loader, so that the loader is destroyed first and the folder is still there until then.
struct TTempDir {
  TTempDir() {
    // GLib replaces the six X characters to make a unique name and creates the folder.
    g_autofree char* dir = g_dir_make_tmp("quillet-loader-XXXXXX", nullptr);
    Path = dir;
  }
  ~TTempDir() {
    std::string cmd = "rm -rf '" + Path + "'";
    (void)system(cmd.c_str());
  }
  std::string Path;
};

// StartWebView2 returning true means only that the start is under way. Until the loop has run, the
// loader is neither initialized nor failed, and the version is empty.
TEST(LoaderTest, StartCompletesFromTheMainLoopAndMakesTheProfileFolder) {
  TTempDir dir;
  TWebKitLoader loader;
  loader.UserDataFolder = dir.Path + "/CustomCache";
  ASSERT_TRUE(loader.StartWebView2());
  EXPECT_FALSE(loader.Initialized());  // never before the caller returns to the loop
  EXPECT_FALSE(loader.InitializationError());
  EXPECT_EQ(loader.AvailableBrowserVersion(), "");
  ASSERT_TRUE(WaitUntil([&] { return loader.Initialized(); }));
  EXPECT_TRUE(g_file_test(loader.UserDataFolder.c_str(), G_FILE_TEST_IS_DIR));
  EXPECT_NE(loader.NetworkSession(), nullptr);
  // Built from the library loaded at run time: major 1, minor 2 and micro 3 would give "1.2.3".
  std::string expected = std::to_string(webkit_get_major_version()) + "." +
                         std::to_string(webkit_get_minor_version()) + "." + std::to_string(webkit_get_micro_version());
  EXPECT_EQ(loader.AvailableBrowserVersion(), expected);
}

// The helper folder named here does not exist, so the checks fail inside StartWebView2 itself, and
// the log must name both helpers.
TEST(LoaderTest, MissingEngineHelpersFailAtOnceWithTheirNamesInTheLog) {
  TTempDir dir;
  TWebKitLoader loader;
  loader.UserDataFolder = dir.Path + "/CustomCache";
  loader.EngineHelperFolder = dir.Path + "/no-engine-here";
  EXPECT_FALSE(loader.StartWebView2());
  EXPECT_TRUE(loader.InitializationError());
  EXPECT_FALSE(loader.Initialized());
  EXPECT_NE(loader.ErrorMessage().find("WebKitWebProcess"), std::string::npos);
  EXPECT_NE(loader.ErrorMessage().find("\n"), std::string::npos);  // one line per failed check
  EXPECT_NE(loader.ErrorMessage().find("WebKitNetworkProcess"), std::string::npos);
  // Gives the loop time to run a completion, had one been queued in spite of the failure.
  PumpFor(0.2);
  EXPECT_FALSE(loader.Initialized());  // a failed start is final
}

// The engine can still run: it does, keeping nothing, and says why.
TEST(LoaderTest, AProfileFolderThatCannotBeMadeStartsASessionThatKeepsNothing) {
  TTempDir dir;
  // A plain file stands where the parent folder should be. No folder can be made beneath a file,
  // whatever rights the tests run with.
  std::string file = dir.Path + "/a-file";
  ASSERT_TRUE(g_file_set_contents(file.c_str(), "x", 1, nullptr));
  TWebKitLoader loader;
  loader.UserDataFolder = file + "/CustomCache";
  EXPECT_TRUE(loader.StartWebView2());
  EXPECT_FALSE(loader.InitializationError());
  // The test never sets Ephemeral; the loader turns it on when it falls back.
  EXPECT_TRUE(loader.Ephemeral);
  // rfind with position 0 can match only at the start, so this checks the beginning of the notice
  // and leaves the system's reason after it open.
  EXPECT_EQ(loader.ProfileNotice().rfind("The profile folder cannot be created: " + loader.UserDataFolder, 0), 0u)
      << loader.ProfileNotice();
}

// The program finishes the start itself before its window is shown.
TEST(LoaderTest, FinishStartCompletesAtOnceAndTheLoopAddsNothing) {
  TTempDir dir;
  TWebKitLoader loader;
  loader.UserDataFolder = dir.Path + "/CustomCache";
  ASSERT_TRUE(loader.StartWebView2());
  loader.FinishStart();
  EXPECT_TRUE(loader.Initialized());
  EXPECT_FALSE(loader.InitializationError());
  WebKitNetworkSession* session = loader.NetworkSession();
  ASSERT_NE(session, nullptr);
  // Both a repeated call and the completion queued by StartWebView2 must leave the finished start
  // alone; a second run would show as a different session.
  loader.FinishStart();
  PumpFor(0.2);
  EXPECT_EQ(loader.NetworkSession(), session);  // the queued completion never ran a second time
  EXPECT_TRUE(loader.Initialized());
}

TEST(LoaderTest, FinishStartLeavesAFailedStartFailed) {
  TTempDir dir;
  TWebKitLoader loader;
  loader.UserDataFolder = dir.Path + "/CustomCache";
  loader.EngineHelperFolder = dir.Path + "/no-engine-here";
  ASSERT_FALSE(loader.StartWebView2());
  // Kept to show that FinishStart adds nothing to the log of a failed start.
  const std::string log = loader.ErrorMessage();
  loader.FinishStart();
  EXPECT_FALSE(loader.Initialized());
  EXPECT_EQ(loader.NetworkSession(), nullptr);
  EXPECT_EQ(loader.ErrorMessage(), log);
}

// The link names the running test program, so for /opt/t/tests the folder expected is
// /opt/t/CustomCache, whatever the current directory.
TEST(LoaderTest, DefaultProfileFolderIsBesideTheExecutable) {
  g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
  g_autofree char* dir = g_path_get_dirname(exe);
  EXPECT_EQ(DefaultUserDataFolder(), std::string(dir) + "/CustomCache");
}

}  // namespace
