// The program's start on the real engine: a window shown after the loader has
// finished creates its browser at once, and a web process started before the
// view exists is the one the view then uses, with the same navigation events.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <set>

#include "dialogs/text_viewer_frm.h"
#include "engine/webkit/commands/engine_processes.h"
#include "engine/webkit/browser/webkit_browser.h"
#include "engine/webkit/browser/engine_loader.h"
#include "mainwindow/quillet_frm.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_server.h"

namespace {

// A set, so that two snapshots can be compared whatever order the processes are listed in.
std::set<std::int32_t> RendererIds() {
  std::set<std::int32_t> ids;
  for (const auto& process : EnumerateEngineProcesses(getpid()))
    if (process.Kind == COREWEBVIEW2_PROCESS_KIND_RENDERER) ids.insert(process.ProcessId);
  return ids;
}

// Brings the loader to its finished state without a main-loop turn and publishes it as the global
// loader for the test's duration. If the start fails, FinishStart is skipped and the test's own
// check of Initialized reports it. Declare it before any browser that uses the loader, so that it
// is destroyed after them.
struct TFinishedLoader {
  TFinishedLoader() {
    Loader.Ephemeral = true;
    GlobalWebView2Loader = &Loader;
    if (Loader.StartWebView2()) Loader.FinishStart();
  }
  ~TFinishedLoader() { GlobalWebView2Loader = nullptr; }
  TWebKitLoader Loader;
};

// Checks the view straight after present(), with no main-loop turn between, so a browser created
// later from the timer would fail here.
TEST(EngineStartTest, AWindowShownAfterTheLoaderFinishedCreatesItsBrowserWithoutWaiting) {
  TFinishedLoader start;
  ASSERT_TRUE(start.Loader.Initialized()) << start.Loader.ErrorMessage();
  TWebKitBrowser browser(start.Loader);
  TScriptedServices services;
  TTextViewerFrm* viewer = TTextViewerFrm::Create();
  TQuilletFrm* window = TQuilletFrm::Create({browser, start.Loader, services, *viewer, std::string("about:blank")});
  int completions = 0;
  browser.OnNavigationCompleted.connect([&](const TCoreWebView2NavigationCompletedEventArgs&) { ++completions; });

  window->present();  // the show handler runs here, before any main-loop turn
  EXPECT_NE(browser.View(), nullptr) << "the browser waited for the timer";
  EXPECT_FALSE(window->Timer1Enabled());
  // The single completion is that of about:blank, the address the window was created with.
  EXPECT_TRUE(WaitUntil([&] { return completions == 1; }));
  EXPECT_EQ(window->Caption(), "Quillet");
  EXPECT_TRUE(services.Messages.empty());
  // The window was created with references to the viewer, the browser and the services, so it is
  // deleted first.
  delete window;
  delete viewer;
  PumpFor(0.05);
}

// What the window sees of one first navigation, in arrival order.
std::vector<std::string> FirstNavigationEvents(TWebKitLoader& aLoader, const std::string& aUrl, bool aWarm,
                                               std::set<std::int32_t>* aRenderersBefore,
                                               std::set<std::int32_t>* aRenderersAfter) {
  // With aWarm set, aRenderersBefore must not be null, since it is written without a check;
  // aRenderersAfter may be null in either case. The page at aUrl must have the title "Start", or
  // the wait below runs out.
  Gtk::Window window;
  window.set_default_size(800, 600);
  auto* host = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
  window.set_child(*host);
  TWVWindowParent parent(*host);
  TWebKitBrowser browser(aLoader);
  browser.DefaultURL = aUrl;
  std::vector<std::string> events;
  bool completed = false;
  // All handlers are connected before CreateBrowser, so that the creation event and the first
  // start are caught as well.
  browser.OnAfterCreated.connect([&] { events.push_back("Created"); });
  browser.OnNavigationStarting.connect([&] { events.push_back("Starting"); });
  browser.OnSourceChanged.connect([&] { events.push_back("Source:" + browser.Source()); });
  browser.OnDocumentTitleChanged.connect([&] { events.push_back("Title:" + browser.DocumentTitle()); });
  browser.OnNavigationCompleted.connect([&](const TCoreWebView2NavigationCompletedEventArgs& a) {
    events.push_back("Completed:" + std::to_string(a.HttpStatusCode()));
    completed = true;
  });
  if (aWarm) {
    browser.StartWebProcess();
    // The process starts asynchronously; without this wait the snapshot could be empty and there
    // would be nothing to compare with the later one.
    EXPECT_TRUE(WaitUntil([] { return !RendererIds().empty(); })) << "no web process before the view";
    *aRenderersBefore = RendererIds();
  }
  window.present();
  EXPECT_TRUE(browser.CreateBrowser(parent, true));
  // The title and the completion are separate events, so both are awaited before the list is taken
  // as whole.
  EXPECT_TRUE(WaitUntil([&] { return completed && browser.DocumentTitle() == "Start"; }));
  PumpFor(0.3);  // anything late would show up now
  if (aRenderersAfter) *aRenderersAfter = RendererIds();
  webkit_web_view_stop_loading(browser.View());
  return events;
}

// Runs the same first navigation twice, once with the web process started ahead and once without.
// The two event lists must match in content and order, so starting early changes nothing that the
// window can see.
TEST(EngineStartTest, TheViewUsesTheWebProcessStartedBeforeItAndItsFirstNavigationIsUnchanged) {
  TFinishedLoader start;
  ASSERT_TRUE(start.Loader.Initialized()) << start.Loader.ErrorMessage();
  TTestServer server;
  server.RouteContent("/start", "text/html", "<html><head><title>Start</title></head><body>start</body></html>");
  // A renderer left by an earlier test in this process would be counted in the first snapshot and
  // satisfy the wait for the new one.
  ASSERT_TRUE(RendererIds().empty());

  std::set<std::int32_t> before, after;
  auto warm = FirstNavigationEvents(start.Loader, server.Url("/start"), true, &before, &after);
  ASSERT_EQ(before.size(), 1u);
  // Equal sets mean the same process ids: the view neither added a process nor replaced the one
  // that was waiting.
  EXPECT_EQ(after, before) << "the view started a web process of its own";
  auto cold = FirstNavigationEvents(start.Loader, server.Url("/start"), false, nullptr, nullptr);
  EXPECT_EQ(warm, cold);
  EXPECT_EQ(warm.front(), "Created");
  // The lists could be equal and still both be wrong, so the counts are checked too: one start and
  // one completion with 200.
  EXPECT_EQ(std::count(warm.begin(), warm.end(), "Starting"), 1);
  EXPECT_EQ(std::count(warm.begin(), warm.end(), "Completed:200"), 1);
  // One request from each run; the early web process asks the server for nothing by itself.
  EXPECT_EQ(server.Hits("/start"), 2);
}

}  // namespace
