// The record's window over the scripted engine, on a real store in a
// temporary profile: search, a visit's requests, the two host reports,
// Save as HAR, Clear record and "Keep a record".
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <glib.h>
#include <json-glib/json-glib.h>

#include "dialogs/record_frm.h"
#include "record/record_settings.h"
#include "record/recorder.h"
#include "tests/netlog/har_check.h"
#include "tests/netlog/request_events.h"
#include "tests/record/record_test_support.h"
#include "tests/support/test_files.h"
#include "tests/support/window_fixture.h"

namespace {

// One day in microseconds, 86,400,000,000. The first factor is 64 bits wide so that the whole
// product is computed in 64 bits; as a 32-bit int it would overflow.
constexpr std::int64_t Day = std::int64_t{24} * 3600 * 1000000;

// Stands in for the application's window opener and keeps the addresses it was asked for, so that
// a test can check what would have been opened. A request without an address is kept as an empty
// string.
class TScriptedOpener final : public TWindowOpener {
 public:
  std::vector<std::string> Opened;
  void OpenWindow(const std::optional<std::string>& aAddress) override { Opened.push_back(aAddress.value_or("")); }
  bool OpenRequestedWindow(TCoreWebView2NewWindowRequestedEventArgs&) override { return false; }
};

// Gives the local calendar day of a time in microseconds, in the form the From and To fields take.
// It has to be local time, because ParseRecordDate reads a date as the start of a local day.
std::string Date(std::int64_t aUs) {
  GDateTime* time = g_date_time_new_from_unix_local(aUs / 1000000);
  char* text = g_date_time_format(time, "%Y-%m-%d");
  std::string result = text;
  g_free(text);
  g_date_time_unref(time);
  return result;
}

std::vector<std::string> Addresses(const std::vector<TRecordVisit>& aVisits) {
  std::vector<std::string> addresses;
  for (const auto& visit : aVisits) addresses.push_back(visit.Address);
  return addresses;
}

const std::string NewsToday = "https://news.example/today";
const std::string ShopCart = "https://shop.example/cart";
const std::string NewsSport = "https://news.example/sport";

// Runs the window on a TRecorder whose store lies in the temporary profile. Tests put rows there
// in two ways: AddVisit writes straight to the store, while LoadPage sends browser events through
// the recorder.
class RecordWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    TRecordOptions options = StoreOptions(Profile);
    // The scripted events' clock lies in the past.
    options.MaxAge = std::chrono::hours(24 * 365 * 100);
    FRecorder = std::make_unique<TRecorder>(options);
    // The base fixture's pointers are set before MakeReadyWindow, so that the window is made with
    // this recorder and this opener.
    Recorder = FRecorder.get();
    Windows = &Opener;
    MakeReadyWindow();
  }
  void TearDown() override {
    // The follower was made from Browser, so it goes before the base fixture takes its own things
    // down.
    Follower.reset();
    WindowTest::TearDown();
  }

  // Bypasses the recorder, so the counts that belong to the visit are worked out here from
  // aRequests. The token ties the requests to their visit, which is begun before the first of them
  // is added.
  void AddVisit(const std::string& aAddress, std::int64_t aStartedUs, const std::string& aTitle,
                const std::vector<TRecordRequest>& aRequests) {
    auto& store = FRecorder->Store();
    const auto token = store.NewVisitToken();
    TRecordVisit visit = MakeVisit(aAddress, aStartedUs, aTitle);
    visit.RequestCount = static_cast<std::int64_t>(aRequests.size());
    // Only the two blocking outcomes count; a failed or cancelled request does not. The four
    // requests of NewsToday include one ContentFiltered, which gives 1.
    visit.BlockedCount = std::count_if(aRequests.begin(), aRequests.end(), [](const TRecordRequest& r) {
      return r.Outcome == TRecordOutcome::ContentFiltered || r.Outcome == TRecordOutcome::BlockedMedia;
    });
    store.BeginVisit(token, visit);
    for (const auto& request : aRequests) store.AddRequest(token, request);
  }

  // Two visits of news.example and one of shop.example, three days apart;
  // both sites' pages asked tracker.test, news.example's also a filtered ads.test.
  void FillRecord() {
    // Counted back from the real clock, because the tests search by dates relative to today. The
    // offsets of 10, 20 and 30 microseconds give the requests of a visit distinct, ordered start
    // times.
    const std::int64_t now = g_get_real_time();
    TRecordRequest page = MakeRequest(NewsToday, now - 3 * Day);
    page.MainResource = true;
    // Written already redacted, since these rows do not pass through the recorder. The HAR test
    // looks for this mark in the saved file.
    page.RequestHeaders = "Accept: text/html\nCookie: [redacted]\n";
    page.ResponseHeaders = "Content-Type: text/html\n";
    AddVisit(NewsToday, now - 3 * Day, "Morning headlines",
             {page, MakeRequest("https://cdn.news.example/a.css", now - 3 * Day + 10),
              MakeRequest("https://tracker.test/pixel", now - 3 * Day + 20, true),
              MakeRequest("https://ads.test/x.js", now - 3 * Day + 30, true, TRecordOutcome::ContentFiltered)});
    AddVisit(ShopCart, now - 2 * Day, "Your basket",
             {MakeRequest(ShopCart, now - 2 * Day), MakeRequest("https://tracker.test/pixel", now - 2 * Day + 10, true),
              MakeRequest("https://tracker.test/pixel?2", now - 2 * Day + 20, true)});
    AddVisit(NewsSport, now - Day, "Sport results", {MakeRequest(NewsSport, now - Day)});
    // The rows have to be in the store before a test searches it. A failed assertion here returns
    // from this helper only, not from the test that called it.
    ASSERT_TRUE(FRecorder->Store().Flush());
  }

  TRecordFrm& Open() {
    Window->ClickMenuItem("Record1");
    Pump();
    TRecordFrm* frm = Window->RecordFrm();
    EXPECT_NE(frm, nullptr);
    return *frm;
  }

  // Gives the visit's index in the form's current list. An address that is not listed gives the
  // list's size, one past the last row.
  std::size_t RowOf(TRecordFrm& aFrm, const std::string& aAddress) {
    const auto addresses = Addresses(aFrm.Visits());
    return static_cast<std::size_t>(std::find(addresses.begin(), addresses.end(), aAddress) - addresses.begin());
  }

  // A page through the browser's request events, as the recorder sees them.
  void LoadPage(const std::string& aUrl) {
    // One follower serves all the loads of a test; a second one on the same browser would see the
    // same events again.
    if (!Follower) Follower = FRecorder->Follow(Browser);
    // Static, so the ids go on from 101 across tests and do not repeat within a run. The id is
    // what ties the start, answer and end below to one request.
    static std::uint64_t id = 100;
    ++id;
    Browser.OnNetworkRequestStarted.emit(StartedEvent(id, aUrl, true));
    Browser.OnNetworkResponseArrived.emit(AnswerEvent(id, 200, "text/html"));
    Browser.OnNetworkRequestFinished.emit(EndEvent(id, TRequestOutcome::Completed, 100));
    Browser.OnNavigationCompleted.emit(TCoreWebView2NavigationCompletedEventArgs(true, 200));
  }

  // Members are destroyed in reverse order: the follower goes before the recorder it came from,
  // and the folder is removed only after the recorder has gone.
  TTempProfile Profile;
  TScriptedOpener Opener;
  std::unique_ptr<TRecorder> FRecorder;
  std::unique_ptr<TRecordFollower> Follower;
};

// The form does not exist until it is first asked for. Closing it keeps the object, which is why
// the same pointer is expected when the menu item shows it again.
TEST_F(RecordWindowTest, RecordIsTheMenusLastItemAndCtrlHOpensTheSameWindow) {
  EXPECT_EQ(Window->RecordFrm(), nullptr);
  EXPECT_TRUE(Window->HandleShortcut(GDK_KEY_h, Gdk::ModifierType::CONTROL_MASK));
  TRecordFrm* frm = Window->RecordFrm();
  ASSERT_NE(frm, nullptr);
  EXPECT_TRUE(frm->get_visible());
  EXPECT_EQ(frm->get_title(), "Record");
  frm->close();
  Window->ClickMenuItem("Record1");
  EXPECT_EQ(Window->RecordFrm(), frm);
  EXPECT_TRUE(frm->get_visible());
}

// Runs the cases on one form in turn, so a case also checks that nothing of the search before it
// is left over.
TEST_F(RecordWindowTest, SearchesByWordsHostAndDatesNewestFirst) {
  FillRecord();
  auto& frm = Open();
  const std::int64_t now = g_get_real_time();
  struct TCase {
    std::string Text, From, To;
    std::vector<std::string> Expected;
  };
  // Words, host and dates must all match. "results" is in the title of the news.example sport
  // page, so together with host:shop.example it finds nothing. From three days ago to two days ago
  // covers NewsToday and ShopCart, and the host then leaves NewsToday.
  const std::vector<TCase> cases = {
      {"", "", "", {NewsSport, ShopCart, NewsToday}},
      {"basket", "", "", {ShopCart}},       // a word of a title
      {"headlines", "", "", {NewsToday}},
      {"sport", "", "", {NewsSport}},        // a word of an address
      {"host:shop.example", "", "", {ShopCart}},
      {"host:news.example", "", "", {NewsSport, NewsToday}},
      {"results host:shop.example", "", "", {}},
      {"", Date(now - Day), "", {NewsSport}},
      {"", "", Date(now - 3 * Day), {NewsToday}},  // the To day is included
      {"host:news.example", Date(now - 3 * Day), Date(now - 2 * Day), {NewsToday}},
      {"nothing-like-this", "", "", {}},
      {"", "not a date", "", {NewsSport, ShopCart, NewsToday}},  // left out, and marked
  };
  for (const auto& c : cases) {
    frm.SetSearch(c.Text, c.From, c.To);
    g_signal_emit_by_name(frm.SearchBtn.gobj(), "clicked");
    EXPECT_EQ(Addresses(frm.Visits()), c.Expected) << "'" << c.Text << "' from '" << c.From << "' to '" << c.To << "'";
    EXPECT_EQ(frm.VisitLines().size(), c.Expected.size());
    // Only the last case has an unreadable date; in the others the field must stay unmarked,
    // whether it is empty or holds a good date.
    EXPECT_EQ(frm.FromEdt.has_css_class("error"), c.From == "not a date") << c.From;
  }
}

TEST_F(RecordWindowTest, AChosenVisitShowsItsRequestsAndOpensInANewWindow) {
  FillRecord();
  auto& frm = Open();
  ASSERT_EQ(frm.Visits().size(), 3u);
  const auto lines = frm.VisitLines();
  const std::size_t row = RowOf(frm, NewsToday);
  ASSERT_LT(row, lines.size());
  EXPECT_NE(lines[row].find("Morning headlines"), std::string::npos) << lines[row];
  // Of the four requests, tracker.test and ads.test are the third-party hosts, and ads.test is the
  // blocked one. cdn.news.example belongs to the page's own site and is not counted as
  // third-party.
  EXPECT_NE(lines[row].find("4 requests, 2 third-party hosts, 1 blocked"), std::string::npos) << lines[row];

  frm.SelectVisit(row);
  ASSERT_EQ(frm.Requests().size(), 4u);
  const auto requests = frm.RequestLines();
  ASSERT_EQ(requests.size(), 4u);
  // rfind with position 0 matches only at the start, so this is a prefix test. The figures come
  // from MakeRequest: a size of 100, and an end 2000 microseconds after the start, shown as 2 ms.
  EXPECT_EQ(requests[0].rfind("GET  " + NewsToday + "  200  text/html  100 bytes  2 ms", 0), 0u) << requests[0];
  EXPECT_NE(requests[3].find("blocked by content filter"), std::string::npos) << requests[3];
  EXPECT_NE(requests[3].find("third-party"), std::string::npos) << requests[3];
  // The list shows them in the network log's columns.
  EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(frm.RequestView.get_model()->gobj())), 4u);
  std::vector<std::string> titles;
  auto columns = frm.RequestView.get_columns();
  for (guint i = 0; i < columns->get_n_items(); ++i)
    titles.push_back(std::dynamic_pointer_cast<Gtk::ColumnViewColumn>(columns->get_object(i))->get_title());
  EXPECT_EQ(titles, (std::vector<std::string>{"#", "Method", "Status", "Type", "Host", "Path", "Size", "Time (ms)"}));
  // Choosing another visit must replace the rows, not add to them: 1 here, where adding would give
  // 5. NewsToday is then chosen again for the Open button.
  frm.SelectVisit(RowOf(frm, NewsSport));
  EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(frm.RequestView.get_model()->gobj())), 1u);
  frm.SelectVisit(RowOf(frm, NewsToday));

  g_signal_emit_by_name(frm.OpenBtn.gobj(), "clicked");
  EXPECT_EQ(Opener.Opened, std::vector<std::string>{NewsToday});
}

// Covers both directions: which sites' pages asked a given host, and which third-party hosts a
// site's pages asked.
TEST_F(RecordWindowTest, TheHostReportsListOtherSitesAndThirdPartyHostsWithCounts) {
  FillRecord();
  auto& frm = Open();
  frm.HostEdt.set_text("tracker.test");
  g_signal_emit_by_name(frm.SitesBtn.gobj(), "clicked");
  ASSERT_EQ(frm.HostVisits().size(), 2u);
  // Newest visit first, with requests counted and not distinct addresses: ShopCart asked for
  // /pixel and /pixel?2, which makes 2. NewsSport never asked tracker.test, so it is missing.
  EXPECT_EQ(frm.HostVisits()[0].Visit.Address, ShopCart);
  EXPECT_EQ(frm.HostVisits()[0].Requests, 2);
  EXPECT_EQ(frm.HostVisits()[1].Visit.Address, NewsToday);
  EXPECT_EQ(frm.HostVisits()[1].Requests, 1);
  ASSERT_EQ(frm.ReportLines().size(), 2u);
  EXPECT_NE(frm.ReportLines()[0].find("2 requests"), std::string::npos) << frm.ReportLines()[0];

  // Without a host typed, the chosen visit's host.
  frm.HostEdt.set_text("");
  // The sport page itself made no third-party request. The hosts expected below come from
  // NewsToday, so the report covers the visits of the whole host and not just the chosen one.
  frm.SelectVisit(RowOf(frm, NewsSport));
  g_signal_emit_by_name(frm.TalkedBtn.gobj(), "clicked");
  std::set<std::string> hosts;
  for (const auto& item : frm.TalkedTo()) {
    hosts.insert(item.Host);
    EXPECT_EQ(item.Requests, 1) << item.Host;
    EXPECT_EQ(item.Visits, 1) << item.Host;
    EXPECT_EQ(item.Blocked, item.Host == "ads.test" ? 1 : 0) << item.Host;
  }
  // Compared as a set, because both hosts have the same counts and their order is not part of the
  // check. cdn.news.example is left out as the site's own.
  EXPECT_EQ(hosts, (std::set<std::string>{"tracker.test", "ads.test"}));
  EXPECT_EQ(frm.ReportLines().size(), 2u);

  frm.HostEdt.set_text("nobody.test");
  g_signal_emit_by_name(frm.SitesBtn.gobj(), "clicked");
  EXPECT_TRUE(frm.HostVisits().empty());
  // An empty result still gives one line, a sentence that names the host, so the user can tell it
  // from a report that was not run.
  EXPECT_EQ(frm.ReportLines(), std::vector<std::string>{"No other site's page requested nobody.test."});
}

TEST_F(RecordWindowTest, SaveAsHarWritesTheChosenVisitAsAValidArchive) {
  FillRecord();
  TScratchFolder folder("quillet-record");
  auto& frm = Open();
  frm.SelectVisit(RowOf(frm, NewsToday));

  // Cancelling comes first, while no file exists yet, so the check that nothing was written means
  // something.
  Services.CancelFile();
  g_signal_emit_by_name(frm.SaveBtn.gobj(), "clicked");
  ASSERT_EQ(Services.FileDialogs.size(), 1u);
  ASSERT_EQ(Services.FileDialogs[0].Filters.size(), 1u);
  EXPECT_EQ(Services.FileDialogs[0].Filters[0].Pattern, "*.har");
  EXPECT_FALSE(g_file_test((folder / "visit.har").c_str(), G_FILE_TEST_EXISTS));

  // The name is accepted without an extension, and the archive is expected at visit.har.
  Services.AcceptFile(folder / "visit");
  g_signal_emit_by_name(frm.SaveBtn.gobj(), "clicked");
  std::string why;
  ASSERT_TRUE(HarPassesValidator(folder / "visit.har", why)) << why;
  EXPECT_TRUE(Services.DebugLines.empty());

  JsonParser* parser = json_parser_new();
  ASSERT_TRUE(json_parser_load_from_file(parser, (folder / "visit.har").c_str(), nullptr));
  JsonObject* log = json_object_get_object_member(json_node_get_object(json_parser_get_root(parser)), "log");
  JsonArray* entries = json_object_get_array_member(log, "entries");
  ASSERT_EQ(json_array_get_length(entries), 4u);
  std::vector<std::string> urls;
  for (guint i = 0; i < 4; ++i) {
    JsonObject* request = json_object_get_object_member(json_array_get_object_element(entries, i), "request");
    urls.push_back(json_object_get_string_member(request, "url"));
  }
  // The entries keep the order in which the requests started, and the filtered ads.test request is
  // among them although it had no answer.
  EXPECT_EQ(urls, (std::vector<std::string>{NewsToday, "https://cdn.news.example/a.css", "https://tracker.test/pixel",
                                            "https://ads.test/x.js"}));
  JsonObject* first = json_object_get_object_member(json_array_get_object_element(entries, 0), "response");
  EXPECT_EQ(json_object_get_int_member(first, "status"), 200);
  // The objects and arrays read above belong to the parser, so it is released only after their
  // last use.
  g_object_unref(parser);
  const std::string har = ReadFile(folder / "visit.har");
  EXPECT_NE(har.find("[redacted]"), std::string::npos);
  // Only the chosen visit.
  EXPECT_EQ(har.find(ShopCart), std::string::npos);
}

TEST_F(RecordWindowTest, ClearRecordAsksFirstThenClearsASiteOrEverything) {
  FillRecord();
  auto& frm = Open();
  // The requests are 4 for NewsToday, 3 for ShopCart and 1 for NewsSport, 8 in all.
  EXPECT_NE(frm.TotalsText().find("3 visits and 8 requests"), std::string::npos) << frm.TotalsText();

  frm.SelectVisit(RowOf(frm, NewsSport));
  g_signal_emit_by_name(frm.ClearSiteBtn.gobj(), "clicked");
  ASSERT_NE(frm.Question(), nullptr);
  EXPECT_NE(frm.Question()->MessageLbl.get_text().find("news.example"), std::string::npos);
  // Cancelling must leave the store as it was, with its three visits.
  g_signal_emit_by_name(frm.Question()->CancelBtn.gobj(), "clicked");
  Pump();
  EXPECT_EQ(FRecorder->Store().Totals().Visits, 3);

  frm.SelectVisit(RowOf(frm, NewsSport));
  g_signal_emit_by_name(frm.ClearSiteBtn.gobj(), "clicked");
  ASSERT_NE(frm.Question(), nullptr);
  g_signal_emit_by_name(frm.Question()->OkBtn.gobj(), "clicked");
  Pump();
  // Only the sport page was chosen, but both visits to news.example are gone, because the whole
  // site is cleared. The form's list and the store are checked separately, so a stale list would
  // show.
  EXPECT_EQ(Addresses(frm.Visits()), std::vector<std::string>{ShopCart});
  EXPECT_EQ(Addresses(FRecorder->Store().Search({})), std::vector<std::string>{ShopCart});

  g_signal_emit_by_name(frm.ClearAllBtn.gobj(), "clicked");
  ASSERT_NE(frm.Question(), nullptr);
  g_signal_emit_by_name(frm.Question()->OkBtn.gobj(), "clicked");
  Pump();
  EXPECT_TRUE(frm.Visits().empty());
  EXPECT_EQ(FRecorder->Store().Totals().Requests, 0);
  EXPECT_NE(frm.TotalsText().find("0 visits and 0 requests"), std::string::npos) << frm.TotalsText();
}

// Follows the switch through three places: the check box, the recorder's Enabled and the settings
// file, which must agree after each change.
TEST_F(RecordWindowTest, KeepARecordOffWritesNothingAndIsSavedInTheProfile) {
  const std::string settings = RecordSettingsFile(Profile.Dir());
  auto& frm = Open();
  EXPECT_TRUE(frm.KeepChk.get_active());
  EXPECT_TRUE(ReadKeepRecord(settings));  // on by default, with no file yet

  frm.KeepChk.set_active(false);
  EXPECT_FALSE(FRecorder->Enabled);
  EXPECT_FALSE(ReadKeepRecord(settings));
  LoadPage("https://off.example/");
  // Flushing first makes the zeros below mean that nothing was written, not that rows were still
  // waiting.
  ASSERT_TRUE(FRecorder->Store().Flush());
  EXPECT_EQ(FRecorder->Store().Totals().Visits, 0);
  EXPECT_EQ(FRecorder->Store().Totals().Requests, 0);

  frm.KeepChk.set_active(true);
  EXPECT_TRUE(FRecorder->Enabled);
  EXPECT_TRUE(ReadKeepRecord(settings));
  // The follower made while recording was off is used again here, so turning the record back on
  // must take effect without a new one.
  LoadPage("https://on.example/");
  ASSERT_TRUE(FRecorder->Store().Flush());
  g_signal_emit_by_name(frm.SearchBtn.gobj(), "clicked");
  EXPECT_EQ(Addresses(frm.Visits()), std::vector<std::string>{"https://on.example/"});
}

// The record is turned off only by a file that can be read and says so. A missing file and one
// that is not a key file both count as on.
TEST(RecordSettings, AMissingOrUnreadableFileKeepsTheRecord) {
  TTempProfile profile;
  const std::string file = RecordSettingsFile(profile.Dir());
  EXPECT_TRUE(ReadKeepRecord(file));
  ASSERT_TRUE(g_file_set_contents(file.c_str(), "not a key file \x01", -1, nullptr));
  EXPECT_TRUE(ReadKeepRecord(file));
  ASSERT_TRUE(WriteKeepRecord(file, false));
  EXPECT_FALSE(ReadKeepRecord(file));
  // Writing does not create a missing folder; it reports failure by returning false.
  EXPECT_FALSE(WriteKeepRecord(profile.Dir() + "/missing/record.ini", false));
}

// The expected value is built separately with GLib as local midnight, then turned from seconds
// into microseconds.
TEST(RecordWindow, DatesAreYearMonthDayAtTheLocalDaysStart) {
  GDateTime* start = g_date_time_new_local(2027, 1, 4, 0, 0, 0);
  const std::int64_t expected = g_date_time_to_unix(start) * 1000000;
  g_date_time_unref(start);
  EXPECT_EQ(ParseRecordDate("2027-01-04"), expected);
  // Having the right shape is not enough: 30 February and month 13 are refused, as is a date with
  // a character after it. The result is nullopt, since 0 would be a valid time.
  for (const char* text : {"", "2027-02-30", "2027-13-01", "2027-01-04x", "04/01/2027", "yesterday"})
    EXPECT_EQ(ParseRecordDate(text), std::nullopt) << text;
}

// The unusable file must be in place before the recorder is made, because it is the store's
// opening of it that is under test.
TEST(RecordWindow, SaysWhenTheFileWasMovedAside) {
  TTempProfile profile;
  // Filled with one letter, the file lacks the header that a SQLite database starts with.
  const std::string garbage(8192, 'Q');
  ASSERT_TRUE(g_file_set_contents(profile.File().c_str(), garbage.data(), static_cast<gssize>(garbage.size()), nullptr));
  TRecorder recorder(StoreOptions(profile));
  TScriptedServices services;
  TSaveDialog save(services, true);
  TRecordFrm frm(recorder, services, save, {}, RecordSettingsFile(profile.Dir()));
  // Waits until the store has dealt with the file, so that Refresh reads the settled status. That
  // status must tell of both the moved file and the recording that goes on after it.
  ASSERT_TRUE(recorder.Store().Flush());
  frm.Refresh();
  EXPECT_NE(frm.StatusText().find("moved aside"), std::string::npos) << frm.StatusText();
  EXPECT_NE(frm.StatusText().find("Recording."), std::string::npos) << frm.StatusText();
}

}  // namespace
