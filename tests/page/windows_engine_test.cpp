// Find in page and the windows a page opens, on the real engine and a local
// server.
#include <gtest/gtest.h>

#include "engine/webkit/page/page_windows.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_server.h"

namespace {

// "apple" four times, one of them capitalised, and once inside a word.
constexpr const char* kFruit =
    "<html><head><title>Fruit</title></head><body><p>apple pear</p><p>Apple</p><p>pineapple</p>"
    "<p>apple</p></body></html>";
constexpr const char* kOpener =
    "<html><head><title>Opener</title></head><body>"
    "<script>addEventListener('message', e => { document.title = 'got ' + e.data; });</script></body></html>";
constexpr const char* kChild =
    "<html><head><title>Child</title></head><body>"
    "<script>if (window.opener) opener.postMessage('hello ' + location.pathname, '*');</script></body></html>";
// A script that opens a window as the page loads, with no user action.
constexpr const char* kPopupAtLoad =
    "<html><head><title>Loading</title></head><body>"
    "<script>const w = window.open('/child'); document.title = w ? 'opened' : 'refused';</script></body></html>";

class FindEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Server.RouteContent("/fruit", "text/html", kFruit);
    FBrowser->OnFindResult.connect([this](std::int32_t aActive, std::int32_t aCount) {
      Results.emplace_back(aActive, aCount);
    });
  }
  // Runs aStep and waits for the result it brings.
  std::pair<int, int> Result(const std::function<void()>& aStep) {
    const std::size_t before = Results.size();
    aStep();
    EXPECT_TRUE(WaitUntil([&] { return Results.size() > before; })) << "no find result came";
    return Results.empty() ? std::pair{-1, -1} : Results.back();
  }
  TTestServer Server;
  std::vector<std::pair<int, int>> Results;
};

TEST_F(FindEngineTest, CountsTheMatchesAndStepsAroundThem) {
  ASSERT_EQ(LoadAndWait(Server.Url("/fruit")), 200);
  EXPECT_EQ(Result([&] { FBrowser->Find()->Start("apple", false); }), std::pair(1, 4));
  EXPECT_EQ(Result([&] { FBrowser->Find()->Next(); }), std::pair(2, 4));
  EXPECT_EQ(Result([&] { FBrowser->Find()->Previous(); }), std::pair(1, 4));
  EXPECT_EQ(Result([&] { FBrowser->Find()->Previous(); }), std::pair(4, 4));  // around the start
  EXPECT_EQ(Result([&] { FBrowser->Find()->Next(); }), std::pair(1, 4));      // and back around the end
  // The engine highlights the matches: the first is selected in the page.
  EXPECT_EQ(EvalJs("window.getSelection().toString().toLowerCase()"), "apple");
}

TEST_F(FindEngineTest, MatchCaseCountsOnlyTheSameCaseAndNothingFoundIsNoMatch) {
  ASSERT_EQ(LoadAndWait(Server.Url("/fruit")), 200);
  EXPECT_EQ(Result([&] { FBrowser->Find()->Start("Apple", true); }), std::pair(1, 1));
  EXPECT_EQ(Result([&] { FBrowser->Find()->Start("apple", true); }), std::pair(1, 3));
  EXPECT_EQ(Result([&] { FBrowser->Find()->Start("zebra", false); }), std::pair(0, 0));
  // A step with nothing found stays at nothing.
  EXPECT_EQ(Result([&] { FBrowser->Find()->Next(); }), std::pair(0, 0));
}

class NewWindowEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Server.RouteContent("/opener", "text/html", kOpener);
    Server.RouteContent("/child", "text/html", kChild);
    Server.RouteContent("/popup-at-load", "text/html", kPopupAtLoad);
    FBrowser->OnNewWindowRequested.connect([this](TCoreWebView2NewWindowRequestedEventArgs& aArgs) {
      Requests.push_back(aArgs.Uri());
      UserInitiated.push_back(aArgs.IsUserInitiated());
      Features = aArgs.WindowFeatures();
      if (!Supply) return;
      Child = std::make_unique<TWebKitBrowser>(SharedLoader());
      Child->DefaultURL = "https://never.invalid/";  // an adopted view loads its opener's page instead
      Child->OnDocumentTitleChanged.connect([this] { ChildTitles.push_back(Child->DocumentTitle()); });
      Child->OnWindowCloseRequested.connect([this] { ++ChildCloseRequests; });
      aArgs.Handled = aArgs.SetNewWindow(*Child);
      // A browser is taken once.
      EXPECT_FALSE(aArgs.SetNewWindow(*Child));
      ChildHost = Gtk::make_managed<Gtk::Box>();
      ChildWindow = std::make_unique<Gtk::Window>();
      ChildWindow->set_child(*ChildHost);
      ChildParent = std::make_unique<TWVWindowParent>(*ChildHost);
      ChildWindow->present();
      EXPECT_TRUE(Child->CreateBrowser(*ChildParent, true));
    });
  }
  void TearDown() override {
    Child.reset();
    ChildParent.reset();
    ChildWindow.reset();
    EngineTest::TearDown();
  }
  TTestServer Server;
  bool Supply = true;
  std::vector<std::string> Requests;
  std::vector<bool> UserInitiated;
  TCoreWebView2WindowFeatures Features;
  std::unique_ptr<TWebKitBrowser> Child;
  std::vector<std::string> ChildTitles;
  int ChildCloseRequests = 0;
  Gtk::Box* ChildHost = nullptr;
  std::unique_ptr<Gtk::Window> ChildWindow;
  std::unique_ptr<TWVWindowParent> ChildParent;
};

TEST_F(NewWindowEngineTest, AScriptsWindowShowsItsPageTalksToItsOpenerAndClosesOnRequest) {
  ASSERT_EQ(LoadAndWait(Server.Url("/opener")), 200);
  EvalJs("window.child = window.open('/child', 'kid', 'width=420,height=260'); 1");
  ASSERT_TRUE(WaitUntil([&] { return Child && Child->DocumentTitle() == "Child"; })) << "the new page did not load";
  EXPECT_EQ(Requests, std::vector<std::string>{Server.Url("/child")});
  EXPECT_EQ(Server.Hits("/child"), 1);  // loaded once, by the engine, not again by the browser
  EXPECT_TRUE(Features.HasSize);
  EXPECT_EQ(Features.Width, 420);
  EXPECT_EQ(Features.Height, 260);
  // Related to its opener: its message arrived.
  EXPECT_TRUE(WaitUntil([&] { return FBrowser->DocumentTitle() == "got hello /child"; })) << FBrowser->DocumentTitle();
  // The opener's script closes the window it opened: the window is asked to close.
  EvalJs("window.child.close(); 1");
  EXPECT_TRUE(WaitUntil([&] { return ChildCloseRequests == 1; }));
}

TEST_F(NewWindowEngineTest, AWindowNobodyTakesIsClosedForThePage) {
  Supply = false;
  ASSERT_EQ(LoadAndWait(Server.Url("/opener")), 200);
  EvalJs("window.child = window.open('/child'); 1");
  ASSERT_TRUE(WaitUntil([&] { return Requests.size() == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return EvalJs("window.child.closed") == "true"; }));
  EXPECT_EQ(FBrowser->WindowsPart()->PendingViews(), 0u);
}

// What the engine gives by default: a window asked for without a user's
// action (as the page loads) is refused, and nobody is asked.
TEST_F(NewWindowEngineTest, APopupWithoutAUserActionIsRefusedByTheEngine) {
  ASSERT_EQ(LoadAndWait(Server.Url("/popup-at-load")), 200);
  ASSERT_TRUE(WaitUntil([&] { return FBrowser->DocumentTitle() == "opened" || FBrowser->DocumentTitle() == "refused"; }))
      << FBrowser->DocumentTitle();
  EXPECT_EQ(FBrowser->DocumentTitle(), "refused");
  ASSERT_TRUE(CatchUp());
  EXPECT_TRUE(Requests.empty());
  EXPECT_EQ(Server.Hits("/child"), 0);
}

}  // namespace
