// The user's content-blocking choices in the profile: lists on and off, the
// allowed sites, the file kept across starts, and the test override.
#include <glib.h>
#include <glib/gstdio.h>

#include <string>

#include <gtest/gtest.h>

#include "contentblock/blocking_settings.h"

namespace {

using contentblock::ListsOn;
using contentblock::TBlockingSettings;

// The tests change a TBlockingSettings object and check its answers, either from memory or through
// a second object that loads the saved file. The fixture gives each test a fresh folder with two
// small lists, whose paths serve as the lists' names. Objects made without a file are used where
// nothing has to be saved.
class BlockingSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    g_autofree gchar* folder = g_dir_make_tmp("quillet-blocking-XXXXXX", nullptr);
    // The check must come before the assignment, since a string cannot be made from a null
    // pointer.
    ASSERT_TRUE(folder);
    FFolder = folder;
    // Only the path is set here; no settings file exists until a test saves or writes one.
    FFile = FFolder + "/" + TBlockingSettings::FileBaseName;
    FListA = Write("a.txt", "||ads.example^\n");
    FListB = Write("b.txt", "||tracker.example^\n");
  }
  void TearDown() override {
    // The folder can only be removed once empty. A missing settings file makes its removal fail
    // harmlessly.
    for (const std::string& path : {FFile, FListA, FListB}) g_remove(path.c_str());
    g_rmdir(FFolder.c_str());
  }
  std::string Write(const std::string& aName, const std::string& aText) {
    const std::string path = FFolder + "/" + aName;
    EXPECT_TRUE(g_file_set_contents(path.c_str(), aText.c_str(), -1, nullptr));
    return path;
  }

  std::string FFolder, FFile, FListA, FListB;
};

TEST_F(BlockingSettings, ChoicesSurviveARestart) {
  {
    TBlockingSettings settings(FFile);
    // A file that does not exist yet counts as a successful load.
    ASSERT_TRUE(settings.Load());
    EXPECT_TRUE(settings.ListOn(FListA, true)) << "nothing chosen yet: the default holds";
    settings.SetListOn(FListA, false);
    // Case and a final dot are dropped, so this is found later as "news.example".
    EXPECT_TRUE(settings.Allow("News.Example."));
    EXPECT_TRUE(settings.Allow("shop.example"));
    settings.Disallow("SHOP.example");
    EXPECT_TRUE(settings.AddList("https://lists.example/mine.txt"));
    EXPECT_TRUE(settings.AddList("/home/me/own list.txt"));
    EXPECT_TRUE(settings.AddList("/tmp/gone.txt"));
    EXPECT_FALSE(settings.AddList("/home/me/own list.txt")) << "a list is there once";
    // The choice is made before the removal to show that RemoveList forgets it too.
    settings.SetListOn("/tmp/gone.txt", false);
    settings.RemoveList("/tmp/gone.txt");
    settings.SetListOn("https://lists.example/mine.txt", false);
    ASSERT_TRUE(settings.Save()) << settings.Problem();
  }
  TBlockingSettings again(FFile);
  ASSERT_TRUE(again.Load()) << again.Problem();
  EXPECT_FALSE(again.ListOn(FListA, true));
  // The answer follows whichever default is passed, so no choice was stored for this list.
  EXPECT_TRUE(again.ListOn(FListB, true));
  EXPECT_FALSE(again.ListOn(FListB, false));
  EXPECT_TRUE(again.Allows("news.example"));
  EXPECT_TRUE(again.Allows("NEWS.EXAMPLE"));
  EXPECT_FALSE(again.Allows("shop.example"));
  EXPECT_FALSE(again.Allows("sub.news.example")) << "an allowance is for the one host";
  EXPECT_EQ(again.AllowedHosts().size(), 1u);
  EXPECT_EQ(again.AddedLists(), (std::vector<std::string>{"https://lists.example/mine.txt", "/home/me/own list.txt"}));
  EXPECT_FALSE(again.ListOn("https://lists.example/mine.txt", true));
  EXPECT_TRUE(again.ListOn("/tmp/gone.txt", true)) << "a removed list's choice goes with it";
}

TEST_F(BlockingSettings, IllFormedHostsAreRefused) {
  TBlockingSettings settings;
  // The single dot is refused like the empty name, as nothing is left once a final dot is dropped.
  for (const char* host : {"", ".", "a b.example", "a/b", "x;y", "a\nb"}) EXPECT_FALSE(settings.Allow(host)) << host;
  EXPECT_TRUE(settings.AllowedHosts().empty());
}

TEST_F(BlockingSettings, ADamagedFileIsReportedAndTheDefaultsStand) {
  // The line is neither a group, a comment nor a key with a value, so the parser rejects the file.
  Write(TBlockingSettings::FileBaseName, "this is [not a key file\n");
  TBlockingSettings settings(FFile);
  EXPECT_FALSE(settings.Load());
  EXPECT_FALSE(settings.Problem().empty());
  EXPECT_TRUE(settings.ListOn(FListA, true));
  EXPECT_TRUE(settings.AllowedHosts().empty());
}

TEST_F(BlockingSettings, ListsOnFollowTheChoicesUnlessOverridden) {
  TBlockingSettings settings;
  const std::string missing = FFolder + "/missing.txt";
  const std::vector<std::string> known{FListA, missing, FListB};
  EXPECT_EQ(ListsOn(settings, known, nullptr), (std::vector<std::string>{FListA, FListB}))
      << "known lists that exist are on by default";
  settings.SetListOn(FListA, false);
  EXPECT_EQ(ListsOn(settings, known, nullptr), (std::vector<std::string>{FListB}));
  // A null override means none is given, while an empty one is an override that names no list.
  EXPECT_EQ(ListsOn(settings, known, ""), (std::vector<std::string>{})) << "an empty override turns all off";
  // The override is a colon-separated list, and the empty entry after the final colon is ignored.
  // The first list is used although it was turned off above.
  EXPECT_EQ(ListsOn(settings, known, (FListA + ":").c_str()), (std::vector<std::string>{FListA}))
      << "the override wins over the choices";
}

}  // namespace
