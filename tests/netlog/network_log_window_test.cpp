// The "Network log" window over the scripted engine: the menu item and key
// that open it, the live list, filter, clear, keeping across navigations, the
// cap, and saving (cancelled, written, failing).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <json-glib/json-glib.h>

#include "dialogs/network_log_frm.h"
#include "netlog/network_log.h"
#include "tests/netlog/har_check.h"
#include "tests/netlog/request_events.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/window_fixture.h"

namespace {

// Drives the network log window without a network: the helpers emit the browser's request events
// by hand, and the tests read the result back from the log, the list, the summary, the details and
// the saved file. A request is tied together by its id, so Start comes before the Answer and End
// that carry the same id. The log belongs to the main window and fills whether or not its own
// window is open, so a test may load a page before or after calling Open. Dialog answers are
// queued in Services before the save that consumes them.
class NetworkLogWindowTest : public WindowTest {
 protected:
  // The base set-up runs first, then the main window is made ready, so a test body can use Window
  // and Browser at once.
  void SetUp() override {
    WindowTest::SetUp();
    MakeReadyWindow();
  }

  // Goes through the real menu item and then pumps pending events. The result is dereferenced
  // unchecked, so this relies on the click having created the log window.
  TNetworkLogFrm& Open() {
    Window->ClickMenuItem("Networklog1");
    Pump();
    return *Window->NetworkLogFrm();
  }

  // The request carries a Cookie header with a recognisable value, which the save tests search for
  // to tell whether credentials reached the file.
  void Start(std::uint64_t aId, const std::string& aUrl, bool aNavigation = false, const std::string& aMethod = "GET") {
    auto e = StartedEvent(aId, aUrl, aNavigation, aMethod);
    e.RequestHeaders = {{"Accept", "*/*"}, {"Cookie", "sid=SECRETCOOKIE"}};
    Browser.OnNetworkRequestStarted.emit(e);
  }
  void Answer(std::uint64_t aId, int aStatus, const std::string& aMime) {
    Browser.OnNetworkResponseArrived.emit(AnswerEvent(aId, aStatus, aMime, {{"Content-Type", aMime}, {"Server", "scripted"}}));
  }
  // The size reported is the length of the body given, so an empty body counts as 0 bytes. A test
  // that needs a size without a body emits EndEvent itself.
  void End(std::uint64_t aId, TRequestOutcome aOutcome, const std::string& aBody = {}) {
    Browser.OnNetworkRequestFinished.emit(EndEvent(aId, aOutcome, static_cast<std::int64_t>(aBody.size()), aBody));
  }
  // A page of four requests as the engine reports them.
  void LoadPage(const std::string& aHost) {
    // Leaves the four requests in different states: 1 is a navigation completed with 39 bytes, 2
    // has no answer, 3 is a completed 404 with 2 bytes, and 4 is a POST with no answer. Later
    // checks rely on these states and sizes. Each call uses ids 1 to 4 again, whatever the host.
    Start(1, "http://" + aHost + "/", true);
    Answer(1, 200, "text/html");
    End(1, TRequestOutcome::Completed, "<html><body>the page body</body></html>");
    Start(2, "http://" + aHost + "/style.css");
    Start(3, "http://" + aHost + "/missing.png");
    Answer(3, 404, "text/html");
    End(3, TRequestOutcome::Completed, "nf");
    Start(4, "http://" + aHost + "/api", false, "POST");
  }
  // Lists the URLs in the order shown, so the result reflects both the filter and the sort.
  static std::vector<std::string> VisibleUrls(TNetworkLogFrm& aFrm) {
    std::vector<std::string> urls;
    for (guint i = 0; i < aFrm.VisibleRows(); ++i) urls.push_back(aFrm.VisibleEntry(i)->Url);
    return urls;
  }
};

}  // namespace

TEST_F(NetworkLogWindowTest, ItsMenuItemAfterTheOriginalOnesAndCtrlShiftEOpenOneWindowThatClosingHides) {
  std::vector<std::pair<std::string, std::string>> items;
  // Flattens the menu depth first: an item is recorded before the section or submenu it links to,
  // which gives the order a user reads. An item without a label is not recorded but its links are
  // still followed, and a label without an action gets an empty action. It is a std::function so
  // that the lambda can call itself.
  std::function<void(const Glib::RefPtr<Gio::MenuModel>&)> walk = [&](const Glib::RefPtr<Gio::MenuModel>& m) {
    for (int i = 0; i < m->get_n_items(); ++i) {
      auto label = m->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
      auto action = m->get_item_attribute(i, Gio::MenuModel::Attribute::ACTION, Glib::VARIANT_TYPE_STRING);
      if (label)
        items.emplace_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get(),
                           action ? Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(action).get() : "");
      if (auto section = m->get_item_link(i, Gio::MenuModel::Link::SECTION)) walk(section);
      if (auto sub = m->get_item_link(i, Gio::MenuModel::Link::SUBMENU)) walk(sub);
    }
  };
  walk(Window->PopupMenu1->get_menu_model());
  // The original items keep their places and actions; the network log came
  // first of the items added after them ("Page certificate..." follows it).
  const std::vector<std::pair<std::string, std::string>> before = {
      {"Tavrelo", ""}, {"Rendimientos", "win.R1"}, {"Calculadora", "win.C1"}, {"Simulador", "win.S1"},
      {"Cetes Directo", "win.C2"}, {"PrestApp", "win.P1"}, {"Financiera", "win.F1"},
      {"Load from file...", "win.LoadFromFileMi"}, {"Save to file...", "win.SaveToFileMi"},
      {"Save resource as...", "win.Saveresourceas1"}, {"Google", "win.G1"}, {"Silent print...", "win.Print1"},
      {"Print with dialog UI...", "win.ShowprintUI1"}, {"Print to PDF...", "win.Print2"},
      {"Print to PDF with stream...", "win.PrinttoPDFtostream1"}, {"Open task manager...", "win.Opentaskmanager1"},
      {"DevTools...", "win.DevTools1"}, {"Zoom", ""}, {"Inc zoom", "win.Inczoom1"}, {"Dec zoom", "win.Deczoom1"},
      {"Reset zoom", "win.REsetzoom1"}, {"Take snapshot...", "win.akesnapshot1"}, {"Block images", "win.Blockimages1"},
      {"Show HTTP headers...", "win.ShowHTTPheaders1"}, {"Clear cache", "win.Clearcache1"},
      {"Cleat all browser data", "win.Cleatallstorage1"}, {"Offline", "win.Offline1"},
      {"Ignore certificate errors", "win.Ignorecertificateerrors1"},
      {"Available browser version...", "win.Availablebrowserversion1"},
      {"Change user agent string...", "win.Changeuseragentstring1"}, {"Muted", "win.Muted1"},
      {"Browser processes...", "win.Browserprocesses1"}, {"Download favicon...", "win.Downloadfavicon1"}};
  // Strictly greater, and fatal if not: the range and the index below both need at least one item
  // past the expected ones.
  ASSERT_GT(items.size(), before.size());
  EXPECT_EQ(std::vector(items.begin(), items.begin() + before.size()), before);
  EXPECT_EQ(items[before.size()], (std::pair<std::string, std::string>{"Network log...", "win.Networklog1"}));

  // The log window does not exist until it is first asked for.
  EXPECT_EQ(Window->NetworkLogFrm(), nullptr);
  // With Shift held the key value is the capital E, while the plain Ctrl+E check below passes the
  // small one.
  EXPECT_TRUE(Window->HandleShortcut(GDK_KEY_E, Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SHIFT_MASK));
  TNetworkLogFrm* frm = Window->NetworkLogFrm();
  ASSERT_NE(frm, nullptr);
  EXPECT_TRUE(frm->get_visible());
  EXPECT_EQ(frm->get_title(), "Network log");
  EXPECT_FALSE(frm->get_modal());
  // Ctrl+E alone is the page's.
  EXPECT_FALSE(Window->HandleShortcut(GDK_KEY_e, Gdk::ModifierType::CONTROL_MASK));

  EXPECT_TRUE(frm->HandleKey(GDK_KEY_Escape, Gdk::ModifierType(0)));
  Pump();
  EXPECT_FALSE(frm->get_visible());
  // Opening again must give back the same object, so the pointer taken above stays good; closing
  // by Escape or by close() hides the window and does not destroy it.
  Open();
  EXPECT_EQ(Window->NetworkLogFrm(), frm);
  EXPECT_TRUE(frm->get_visible());
  frm->close();
  Pump();
  EXPECT_FALSE(frm->get_visible());
  EXPECT_EQ(Window->NetworkLogFrm(), frm);
}

// The page loads before the log window is first opened, so its four rows can only come from the
// log kept by the main window.
TEST_F(NetworkLogWindowTest, RecordsWhileClosedAndShowsRowsLiveAsTheyProgress) {
  LoadPage("a.test");
  auto& frm = Open();
  EXPECT_EQ(VisibleUrls(frm), (std::vector<std::string>{"http://a.test/", "http://a.test/style.css",
                                                        "http://a.test/missing.png", "http://a.test/api"}));
  // Row 3 is the POST, still without an answer, so its status is blank.
  EXPECT_EQ(frm.VisibleEntry(3)->StatusLabel(), "");
  // A row still in flight sorts by its status once its answer comes.
  frm.SortBy("Status");
  Answer(2, 203, "text/css");
  End(2, TRequestOutcome::Completed);
  // A request that ends without an answer shows its outcome as its status, and that text sorts
  // after the numbers.
  End(4, TRequestOutcome::Cancelled);
  std::vector<std::string> statuses;
  for (guint i = 0; i < frm.VisibleRows(); ++i) statuses.push_back(frm.VisibleEntry(i)->StatusLabel());
  EXPECT_EQ(statuses, (std::vector<std::string>{"200", "203", "404", "cancelled"}));
  // Descending by number puts the fourth request, /api, first.
  frm.SortBy("#", true);
  EXPECT_EQ(frm.VisibleEntry(0)->Url, "http://a.test/api");

  // Selecting a row shows both header sets and the start of a text body.
  frm.SortBy("#");
  frm.SelectVisible(0);
  const std::string details = frm.DetailsText();
  for (const char* part : {"GET http://a.test/", "Accept: */*", "Server: scripted", "the page body"})
    EXPECT_NE(details.find(part), std::string::npos) << part << "\n" << details;
}

TEST_F(NetworkLogWindowTest, FilterAndClear) {
  auto& frm = Open();
  LoadPage("a.test");
  // Spaces around the filter text and its case are ignored: "  PNG " still finds missing.png.
  frm.FilterEdit.set_text("  PNG ");
  EXPECT_EQ(VisibleUrls(frm), std::vector<std::string>{"http://a.test/missing.png"});
  // A row that arrives later is filtered too.
  Start(5, "http://a.test/logo.png");
  Start(6, "http://a.test/app.js");
  EXPECT_EQ(VisibleUrls(frm), (std::vector<std::string>{"http://a.test/missing.png", "http://a.test/logo.png"}));
  frm.FilterEdit.set_text("");
  // The four requests of the page plus the two started since; the filter hid rows without removing
  // them.
  EXPECT_EQ(frm.VisibleRows(), 6u);

  // Selects a row first, so that the empty details after the clear show that the selected
  // request's text went too.
  frm.SelectVisible(0);
  g_signal_emit_by_name(frm.ClearBtn.gobj(), "clicked");
  EXPECT_EQ(frm.VisibleRows(), 0u);
  EXPECT_EQ(Window->NetworkLog().Count(), 0u);
  EXPECT_EQ(frm.DetailsText(), "");
  // Requests of before the clear that end later add nothing.
  End(4, TRequestOutcome::Completed);
  EXPECT_EQ(frm.VisibleRows(), 0u);
}

// The button beside the filter empties the log and says so; the filter is
// cleared from its own entry and leaves the log as it was.
TEST_F(NetworkLogWindowTest, ClearLogSaysWhatItDoesAndTheFilterClearsInItsEntry) {
  auto& frm = Open();
  LoadPage("a.test");
  EXPECT_EQ(frm.ClearBtn.get_label(), "Clear log");
  EXPECT_EQ(frm.FilterEdit.get_icon_name(Gtk::Entry::IconPosition::SECONDARY), "");
  frm.FilterEdit.set_text("png");
  ASSERT_EQ(frm.VisibleRows(), 1u);
  EXPECT_EQ(frm.FilterEdit.get_icon_name(Gtk::Entry::IconPosition::SECONDARY), "edit-clear-symbolic");
  // Emits the entry's own signal as a press on its icon would, so the connected handler runs
  // without a pointer.
  g_signal_emit_by_name(frm.FilterEdit.gobj(), "icon-release", GTK_ENTRY_ICON_SECONDARY);
  EXPECT_EQ(frm.FilterEdit.get_text(), "");
  EXPECT_EQ(frm.VisibleRows(), 4u);
  EXPECT_EQ(Window->NetworkLog().Count(), 4u);
  EXPECT_EQ(frm.FilterEdit.get_icon_name(Gtk::Entry::IconPosition::SECONDARY), "");
}

TEST_F(NetworkLogWindowTest, TheSummaryCountsTheRowsShownTheirBytesAndThePagesLoadTime) {
  auto& frm = Open();
  std::vector<std::string> titles;
  auto columns = frm.List.get_columns();
  for (guint i = 0; i < columns->get_n_items(); ++i)
    titles.push_back(std::dynamic_pointer_cast<Gtk::ColumnViewColumn>(columns->get_object(i))->get_title());
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Time (ms)"), titles.end());

  // The page starts at 1.0 s; the engine says it has loaded at 1.84 s.
  Window->NetworkLog().MonotonicClock = [] { return std::int64_t{1840000}; };
  LoadPage("a.test");  // bodies of 39 and 2 bytes; two rows still under way
  EXPECT_EQ(frm.SummaryText(), "4 of 4 requests shown, 41 bytes transferred");
  // Ends request 4 with a size but no body, so the total follows the size reported: 39 + 2 + 12459
  // = 12500 bytes, shown as 12.5 kB.
  Browser.OnNetworkRequestFinished.emit(EndEvent(4, TRequestOutcome::Completed, 12459));
  Browser.OnNavigationCompleted.emit(TCoreWebView2NavigationCompletedEventArgs(true, 200));
  // GLib keeps a size's number and unit together with a no-break space.
  EXPECT_EQ(frm.SummaryText(), "4 of 4 requests shown, 12.5\u00A0kB transferred, page loaded in 840 ms");
  // The rows shown only; a later load of the same page does not move its time.
  frm.FilterEdit.set_text("png");
  // Had the second completion been counted, the time would read 8000 ms. The filter leaves only
  // missing.png, hence 2 bytes, while the load time stays because it belongs to the page and not
  // to the rows.
  Window->NetworkLog().MonotonicClock = [] { return std::int64_t{9000000}; };
  Browser.OnNavigationCompleted.emit(TCoreWebView2NavigationCompletedEventArgs(true, 200));
  EXPECT_EQ(frm.SummaryText(), "1 of 4 requests shown, 2 bytes transferred, page loaded in 840 ms");

  frm.FilterEdit.set_text("");
  // Clearing drops the load time along with the rows.
  g_signal_emit_by_name(frm.ClearBtn.gobj(), "clicked");
  EXPECT_EQ(frm.SummaryText(), "0 of 0 requests shown, 0 bytes transferred");
  // A new page: its time counts from its own start, and shows once loaded.
  Start(7, "http://b.test/", true);
  EXPECT_EQ(frm.SummaryText(), "1 of 1 requests shown, 0 bytes transferred");
}

TEST_F(NetworkLogWindowTest, KeepAcrossNavigationsDecidesWhetherANewPageStartsAfresh) {
  auto& frm = Open();
  EXPECT_FALSE(frm.KeepCheck.get_active());
  // With the box off, the second page's navigation empties the log, so only its own four rows are
  // left.
  LoadPage("a.test");
  LoadPage("b.test");
  ASSERT_EQ(frm.VisibleRows(), 4u);
  EXPECT_EQ(frm.VisibleEntry(0)->Url, "http://b.test/");

  frm.KeepCheck.set_active(true);
  LoadPage("c.test");
  ASSERT_EQ(frm.VisibleRows(), 8u);
  EXPECT_EQ(frm.VisibleEntry(0)->Url, "http://b.test/");
  EXPECT_EQ(frm.VisibleEntry(4)->Url, "http://c.test/");
  // Numbers start again with a fresh log and run on across kept pages: b.test has 1 to 4, so the
  // first row of c.test is 5.
  EXPECT_EQ(frm.VisibleEntry(4)->Number, 5u);
}

TEST_F(NetworkLogWindowTest, PastTheCapTheOldestGoAndTheWindowSaysHowMany) {
  auto& frm = Open();
  frm.KeepCheck.set_active(true);
  const std::size_t cap = Window->NetworkLog().MaxEntries();
  ASSERT_EQ(cap, 10000u);
  // Starts 10005 requests, five over the cap, so r1 to r5 go and r6 becomes the first row.
  for (std::uint64_t id = 1; id <= cap + 5; ++id) Start(id, "http://h.test/r" + std::to_string(id));
  EXPECT_EQ(frm.VisibleRows(), cap);
  EXPECT_EQ(frm.VisibleEntry(0)->Url, "http://h.test/r6");
  EXPECT_EQ(frm.DroppedLabel.get_text(), "5 older requests dropped (the log keeps 10000)");
  // A kept row still updates in place after the front moved.
  Answer(cap + 5, 204, "text/plain");
  // The last index, 9999, holds request 10005. The answer must find it by id, since five rows have
  // gone from the front and its position no longer matches its number.
  EXPECT_EQ(frm.VisibleEntry(static_cast<guint>(cap - 1))->Status, 204);

  g_signal_emit_by_name(frm.ClearBtn.gobj(), "clicked");
  EXPECT_EQ(frm.DroppedLabel.get_text(), "");
}

TEST_F(NetworkLogWindowTest, SaveAsHarGoesThroughItsOwnDialogAndWritesAValidFile) {
  TScratchFolder folder("quillet-netlog");
  auto& frm = Open();
  LoadPage("a.test");

  // The answer is queued before the click, because the save asks for it while it runs.
  Services.CancelFile();
  frm.SaveAsHarClick();
  ASSERT_EQ(Services.FileDialogs.size(), 1u);
  const auto& request = Services.FileDialogs.back();
  EXPECT_TRUE(request.Save);
  ASSERT_EQ(request.Filters.size(), 1u);
  EXPECT_EQ(request.Filters[0].Description, "HAR files (*.har)");
  EXPECT_EQ(request.Filters[0].Pattern, "*.har");
  // The har extension is set on the log's own dialog; the shared SaveDialog1 must keep its empty
  // default, or other saves would gain it.
  EXPECT_EQ(Window->PageFileDialogs().NetworkLog.DefaultExt, "har");
  EXPECT_EQ(Window->SaveDialog1.DefaultExt, "");
  // Cancelling is not an error: nothing is logged and no file appears.
  EXPECT_TRUE(Services.DebugLines.empty());
  EXPECT_FALSE(g_file_test(std::string(folder / "log.har").c_str(), G_FILE_TEST_EXISTS));

  // The name is accepted without an extension, and the default one turns "log" into log.har.
  Services.AcceptFile(folder / "log");
  g_signal_emit_by_name(frm.SaveBtn.gobj(), "clicked");
  const std::string har = ReadFile(folder / "log.har");
  std::string why;
  EXPECT_TRUE(HarPassesValidator(folder / "log.har", why)) << why;
  EXPECT_NE(har.find("http://a.test/missing.png"), std::string::npos);
  // Without the credentials box the cookie's value stays out of the file. The body stays out as
  // well, although the event delivered it.
  EXPECT_EQ(har.find("SECRETCOOKIE"), std::string::npos);
  EXPECT_EQ(har.find("the page body"), std::string::npos);

  frm.CredentialsCheck.set_active(true);
  Services.AcceptFile(folder / "with-cookies.har");
  frm.SaveAsHarClick();
  EXPECT_NE(ReadFile(folder / "with-cookies.har").find("SECRETCOOKIE"), std::string::npos);
  EXPECT_TRUE(Services.DebugLines.empty());
}

// The box does two things: it switches body collection in the engine and decides whether bodies
// are written. It is ticked before the page loads, and unticking it switches the engine back.
TEST_F(NetworkLogWindowTest, IncludeBodiesAsksTheEngineForBodiesAndPutsThemInTheFile) {
  TScratchFolder folder("quillet-netlog");
  auto& frm = Open();
  EXPECT_FALSE(Browser.NetworkBodies());
  frm.BodiesCheck.set_active(true);
  EXPECT_TRUE(Browser.NetworkBodies());
  LoadPage("a.test");
  Services.AcceptFile(folder / "bodies.har");
  frm.SaveAsHarClick();
  EXPECT_NE(ReadFile(folder / "bodies.har").find("the page body"), std::string::npos);
  frm.BodiesCheck.set_active(false);
  EXPECT_FALSE(Browser.NetworkBodies());
}

TEST_F(NetworkLogWindowTest, AFailedSaveIsToldToTheUserAndWritesNothing) {
  TScratchFolder folder("quillet-netlog");
  // A folder already bearing the target's name makes the write fail.
  ASSERT_EQ(g_mkdir(std::string(folder / "taken.har").c_str(), 0700), 0);
  auto& frm = Open();
  LoadPage("a.test");
  Services.AcceptFile(folder / "taken.har");
  frm.SaveAsHarClick();
  ASSERT_EQ(Services.DebugLines.size(), 1u);
  // A search with rfind from position 0 matches only at the start, so this checks the prefix and
  // leaves the system's own wording after it open.
  EXPECT_EQ(Services.DebugLines[0].rfind("TNetworkLogFrm.SaveAsHarClick error: ", 0), 0u) << Services.DebugLines[0];
  ASSERT_EQ(Services.Messages.size(), 1u);
  EXPECT_EQ(Services.Messages[0].rfind("The network log could not be saved as " + folder / "taken.har" + ": ", 0), 0u)
      << Services.Messages[0];
  // The folder is still the only entry, so the failed save left no partial or temporary file
  // behind.
  EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"taken.har"});
  EXPECT_TRUE(g_file_test(std::string(folder / "taken.har").c_str(), G_FILE_TEST_IS_DIR));
}

TEST_F(NetworkLogWindowTest, TheListCatchesUpWhileShownAndWhenShownAgain) {
  auto& frm = Open();
  // What the list itself holds, without asking it to catch up first.
  auto shownRows = [&frm] { return g_list_model_get_n_items(G_LIST_MODEL(frm.List.get_model()->gobj())); };
  LoadPage("a.test");
  // The list is filled from the main loop some time after the events, so the test waits up to the
  // limit given instead of checking at once.
  ASSERT_TRUE(WaitUntil([&] { return shownRows() == 4u; }, 10)) << shownRows();

  frm.close();
  Pump();
  // This page replaces the first while the window is hidden. With the late request that makes five
  // rows, which must be there as soon as Open returns, with no further wait.
  LoadPage("b.test");
  Start(5, "http://b.test/late.js");
  Open();
  EXPECT_EQ(shownRows(), 5u);
  EXPECT_EQ(frm.VisibleEntry(4)->Url, "http://b.test/late.js");
}

TEST_F(NetworkLogWindowTest, TheRowsOnScreenAreDrawnAgainAsTheirRequestsProgress) {
  auto& frm = Open();
  // The texts of the list's cells as drawn now.
  auto cellTexts = [&frm] {
    std::vector<std::string> texts;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& aWidget) {
      // Only mapped labels count, since a list may hold on to cell widgets that are not on screen.
      // Column headings are labels too, so they are among the texts; the search below compares
      // whole texts.
      if (auto* label = dynamic_cast<Gtk::Label*>(&aWidget); label && label->get_mapped())
        texts.push_back(label->get_text());
      for (auto* child = aWidget.get_first_child(); child; child = child->get_next_sibling()) walk(*child);
    };
    walk(frm.List);
    return texts;
  };
  auto drawn = [&](const std::string& aText) {
    const auto texts = cellTexts();
    return std::find(texts.begin(), texts.end(), aText) != texts.end();
  };
  Start(1, "http://a.test/slow-answer");
  ASSERT_TRUE(WaitUntil([&] { return drawn("/slow-answer"); }, 10));
  // Makes sure the text is not on screen beforehand, so finding it after the answer proves a
  // redraw.
  EXPECT_FALSE(drawn("207"));
  Answer(1, 207, "text/plain");
  EXPECT_TRUE(WaitUntil([&] { return drawn("207"); }, 10));
  // Sorted by a column, a row that changes is drawn again at its new place.
  frm.SortBy("Status");
  Start(2, "http://a.test/second");
  ASSERT_TRUE(WaitUntil([&] { return drawn("/second"); }, 10));
  Answer(2, 208, "text/plain");
  EXPECT_TRUE(WaitUntil([&] { return drawn("208"); }, 10));
  // Ascending by status, 207 stays ahead of 208, so the first request keeps the top row.
  EXPECT_EQ(frm.VisibleEntry(0)->Status, 207);
}
