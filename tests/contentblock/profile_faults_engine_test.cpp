// Content blocking against faults of its own files in the profile: compiled
// lists no longer in use removed, a compilation that cannot be written
// keeping the rules in use, and each derived file (compiled rules, the
// lists' record, an added list's copy) rebuilt from its source when damaged.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/webkit/browser/engine_loader.h"
#include "engine/webkit/contentblock/content_blocking.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/real_window.h"
#include "tests/support/test_files.h"

namespace {

constexpr const char* kList =
    "[Adblock Plus 2.0]\n"
    "! Title: Test list\n"
    "||ads.example^\n"
    "||tracker.example^$script\n"
    "##.generic-ad\n";

// Enough rules that their compiled form is some kilobytes.
std::string LongList() {
  std::string text = "[Adblock Plus 2.0]\n! Title: Long list\n";
  for (int i = 0; i < 400; ++i) text += "||host" + std::to_string(i) + ".example^\n";
  return text;
}

bool IsCompiledList(const std::string& aName) { return g_str_has_prefix(aName.c_str(), "ContentRuleList-"); }

class ProfileFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    Loader.UserDataFolder = Profile / "profile";
    ASSERT_TRUE(StartLoader(Loader)) << Loader.ErrorMessage();
    ASSERT_TRUE(Loader.ContentFilterStore());
    Folder = Loader.ContentFilterStore()->Folder();
  }
  void TearDown() override {
    Loader.ContentFilters().SetAllowedHosts({});
    Loader.ContentFilters().Off();
  }
  bool Settled(TWebKitContentBlocking& aBlocking) {
    return WaitUntil([&] { return !aBlocking.Preparing(); }, 120);
  }
  // The compiled lists in the store's folder, each with its size.
  std::vector<std::pair<std::string, long long>> Compiled() const {
    std::vector<std::pair<std::string, long long>> lists;
    for (const std::string& name : FolderNames(Folder)) {
      if (!IsCompiledList(name)) continue;
      struct stat info {};
      lstat((Folder + "/" + name).c_str(), &info);
      lists.emplace_back(name, S_ISREG(info.st_mode) ? static_cast<long long>(info.st_size) : -1);
    }
    return lists;
  }
  std::vector<std::string> CompiledNames() const {
    std::vector<std::string> names;
    for (const auto& [name, size] : Compiled()) names.push_back(name);
    return names;
  }

  TScratchFolder Profile{"quillet-profile-faults"};
  TWebKitLoader Loader;
  std::string Folder;
};

// Each change of the allowed sites compiles the lists anew, tens of
// megabytes with the real lists: the one in use is all that stays.
TEST_F(ProfileFaults, OnlyTheCompiledListInUseStaysAfterChangesAndAtStart) {
  const std::string file = Profile / "mine.txt";
  WriteFile(file, kList);
  {
    TWebKitContentBlocking blocking(Loader, {}, file.c_str());
    blocking.Start();
    ASSERT_TRUE(Settled(blocking));
    for (const char* host : {"a.example", "b.example", "c.example"}) {
      SCOPED_TRACE(host);
      ASSERT_TRUE(blocking.Allow(host));
      ASSERT_TRUE(Settled(blocking));
      ASSERT_TRUE(Loader.ContentFilters().Spares(host)) << blocking.Problem();
      // The removal of the older ones is asked for once the new one is in.
      EXPECT_TRUE(WaitUntil([&] { return Compiled().size() == 1; }, 30)) << ::testing::PrintToString(CompiledNames());
    }
    ASSERT_TRUE(blocking.Disallow("b.example"));
    ASSERT_TRUE(Settled(blocking));
    EXPECT_TRUE(WaitUntil([&] { return Compiled().size() == 1; }, 30)) << ::testing::PrintToString(CompiledNames());
  }
  // One left behind by an earlier run (a crash before its removal): the
  // next start removes it once its own rules are in.
  const auto kept = Compiled();
  ASSERT_EQ(kept.size(), 1u);
  const std::string stale = Folder + "/ContentRuleList-lists-000000000000000000000000";
  WriteFile(stale, ReadFile(Folder + "/" + kept[0].first));
  {
    TWebKitContentBlocking again(Loader, {}, file.c_str());
    again.Start();
    ASSERT_TRUE(Settled(again));
    ASSERT_TRUE(Loader.ContentFilters().Filter());
    EXPECT_TRUE(WaitUntil([&] { return !g_file_test(stale.c_str(), G_FILE_TEST_EXISTS); }, 30));
    EXPECT_EQ(CompiledNames(), std::vector<std::string>{kept[0].first});
  }
  // With every list off, none is in use.
  TWebKitContentBlocking off(Loader, {}, "");
  off.Start();
  ASSERT_TRUE(Settled(off));
  EXPECT_TRUE(WaitUntil([&] { return Compiled().empty(); }, 30)) << ::testing::PrintToString(CompiledNames());
}

// A full disk, made for this process alone by a file size limit: the
// compilation fails, the rules in use stay, the user is told, and nothing
// half-written is left.
TEST_F(ProfileFaults, ACompilationThatCannotBeWrittenKeepsTheRulesInUseAndSaysSo) {
  const std::string file = Profile / "long.txt";
  WriteFile(file, LongList());
  TWebKitContentBlocking blocking(Loader, {}, file.c_str());
  blocking.Start();
  ASSERT_TRUE(Settled(blocking));
  WebKitUserContentFilter* inUse = Loader.ContentFilters().Filter();
  ASSERT_TRUE(inUse);
  const auto before = Compiled();
  ASSERT_EQ(before.size(), 1u);
  ASSERT_GT(before[0].second, 4096) << "the compiled list must exceed the limit below";

  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool allowed = blocking.Allow("news.example");
  const bool settled = Settled(blocking);
  const std::vector<std::string> notices = blocking.TakeNotices();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  EXPECT_TRUE(allowed) << "the choice itself is small enough to be kept: " << blocking.Problem();
  ASSERT_TRUE(settled) << "the preparing ends";
  EXPECT_EQ(blocking.Problem(),
            "The content-blocking rules could not be written to the profile (is the disk full?); the rules in use are kept.");
  EXPECT_EQ(notices, std::vector<std::string>{blocking.Problem()});
  EXPECT_EQ(Loader.ContentFilters().Filter(), inUse) << "the rules in use stay";
  EXPECT_FALSE(Loader.ContentFilters().Waiting());
  EXPECT_TRUE(WaitUntil([&] { return Compiled() == before; }, 30))
      << "nothing half-written: " << ::testing::PrintToString(Compiled());

  // Room again: the next change compiles.
  ASSERT_TRUE(blocking.Allow("other.example"));
  ASSERT_TRUE(Settled(blocking));
  EXPECT_NE(Loader.ContentFilters().Filter(), inUse);
  EXPECT_TRUE(Loader.ContentFilters().Spares("news.example"));
}

// What Quillet derived, damaged between two starts: the next start makes it
// again from its source, the rules come, and no page waits for ever.
TEST_F(ProfileFaults, DamagedDerivedFilesAreRebuiltFromTheirSource) {
  const std::string added = Profile / "added.txt";
  WriteFile(added, kList);
  const std::string packaged = Profile / "packaged.txt";
  WriteFile(packaged, LongList());
  std::string copy;
  {
    TWebKitContentBlocking blocking(Loader, {packaged}, nullptr);
    blocking.Start();
    ASSERT_TRUE(Settled(blocking));
    ASSERT_TRUE(blocking.AddList(added));
    ASSERT_TRUE(WaitUntil([&] { return blocking.Lists().size() == 2 && !blocking.Preparing(); }, 120));
    copy = blocking.CopyOf(added);
    ASSERT_TRUE(WaitUntil([&] { return Compiled().size() == 1; }, 30)) << ::testing::PrintToString(CompiledNames());
  }
  const std::string record = Folder + "/lists.ini";
  struct TDamage {
    const char* Name;
    std::function<void()> Do;
    const char* Told;  // a part of the notice, or empty for none
  };
  const std::vector<TDamage> damages = {
      {"the compiled rules replaced by a folder",
       [&] {
         const auto names = CompiledNames();
         ASSERT_EQ(names.size(), 1u);
         const std::string path = Folder + "/" + names[0];
         g_remove(path.c_str());
         ASSERT_EQ(g_mkdir(path.c_str(), 0700), 0);
         WriteFile(path + "/inside", "x");
       },
       ""},
      {"the lists' record replaced by a folder",
       [&] {
         g_remove(record.c_str());
         ASSERT_EQ(g_mkdir(record.c_str(), 0700), 0);
       },
       "The record of the filter lists could not be read"},
      {"the lists' record cut short", [&] { WriteFile(record, ReadFile(record).substr(0, 40) + "\n[broken"); },
       "The record of the filter lists could not be read"},
      {"an added list's copy cut in half",
       [&] {
         const std::string text = ReadFile(copy);
         WriteFile(copy, text.substr(0, text.size() / 2));
       },
       "was damaged"},
  };
  for (const TDamage& damage : damages) {
    SCOPED_TRACE(damage.Name);
    damage.Do();
    TWebKitContentBlocking blocking(Loader, {packaged}, nullptr);
    blocking.Start();
    ASSERT_TRUE(Settled(blocking));
    // The copy is read again in the background, and the rules made again.
    ASSERT_TRUE(WaitUntil([&] {
      if (blocking.Preparing()) return false;
      for (const auto& list : blocking.Lists())
        if (list.Rules == 0) return false;
      return blocking.Lists().size() == 2;
    }, 120)) << blocking.Problem();
    EXPECT_EQ(blocking.Problem(), "");
    ASSERT_TRUE(Loader.ContentFilters().Filter());
    const std::vector<std::string> notices = blocking.TakeNotices();
    if (*damage.Told) {
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_NE(notices[0].find(damage.Told), std::string::npos) << notices[0];
    } else {
      EXPECT_TRUE(notices.empty()) << ::testing::PrintToString(notices);
    }
    EXPECT_EQ(ReadFile(copy), kList) << "the copy is whole";
    EXPECT_TRUE(g_file_test(record.c_str(), G_FILE_TEST_IS_REGULAR)) << "the record is written again";
    for (const auto& [name, size] : Compiled()) EXPECT_GT(size, 0) << name;
  }
}

// Choices that cannot be read as written are told once, in words.
TEST_F(ProfileFaults, AnEmptyChoicesFileIsToldAndWrittenAgainAtTheNextChange) {
  const std::string choices = Loader.UserDataFolder + "/content-blocking.ini";
  g_mkdir_with_parents(Loader.UserDataFolder.c_str(), 0700);
  WriteFile(choices, "");
  TWebKitContentBlocking blocking(Loader, {}, nullptr);
  blocking.Start();
  ASSERT_TRUE(Settled(blocking));
  const auto notices = blocking.TakeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("The content-blocking choices could not be read (the file is empty)"), std::string::npos)
      << notices[0];
  EXPECT_NE(notices[0].find("sites allowed"), std::string::npos) << "it says what was lost: " << notices[0];
  EXPECT_TRUE(blocking.TakeNotices().empty()) << "told once";
  ASSERT_TRUE(blocking.Allow("news.example"));
  EXPECT_NE(ReadFile(choices).find("news.example"), std::string::npos);
}

}  // namespace
