// The record on the real engine: a page with a redirect, an iframe, a fetch,
// a failed and a blocked request leaves a visit whose requests are the
// network log's rows, field by field, and still are when the file is opened
// again.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "engine/header_lines.h"
#include "engine/webkit/commands/block_images.h"
#include "mainwindow/quillet_frm.h"
#include "netlog/network_log.h"
#include "record/recorder.h"
#include "tests/record/record_test_support.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_png.h"
#include "tests/support/test_server.h"

namespace {

// Binding to port 0 lets the kernel choose a free port. The socket never listens and is closed
// again, so a connection to the returned port is refused, which gives the page its failed request.
int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // Overwrites address with the port the kernel chose, in network byte order, hence the ntohs
  // below.
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Puts the log's headers in the form the record is expected to store: redacted, one per line, each
// ended by a newline.
std::string Lines(const std::vector<TCoreWebView2HttpHeader>& aHeaders) {
  std::string text;
  for (const auto& header : aHeaders) text += FormatHeaderLine(RedactedHeader(header)) + "\n";
  return text;
}

// Spells the names out instead of asking the record for them, so a wrong mapping from the log's
// outcome to the record's shows up as a difference.
const char* OutcomeName(TRequestOutcome aOutcome) {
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

class RecordEngineTest : public EngineWindowTest {
 protected:
  void SetUp() override {
    EngineWindowTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone; without this check the
    // code below would go on to use the browser.
    if (HasFatalFailure()) return;
    // The redirect and its target are separate rows in the log, /start and /page.
    Server.RouteRedirect("/start", "/page", 302);
    Server.RouteContent("/frame", "text/html", "<html><body><img src=/logo.png></body></html>");
    Server.RouteContent("/logo.png", "image/png", Png);
    Server.RouteContent("/blocked.png", "image/png", Png);
    Server.RouteContent("/favicon.ico", "image/png", Png);
    Server.RouteContent("/api", "application/json", "{\"ok\":true}");
    // The refused image supplies the failure, while the Authorization and Set-Cookie values are
    // secrets to look for in the file later. The script puts the fetched text in the title, which
    // tells the test that the body has been read.
    Server.RouteContent(
        "/page", "text/html",
        "<html><head><title>record page</title></head><body><iframe src=/frame></iframe>"
        "<img src=http://127.0.0.1:" + std::to_string(ClosedPort()) + "/refused.png>"
        "<script>fetch('/api', {headers: {'Authorization': 'Bearer CREDSECRET'}})"
        ".then(r => r.text()).then(t => document.title = 'fetched ' + t);</script></body></html>",
        200, {{"Set-Cookie", "sid=COOKIESECRET; Path=/"}});
    TRecordOptions options = StoreOptions(Profile);
    Recorder = std::make_unique<TRecorder>(options);
    Follower = Recorder->Follow(*FBrowser);
  }
  void TearDown() override {
    // The follower came from the recorder and follows the browser, so it goes first, and both go
    // before the base class takes the window down. Resetting again after the test has done so is
    // harmless.
    Follower.reset();
    Recorder.reset();
    EngineWindowTest::TearDown();
  }
  const TNetworkLog& Log() const { return Window->NetworkLog(); }
  // Compares the path alone, so it also finds /refused.png, which is on another port. One finished
  // entry with that path is enough.
  bool Ended(const std::string& aPath) const {
    for (const auto& e : Log().Entries())
      if (e->Path() == aPath && e->Finished()) return true;
    return false;
  }
  std::string Listing() const {
    std::string text;
    for (const auto& e : Log().Entries()) text += e->Method + " " + e->Url + " -> " + e->StatusLabel() + "\n";
    return text;
  }

  // Declared before the recorder, so the directory with the record's file is destroyed after it.
  TTempProfile Profile;
  TTestServer Server;
  std::string Png = MakeTestPng();
  std::unique_ptr<TRecorder> Recorder;
  std::unique_ptr<TRecordFollower> Follower;
};

TEST_F(RecordEngineTest, TheVisitHoldsTheLogsRowsAndKeepsThemAcrossAReopening) {
  ASSERT_EQ(GoAndWait(Server.Url("/start")), 200);
  ASSERT_TRUE(WaitUntil([&] {
    for (const char* path : {"/start", "/page", "/frame", "/logo.png", "/api", "/refused.png"})
      if (!Ended(path)) return false;
    return FBrowser->DocumentTitle() == "fetched {\"ok\":true}";
  })) << Listing();
  // Blocking starts after the first load has ended, so /logo.png completes and /blocked.png is the
  // one blocked request.
  Window->ClickMenuItem("Blockimages1");
  ASSERT_TRUE(WaitUntil([&] { return FBrowser->FiltersPart()->BlockingApplied(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE); }));
  // The closing 1 makes the script's value a number instead of the DOM node that appendChild
  // returns.
  EvalJs("var i = document.createElement('img'); i.src = '/blocked.png'; document.body.appendChild(i); 1");
  ASSERT_TRUE(WaitUntil([&] { return Ended("/blocked.png"); })) << Listing();
  // The engine's own asks (the icon) end too; the record writes a request when it ends.
  ASSERT_TRUE(WaitUntil([&] {
    return std::all_of(Log().Entries().begin(), Log().Entries().end(),
                       [](const TNetworkLogEntryPtr& e) { return e->Finished(); });
  })) << Listing();
  // Requests reach the file in batches; this brings in what is still waiting before the store is
  // queried.
  ASSERT_TRUE(Recorder->Store().Flush());

  // Runs against the live store and again against the reopened file, with the log in the window as
  // the reference both times. An ASSERT in here leaves just the lambda, so the caller has to look
  // at HasFailure.
  auto check = [&](TRecordStore& aStore) {
    const auto visits = aStore.Search({});
    ASSERT_EQ(visits.size(), 1u);
    const TRecordVisit& visit = visits[0];
    EXPECT_EQ(visit.Address, Server.Url("/start"));
    EXPECT_EQ(visit.FinalAddress, Server.Url("/page"));
    EXPECT_EQ(visit.Title, "fetched {\"ok\":true}");
    EXPECT_EQ(visit.Status, 200);
    EXPECT_EQ(visit.Host, "127.0.0.1");
    EXPECT_EQ(visit.RequestCount, static_cast<std::int64_t>(Log().Count()));
    EXPECT_EQ(visit.BlockedCount, 1);
    EXPECT_TRUE(visit.CertificateSha256.empty());
    const auto rows = aStore.Requests(visit.Id);
    ASSERT_EQ(rows.size(), Log().Count()) << Listing();
    // By address and start: rows that started in one microsecond keep their order apart.
    std::multimap<std::pair<std::string, std::int64_t>, const TRecordRequest*> byStart;
    // Holds pointers into rows, which stays unchanged for as long as the map is used.
    for (const auto& row : rows) byStart.emplace(std::make_pair(row.Address, row.StartedUs), &row);
    for (const auto& entry : Log().Entries()) {
      SCOPED_TRACE(entry->Url);
      auto it = byStart.find({entry->Url, entry->WallClockUs});
      ASSERT_NE(it, byStart.end());
      const TRecordRequest& row = *it->second;
      // Each match is used up, so two entries with the same address and start need two rows. With
      // the equal sizes checked above, this pairs log and record one to one.
      byStart.erase(it);
      EXPECT_EQ(row.Method, entry->Method);
      EXPECT_EQ(row.Host, entry->Host().substr(0, entry->Host().find(':')));
      EXPECT_EQ(row.MainResource, entry->IsMainResource);
      EXPECT_FALSE(row.ThirdParty);  // all on 127.0.0.1
      EXPECT_EQ(row.Status, entry->Status);
      EXPECT_EQ(row.StatusText, entry->StatusText);
      EXPECT_EQ(row.Type, entry->MimeType);
      EXPECT_EQ(std::string(RecordOutcomeName(row.Outcome)), OutcomeName(*entry->Outcome));
      EXPECT_EQ(row.Message, entry->Message);
      EXPECT_EQ(row.RedirectTo, entry->RedirectUrl);
      EXPECT_EQ(row.BodySize, entry->BodySize);
      EXPECT_EQ(row.ContentSize, entry->ContentSize);
      // The log holds points in time and the record offsets from the start: a start of 1000 and a
      // response at 1500 give 500. A negative ResponseUs means no response and is stored as -1.
      EXPECT_EQ(row.ResponseAfterUs, entry->ResponseUs >= 0 ? entry->ResponseUs - entry->StartUs : -1);
      EXPECT_EQ(row.EndAfterUs, entry->EndUs - entry->StartUs);
      EXPECT_EQ(row.RequestHeaders, Lines(entry->RequestHeaders));
      EXPECT_EQ(row.ResponseHeaders, Lines(entry->ResponseHeaders));
    }
  };
  check(Recorder->Store());
  if (HasFailure()) return;

  // As after a restart: the file alone.
  Follower.reset();
  Recorder.reset();
  TRecordStore reopened(StoreOptions(Profile));
  // No message means the file was taken as it is, not moved aside for a new one.
  EXPECT_TRUE(reopened.TakeMessages().empty());
  check(reopened);
  // Lines redacts the expected headers itself, so this looks for the secrets in the stored columns
  // directly, through a reader that shares no code with the store.
  EXPECT_EQ(PythonSqlite(Profile.File(),
                         "print(db.execute(\"SELECT count(*) FROM requests WHERE request_headers LIKE '%CREDSECRET%'"
                         " OR response_headers LIKE '%COOKIESECRET%'\").fetchone()[0])\n"),
            "0\n");
}

}  // namespace
