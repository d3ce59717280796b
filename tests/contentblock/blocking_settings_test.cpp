// The user's content-blocking choices in the profile: lists on and off, the
// allowed sites, the file kept across starts, and the test override.
#include <glib.h>
#include <glib/gstdio.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "contentblock/blocking_settings.h"

namespace {

using contentblock::ListsOn;
using contentblock::TBlockingSettings;

// Tests the stored blocking choices and the ListsOn function that turns them into the lists to
// use. Each test gets a temporary folder with two small filter lists and a path for the settings
// file, which does not exist until a test saves or writes it. The usual course is Load, some
// changes in memory, Save, and then a second object on the same path that shows what really
// reached the file. Tests about the choices alone use an object without a path.
class BlockingSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    g_autofree gchar* folder = g_dir_make_tmp("quillet-blocking-XXXXXX", nullptr);
    ASSERT_TRUE(folder);
    FFolder = folder;
    FFile = FFolder + "/" + TBlockingSettings::FileBaseName;
    FListA = Write("a.txt", "||ads.example^\n");
    FListB = Write("b.txt", "||tracker.example^\n");
  }
  void TearDown() override {
    // g_rmdir removes only an empty folder, so whatever a test leaves behind has to be named here,
    // the lock file included. Not every test makes all of these, so the results are not checked.
    for (const std::string& path : {FFile, FFile + ".lock", FListA, FListB}) g_remove(path.c_str());
    g_rmdir(FFolder.c_str());
  }
  std::string Write(const std::string& aName, const std::string& aText) {
    const std::string path = FFolder + "/" + aName;
    // An ASSERT would not compile here, because it returns without a value and this function gives
    // back a string.
    EXPECT_TRUE(g_file_set_contents(path.c_str(), aText.c_str(), -1, nullptr));
    return path;
  }

  std::string FFolder, FFile, FListA, FListB;
};

TEST_F(BlockingSettings, ChoicesSurviveARestart) {
  {
    TBlockingSettings settings(FFile);
    // There is no file yet and Load still succeeds: a missing file is a first start, not damage.
    ASSERT_TRUE(settings.Load());
    EXPECT_TRUE(settings.ListOn(FListA, true)) << "nothing chosen yet: the default holds";
    settings.SetListOn(FListA, false);
    // Kept as "news.example", in lower case and without the final dot, which is why the lookups
    // further down find it in either case.
    EXPECT_TRUE(settings.Allow("News.Example."));
    EXPECT_TRUE(settings.Allow("shop.example"));
    settings.Disallow("SHOP.example");
    EXPECT_TRUE(settings.AddList("https://lists.example/mine.txt"));
    EXPECT_TRUE(settings.AddList("/home/me/own list.txt"));
    EXPECT_TRUE(settings.AddList("/tmp/gone.txt"));
    EXPECT_FALSE(settings.AddList("/home/me/own list.txt")) << "a list is there once";
    // Leaves a choice behind for a list that is removed right after. If RemoveList kept it, the
    // last check of this test would find the list off.
    settings.SetListOn("/tmp/gone.txt", false);
    settings.RemoveList("/tmp/gone.txt");
    settings.SetListOn("https://lists.example/mine.txt", false);
    ASSERT_TRUE(settings.Save()) << settings.Problem();
  }
  TBlockingSettings again(FFile);
  ASSERT_TRUE(again.Load()) << again.Problem();
  EXPECT_FALSE(again.ListOn(FListA, true));
  // No choice was made for this list, so ListOn hands back whatever default it is given, true here
  // and false on the next line.
  EXPECT_TRUE(again.ListOn(FListB, true));
  EXPECT_FALSE(again.ListOn(FListB, false));
  EXPECT_TRUE(again.Allows("news.example"));
  EXPECT_TRUE(again.Allows("NEWS.EXAMPLE"));
  EXPECT_FALSE(again.Allows("shop.example"));
  EXPECT_FALSE(again.Allows("sub.news.example")) << "an allowance is for the one host";
  EXPECT_EQ(again.AllowedHosts().size(), 1u);
  // The added lists keep the order in which they were added.
  EXPECT_EQ(again.AddedLists(), (std::vector<std::string>{"https://lists.example/mine.txt", "/home/me/own list.txt"}));
  EXPECT_FALSE(again.ListOn("https://lists.example/mine.txt", true));
  EXPECT_TRUE(again.ListOn("/tmp/gone.txt", true)) << "a removed list's choice goes with it";
}

TEST_F(BlockingSettings, IllFormedHostsAreRefused) {
  TBlockingSettings settings;
  // Hosts are written on one line with semicolons between them, so "x;y" would come back as two
  // hosts and a line break would split the entry. A lone dot has no name in it.
  for (const char* host : {"", ".", "a b.example", "a/b", "x;y", "a\nb"}) EXPECT_FALSE(settings.Allow(host)) << host;
  EXPECT_TRUE(settings.AllowedHosts().empty());
}

TEST_F(BlockingSettings, ADamagedFileIsReportedAndTheDefaultsStand) {
  Write(TBlockingSettings::FileBaseName, "this is [not a key file\n");
  TBlockingSettings settings(FFile);
  EXPECT_FALSE(settings.Load());
  EXPECT_FALSE(settings.Problem().empty());
  // After a failed Load the object stays usable and answers as if nothing had been chosen.
  EXPECT_TRUE(settings.ListOn(FListA, true));
  EXPECT_TRUE(settings.AllowedHosts().empty());
}

// Whatever is in the file's place that is not the file as written: the
// choices count as none (said, with the reason), and the next save writes it
// whole again, or says why it cannot.
TEST_F(BlockingSettings, EveryKindOfDamageIsToldAndTheNextSaveWritesItAgain) {
  struct TCase {
    const char* Name;
    std::string Text;  // what the file holds
    bool Folder;       // a folder in its place
    bool Writable;     // the next save can write it
  };
  std::string random;
  // Computed rather than drawn at random, so a failure can be repeated: the bytes start with 13,
  // then 252.
  for (int i = 0; i < 4096; ++i) random += static_cast<char>((i * 7919 + 13) % 256);
  // The text is 65 bytes long, so the half keeps 32 and ends inside the second heading, at
  // "[allowed s". The list choice before it is complete, yet the file as a whole must be refused.
  const std::string whole = "[lists]\n/a.txt=false\n\n[allowed sites]\nhosts=a.example;b.example;\n";
  // An empty file counts as damage, unlike a missing one.
  const std::vector<TCase> cases = {
      {"empty", "", false, true},
      {"cut in half", whole.substr(0, whole.size() / 2), false, true},
      {"random bytes", random, false, true},
      {"a folder", "", true, false},
  };
  for (const TCase& damage : cases) {
    SCOPED_TRACE(damage.Name);
    if (damage.Folder)
      ASSERT_EQ(g_mkdir(FFile.c_str(), 0700), 0);
    else
      Write(TBlockingSettings::FileBaseName, damage.Text);
    TBlockingSettings settings(FFile);
    EXPECT_FALSE(settings.Load()) << "the damage is told";
    EXPECT_FALSE(settings.Problem().empty());
    EXPECT_TRUE(settings.AllowedHosts().empty()) << "nothing half-read is trusted";
    // A failed Load does not block changes. This host is the only one in the file afterwards,
    // which shows that nothing of the damaged text was carried over.
    ASSERT_TRUE(settings.Allow("c.example"));
    // A file cannot take the place of a folder, so in that case Save has to return false and leave
    // a reason in Problem.
    EXPECT_EQ(settings.Save(), damage.Writable) << settings.Problem();
    if (damage.Writable) {
      TBlockingSettings again(FFile);
      ASSERT_TRUE(again.Load()) << again.Problem();
      EXPECT_EQ(again.AllowedHosts(), std::set<std::string>{"c.example"});
    } else {
      EXPECT_FALSE(settings.Problem().empty()) << "it says it cannot";
    }
    // Removes a file as well as an empty folder, so the next case finds the path free.
    g_remove(FFile.c_str());
  }
}

// Two processes on one profile, each with its own choices read at start:
// each save merges its own changes into what the other wrote.
TEST_F(BlockingSettings, TwoWritersOnOneFileKeepEachOthersChanges) {
  {
    TBlockingSettings first(FFile);
    ASSERT_TRUE(first.Load());
    ASSERT_TRUE(first.Allow("old.example"));
    ASSERT_TRUE(first.Allow("gone.example"));
    ASSERT_TRUE(first.AddList("/lists/kept.txt"));
    ASSERT_TRUE(first.Save());
  }
  // Both read the file before either one saves, so by the time the second saves, what it has in
  // memory is out of date.
  TBlockingSettings one(FFile), two(FFile);
  ASSERT_TRUE(one.Load());
  ASSERT_TRUE(two.Load());
  ASSERT_TRUE(one.Allow("one.example"));
  one.Disallow("gone.example");
  one.SetListOn(FListA, false);
  ASSERT_TRUE(one.AddList("/lists/one.txt"));
  ASSERT_TRUE(one.Save()) << one.Problem();
  ASSERT_TRUE(two.Allow("two.example"));
  two.SetListOn(FListB, false);
  two.RemoveList("/lists/kept.txt");
  ASSERT_TRUE(two.AddList("/lists/two.txt"));
  // The second still has gone.example from its start but did not touch it, so its save must not
  // bring the host back. In the same way /lists/one.txt, which it has never seen, must stay in the
  // file.
  ASSERT_TRUE(two.Save()) << two.Problem();
  EXPECT_EQ(two.AllowedHosts(), (std::set<std::string>{"old.example", "one.example", "two.example"}))
      << "the merged choices are the writer's own from then on";

  TBlockingSettings after(FFile);
  ASSERT_TRUE(after.Load());
  EXPECT_EQ(after.AllowedHosts(), (std::set<std::string>{"old.example", "one.example", "two.example"}));
  EXPECT_FALSE(after.ListOn(FListA, true));
  EXPECT_FALSE(after.ListOn(FListB, true));
  // /lists/kept.txt was taken out by the second writer; the first one's list comes before the
  // second's because it was saved first.
  EXPECT_EQ(after.AddedLists(), (std::vector<std::string>{"/lists/one.txt", "/lists/two.txt"}));

  // A choice one undoes after the other saved it is undone for both.
  ASSERT_TRUE(one.Allow("late.example"));
  // This save also takes two.example over from the file into the first writer's own choices, so
  // that the next step can take it away.
  ASSERT_TRUE(one.Save());
  one.Disallow("two.example");
  ASSERT_TRUE(one.Save());
  // Loading again into the same object replaces what it held: two.example, which it had before, is
  // gone.
  ASSERT_TRUE(after.Load());
  EXPECT_EQ(after.AllowedHosts(), (std::set<std::string>{"old.example", "one.example", "late.example"}));
}

TEST_F(BlockingSettings, ListsOnFollowTheChoicesUnlessOverridden) {
  TBlockingSettings settings;
  const std::string missing = FFolder + "/missing.txt";
  // The missing file stands between the two real ones, so the results also show that the order of
  // the known lists is kept.
  const std::vector<std::string> known{FListA, missing, FListB};
  EXPECT_EQ(ListsOn(settings, known, nullptr), (std::vector<std::string>{FListA, FListB}))
      << "known lists that exist are on by default";
  settings.SetListOn(FListA, false);
  EXPECT_EQ(ListsOn(settings, known, nullptr), (std::vector<std::string>{FListB}));
  // A null override means there is none and the choices count; an empty string is an override that
  // names no list.
  EXPECT_EQ(ListsOn(settings, known, ""), (std::vector<std::string>{})) << "an empty override turns all off";
  // The override is a list of paths separated by colons, and the trailing colon must not add an
  // empty entry. The first list comes back although it was turned off above.
  EXPECT_EQ(ListsOn(settings, known, (FListA + ":").c_str()), (std::vector<std::string>{FListA}))
      << "the override wins over the choices";
}

}  // namespace
