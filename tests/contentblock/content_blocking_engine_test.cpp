// Content blocking's engine side with a profile of its own: lists added from
// a file and from an address, their copies and choices kept, a text that is
// no filter list refused with the rules in use kept, a list turned off, an
// address's list not fetched again before its own "Expires", and what a
// later start reads and compiles.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/webkit/contentblock/content_blocking.h"
#include "engine/webkit/browser/engine_loader.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/real_window.h"
#include "tests/support/test_files.h"
#include "tests/support/test_server.h"

namespace {

const auto* const kLogCapture = ::testing::AddGlobalTestEnvironment(new TLogCapture);

constexpr const char* kList =
    "[Adblock Plus 2.0]\n"
    "! Title: Test list\n"
    "! Expires: 2 days\n"
    "||ads.example^\n"
    "||tracker.example^$script\n"
    "##.generic-ad\n"
    "||x.example^$csp=script-src 'none'\n";

void WriteFile(const std::string& aPath, const std::string& aText) {
  ASSERT_TRUE(g_file_set_contents(aPath.c_str(), aText.data(), aText.size(), nullptr)) << aPath;
}

const TFilterListState* Find(const std::vector<TFilterListState>& aLists, const std::string& aSource,
                             std::vector<TFilterListState>& aKeep) {
  aKeep = aLists;
  for (const auto& list : aKeep)
    if (list.Source == aSource) return &list;
  return nullptr;
}

// As a file written an hour ago: what a list the system installed looks like.
void Age(const std::string& aPath) {
  const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, aPath.c_str(), times, 0), 0) << aPath;
}

std::size_t Count(const std::string& aText, const std::string& aPart) {
  std::size_t count = 0;
  for (std::size_t at = aText.find(aPart); at != std::string::npos; at = aText.find(aPart, at + 1)) ++count;
  return count;
}

class ContentBlockingEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    Loader.UserDataFolder = Profile / "profile";
    ASSERT_TRUE(StartLoader(Loader)) << Loader.ErrorMessage();
    ASSERT_TRUE(Loader.ContentFilterStore());
  }
  // Waits until no rules are being made and the engine has told so.
  bool Settled(TWebKitContentBlocking& aBlocking) {
    return WaitUntil([&] { return !aBlocking.Preparing(); }, 120);
  }

  TScratchFolder Profile{"quillet-blocking"};
  TWebKitLoader Loader;
};

TEST_F(ContentBlockingEngine, AFileListIsAddedKeptAndTurnedOffAndRubbishIsRefused) {
  const std::string file = Profile / "mine.txt";
  WriteFile(file, kList);
  {
    TWebKitContentBlocking blocking(Loader, {}, nullptr);
    blocking.Start();
    ASSERT_TRUE(Settled(blocking));
    EXPECT_FALSE(Loader.ContentFilters().Filter()) << "no list, no rules";
    EXPECT_TRUE(blocking.Lists().empty());

    int changes = 0;
    sigc::connection counted = blocking.OnChanged.connect([&] { ++changes; });
    ASSERT_TRUE(blocking.AddList(file));
    ASSERT_TRUE(WaitUntil([&] { return Loader.ContentFilters().Filter() != nullptr; }, 120)) << blocking.Problem();
    ASSERT_TRUE(Settled(blocking));
    counted.disconnect();
    EXPECT_GT(changes, 0);
    std::vector<TFilterListState> keep;
    const TFilterListState* list = Find(blocking.Lists(), file, keep);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Title, "Test list");
    EXPECT_TRUE(list->On);
    EXPECT_EQ(list->Lines, 4u);
    EXPECT_EQ(list->Rules, 3u);
    EXPECT_EQ(list->Skipped, (std::map<std::string, std::size_t>{{"option $csp", 1}}));
    EXPECT_GT(list->ReadAt, 0);
    EXPECT_TRUE(g_file_test(blocking.CopyOf(file).c_str(), G_FILE_TEST_IS_REGULAR)) << "a copy is in the profile";
    WebKitUserContentFilter* rules = Loader.ContentFilters().Filter();

    // 100,000 lines of rubbish: refused, the rules in use kept.
    std::string rubbish;
    for (int i = 0; i < 100000; ++i) rubbish += "\x01<<" + std::to_string(i * 7919) + " ]]] {{ not a rule at all\n";
    WriteFile(Profile / "rubbish.txt", rubbish);
    ASSERT_TRUE(blocking.AddList(Profile / "rubbish.txt"));
    ASSERT_TRUE(WaitUntil([&] { return !blocking.Problem().empty(); }, 120));
    EXPECT_EQ(blocking.Problem(), "\"" + Profile / "rubbish.txt" + "\" is not a filter list; the rules in use are kept.");
    EXPECT_EQ(blocking.Lists().size(), 1u);
    EXPECT_EQ(Loader.ContentFilters().Filter(), rules);
    EXPECT_FALSE(blocking.AddList(file)) << "a list is there once";

    // A list the file became rubbish later keeps the copy's rules.
    WriteFile(file, "<html><body>moved</body></html>\n");
    ASSERT_TRUE(blocking.SetListOn(file, false));
    ASSERT_TRUE(Settled(blocking));
    EXPECT_FALSE(Loader.ContentFilters().Filter()) << "the only list is off";
  }
  // A later start: the choices and the copy are still there, the list off.
  TWebKitContentBlocking again(Loader, {}, nullptr);
  again.Start();
  ASSERT_TRUE(Settled(again));
  std::vector<TFilterListState> keep;
  const TFilterListState* list = Find(again.Lists(), file, keep);
  ASSERT_TRUE(list);
  EXPECT_FALSE(list->On);
  ASSERT_TRUE(again.SetListOn(file, true));
  ASSERT_TRUE(WaitUntil([&] { return Loader.ContentFilters().Filter() != nullptr; }, 120)) << again.Problem();
  ASSERT_TRUE(Settled(again));
  list = Find(again.Lists(), file, keep);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->Rules, 3u) << "made from the profile's copy, not from the file that changed";
  ASSERT_TRUE(again.RemoveList(file));
  ASSERT_TRUE(Settled(again));
  EXPECT_TRUE(again.Lists().empty());
  EXPECT_FALSE(g_file_test(again.CopyOf(file).c_str(), G_FILE_TEST_EXISTS));
}

// Allowing a site makes the rules anew with the site spared by the rules
// themselves; until they are in, the view goes without rules for its pages.
// Blocking it again makes them anew without it, and a load of its pages
// waits for them meanwhile.
TEST_F(ContentBlockingEngine, AllowedSitesAreSparedByTheRulesOnceMadeAgain) {
  const std::string file = Profile / "mine.txt";
  WriteFile(file, kList);
  TWebKitContentBlocking blocking(Loader, {}, file.c_str());
  blocking.Start();
  ASSERT_TRUE(Settled(blocking));
  TContentFilterGate& gate = Loader.ContentFilters();
  WebKitUserContentFilter* plain = gate.Filter();
  ASSERT_TRUE(plain);

  ASSERT_TRUE(blocking.Allow("News.Example"));
  EXPECT_TRUE(blocking.Preparing());
  EXPECT_EQ(gate.FilterFor("news.example"), nullptr) << "no rules for the allowed site until they spare it";
  ASSERT_TRUE(Settled(blocking));
  ASSERT_TRUE(gate.Filter());
  EXPECT_NE(gate.Filter(), plain);
  EXPECT_TRUE(gate.Spares("news.example"));
  EXPECT_EQ(gate.FilterFor("news.example"), gate.Filter()) << "the rules themselves spare it";
  EXPECT_EQ(gate.FilterFor("blog.example"), gate.Filter());

  // An address that is no host name cannot be named in the rules.
  ASSERT_TRUE(blocking.Allow("[::1]"));
  ASSERT_TRUE(Settled(blocking));
  EXPECT_FALSE(gate.Spares("[::1]"));
  EXPECT_EQ(gate.FilterFor("[::1]"), nullptr);
  EXPECT_TRUE(gate.Spares("news.example"));

  ASSERT_TRUE(blocking.Disallow("news.example"));
  bool loaded = false;
  auto wait = gate.WhenReady([&] { loaded = true; }, "news.example");
  EXPECT_FALSE(loaded) << "a page of the site waits for rules that no longer spare it";
  bool other = false;
  gate.WhenReady([&] { other = true; }, "blog.example");
  EXPECT_TRUE(other) << "other sites do not wait";
  ASSERT_TRUE(Settled(blocking));
  EXPECT_TRUE(loaded);
  EXPECT_FALSE(gate.Spares("news.example"));
  EXPECT_EQ(gate.FilterFor("news.example"), gate.Filter());
  gate.SetAllowedHosts({});
  gate.Off();
}

TEST_F(ContentBlockingEngine, AnAddressListIsFetchedOnceUntilItsExpiresRunsOut) {
  TTestServer server;
  server.RouteContent("/list.txt", "text/plain", kList);
  server.RouteContent("/page.html", "text/html", "<html><body>no list</body></html>");
  TWebKitContentBlocking blocking(Loader, {}, nullptr);
  blocking.Start();
  ASSERT_TRUE(Settled(blocking));

  const std::string address = server.Url("/list.txt");
  ASSERT_TRUE(blocking.AddList(address));
  ASSERT_TRUE(WaitUntil([&] { return Loader.ContentFilters().Filter() != nullptr; }, 120)) << blocking.Problem();
  ASSERT_TRUE(Settled(blocking));
  std::vector<TFilterListState> keep;
  const TFilterListState* list = Find(blocking.Lists(), address, keep);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->FromAddress);
  EXPECT_EQ(list->Rules, 3u);
  EXPECT_EQ(list->NextUpdateAt - list->ReadAt, 2 * 24 * 3600);
  EXPECT_EQ(server.Hits("/list.txt"), 1);

  EXPECT_FALSE(blocking.UpdateList(address)) << "its Expires has not run out";
  EXPECT_NE(blocking.Problem().find("asks not to be fetched again before"), std::string::npos) << blocking.Problem();
  EXPECT_EQ(server.Hits("/list.txt"), 1);

  // An address that gives no filter list is refused.
  ASSERT_TRUE(blocking.AddList(server.Url("/page.html")));
  ASSERT_TRUE(WaitUntil([&] { return blocking.Problem().find("is not a filter list") != std::string::npos; }, 120))
      << blocking.Problem();
  EXPECT_EQ(blocking.Lists().size(), 1u);
}

// A later start whose lists are the files they were loads the rules without
// reading the lists, and has them before its windows are built; a list that
// changed, or rules that are gone, are read and compiled again; a file
// rewritten with the same text is read once and loads what was compiled.
TEST_F(ContentBlockingEngine, ALaterStartReadsOnlyTheListsThatChanged) {
  const std::string file = Profile / "packaged.txt";
  WriteFile(file, kList);
  Age(file);
  // Whether the rules are in once the start has waited for recorded ones.
  enum class TAtOnce { Yes, No, Either };
  struct TStart {
    const char* Name;
    std::function<void()> Before;
    const char* Said;  // the log line this start gave, among those below
    std::size_t Rules;
    TAtOnce AtOnce;
  };
  const std::string changed = std::string(kList) + "||more.example^\n";
  const std::vector<TStart> starts = {
      {"first start", [] {}, "Filter list translated", 3, TAtOnce::No},
      {"nothing changed", [] {}, "Content-blocking rules loaded from the profile, the lists unchanged", 3,
       TAtOnce::Yes},
      {"the same text written again", [&] { WriteFile(file, kList); Age(file); },
       "Content-blocking rules loaded from the profile\n", 3, TAtOnce::No},
      {"and then nothing changed", [] {}, "Content-blocking rules loaded from the profile, the lists unchanged", 3,
       TAtOnce::Yes},
      {"the text changed", [&] { WriteFile(file, changed); Age(file); }, "Filter list translated", 4, TAtOnce::No},
      // Changed a moment ago, a file could change again unseen within the
      // clock's resolution: it is read until it has settled.
      {"just written", [&] { WriteFile(file, kList); }, "Filter list translated", 3, TAtOnce::No},
      {"still new", [] {}, "Content-blocking rules loaded from the profile\n", 3, TAtOnce::No},
      {"the compiled rules gone", [&] {
         Age(file);
         g_autoptr(GDir) dir = g_dir_open(Loader.ContentFilterStore()->Folder().c_str(), 0, nullptr);
         ASSERT_TRUE(dir);
         while (const char* name = g_dir_read_name(dir))
           if (g_str_has_prefix(name, "ContentRuleList-"))
             g_unlink((Loader.ContentFilterStore()->Folder() + "/" + name).c_str());
       },
       // Waited for until the bound, while read and compiled.
       "Filter list translated", 3, TAtOnce::Either},
      {"and then nothing changed", [] {}, "Content-blocking rules loaded from the profile, the lists unchanged", 3,
       TAtOnce::Yes},
  };
  const char* said[] = {"Filter list translated", "Content-blocking rules loaded from the profile, the lists unchanged",
                        "Content-blocking rules loaded from the profile\n"};
  for (const TStart& start : starts) {
    SCOPED_TRACE(start.Name);
    start.Before();
    std::vector<std::size_t> before;
    for (const char* line : said) before.push_back(Count(TLogCapture::Everything(), line));
    TWebKitContentBlocking blocking(Loader, {file}, nullptr);
    blocking.Start();
    blocking.AwaitRecordedRules(60000);
    // Reading and translating wait for the main loop, which only rules
    // loaded from the record are given before the windows.
    if (start.AtOnce != TAtOnce::Either) {
      EXPECT_EQ(!blocking.Preparing(), start.AtOnce == TAtOnce::Yes);
    }
    ASSERT_TRUE(Settled(blocking));
    ASSERT_TRUE(Loader.ContentFilters().Filter()) << blocking.Problem();
    const std::string log = TLogCapture::Everything();
    for (std::size_t i = 0; i < std::size(said); ++i)
      EXPECT_EQ(Count(log, said[i]) > before[i], std::string(said[i]) == start.Said) << said[i];
    std::vector<TFilterListState> keep;
    const TFilterListState* list = Find(blocking.Lists(), file, keep);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Rules, start.Rules);
    EXPECT_EQ(list->Title, "Test list");
  }
  Loader.ContentFilters().Off();
}

}  // namespace
