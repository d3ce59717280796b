// Engine commands and the process list on the real engine and a local server.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "dialogs/platform_windows.h"
#include "processes/process_info.h"
#include "engine/webkit/commands/engine_commands.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_server.h"

namespace {

// Gives the browser commands on a real engine and checks them from outside: by what the page's
// script sees, by what the server counted or received, and by what the engine's own view reports.
// The usual course is to load a page, give a command and watch the effect. Some commands return
// before the engine has carried them out, so their effect is waited for, or a load is repeated
// until it shows. Server hits add up over a test, so an expected count depends on each load made
// before it.
constexpr const char* kPage = "<html><head><title>Page</title></head><body>page</body></html>";

class CommandsEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    FServer.RouteContent("/page", "text/html", kPage);
    FServer.RouteContent("/data", "text/plain", "data");
  }
  // Runs a fetch in the page; its outcome comes back as the page's title,
  // marked with a number of its own so that an older title is not taken.
  std::string FetchOutcome(const std::string& aPath) {
    const std::string mark = "fetch" + std::to_string(++FFetches) + ":";
    // The closing 1 gives the evaluation a plain result in place of the promise, whose outcome
    // arrives later through the title. For "/data" the first call leads to the title
    // "fetch1:data", or "fetch1:failed" when the fetch is rejected.
    EvalJs("fetch('" + aPath + "').then(r => r.text()).then(t => document.title = '" + mark +
           "' + t, e => document.title = '" + mark + "failed'); 1");
    EXPECT_TRUE(WaitUntil([&] { return FBrowser->DocumentTitle().rfind(mark, 0) == 0; }));
    const std::string title = FBrowser->DocumentTitle();
    // The numbered mark is replaced by a fixed "fetch:", so "fetch1:data" and "fetch2:data" both
    // come back as "fetch:data". If the wait ran out, the title is returned as it is and shows up
    // in the failed comparison.
    return title.rfind(mark, 0) == 0 ? "fetch:" + title.substr(mark.size()) : title;
  }
  int FFetches = 0;
  TTestServer FServer;
};

TEST_F(CommandsEngineTest, TheProcessListHasThisProcessARendererAndTheNetworkProcess) {
  ASSERT_EQ(LoadAndWait(FServer.Url("/page")), 200);
  const auto processes = FBrowser->GetProcessInfos();
  ASSERT_FALSE(processes.empty());
  // The list starts with the browser, whose id is that of the test program itself, because the
  // view runs inside it.
  EXPECT_EQ(processes[0].Kind, COREWEBVIEW2_PROCESS_KIND_BROWSER);
  EXPECT_EQ(processes[0].ProcessId, getpid());
  for (auto kind : {COREWEBVIEW2_PROCESS_KIND_RENDERER, COREWEBVIEW2_PROCESS_KIND_UTILITY}) {
    auto it = std::find_if(processes.begin(), processes.end(), [kind](const auto& p) { return p.Kind == kind; });
    ASSERT_NE(it, processes.end()) << ProcessKindText(kind);
    const auto memory = ResidentBytes(it->ProcessId);
    ASSERT_TRUE(memory.has_value()) << ProcessKindText(kind);
    // The limits are wide, 4 MiB and 16 GiB, and are there to catch a wrong unit: 100 MiB given in
    // KiB would be 102400 and fall below the lower one.
    EXPECT_GT(*memory, 4u << 20) << ProcessKindText(kind);
    // The suffix is needed: 16 shifted by 30 is 2 to the power of 34, too large for a 32-bit int.
    EXPECT_LT(*memory, 16ull << 30) << ProcessKindText(kind);
  }
  for (const auto& p : processes) EXPECT_GT(p.ProcessId, 0);
}

TEST_F(CommandsEngineTest, OfflineFailsPagesAndFetchesUntilSwitchedBack) {
  ASSERT_EQ(LoadAndWait(FServer.Url("/page")), 200);
  EXPECT_EQ(EvalJs("navigator.onLine"), "true");
  // The list lives in the page's window object and is lost with the next load, so it has to be
  // read before the test navigates again.
  EvalJs("window.seen = []; addEventListener('offline', () => seen.push('offline'));"
         "addEventListener('online', () => seen.push('online')); 1");
  FBrowser->SetOffline(true);
  // Compiled in the background since the browser was made.
  ASSERT_TRUE(WaitUntil([&] { return FBrowser->CommandsPart()->OfflineRuleActive(); }));
  EXPECT_EQ(EvalJs("navigator.onLine"), "false");
  EXPECT_EQ(FetchOutcome("/data"), "fetch:failed");
  FBrowser->SetOffline(false);
  EXPECT_EQ(EvalJs("navigator.onLine"), "true");
  EXPECT_EQ(EvalJs("seen.join()"), "offline,online");
  EXPECT_EQ(FetchOutcome("/data"), "fetch:data");
  // Two fetches but one hit: the one made offline did not reach the server.
  EXPECT_EQ(FServer.Hits("/data"), 1);

  FBrowser->SetOffline(true);
  EXPECT_TRUE(FBrowser->CommandsPart()->OfflineRuleActive());  // in at once from now on
  EXPECT_EQ(LoadAndWait(FServer.Url("/page")), 0);
  // Still the hit of the test's first load, so the failed load sent no request.
  EXPECT_EQ(FServer.Hits("/page"), 1);
  // A page that needs no network still loads, and sees itself offline.
  ASSERT_TRUE(FBrowser->NavigateToString("<html><body>local</body></html>"));
  ASSERT_TRUE(WaitForCompletions(FCompletions.size() + 1));
  EXPECT_EQ(EvalJs("navigator.onLine"), "false");
  FBrowser->SetOffline(false);
  // The rule's removal reaches the engine's network process on a connection
  // of its own; a load made in the same instant may still meet the rule
  // (seen once in a full run). Within a few loads it must be gone.
  int code = 0;
  for (int attempt = 0; attempt < 3 && code != 200; ++attempt) code = LoadAndWait(FServer.Url("/page"));
  EXPECT_EQ(code, 200);
  // The title can arrive after the completion, so it is waited for and not read at once.
  EXPECT_TRUE(WaitUntil([&] { return FBrowser->DocumentTitle() == "Page"; }));
}

TEST_F(CommandsEngineTest, TheServerSeesTheUserAgentSet) {
  const std::string agent = "QuilletTest/1.0 (exactly this; no more)";
  FBrowser->SetUserAgent(agent);
  EXPECT_EQ(FBrowser->UserAgent(), agent);
  ASSERT_EQ(LoadAndWait(FServer.Url("/page")), 200);
  // Compared as a whole, so the engine may neither add its own name nor drop the part in brackets.
  EXPECT_EQ(FServer.LastHeader("/page", "User-Agent"), agent);
}

TEST_F(CommandsEngineTest, ClearingAllDataRemovesACookieAndReportsSuccess) {
  // Max-Age gives the cookie an hour to live, so within the test it cannot go away by expiring.
  FServer.RouteContent("/set", "text/html", kPage, 200, {{"Set-Cookie", "flavour=oat; Path=/; Max-Age=3600"}});
  ASSERT_EQ(LoadAndWait(FServer.Url("/set")), 200);
  ASSERT_EQ(LoadAndWait(FServer.Url("/page")), 200);
  // Shows that the cookie was being sent; without this, the empty header at the end would prove
  // nothing.
  ASSERT_EQ(FServer.LastHeader("/page", "Cookie"), "flavour=oat");
  std::vector<HRESULT> results;
  FBrowser->OnClearBrowsingDataCompleted.connect([&](HRESULT aCode) { results.push_back(aCode); });
  ASSERT_TRUE(FBrowser->ClearBrowsingDataAll());
  ASSERT_TRUE(WaitUntil([&] { return !results.empty(); }));
  // The whole list is compared, so a second report by this time would fail as well as an error
  // code.
  EXPECT_EQ(results, std::vector<HRESULT>{S_OK});
  ASSERT_EQ(LoadAndWait(FServer.Url("/page")), 200);
  EXPECT_EQ(FServer.LastHeader("/page", "Cookie"), "");
}

TEST_F(CommandsEngineTest, ClearingTheCacheMakesTheNextLoadAskTheServer) {
  // For an hour the engine may use its copy without asking, so a second hit within the test points
  // to the cleared cache.
  FServer.RouteContent("/script.js", "text/javascript", "window.loaded = (window.loaded || 0) + 1;", 200,
                       {{"Cache-Control", "max-age=3600"}});
  // Two pages share the script so that the test can go from one to the other. Loading the same
  // address again could count as a reload and ask the server even with a full cache.
  FServer.RouteContent("/a", "text/html", "<html><body><script src='/script.js'></script>a</body></html>");
  FServer.RouteContent("/b", "text/html", "<html><body><script src='/script.js'></script>b</body></html>");
  ASSERT_EQ(LoadAndWait(FServer.Url("/a")), 200);
  ASSERT_EQ(LoadAndWait(FServer.Url("/b")), 200);
  ASSERT_EQ(FServer.Hits("/script.js"), 1) << "the script was not cached to begin with";
  ASSERT_TRUE(FBrowser->ClearCache());
  // The clearing has no completion: load again until the server is asked.
  ASSERT_TRUE(WaitUntil([&] {
    // Each load adds a completion, so the count turns from odd to even and back, and the two pages
    // alternate.
    LoadAndWait(FServer.Url(FCompletions.size() % 2 ? "/a" : "/b"));
    return FServer.Hits("/script.js") >= 2;
  })) << "the cached script was still used";
}

TEST_F(CommandsEngineTest, ZoomStepsIgnoreAZoomMadeByOtherMeans) {
  ASSERT_TRUE(FBrowser->IncZoomStep());
  EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(FBrowser->View()), 1.10);
  webkit_web_view_set_zoom_level(FBrowser->View(), 3.0);  // as a wheel zoom would
  ASSERT_TRUE(FBrowser->IncZoomStep());
  // The steps are counted apart from the view's zoom: after 1.10 comes 1.25, although the view
  // stood at 3.0 in between.
  EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(FBrowser->View()), 1.25);
  ASSERT_TRUE(FBrowser->ResetZoom());
  EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(FBrowser->View()), 1.0);
}

TEST_F(CommandsEngineTest, MuteIsTheViewsOwn) {
  EXPECT_FALSE(FBrowser->IsMuted());
  FBrowser->ToggleMuteState();
  EXPECT_TRUE(FBrowser->IsMuted());
  // The view is asked as well, so a flag kept only on the browser's side would not pass.
  EXPECT_TRUE(webkit_web_view_get_is_muted(FBrowser->View()));
  FBrowser->ToggleMuteState();
  EXPECT_FALSE(FBrowser->IsMuted());
}

TEST_F(CommandsEngineTest, DevToolsOpenInAWindowOfTheirOwn) {
  ASSERT_EQ(LoadAndWait(FServer.Url("/page")), 200);
  ASSERT_TRUE(FBrowser->OpenDevToolsWindow());
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(FBrowser->View());
  // The inspector has no view until it has opened, and the root widget below is found through that
  // view.
  ASSERT_TRUE(WaitUntil([&] { return webkit_web_inspector_get_web_view(inspector) != nullptr; }));
  EXPECT_FALSE(webkit_web_inspector_is_attached(inspector));
  GtkWidget* root = GTK_WIDGET(gtk_widget_get_root(GTK_WIDGET(webkit_web_inspector_get_web_view(inspector))));
  // An inspector docked in the test's window would have that window as its root.
  EXPECT_NE(root, GTK_WIDGET(FWindow->gobj()));
  webkit_web_inspector_close(inspector);
}

TEST_F(CommandsEngineTest, TheTaskManagerShowsTheProcessesAndRefreshesEverySecond) {
  ASSERT_EQ(LoadAndWait(FServer.Url("/page")), 200);
  // Without the program's windows there is nothing to show it in.
  EXPECT_FALSE(FBrowser->OpenTaskManagerWindow());
  TPlatformWindows platform;
  // The delegate is a global pointer to a local. It is taken back before the first ASSERT that
  // could leave the test, which is why the result is kept in opened and checked afterwards.
  SetPlatformDelegate(&platform);
  const bool opened = FBrowser->OpenTaskManagerWindow();
  SetPlatformDelegate(nullptr);
  ASSERT_TRUE(opened);
  auto* manager = platform.TaskManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(manager->get_visible());
  ASSERT_FALSE(manager->Rows().empty());
  EXPECT_EQ(manager->Rows()[0].Kind, "Browser");
  EXPECT_EQ(manager->Rows()[0].ProcessId, getpid());
  EXPECT_GT(manager->Rows()[0].Memory.value_or(0), 0u);
  const int before = manager->Refreshes();
  // CPU use comes from the difference between two readings, so a single refresh would not be
  // enough for the check below.
  ASSERT_TRUE(WaitUntil([&] { return manager->Refreshes() >= before + 2; }));
  // With two readings apart, the CPU use is known.
  ASSERT_TRUE(manager->Rows()[0].Cpu.has_value());
  EXPECT_GE(*manager->Rows()[0].Cpu, 0.0);
  const auto& rows = manager->Rows();
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const auto& r) { return r.Kind == "Renderer"; }));
  // Hidden, it stops refreshing.
  manager->set_visible(false);
  const int hidden = manager->Refreshes();
  // Longer than the one-second interval, so a timer still running would add at least one refresh.
  // The main loop has to run meanwhile, since no timer fires without it.
  PumpFor(1.5);
  EXPECT_EQ(manager->Refreshes(), hidden);
}

}  // namespace
