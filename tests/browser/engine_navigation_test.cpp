// Navigation on the real engine against a local server: one start and one
// completion per navigation, with the main response's status code.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/engine_fixture.h"
#include "tests/support/test_server.h"

namespace {

class NavigationTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Server.RouteContent("/page", "text/html", "<html><head><title>Page</title></head><body>page</body></html>");
    Server.RouteContent("/two", "text/html", "<html><head><title>Two</title></head><body>two</body></html>");
    Server.RouteContent("/missing", "text/html", "<html><head><title>Gone</title></head><body>404</body></html>", 404);
    Server.RouteContent("/untitled", "text/html", "<html><body>no title</body></html>");
    Server.RouteRedirect("/redirect", "/page");
    Server.RouteContent("/self", "text/html",
                        "<html><head><title>Self</title></head><body><script>"
                        "setTimeout(function(){location.href='/two';}, 10);</script></body></html>");
    Server.RouteNeverAnswer("/stall");
  }
  int Count(const std::string& aEvent) const { return static_cast<int>(std::count(FEvents.begin(), FEvents.end(), aEvent)); }
  // The starts and completions, in the order they came.
  std::vector<std::string> Lifecycle() const { return EventsOf({"Starting", "Completed:"}); }
  TTestServer Server;
};

using Events = std::vector<std::string>;

TEST_F(NavigationTest, StatusCodesOfCompletedNavigations) {
  struct Case {
    const char* Path;
    int Code;
    Events Lifecycle;
  };
  for (const Case& c : {Case{"/page", 200, {"Starting", "Completed:200"}},
                        Case{"/missing", 404, {"Starting", "Completed:404"}},
                        Case{"/redirect", 200, {"Starting", "Starting", "Completed:200"}}}) {
    FEvents.clear();
    EXPECT_EQ(LoadAndWait(Server.Url(c.Path)), c.Code) << c.Path;
    ASSERT_TRUE(CatchUp()) << c.Path;
    EXPECT_EQ(Lifecycle(), c.Lifecycle) << c.Path;
  }
}

TEST_F(NavigationTest, OneStartAndOneCompletionAndTheSourceAndTitle) {
  EXPECT_EQ(LoadAndWait(Server.Url("/page")), 200);
  ASSERT_TRUE(WaitUntil([&] { return FBrowser->DocumentTitle() == "Page"; }));
  EXPECT_EQ(FBrowser->Source(), Server.Url("/page"));
  ASSERT_TRUE(CatchUp());
  EXPECT_EQ(Lifecycle(), (Events{"Starting", "Completed:200"}));
  EXPECT_EQ(EventsOf({"Source:", "Title:"}), (Events{"Source:" + Server.Url("/page"), "Title:Page"}));
}

TEST_F(NavigationTest, ARedirectRaisesAnotherStartButOneCompletion) {
  EXPECT_EQ(LoadAndWait(Server.Url("/redirect")), 200);
  EXPECT_EQ(FBrowser->Source(), Server.Url("/page"));
  ASSERT_TRUE(CatchUp());
  EXPECT_EQ(Lifecycle(), (Events{"Starting", "Starting", "Completed:200"}));
}

TEST_F(NavigationTest, RefusedConnectionCompletesOnceWithCodeZeroAndHidesTheErrorPageLoad) {
  // Port 9 (discard) is closed on this machine; port 1 is restricted by WebKit.
  EXPECT_EQ(LoadAndWait("http://127.0.0.1:9/"), 0);
  // WebKit's error page loads now, before the sentinel; it must not surface.
  ASSERT_TRUE(CatchUp());
  EXPECT_EQ(Lifecycle(), (Events{"Starting", "Completed:0"}));
  EXPECT_EQ(FCompletions, (std::vector<int>{0}));
  // The next navigation works normally.
  FEvents.clear();
  EXPECT_EQ(LoadAndWait(Server.Url("/page")), 200);
  EXPECT_EQ(Count("Starting"), 1);
}

// A self-signed server: the engine refuses it and shows its error page a
// moment after the failed load has completed. A navigation asked for in that
// moment would be cancelled by the error page; it waits for it instead.
TEST_F(NavigationTest, ANavigationAskedForRightAfterAFailedLoadIsNotLostToTheErrorPage) {
  TTestServer bad(true);
  bad.RouteContent("/bad", "text/html", "<html><body>bad</body></html>");
  for (const char* then : {"Navigate", "NavigateToString", "Refresh"}) {
    FEvents.clear();
    FCompletions.clear();
    EXPECT_EQ(LoadAndWait(bad.Url("/bad")), 0) << then;
    FEvents.clear();
    const std::string name = then;
    if (name == "Navigate")
      ASSERT_TRUE(FBrowser->Navigate(Server.Url("/page")));
    else if (name == "NavigateToString")
      ASSERT_TRUE(FBrowser->NavigateToString("<html><head><title>Page</title></head><body>markup</body></html>"));
    else
      ASSERT_TRUE(FBrowser->Refresh());
    ASSERT_TRUE(WaitForCompletions(2)) << then;
    if (name != "Refresh") {
      EXPECT_TRUE(WaitUntil([&] { return FBrowser->DocumentTitle() == "Page"; })) << then;
    }
    ASSERT_TRUE(CatchUp()) << then;
    // Reloading the refused page is refused again, once.
    const int code = name == "Navigate" ? 200 : 0;
    EXPECT_EQ(FCompletions, (std::vector<int>{0, code})) << then;
    EXPECT_EQ(Lifecycle(), (Events{"Starting", "Completed:" + std::to_string(code)})) << then;
  }
  EXPECT_EQ(bad.TotalHits(), 0);
}

TEST_F(NavigationTest, StopDropsANavigationStillWaitingForTheErrorPage) {
  TTestServer bad(true);
  bad.RouteContent("/bad", "text/html", "<html><body>bad</body></html>");
  TViewLoads loads(FBrowser->View());
  EXPECT_EQ(LoadAndWait(bad.Url("/bad")), 0);
  FEvents.clear();
  ASSERT_TRUE(FBrowser->Navigate(Server.Url("/page")));
  FBrowser->Stop();
  // A navigation left waiting would go once the error page has loaded, and
  // so before a marker page asked for after that.
  ASSERT_TRUE(loads.WaitForErrorPage());
  ASSERT_TRUE(CatchUp());
  EXPECT_EQ(Count("Starting"), 0);
  EXPECT_EQ(FCompletions.size(), 1u);
  EXPECT_EQ(Server.Hits("/page"), 0);
  // And the browser goes on normally.
  EXPECT_EQ(LoadAndWait(Server.Url("/two")), 200);
}

TEST_F(NavigationTest, StopEndsAStalledNavigationWithCodeZero) {
  ASSERT_TRUE(FBrowser->Navigate(Server.Url("/stall")));
  // The server may see the request before the engine reports the start.
  ASSERT_TRUE(WaitUntil([&] { return Server.Hits("/stall") == 1 && Count("Starting") == 1; }));
  FBrowser->Stop();
  ASSERT_TRUE(WaitForCompletions(1));
  ASSERT_TRUE(CatchUp());
  EXPECT_EQ(FCompletions, (std::vector<int>{0}));
  EXPECT_EQ(Lifecycle(), (Events{"Starting", "Completed:0"}));
}

TEST_F(NavigationTest, AnEmptyTitleIsReportedEmpty) {
  LoadAndWait(Server.Url("/page"));
  ASSERT_TRUE(WaitUntil([&] { return FBrowser->DocumentTitle() == "Page"; }));
  LoadAndWait(Server.Url("/untitled"));
  ASSERT_TRUE(WaitUntil([&] { return FBrowser->DocumentTitle().empty(); }));
  // The untitled page's empty title is reported, and is the last title.
  EXPECT_EQ(EventsOf({"Title:"}), (Events{"Title:Page", "Title:"}));
}

TEST_F(NavigationTest, APageThatNavigatesByItselfRaisesItsOwnStartAndCompletion) {
  LoadAndWait(Server.Url("/self"));
  ASSERT_TRUE(WaitForCompletions(2));
  EXPECT_EQ(Count("Starting"), 2);
  EXPECT_EQ(FBrowser->Source(), Server.Url("/two"));
}

TEST_F(NavigationTest, BackAndForwardFollowTheHistory) {
  LoadAndWait(Server.Url("/page"));
  EXPECT_FALSE(FBrowser->CanGoBack());
  LoadAndWait(Server.Url("/two"));
  EXPECT_TRUE(FBrowser->CanGoBack());
  EXPECT_FALSE(FBrowser->CanGoForward());
  std::size_t before = FCompletions.size();
  ASSERT_TRUE(FBrowser->GoBack());
  ASSERT_TRUE(WaitForCompletions(before + 1));
  EXPECT_EQ(FBrowser->Source(), Server.Url("/page"));
  EXPECT_TRUE(FBrowser->CanGoForward());
  ASSERT_TRUE(FBrowser->GoForward());
  ASSERT_TRUE(WaitForCompletions(before + 2));
  EXPECT_EQ(FBrowser->Source(), Server.Url("/two"));
  EXPECT_FALSE(FBrowser->GoForward());  // nothing ahead: refused
}

// The engine restores these pages from its page cache: no request reaches
// the server and no new response comes. It keeps the response each page was
// shown with, and that is the status reported.
TEST_F(NavigationTest, BackAndForwardFromThePageCacheReportTheStatusThePageWasShownWith) {
  EXPECT_EQ(LoadAndWait(Server.Url("/page")), 200);
  EXPECT_EQ(LoadAndWait(Server.Url("/missing")), 404);
  struct Step {
    const char* Name;
    bool (TWebKitBrowser::*Go)();
    const char* Path;
    int Code;
  };
  for (Step step : {Step{"Back", &TWebKitBrowser::GoBack, "/page", 200},
                    Step{"Forward", &TWebKitBrowser::GoForward, "/missing", 404},
                    Step{"Back again", &TWebKitBrowser::GoBack, "/page", 200}}) {
    const std::size_t before = FCompletions.size();
    ASSERT_TRUE((FBrowser.get()->*step.Go)()) << step.Name;
    ASSERT_TRUE(WaitForCompletions(before + 1)) << step.Name;
    EXPECT_EQ(FCompletions.back(), step.Code) << step.Name;
    EXPECT_EQ(FBrowser->Source(), Server.Url(step.Path)) << step.Name;
  }
  EXPECT_EQ(Server.Hits("/page"), 1);
  EXPECT_EQ(Server.Hits("/missing"), 1);
}

TEST_F(NavigationTest, AddressesTheEngineRefusesDoNothing) {
  for (std::string text : {"", "example.com", "not an address"}) {
    EXPECT_FALSE(FBrowser->Navigate(text)) << text;
  }
  // A load asked of the engine changes the view's address at once, before
  // the marker page's load could replace it.
  ASSERT_TRUE(CatchUp());
  EXPECT_TRUE(FEvents.empty()) << testing::PrintToString(FEvents);
}

TEST_F(NavigationTest, NavigateToStringShowsTheMarkup) {
  ASSERT_TRUE(FBrowser->NavigateToString("<html><head><title>Inline</title></head><body>x</body></html>"));
  ASSERT_TRUE(WaitForCompletions(1));
  ASSERT_TRUE(WaitUntil([&] { return FBrowser->DocumentTitle() == "Inline"; }));
  EXPECT_EQ(FCompletions.back(), 0);
}

}  // namespace
