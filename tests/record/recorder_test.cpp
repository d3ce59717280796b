// The recorder against the scripted engine: the rows it writes are the
// network log's rows for the same events, field by field, with the HAR's
// redaction of credentials.
#include <gtest/gtest.h>

#include <glib.h>

#include "engine/header_lines.h"
#include "netlog/network_log.h"
#include "record/recorder.h"
#include "tests/netlog/request_events.h"
#include "tests/record/record_test_support.h"
#include "tests/support/scripted_engine.h"

namespace {

TRecordOptions Options(const TTempProfile& aProfile) {
  TRecordOptions options = StoreOptions(aProfile);
  // The events' clock is fixed in the past; nothing may be dropped for it.
  options.MaxAge = std::chrono::hours(24 * 365 * 100);
  return options;
}

// Moves both clocks on by one millisecond per id, so request 3 starts 3000 microseconds after the
// common base. Start times are therefore distinct and follow the ids, and the wall and monotonic
// clocks stay in step.
TNetworkRequestStarted Started(std::uint64_t aId, const std::string& aUrl, bool aNavigation, bool aMain,
                               std::vector<TCoreWebView2HttpHeader> aHeaders = {}) {
  TNetworkRequestStarted e = StartedEvent(aId, aUrl, aNavigation);
  e.IsMainResource = aMain;
  e.RequestHeaders = std::move(aHeaders);
  e.WallClockUs += static_cast<std::int64_t>(aId) * 1000;
  e.MonotonicUs += static_cast<std::int64_t>(aId) * 1000;
  return e;
}

// Makes the content twice the body, for instance 1000 for a body of 500, so that a row with the
// two sizes swapped would fail the comparison. Requests that got no body pass -1.
TNetworkRequestFinished Ended(std::uint64_t aId, TRequestOutcome aOutcome, std::int64_t aSize = 10,
                              const std::string& aRedirect = "", const std::string& aMessage = "") {
  TNetworkRequestFinished e = EndEvent(aId, aOutcome, aSize);
  e.RedirectUrl = aRedirect;
  e.Message = aMessage;
  e.ContentSize = aSize * 2;
  return e;
}

// The stored names are spelled out here and not taken from RecordOutcomeName, so a changed
// spelling fails the test. There is no default case, which lets the compiler warn when an outcome
// is added without a name.
const char* ExpectedOutcome(TRequestOutcome aOutcome) {
  switch (aOutcome) {
    case TRequestOutcome::Completed: return "done";
    case TRequestOutcome::Blocked: return "blocked-media";
    case TRequestOutcome::ContentFiltered: return "content-filtered";
    case TRequestOutcome::Failed: return "failed";
    case TRequestOutcome::Cancelled: return "cancelled";
    case TRequestOutcome::CertificateError: return "certificate-error";
  }
  return "";
}

std::string Lines(const std::vector<TCoreWebView2HttpHeader>& aHeaders) {
  std::string text;
  for (const auto& header : aHeaders)
    text += header.Name + ": " + (IsCredentialHeader(header.Name) ? "[redacted]" : header.Value) + "\n";
  return text;
}

// Attaches a network log and a recorder to the same scripted browser. Both see the same events, so
// the log serves as the reference for the recorder's rows.
class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log.Attach(Browser);
    Follower = Recorder.Follow(Browser);
  }
  // A page: a redirect, its document, a third-party script with a cookie,
  // a failed, a filtered and a blocked image, one refused certificate.
  void LoadPage() {
    Browser.OnNetworkRequestStarted.emit(Started(1, "http://site.example/start", true, true));
    Browser.OnNetworkResponseArrived.emit(AnswerEvent(1, 302, "text/html", {{"Location", "https://www.site.example/"}}));
    Browser.OnNetworkRequestFinished.emit(Ended(1, TRequestOutcome::Completed, 0, "https://www.site.example/"));
    // The redirect's target is a main resource but not a new navigation, so it stays in the visit
    // that request 1 began.
    Browser.OnNetworkRequestStarted.emit(Started(2, "https://www.site.example/", false, true));
    Browser.OnNetworkResponseArrived.emit(
        AnswerEvent(2, 200, "text/html", {{"Set-Cookie", "id=secret"}, {"Content-Type", "text/html"}}));
    Browser.OnNetworkRequestStarted.emit(
        Started(3, "https://cdn.other.test/lib.js", false, false, {{"Cookie", "a=b"}, {"Accept", "*/*"}}));
    Browser.OnNetworkResponseArrived.emit(AnswerEvent(3, 200, "text/javascript"));
    Browser.OnNetworkRequestFinished.emit(Ended(3, TRequestOutcome::Completed, 500));
    Browser.OnNetworkRequestStarted.emit(Started(4, "https://img.site.example/a.png", false, false,
                                                 {{"Authorization", "Basic eA=="}}));
    Browser.OnNetworkRequestFinished.emit(Ended(4, TRequestOutcome::Failed, -1, "", "Connection refused"));
    Browser.OnNetworkRequestStarted.emit(Started(5, "https://ads.test/x.js", false, false));
    Browser.OnNetworkRequestFinished.emit(Ended(5, TRequestOutcome::ContentFiltered, -1));
    Browser.OnNetworkRequestStarted.emit(Started(6, "https://www.site.example/big.jpg", false, false));
    Browser.OnNetworkRequestFinished.emit(Ended(6, TRequestOutcome::Blocked, -1));
    Browser.OnNetworkRequestStarted.emit(Started(7, "https://bad.test/", false, false));
    Browser.OnNetworkRequestFinished.emit(Ended(7, TRequestOutcome::CertificateError, -1));
    // The document ends after the requests that started later than it did, so the requests do not
    // finish in the order in which they started.
    Browser.OnNetworkRequestFinished.emit(Ended(2, TRequestOutcome::Completed, 1000));
    Browser.TitleText = "The site";
    Browser.OnDocumentTitleChanged.emit();
    // The certificate is set before the navigation completes, and the title before its event
    // above, because neither event carries the value with it.
    Browser.Certificate.State = TPageCertificate::TState::Secure;
    Browser.Certificate.Chain.push_back({});
    Browser.Certificate.Chain.back().Sha256 = "AB:CD:EF";
    Browser.OnNavigationCompleted.emit(TCoreWebView2NavigationCompletedEventArgs(true, 200));
  }

  // The order matters on the way out: the follower goes first, then the recorder, and the folder
  // last, once nothing uses the database any more.
  TTempProfile Profile;
  TScriptedBrowser Browser;
  TNetworkLog Log;
  TRecorder Recorder{Options(Profile)};
  std::unique_ptr<TRecordFollower> Follower;
};

TEST_F(RecorderTest, AVisitHoldsTheNetworkLogsRowsFieldByField) {
  LoadPage();
  ASSERT_TRUE(Recorder.Store().Flush());
  const auto visits = Recorder.Store().Search({});
  ASSERT_EQ(visits.size(), 1u);
  const TRecordVisit& visit = visits[0];
  EXPECT_EQ(visit.Address, "http://site.example/start");
  EXPECT_EQ(visit.FinalAddress, "https://www.site.example/");
  // Address keeps what was first asked for, while the host is that of the final address after the
  // redirect. Site drops the www part.
  EXPECT_EQ(visit.Host, "www.site.example");
  EXPECT_EQ(visit.Site, "site.example");
  EXPECT_EQ(visit.Title, "The site");
  EXPECT_EQ(visit.Status, 200);
  EXPECT_EQ(visit.CertificateSha256, "AB:CD:EF");
  EXPECT_EQ(visit.Window, Follower->Window());
  EXPECT_EQ(visit.StartedUs, Log.At(0)->WallClockUs);
  EXPECT_EQ(visit.RequestCount, 7);
  // These are the filtered and the blocked image or script, requests 5 and 6. The failed request
  // and the refused certificate do not count as blocked.
  EXPECT_EQ(visit.BlockedCount, 2);
  EXPECT_EQ(visit.ThirdPartyHosts, 3);  // cdn.other.test, ads.test, bad.test

  auto rows = Recorder.Store().Requests(visit.Id);
  // Equal counts have to be certain before the loop, which uses one index for both lists.
  ASSERT_EQ(rows.size(), Log.Count());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TNetworkLogEntry& entry = *Log.At(i);
    const TRecordRequest& row = rows[i];
    SCOPED_TRACE(entry.Url);
    EXPECT_EQ(row.Address, entry.Url);
    EXPECT_EQ(row.Method, entry.Method);
    EXPECT_EQ(row.StartedUs, entry.WallClockUs);
    EXPECT_EQ(row.Host, entry.Host());
    EXPECT_EQ(row.MainResource, entry.IsMainResource);
    EXPECT_EQ(row.Status, entry.Status);
    EXPECT_EQ(row.Type, entry.MimeType);
    // Outcome may be dereferenced because LoadPage ends all seven requests; an unfinished entry
    // would have none.
    EXPECT_EQ(RecordOutcomeName(row.Outcome), std::string(ExpectedOutcome(*entry.Outcome)));
    EXPECT_EQ(row.Message, entry.Message);
    EXPECT_EQ(row.RedirectTo, entry.RedirectUrl);
    EXPECT_EQ(row.BodySize, entry.BodySize);
    EXPECT_EQ(row.ContentSize, entry.ContentSize);
    // The log holds times on the monotonic clock, while a row holds offsets from the request's
    // start. Requests 4 to 7 had no response, which the row gives as -1.
    EXPECT_EQ(row.ResponseAfterUs, entry.ResponseUs >= 0 ? entry.ResponseUs - entry.StartUs : -1);
    EXPECT_EQ(row.EndAfterUs, entry.EndUs - entry.StartUs);
    EXPECT_EQ(row.RequestHeaders, Lines(entry.RequestHeaders));
    EXPECT_EQ(row.ResponseHeaders, Lines(entry.ResponseHeaders));
    // Third-party is judged by site and not by host: img.site.example belongs to site.example, as
    // the page does, while cdn.other.test does not.
    EXPECT_EQ(row.ThirdParty, RecordSiteOf(entry.Host()) != "site.example");
  }
  // The credentials never reach the file.
  EXPECT_EQ(PythonSqlite(Profile.File(),
                         "print(db.execute(\"SELECT count(*) FROM requests WHERE request_headers LIKE '%a=b%' OR "
                         "response_headers LIKE '%secret%' OR request_headers LIKE '%eA==%'\").fetchone()[0])\n"),
            "0\n");
}

TEST_F(RecorderTest, ANavigationBeginsAVisitAndLateRequestsStayWithTheirOwn) {
  Browser.OnNetworkRequestStarted.emit(Started(1, "https://one.example/", true, true));
  Browser.OnNetworkRequestFinished.emit(Ended(1, TRequestOutcome::Completed));
  Browser.OnNetworkRequestStarted.emit(Started(2, "https://one.example/slow", false, false));
  Browser.OnNetworkRequestStarted.emit(Started(3, "https://two.example/", true, true));
  // Request 2 ends after the second navigation has begun, but it started under the first page and
  // must be filed there.
  Browser.OnNetworkRequestFinished.emit(Ended(2, TRequestOutcome::Cancelled));
  Browser.OnNetworkRequestFinished.emit(Ended(3, TRequestOutcome::Completed));
  Browser.OnNetworkRequestStarted.emit(Started(4, "https://two.example/open", false, false));
  // The window closes with a request under way.
  Follower.reset();
  ASSERT_TRUE(Recorder.Store().Flush());
  const auto visits = Recorder.Store().Search({});
  ASSERT_EQ(visits.size(), 2u);
  // The newest visit comes first, so index 0 is the second page and index 1 the first.
  EXPECT_EQ(visits[0].Address, "https://two.example/");
  auto one = Recorder.Store().Requests(visits[1].Id);
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[1].Address, "https://one.example/slow");
  EXPECT_EQ(one[1].Outcome, TRecordOutcome::Cancelled);
  auto two = Recorder.Store().Requests(visits[0].Id);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].Address, "https://two.example/open");
  // Request 4 never had an end event. Letting the follower go must still write it, as cancelled,
  // and not lose it.
  EXPECT_EQ(two[1].Outcome, TRecordOutcome::Cancelled);
}

// Tests the two switches one at a time: Enabled on the recorder, then Recording on one window's
// follower. Enabled is turned on again in between, so that only the follower's flag can hold back
// the second page.
TEST_F(RecorderTest, NothingIsWrittenWhileOffOrForAPrivateWindow) {
  Recorder.Enabled = false;
  LoadPage();
  Recorder.Enabled = true;
  Follower->Recording = false;
  Browser.OnNetworkRequestStarted.emit(Started(20, "https://private.example/", true, true));
  Browser.OnNetworkRequestFinished.emit(Ended(20, TRequestOutcome::Completed));
  // Without the flush, the zeros could just mean that rows were still on their way to the file.
  ASSERT_TRUE(Recorder.Store().Flush());
  EXPECT_EQ(Recorder.Store().Totals().Visits, 0);
  EXPECT_EQ(Recorder.Store().Totals().Requests, 0);
}

// The store's status must reach listeners on the thread that runs the main loop, since they may
// touch widgets there.
TEST(Recorder, TellsTheStoresStatusOnTheMainLoop) {
  TTempProfile profile;
  ASSERT_TRUE(g_file_set_contents(profile.File().c_str(), "not a database at all, not at all", -1, nullptr));
  TRecorder recorder(Options(profile));
  std::vector<TRecordStatus> told;
  const std::thread::id mainThread = std::this_thread::get_id();
  // Once false it stays false, so a single call on another thread is enough to fail the test.
  bool onMain = true;
  recorder.OnStatusChanged.connect([&](const TRecordStatus& aStatus) {
    onMain = onMain && std::this_thread::get_id() == mainThread;
    told.push_back(aStatus);
  });
  ASSERT_TRUE(recorder.Store().Flush());
  const std::int64_t deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  // The statuses are delivered by the default main context, so the test has to run it by hand. It
  // goes on past earlier states until the last one told is Recording, or until five seconds have
  // gone.
  while ((told.empty() || told.back().State != TRecordState::Recording) && g_get_monotonic_time() < deadline)
    g_main_context_iteration(nullptr, TRUE);
  ASSERT_FALSE(told.empty());
  EXPECT_TRUE(onMain);
  // The final state is Recording although the file was unusable: it was moved aside, and the
  // message names where it went.
  EXPECT_EQ(told.back().State, TRecordState::Recording);
  EXPECT_NE(told.back().Message.find("moved aside as record-corrupt-"), std::string::npos) << told.back().Message;
}

}  // namespace
