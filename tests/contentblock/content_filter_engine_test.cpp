// The filter lists' rules in the real engine: compiled into the profile's
// store once, a refused rule dropped without losing the list, and pages
// loaded through a local server that answers for every host name (the
// engine's network process is pointed at it as its HTTP proxy), so that the
// addresses of real ad and tracker hosts reach it.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <json-glib/json-glib.h>

#include "contentblock/filter_translation.h"
#include "netlog/har_writer.h"
#include "netlog/network_log.h"
#include "engine/webkit/contentblock/filter_store.h"
#include "engine/webkit/contentblock/load_gate.h"
#include "engine/webkit/browser/webkit_browser.h"
#include "engine/webkit/browser/engine_loader.h"
#include "engine/webkit/glib/temp_folder.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_server.h"

namespace {

using TResult = TContentFilterStore::TResult;

// Makes the store's asynchronous answer usable in a straight line: the callback fills a local that
// WaitUntil watches. An empty result means no answer came in time. That is already recorded as a
// failure, but the caller must still check before reading it.
std::optional<TResult> PrepareAndWait(TContentFilterStore& aStore, const std::string& aName,
                                      std::vector<std::string> aRules) {
  std::optional<TResult> answer;
  aStore.Prepare(aName, std::move(aRules), [&](TResult aResult) { answer = std::move(aResult); });
  EXPECT_FALSE(answer) << "the answer never comes inside Prepare";
  if (!WaitUntil([&] { return answer.has_value(); }, 120)) ADD_FAILURE() << "no answer from the store";
  return answer;
}

// The filter goes into the JSON text as it is, so the caller escapes for JSON too: the C++ literal
// "ads\\\\." is ads\\. in the JSON and ads\. as the engine's expression, a literal dot.
std::string Block(const std::string& aFilter) {
  return R"({"trigger":{"url-filter":")" + aFilter + R"("},"action":{"type":"block"}})";
}

TEST(ContentFilterStore, ARefusedRuleIsDroppedAndTheRestKept) {
  TTempFolder folder;
  ASSERT_TRUE(folder.Make("quillet-filter-test-XXXXXX"));
  const std::string path = folder.Path() + "/ContentFilters";
  // Disjunctions and counted repetitions are outside the engine's subset.
  const std::vector<std::string> rules = {Block("ads\\\\."), Block("a|b"), Block("track"), Block("x{2}"),
                                          Block("banner")};
  {
    // Each store lives in its own block, so the next one shares nothing with it but the folder. A
    // filter it reports as stored must therefore come from disk.
    TContentFilterStore store(path);
    auto answer = PrepareAndWait(store, "lists", rules);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->Filter) << answer->Error;
    EXPECT_FALSE(answer->FromStore);
    // Dropped holds zero-based positions in the rules as handed in: "a|b" is 1 and "x{2}" is 3.
    // The positions are not shifted by the earlier drop.
    EXPECT_EQ(answer->Dropped, (std::vector<std::size_t>{1, 3}));
  }
  {
    // A later start with the same rules loads what was compiled.
    TContentFilterStore store(path);
    // The full set goes in again, the two refused rules included. It must still be recognised as
    // the set compiled before, though what was compiled lacks them.
    auto again = PrepareAndWait(store, "lists", rules);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->Filter) << again->Error;
    EXPECT_TRUE(again->FromStore);
    // Changed rules are compiled anew.
    auto changed = PrepareAndWait(store, "lists", {Block("other")});
    ASSERT_TRUE(changed);
    EXPECT_TRUE(changed->Filter) << changed->Error;
    // The name is the same as before, so the name alone must not be enough to find a stored
    // filter; otherwise changed lists would go on using old rules.
    EXPECT_FALSE(changed->FromStore);
    EXPECT_TRUE(changed->Dropped.empty());
  }
  {
    TContentFilterStore store(path);
    // When the only rule is refused nothing is left to compile, so there is no filter, and the
    // error says why. Dropped names the rule even then.
    auto refused = PrepareAndWait(store, "bad", {Block("a|b")});
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->Filter);
    EXPECT_NE(refused->Error, "");
    EXPECT_EQ(refused->Dropped, (std::vector<std::size_t>{0}));
  }
}

// A page on news.example with an ad, a tracker, an allowed image and three
// elements for the hiding rules, all fetched through the proxy.
constexpr const char* kPage = R"(<!DOCTYPE html><html><body>
<img id="ad" src="http://ads.example/banner.gif">
<img id="ok" src="http://cdn.example/picture.gif">
<script src="http://tracker.example/t.js"></script>
<script src="http://cdn.example/app.js"></script>
<div id="generic" class="generic-ad">g</div>
<div id="specific" class="site-ad">s</div>
<div id="excepted" class="allowed-ad">e</div>
<div id="plain" class="content">c</div>
</body></html>)";

// The rule for cdn.example covers a path that kPage does not use, so the picture and the script
// from there must load: a rule that took the whole host would show up in the tests. The last line
// lifts the generic .allowed-ad rule for news.example alone.
constexpr const char* kList =
    "[Adblock Plus 2.0]\n"
    "||ads.example^\n"
    "||tracker.example^$script\n"
    "||cdn.example/never/\n"
    "##.generic-ad\n"
    "##.allowed-ad\n"
    "news.example##.site-ad\n"
    "news.example#@#.allowed-ad\n";

// The shared engine fixture's browser, its network session pointed at the
// test server for the made-up hosts, and the compiled rules put straight
// into its view's content manager (no gate, no allowed sites).
class ContentFilterEngine : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    FServer.RouteContent("/page.html", "text/html", kPage);
    FServer.RouteContent("/banner.gif", "image/gif", "GIF89a");
    FServer.RouteContent("/picture.gif", "image/gif", "GIF89a");
    FServer.RouteContent("/t.js", "text/javascript", "window.tracked = true;");
    FServer.RouteContent("/app.js", "text/javascript", "window.app = true;");
    // This machine's own addresses (the fixture's marker pages) stay direct.
    const char* direct[] = {"127.0.0.1", "localhost", nullptr};
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(FServer.Url("").c_str(), direct);
    webkit_network_session_set_proxy_settings(SharedLoader().NetworkSession(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  }

  // Translates aList, has the engine compile it and puts it on the view.
  bool ApplyList(const std::string& aList) {
    const contentblock::TListTranslation lists = contentblock::TranslateLists({aList});
    std::vector<std::string> rules;
    for (const auto& rule : lists.Rules) rules.push_back(contentblock::RuleToJson(rule));
    TContentFilterStore store(Scratch.Path() + "/ContentFilters");
    auto answer = PrepareAndWait(store, "lists", rules);
    if (!answer || !answer->Filter) return false;
    EXPECT_TRUE(answer->Dropped.empty());
    webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(FBrowser->View()),
                                           answer->Filter.get());
    return true;
  }

  void Load(const std::string& aUrl) { EXPECT_EQ(LoadAndWait(aUrl), 200) << aUrl; }

  // The requests the server saw, but for the favicon the browser asks for.
  int PageHits() { return FServer.TotalHits() - FServer.Hits("/favicon.ico"); }

  TTestServer FServer;
};

TEST_F(ContentFilterEngine, BlockedRequestsNeverReachTheServerAndAllowedOnesDo) {
  ASSERT_TRUE(ApplyList(kList));
  Load("http://news.example/page.html");
  EXPECT_EQ(FServer.Hits("/page.html"), 1);
  EXPECT_EQ(FServer.Hits("/picture.gif"), 1);
  EXPECT_EQ(FServer.Hits("/app.js"), 1);
  EXPECT_EQ(FServer.Hits("/banner.gif"), 0);
  EXPECT_EQ(FServer.Hits("/t.js"), 0);
  EXPECT_EQ(EvalJs("String(window.tracked === true) + ',' + String(window.app === true)"), "false,true");
}

TEST_F(ContentFilterEngine, WithoutTheFilterEverythingIsFetched) {
  Load("http://news.example/page.html");
  EXPECT_EQ(FServer.Hits("/banner.gif"), 1);
  EXPECT_EQ(FServer.Hits("/t.js"), 1);
  EXPECT_EQ(EvalJs("['generic','specific','excepted','plain'].map(i => getComputedStyle(document.getElementById(i)).display).join()"),
            "block,block,block,block");
}

TEST_F(ContentFilterEngine, HidingRulesHideGenericAndSiteElementsButNotExceptedOnes) {
  ASSERT_TRUE(ApplyList(kList));
  Load("http://news.example/page.html");
  const char* displays =
      "['generic','specific','excepted','plain'].map(i => getComputedStyle(document.getElementById(i)).display).join()";
  EXPECT_EQ(EvalJs(displays), "none,none,block,block");
  // Elsewhere the site's own rule and its exception do not apply.
  Load("http://blog.example/page.html");
  EXPECT_EQ(EvalJs(displays), "none,block,none,block");
}


// A hiding exception for a host under the rule's domain: the page's address
// decides, the host and those under it show the element, the rest of the
// domain hides it.
TEST_F(ContentFilterEngine, AHidingExceptionOnAHostUnderTheDomainShowsTheElementThereOnly) {
  ASSERT_TRUE(ApplyList("[Adblock Plus 2.0]\n"
                        "news.example##.site-ad\n"
                        "##.generic-ad\n"
                        "local.news.example#@#.site-ad\n"
                        "local.news.example#@#.generic-ad\n"));
  const char* displays = "['generic','specific'].map(i => getComputedStyle(document.getElementById(i)).display).join()";
  const struct {
    const char* Host;
    const char* Displays;
  } cases[] = {
      {"news.example", "none,none"},
      {"local.news.example", "block,block"},
      {"www.news.example", "none,none"},
      {"a.local.news.example", "block,block"},
      {"locals.news.example", "none,none"},
      {"blog.example", "none,block"},
  };
  for (const auto& c : cases) {
    Load(std::string("http://") + c.Host + "/page.html");
    EXPECT_EQ(EvalJs(displays), c.Displays) << c.Host;
  }
}

// What the engine tells the application of a sub-resource a content rule
// refused: nothing. No resource-load-started, no failed resource; the page
// alone sees an error event on the element (an image, a script, a style
// sheet) or a rejected fetch, and a refused frame stays empty with no event
// at all. The request log builds on the element's event.
TEST_F(ContentFilterEngine, ARefusedSubResourceIsSeenOnlyByThePage) {
  FServer.RouteContent("/probe.html", "text/html", R"(<!DOCTYPE html><html><head><script>
window.seen = [];
document.addEventListener('error', e => seen.push(e.target.tagName + ' ' + (e.target.src || e.target.href)), true);
</script><link rel="stylesheet" href="http://ads.example/s.css"></head><body>
<img src="http://ads.example/banner.gif"><script src="http://ads.example/a.js"></script>
<iframe src="http://ads.example/frame.html"></iframe>
<script>fetch('http://ads.example/f.json').then(() => seen.push('fetched'), e => seen.push('fetch ' + e.name));</script>
</body></html>)");
  ASSERT_TRUE(ApplyList(kList));
  std::vector<std::string> started;
  const gulong handler = g_signal_connect(
      FBrowser->View(), "resource-load-started",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebResource*, WebKitURIRequest* aRequest, gpointer aStarted) {
        static_cast<std::vector<std::string>*>(aStarted)->push_back(webkit_uri_request_get_uri(aRequest));
      }),
      &started);
  Load("http://news.example/probe.html");
  ASSERT_TRUE(WaitUntil([&] { return EvalJs("String(seen.length)") == "4"; })) << EvalJs("seen.join()");
  g_signal_handler_disconnect(FBrowser->View(), handler);
  std::erase(started, "http://news.example/favicon.ico");
  EXPECT_EQ(started, (std::vector<std::string>{"http://news.example/probe.html"}));
  EXPECT_EQ(EvalJs("seen.sort().join()"),
            "IMG http://ads.example/banner.gif,LINK http://ads.example/s.css,SCRIPT http://ads.example/a.js,"
            "fetch TypeError");
  EXPECT_EQ(PageHits(), 1);
}

}  // namespace

namespace {

// The browser's loads pass the loader's gate: with the rules on their way,
// a page started early waits for them.
class ContentBlockingBrowser : public EngineTest {
 protected:
  // The proxy is set on the shared loader's session, the one FBrowser loads through, so the base
  // fixture has to be set up first.
  void SetUp() override {
    EngineTest::SetUp();
    FServer.RouteContent("/page.html", "text/html", kPage);
    FServer.RouteContent("/other.html", "text/html", "<p>other</p>");
    FServer.RouteContent("/again.html", "text/html", R"(<img src="http://ads.example/again.gif">)");
    FServer.RouteContent("/again.gif", "image/gif", "GIF89a");
    FServer.RouteContent("/banner.gif", "image/gif", "GIF89a");
    FServer.RouteContent("/picture.gif", "image/gif", "GIF89a");
    // The made-up hosts go to the test server; this machine's own addresses
    // (the fixture's marker pages) stay direct.
    const char* direct[] = {"127.0.0.1", "localhost", nullptr};
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(FServer.Url("").c_str(), direct);
    webkit_network_session_set_proxy_settings(SharedLoader().NetworkSession(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  }
  // The loader is shared between tests. Allowed hosts or rules left in its gate would filter the
  // pages of whichever test runs next.
  void TearDown() override {
    SharedLoader().ContentFilters().SetAllowedHosts({});
    SharedLoader().ContentFilters().Off();
    EngineTest::TearDown();
  }

  // Rules in aAfter are already JSON and go behind the list's own. The place matters: WebKit goes
  // through the rules in order, and one that ignores others reaches only those before it. Null is
  // returned when the store gave no filter.
  TContentRule CompileList(const std::vector<std::string>& aAfter = {}) {
    const contentblock::TListTranslation lists = contentblock::TranslateLists({kList});
    std::vector<std::string> rules;
    for (const auto& rule : lists.Rules) rules.push_back(contentblock::RuleToJson(rule));
    rules.insert(rules.end(), aAfter.begin(), aAfter.end());
    TContentFilterStore store(Scratch.Path() + "/ContentFilters");
    auto answer = PrepareAndWait(store, "lists", rules);
    return answer && answer->Filter ? std::move(answer->Filter) : nullptr;
  }

  std::string ViewUri() {
    const char* uri = webkit_web_view_get_uri(FBrowser->View());
    // The view has no address until something was loaded, and a std::string can't be made from
    // null.
    return uri ? uri : "";
  }

  TTestServer FServer;
};

TEST_F(ContentBlockingBrowser, APageStartedBeforeTheRulesWaitsForThemAndIsFilteredWhenItLoads) {
  TContentFilterGate& gate = SharedLoader().ContentFilters();
  gate.Expect();
  // Counted from here because the fixture may have completed loads of its own; the test needs the
  // one after them.
  const std::size_t before = FCompletions.size();
  // Navigate answers true though nothing is loaded yet: the load is accepted and held by the gate.
  ASSERT_TRUE(FBrowser->Navigate("http://news.example/page.html"));
  EXPECT_NE(ViewUri(), "http://news.example/page.html") << "the load was handed to the engine before the rules";
  // The rules' compilation is the time in which an unguarded load would go.
  TContentRule filter = CompileList();
  ASSERT_TRUE(filter);
  // Checked after the compilation, which took a while with the main loop running: neither the page
  // nor anything on it was requested, and no completion was reported for the held load.
  EXPECT_EQ(FServer.TotalHits(), 0);
  EXPECT_EQ(FCompletions.size(), before);

  gate.Ready(std::move(filter));
  // No wait before this check: Ready must hand the held load to the engine before it returns.
  EXPECT_EQ(ViewUri(), "http://news.example/page.html");
  ASSERT_TRUE(WaitForCompletions(before + 1));
  EXPECT_EQ(FServer.Hits("/page.html"), 1);
  EXPECT_EQ(FServer.Hits("/picture.gif"), 1);
  // The filter has to be in place before the held load starts. In the other order the page would
  // appear, but its first requests could slip past the rules.
  EXPECT_EQ(FServer.Hits("/banner.gif"), 0);
  EXPECT_EQ(EvalJs("getComputedStyle(document.getElementById('generic')).display"), "none");
}

TEST_F(ContentBlockingBrowser, ALaterLoadReplacesOneThatWaits) {
  TContentFilterGate& gate = SharedLoader().ContentFilters();
  gate.Expect();
  const std::size_t before = FCompletions.size();
  ASSERT_TRUE(FBrowser->Navigate("http://news.example/page.html"));
  // Accepted like the first one and takes its place: the gate holds a single load, the latest, and
  // does not queue them.
  ASSERT_TRUE(FBrowser->Navigate("http://news.example/other.html"));
  TContentRule filter = CompileList();
  ASSERT_TRUE(filter);
  gate.Ready(std::move(filter));
  ASSERT_TRUE(WaitForCompletions(before + 1));
  // Read the counts only after this; a first load that had survived could still arrive after the
  // completion waited for above.
  ASSERT_TRUE(CatchUp());
  EXPECT_EQ(FServer.Hits("/other.html"), 1);
  EXPECT_EQ(FServer.Hits("/page.html"), 0);
}

TEST_F(ContentBlockingBrowser, ListsThatCouldNotBeMadeLetPagesLoadUnfiltered) {
  TContentFilterGate& gate = SharedLoader().ContentFilters();
  gate.Expect();
  const std::size_t before = FCompletions.size();
  ASSERT_TRUE(FBrowser->Navigate("http://news.example/page.html"));
  // Null means there will be no rules. The gate must open all the same, or pages would wait for
  // ever on lists that failed.
  gate.Ready(nullptr);
  ASSERT_TRUE(WaitForCompletions(before + 1));
  EXPECT_EQ(FServer.Hits("/banner.gif"), 1);
}

TEST_F(ContentBlockingBrowser, AnAllowedSiteIsNotFilteredAndTheNextSiteIsAgain) {
  TContentFilterGate& gate = SharedLoader().ContentFilters();
  TContentRule filter = CompileList();
  ASSERT_TRUE(filter);
  // Ready without an Expect before it is allowed too: nothing waits, and the rules apply from the
  // next load.
  gate.Ready(std::move(filter));
  gate.SetAllowedHosts({"news.example"});
  std::size_t done = FCompletions.size();
  // Each load must bring one more completion, so done moves on by one every time. An ASSERT in
  // here leaves the lambda and not the test, so later steps still run after a failure.
  const auto load = [&](const std::string& aUrl) {
    ASSERT_TRUE(FBrowser->Navigate(aUrl));
    ASSERT_TRUE(WaitForCompletions(++done)) << aUrl;
  };

  const char* generic = "getComputedStyle(document.getElementById('generic')).display";
  load("http://blog.example/page.html");
  EXPECT_EQ(FServer.Hits("/banner.gif"), 0) << "another site is filtered";
  EXPECT_EQ(EvalJs(generic), "none");
  // The host is compared as the engine spells it, whatever the address's case.
  load("http://NEWS.example/page.html");
  EXPECT_EQ(FServer.Hits("/banner.gif"), 1) << "the allowed site's ad is fetched";
  // Element hiding is decided with the document's request, not its answer.
  EXPECT_EQ(EvalJs(generic), "block") << "the allowed site's elements are hidden";
  // Coming from the allowed site, the rules are back before the next page,
  // its element hiding included.
  load("http://blog.example/page.html");
  EXPECT_EQ(EvalJs(generic), "none");
  // The hits add up over the test: none from the first visit to blog.example, one from the allowed
  // site, and still one now, so this visit added none.
  EXPECT_EQ(FServer.Hits("/banner.gif"), 1);
  ASSERT_TRUE(FBrowser->Refresh());
  ASSERT_TRUE(WaitForCompletions(++done));
  EXPECT_EQ(EvalJs(generic), "none") << "a reload keeps the rules";
  // Its image was on no earlier page, so zero hits can't be put down to a cached copy. The page's
  // own hit, checked below, shows that it did load.
  load("http://blog.example/again.html");
  EXPECT_EQ(FServer.Hits("/again.gif"), 0);
  EXPECT_EQ(FServer.Hits("/again.html"), 1);
}

// An allowed site whose pages the rules themselves spare: a link from it to
// another site and back is filtered right from the document's request, its
// element hiding included, with no reload.
TEST_F(ContentBlockingBrowser, LinksBetweenAnAllowedSiteAndAnotherAreFilteredRightWithoutReload) {
  FServer.RouteContent("/to-blog.html", "text/html", R"(<html><body>
<div id="generic" class="generic-ad">g</div><img src="http://ads.example/from-news.gif">
<a id="next" href="http://blog.example/to-news.html">blog</a></body></html>)");
  FServer.RouteContent("/to-news.html", "text/html", R"(<html><body>
<div id="generic" class="generic-ad">g</div><img src="http://ads.example/from-blog.gif">
<a id="next" href="http://news.example/to-blog.html">news</a></body></html>)");
  FServer.RouteContent("/from-news.gif", "image/gif", "GIF89a");
  FServer.RouteContent("/from-blog.gif", "image/gif", "GIF89a");
  TContentFilterGate& gate = SharedLoader().ContentFilters();
  // Filled by SparedHostsRule and later given to Ready along with the filter, so the gate knows
  // which hosts the compiled rules themselves leave alone.
  std::set<std::string> spared;
  const auto rule = contentblock::SparedHostsRule({"news.example"}, spared);
  ASSERT_TRUE(rule);
  // The sparing rule has to come last, behind the list rules it is to undo.
  TContentRule filter = CompileList({contentblock::RuleToJson(*rule)});
  ASSERT_TRUE(filter);
  gate.SetAllowedHosts({"news.example"});
  gate.Ready(std::move(filter), spared);
  std::size_t done = FCompletions.size();
  const char* generic = "getComputedStyle(document.getElementById('generic')).display";

  ASSERT_TRUE(FBrowser->Navigate("http://news.example/to-blog.html"));
  ASSERT_TRUE(WaitForCompletions(++done));
  EXPECT_EQ(EvalJs(generic), "block");
  EXPECT_EQ(FServer.Hits("/from-news.gif"), 1);
  // Hits are totals up to that step. The news page was opened once above, so its image stands at 2
  // after the second step; the image on the blog page is refused both times and stays at 0. A
  // hidden reload of the news page would push its count higher.
  const struct {
    const char* Uri;
    const char* Display;
    const char* Image;
    int Hits;
  } steps[] = {
      {"http://blog.example/to-news.html", "none", "/from-blog.gif", 0},
      {"http://news.example/to-blog.html", "block", "/from-news.gif", 2},
      {"http://blog.example/to-news.html", "none", "/from-blog.gif", 0},
  };
  for (const auto& step : steps) {
    // The engine follows the link itself, without a call to Navigate, so this way of leaving a
    // page has to be filtered right as well.
    EvalJs("document.getElementById('next').click(); 'clicked'");
    ASSERT_TRUE(WaitForCompletions(++done)) << step.Uri;
    EXPECT_EQ(ViewUri(), step.Uri);
    EXPECT_EQ(EvalJs(generic), step.Display) << step.Uri;
    EXPECT_EQ(FServer.Hits(step.Image), step.Hits) << step.Uri;
  }
}

// The request log and the page's count: what the lists refused is a row of
// its own, "blocked by content filter", also in the HAR; what loaded is not.
TEST_F(ContentBlockingBrowser, RefusedElementsAreLoggedAndCountedForThePageShown) {
  FServer.RouteContent("/kinds.html", "text/html", R"(<html><head>
<link rel="stylesheet" href="http://ads.example/s.css"></head><body>
<img src="http://ads.example/banner.gif"><img src="http://cdn.example/picture.gif">
<script src="http://ads.example/a.js"></script><p id="done">done</p></body></html>)");
  FServer.RouteContent("/s.css", "text/css", "p { color: red; }");
  FServer.RouteContent("/a.js", "text/javascript", "window.ad = 1;");
  TContentRule filter = CompileList();
  ASSERT_TRUE(filter);
  SharedLoader().ContentFilters().Ready(std::move(filter));
  TNetworkLog log;
  // Attached before the page is opened, so the log sees its requests from the first one on.
  log.Attach(*FBrowser);
  int changes = 0;
  sigc::connection counted = FBrowser->OnContentBlockedCountChanged.connect([&] { ++changes; });

  std::size_t done = FCompletions.size();
  ASSERT_TRUE(FBrowser->Navigate("http://news.example/kinds.html"));
  ASSERT_TRUE(WaitForCompletions(++done));
  ASSERT_TRUE(WaitUntil([&] { return FBrowser->ContentBlockedCount() == 3; }))
      << FBrowser->ContentBlockedCount();
  // One signal for each refused element. The picture from cdn.example, which loads, must not raise
  // the count or send one.
  EXPECT_EQ(changes, 3);
  std::vector<std::string> refused, loaded;
  for (const auto& entry : log.Entries()) {
    if (entry->Outcome == TRequestOutcome::ContentFiltered) refused.push_back(entry->Url);
    else loaded.push_back(entry->Url);
  }
  // The order in which the elements report is not fixed, so the addresses are sorted before they
  // are compared.
  std::sort(refused.begin(), refused.end());
  EXPECT_EQ(refused, (std::vector<std::string>{"http://ads.example/a.js", "http://ads.example/banner.gif",
                                               "http://ads.example/s.css"}));
  // What loaded is logged as it was (the engine asks for a favicon too).
  EXPECT_NE(std::find(loaded.begin(), loaded.end(), "http://cdn.example/picture.gif"), loaded.end());
  // Finds a refused address that was logged a second time as an ordinary request. rfind with
  // position 0 looks at the start of the text alone, so it serves as a test for the prefix.
  for (const auto& url : loaded) EXPECT_EQ(url.rfind("http://ads.example/", 0), std::string::npos) << url;

  const std::string har = BuildHar(log.Entries(), {});
  g_autoptr(JsonParser) parser = json_parser_new();
  ASSERT_TRUE(json_parser_load_from_data(parser, har.c_str(), -1, nullptr));
  JsonArray* entries = json_object_get_array_member(
      json_object_get_object_member(json_node_get_object(json_parser_get_root(parser)), "log"), "entries");
  std::size_t commented = 0;
  for (guint i = 0; i < json_array_get_length(entries); ++i) {
    JsonObject* entry = json_array_get_object_element(entries, i);
    const std::string url = json_object_get_string_member(json_object_get_object_member(entry, "request"), "url");
    // Ordinary entries may have no comment member; the default keeps the lookup from failing on
    // them.
    const std::string comment = json_object_get_string_member_with_default(entry, "comment", "");
    if (url.rfind("http://ads.example/", 0) == 0) {
      EXPECT_EQ(comment, "blocked by content filter") << url;
      ++commented;
    }
  }
  // Without this count the loop would also pass on a HAR that left the refused requests out
  // altogether.
  EXPECT_EQ(commented, 3u);

  // The next page starts its own count; on an allowed site nothing is refused.
  SharedLoader().ContentFilters().SetAllowedHosts({"news.example"});
  ASSERT_TRUE(FBrowser->Navigate("http://news.example/kinds.html"));
  ASSERT_TRUE(WaitForCompletions(++done));
  // The elements' events come before the page's load ends.
  EXPECT_EQ(FServer.Hits("/a.js"), 1);
  EXPECT_EQ(FServer.Hits("/s.css"), 1);
  // The count stood at 3 for the page before, so zero shows both that it was reset and that
  // nothing was added.
  EXPECT_EQ(FBrowser->ContentBlockedCount(), 0u);
  // The handler refers to a local counter and the log is a local too, while the browser belongs to
  // the fixture and outlives both, so they are unhooked before the test returns.
  counted.disconnect();
  log.Detach();
}

}  // namespace
