/*
 * Turns the engine's signals into plain records and iterates the main loop until those records
 * show what a test waits for. SetUp connects the recording handlers before it creates the browser;
 * the navigation helpers then compare the number of completions before and after a command. One
 * loader serves the whole process, while window, host, parent and browser are made anew for each
 * test and released in reverse order. For window tests the web view then moves out of the plain
 * host into the program's main window.
 */
#include "tests/support/engine_fixture.h"

#include <algorithm>

#include <glibmm/main.h>

#include "dialogs/text_viewer_frm.h"
#include "mainwindow/quillet_frm.h"
#include "tests/support/real_window.h"
#include "tests/support/test_server.h"

// The condition is tested before the clock, so one that already holds returns true without an
// iteration, and one that comes true just at the deadline still counts.
bool WaitUntil(const std::function<bool()>& aCondition, double aTimeoutSeconds) {
  gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(aTimeoutSeconds * G_USEC_PER_SEC);
  bool timedOut = false;
  // The iteration below blocks until some source is ready. This 50 ms tick wakes it, so the
  // deadline is noticed even when the engine stays silent.
  guint timer = g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!aCondition()) {
    if (g_get_monotonic_time() > deadline) {
      timedOut = true;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(timer);
  return !timedOut;
}

void PumpFor(double aSeconds) {
  gint64 until = g_get_monotonic_time() + static_cast<gint64>(aSeconds * G_USEC_PER_SEC);
  // The extra five seconds keep WaitUntil's own deadline out of the way: PumpFor(0.05) ends by its
  // condition after roughly 50 to 100 ms, long before 5.05 s.
  WaitUntil([until] { return g_get_monotonic_time() >= until; }, aSeconds + 5);
}

namespace {
// WebKitLoadEvent values start at 0, so -1 can share the vector with them.
constexpr int kLoadFailedMark = -1;
}

TViewLoads::TViewLoads(WebKitWebView* aView) : FView(aView) {
  FSignals.emplace_back(aView, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent aEvent, gpointer aSelf) {
                          static_cast<TViewLoads*>(aSelf)->FEvents.push_back(int(aEvent));
                        }),
                        this);
  FFailedSignal = g_signal_lookup("load-failed", WEBKIT_TYPE_WEB_VIEW);
  // An emission hook belongs to the signal and not to one view, so it would outlive this object
  // and call it through a dangling pointer unless the destructor removes it.
  FFailedHook = g_signal_add_emission_hook(
      FFailedSignal, 0,
      [](GSignalInvocationHint*, guint, const GValue* aParams, gpointer aSelf) -> gboolean {
        auto* self = static_cast<TViewLoads*>(aSelf);
        // The hook runs for each web view in the process; the first parameter is the view that
        // emitted the signal.
        if (g_value_get_object(&aParams[0]) == self->FView) self->FEvents.push_back(kLoadFailedMark);
        return TRUE;  // stays until removed
      },
      this, nullptr);
}

TViewLoads::~TViewLoads() { g_signal_remove_emission_hook(FFailedSignal, FFailedHook); }

bool TViewLoads::WaitForErrorPage(double aTimeoutSeconds) {
  // After the failure: the failed load's end, then the error page's start and end.
  return WaitUntil(
      [this] {
        const auto failed = std::find(FEvents.rbegin(), FEvents.rend(), kLoadFailedMark);
        if (failed == FEvents.rend()) return false;
        // With reverse iterators, the range from rbegin to failed is what came after the failure,
        // and a result equal to its end means not found. Events 0, -1, 3 (started, failed,
        // finished) keep waiting, as no start follows the failure; 0, -1, 3, 0, 3 satisfy both
        // searches.
        const auto started = std::find(FEvents.rbegin(), failed, int(WEBKIT_LOAD_STARTED));
        return started != failed && std::find(FEvents.rbegin(), started, int(WEBKIT_LOAD_FINISHED)) != started;
      },
      aTimeoutSeconds);
}

TWebKitLoader& EngineTest::SharedLoader() {
  // Made on first use and never deleted, so it outlives each test. A failed start is not reported
  // here; SetUp checks Initialized() for that.
  static TWebKitLoader* loader = [] {
    auto* l = new TWebKitLoader();
    l->Ephemeral = true;
    StartLoader(*l);
    return l;
  }();
  return *loader;
}

EngineTest::EngineTest() = default;
EngineTest::~EngineTest() = default;

void EngineTest::SetUp() {
  auto& loader = SharedLoader();
  ASSERT_TRUE(loader.Initialized()) << loader.ErrorMessage();
  FWindow = std::make_unique<Gtk::Window>();
  FWindow->set_default_size(800, 600);
  FHost = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
  FWindow->set_child(*FHost);
  FParent = std::make_unique<TWVWindowParent>(*FHost);
  FBrowser = std::make_unique<TWebKitBrowser>(loader);
  FBrowser->DefaultURL = "";
  // These handlers run before those a test connects later, so a later handler finds its event
  // already in FEvents. CatchUp relies on this.
  FBrowser->OnNavigationStarting.connect([this] { FEvents.push_back("Starting"); });
  FBrowser->OnNavigationCompleted.connect([this](const TCoreWebView2NavigationCompletedEventArgs& a) {
    FEvents.push_back("Completed:" + std::to_string(a.HttpStatusCode()));
    FCompletions.push_back(a.HttpStatusCode());
  });
  FBrowser->OnSourceChanged.connect([this] { FEvents.push_back("Source:" + FBrowser->Source()); });
  FBrowser->OnDocumentTitleChanged.connect([this] { FEvents.push_back("Title:" + FBrowser->DocumentTitle()); });
  FBrowser->OnStatusBarTextChanged.connect([this] { FEvents.push_back("Status:" + FBrowser->StatusBarText()); });
  bool created = false;
  FBrowser->OnAfterCreated.connect([&created] { created = true; });
  FWindow->present();
  ASSERT_TRUE(FBrowser->CreateBrowser(*FParent, true));
  ASSERT_TRUE(WaitUntil([&created] { return created; })) << "the browser was never created";
}

void EngineTest::TearDown() {
  // TearDown also runs after a SetUp that failed, when there may be no browser or view yet.
  if (FBrowser && FBrowser->View()) webkit_web_view_stop_loading(FBrowser->View());
  // The main window goes first, because it was made with references to both the viewer and the
  // browser.
  delete Window;
  Window = nullptr;
  delete Viewer;
  Viewer = nullptr;
  TextViewerFrm = nullptr;
  FBrowser.reset();
  FParent.reset();
  FWindow.reset();
  // Lets what the destruction left in the main loop run now and not in the next test.
  PumpFor(0.05);
}

bool EngineTest::WaitForCompletions(std::size_t aCount, double aTimeoutSeconds) {
  return WaitUntil([this, aCount] { return FCompletions.size() >= aCount; }, aTimeoutSeconds);
}

int EngineTest::LoadAndWait(const std::string& aUrl) {
  // Counted before Navigate, so that a completion raised during the call itself is not missed.
  std::size_t before = FCompletions.size();
  EXPECT_TRUE(FBrowser->Navigate(aUrl)) << aUrl;
  EXPECT_TRUE(WaitForCompletions(before + 1)) << "no completion for " << aUrl;
  return FCompletions.size() > before ? FCompletions.back() : -1;
}

std::string EngineTest::EvalJs(const std::string& aScript) {
  struct TResult {
    bool Done = false;
    std::string Value;
  } result;
  webkit_web_view_evaluate_javascript(
      FBrowser->View(), aScript.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* res, gpointer data) {
        auto* r = static_cast<TResult*>(data);
        GErrorHolder error;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, error.out());
        if (value) {
          g_autofree char* s = jsc_value_to_string(value);
          r->Value = s ? s : "";
          g_object_unref(value);
        } else {
          // A script that throws does not fail the test: its message comes back as the value,
          // behind "error: ".
          r->Value = std::string("error: ") + error.message();
        }
        r->Done = true;
      },
      &result);
  EXPECT_TRUE(WaitUntil([&result] { return result.Done; })) << "script never finished: " << aScript;
  return result.Value;
}

bool EngineTest::CatchUp() {
  if (!FSentinelServer) FSentinelServer = std::make_unique<TTestServer>();
  // A new number for each call gives each sentinel its own address, so an earlier one cannot be
  // taken for this one.
  const std::string path = "/caught-up-" + std::to_string(++FSentinels);
  FSentinelServer->RouteContent(path, "text/html", "<html><body>caught up</body></html>");
  const std::string url = FSentinelServer->Url(path);
  const std::size_t mark = FEvents.size();
  // Where the sentinel's completion stands in both records; this handler
  // runs after the one that records it. The page before may still complete
  // after the sentinel was asked for (a load that became a download was seen
  // to, under load), when the address shown is already the sentinel's: the
  // sentinel's own completion follows its start.
  std::size_t completedEvent = 0, completion = 0;
  sigc::connection watch = FBrowser->OnNavigationCompleted.connect(
      [&](const TCoreWebView2NavigationCompletedEventArgs&) {
        const bool startedSinceAsked =
            std::find(FEvents.begin() + static_cast<std::ptrdiff_t>(mark), FEvents.end(), "Starting") != FEvents.end();
        // Only the first match is kept. Both numbers are sizes taken after the event was recorded,
        // so they are at least 1 and 0 can mean "not yet".
        if (completion == 0 && startedSinceAsked && FBrowser->Source() == url) {
          completedEvent = FEvents.size();
          completion = FCompletions.size();
        }
      });
  const bool arrived = FBrowser->Navigate(url) && WaitUntil([&completion] { return completion > 0; });
  // The handler holds references to locals of this function and must be gone before any return.
  watch.disconnect();
  if (!arrived) {
    ADD_FAILURE() << "the sentinel page never completed: " << url;
    return false;
  }
  // Its own events are its address, its start, the title it clears and its
  // completion; anything else that came meanwhile stays for the test to see.
  const auto at = [this](std::size_t aIndex) { return FEvents.begin() + static_cast<std::ptrdiff_t>(aIndex); };
  std::vector<std::size_t> own{completedEvent - 1};
  // Walks back from the completion to just after the nearest start. With mark 2 and Source,
  // Starting, Title, Completed at 2 to 5, completedEvent is 6 and start goes from 5 to 4, so the
  // start event is at 3.
  std::size_t start = completedEvent - 1;
  while (start > mark && FEvents[start - 1] != "Starting") --start;
  if (start == mark) {
    ADD_FAILURE() << "the sentinel page completed without a start: "
                  << testing::PrintToString(std::vector<std::string>(at(mark), FEvents.end()));
    return false;
  }
  own.push_back(start - 1);
  if (auto source = std::find(at(mark), at(completedEvent), "Source:" + url); source != at(completedEvent))
    own.push_back(static_cast<std::size_t>(source - FEvents.begin()));
  // Searched to the end of the record, since the cleared title may also arrive after the
  // completion. Only an empty title matches.
  if (auto title = std::find(at(start), FEvents.end(), "Title:"); title != FEvents.end())
    own.push_back(static_cast<std::size_t>(title - FEvents.begin()));
  // Sorting through reverse iterators puts the highest index first, so no erase shifts an index
  // still to come: 5, 4, 3, 2 in the case above.
  std::sort(own.rbegin(), own.rend());
  for (std::size_t index : own) FEvents.erase(at(index));
  FCompletions.erase(FCompletions.begin() + static_cast<std::ptrdiff_t>(completion - 1));
  return true;
}

std::vector<std::string> EngineTest::EventsOf(std::initializer_list<const char*> aPrefixes) const {
  std::vector<std::string> kept;
  for (const auto& e : FEvents)
    for (const char* prefix : aPrefixes)
      if (e.rfind(prefix, 0) == 0) {
        kept.push_back(e);
        // An event that matches two prefixes is kept once.
        break;
      }
  return kept;
}

void EngineTest::MakeWindow() {
  Viewer = TTextViewerFrm::Create();
  TextViewerFrm = Viewer;
  Window = TQuilletFrm::Create({*FBrowser, SharedLoader(), Services, *Viewer, std::string("about:blank")});
  // The view moves into the window's own place for it, so that what the
  // engine opens over its window (the print dialog) opens over this one.
  GtkWidget* view = GTK_WIDGET(FBrowser->View());
  // Removing the view from its box drops the box's reference; this one keeps the view alive until
  // the new box holds it.
  g_object_ref(view);
  gtk_box_remove(FHost->gobj(), view);
  gtk_box_append(Window->WVWindowParent1Host->gobj(), view);
  g_object_unref(view);
  FWindow->set_visible(false);
  // The browser exists already: what its creation would have set up, then
  // the window on screen.
  Window->WVBrowser1AfterCreated();
  Window->present();
}

void EngineWindowTest::SetUp() {
  EngineTest::SetUp();
  // A failed assertion in the base SetUp returns only from that function, so it has to be asked
  // for here before a window is built over a missing browser.
  if (HasFatalFailure()) return;
  MakeWindow();
}

int EngineWindowTest::GoAndWait(const std::string& aUrl) {
  const std::size_t before = FCompletions.size();
  Window->SetURLText(aUrl);
  Window->GoBtnClick();
  EXPECT_TRUE(WaitForCompletions(before + 1)) << "no completion for " << aUrl;
  return FCompletions.size() > before ? FCompletions.back() : -1;
}

bool EngineWindowTest::HasHeader(const std::string& aLine) const {
  // Compares whole lines, so a header name alone does not match.
  return std::find(Window->FHeaders.begin(), Window->FHeaders.end(), aLine) != Window->FHeaders.end();
}
