// The request log on the real engine: one page with every kind of request a
// page makes, each logged once with what became of it, and the HAR file of
// that run checked by Debian's validator and read back.
#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <json-glib/json-glib.h>

#include "dialogs/network_log_frm.h"
#include "netlog/network_log.h"
#include "common/text_file.h"
#include "engine/webkit/commands/block_images.h"
#include "mainwindow/quillet_frm.h"
#include "tests/netlog/har_check.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_png.h"
#include "tests/support/test_server.h"

namespace {

// A loopback port nothing listens on.
int ClosedPort() {
  // No listen call is ever made on this socket. It exists only to have the kernel hand out a free
  // port number.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in address is still zero from the {} above, so the kernel picks a free one;
  // getsockname is what tells which.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // Closing gives the port back, so a later connect to it is refused at once instead of hanging.
  close(fd);
  return ntohs(address.sin_port);
}

// Holds the page, its two servers and the helpers that read the log. SetUp only registers routes;
// nothing is requested until a test navigates. gtest builds a new object for each test, so routes
// and hit counts start afresh.
class NetworkLogEngineTest : public EngineWindowTest {
 protected:
  void SetUp() override {
    EngineWindowTest::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so without this check the setup
    // would go on without what the base was to prepare.
    if (HasFatalFailure()) return;
    Font = TextFile::ReadAll("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    // The font is reached only through this sheet: an engine fetches an @font-face source when
    // some text uses the family, hence the rule for p and the paragraph in the page.
    Server.RouteContent("/style.css", "text/css",
                        "@font-face { font-family: logfont; src: url(/font.ttf); } p { font-family: logfont; }");
    Server.RouteContent("/app.js", "application/javascript", "window.loaded = 1;");
    Server.RouteContent("/font.ttf", "font/ttf", Font);
    // The extra header is a marker that the HAR test looks for by name and value.
    Server.RouteContent("/logo.png", "image/png", Png, 200, {{"X-Served-By", "log-test"}});
    Server.RouteContent("/blocked.png", "image/png", Png);
    // A chain of two hops with different codes, 302 then 301, so that each hop's row can be told
    // from the other.
    Server.RouteRedirect("/r1", "/r2", 302);
    Server.RouteRedirect("/r2", "/final.png", 301);
    Server.RouteContent("/final.png", "image/png", Png);
    Server.RouteContent("/api", "application/json", "{\"ok\":true}");
    Secure.RouteContent("/secure.png", "image/png", Png);
    // No route exists for /missing.png, which gives the 404 row. The fetch carries a recognisable
    // Authorization value that the HAR test later searches for.
    Page = "<html><head><link rel=stylesheet href=/style.css><script src=/app.js></script></head><body>"
           "<p>text in the log's font</p><img src=/logo.png><img src=/r1><img src=/missing.png>"
           "<img src=http://127.0.0.1:" + std::to_string(ClosedPort()) + "/refused.png>"
           "<img src=" + Secure.Url("/secure.png") + ">"
           "<script>fetch('/api', {method: 'POST', body: 'a=1', headers: {'Authorization': 'Bearer CREDSECRET'}})"
           ".then(r => r.text()).then(t => document.title = 'fetched ' + t);</script></body></html>";
    // Page must be complete by now, as its size and text are compared later with what was logged
    // and exported. The cookie value is the second marker the HAR test searches for.
    Server.RouteContent("/page", "text/html", Page, 200, {{"Set-Cookie", "sid=COOKIESECRET; Path=/"}});
  }

  // Returns every row with this address in the log's order, so a caller can see a request logged
  // twice as a size of 2.
  std::vector<TNetworkLogEntryPtr> EntriesFor(const std::string& aUrl) const {
    std::vector<TNetworkLogEntryPtr> found;
    for (const auto& e : Window->NetworkLog().Entries())
      if (e->Url == aUrl) found.push_back(e);
    return found;
  }
  // False while there is no row yet, which makes it fit for polling; with several rows the last
  // one decides.
  bool Ended(const std::string& aUrl) const {
    auto found = EntriesFor(aUrl);
    return !found.empty() && found.back()->Finished();
  }
  std::string Listing() const {
    std::string text;
    for (const auto& e : Window->NetworkLog().Entries())
      text += e->Method + " " + e->Url + " -> " + e->StatusLabel() + "\n";
    return text;
  }

  // Loads the page, then refuses one more image with "Block images".
  void LoadEverything() {
    ASSERT_EQ(GoAndWait(Server.Url("/page")), 200);
    // Waited for one by one, so that the checks don't depend on which requests the page's
    // completion happens to cover. The refused image is not here because its port is known only
    // inside Page; the wait below finds it by path.
    const std::vector<std::string> all = {Server.Url("/page"),        Server.Url("/style.css"),
                                          Server.Url("/app.js"),      Server.Url("/font.ttf"),
                                          Server.Url("/logo.png"),    Server.Url("/r1"),
                                          Server.Url("/r2"),          Server.Url("/final.png"),
                                          Server.Url("/missing.png"), Server.Url("/api"),
                                          Secure.Url("/secure.png")};
    ASSERT_TRUE(WaitUntil([&] {
      return std::all_of(all.begin(), all.end(), [&](const std::string& u) { return Ended(u); }) &&
             std::any_of(Window->NetworkLog().Entries().begin(), Window->NetworkLog().Entries().end(),
                         [](const TNetworkLogEntryPtr& e) { return e->Path() == "/refused.png" && e->Finished(); });
    })) << Listing();
    Window->ClickMenuItem("Blockimages1");
    // The new image may be added only once the filter is in force, or its request could still
    // reach the server.
    ASSERT_TRUE(WaitUntil([&] {
      return FBrowser->FiltersPart()->BlockingApplied(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE);
    }));
    // The closing 1 makes the script's result a plain number instead of the appended element.
    EvalJs("var i = document.createElement('img'); i.src = '/blocked.png'; document.body.appendChild(i); 1");
    ASSERT_TRUE(WaitUntil([&] { return Ended(Server.Url("/blocked.png")); })) << Listing();
  }

  TTestServer Server;
  TTestServer Secure{true};
  std::string Png = MakeTestPng();
  std::string Font;
  std::string Page;
};

}  // namespace

TEST_F(NetworkLogEngineTest, EveryRequestOfThePageIsLoggedOnceWithWhatBecameOfIt) {
  LoadEverything();
  const auto& entries = Window->NetworkLog().Entries();
  ASSERT_FALSE(entries.empty());
  // The document's request causes all the others, so its row must come first.
  EXPECT_EQ(entries.front()->Url, Server.Url("/page"));
  EXPECT_TRUE(entries.front()->IsMainResource);

  // An empty Type and a Size of -2 mean "not compared". A Size of -1 is compared: it is what
  // BodySize must hold for the requests that ended without a response.
  struct TExpected {
    std::string Url, Method, Status, Type;
    std::int64_t Size;
  };
  // The literal sizes are the lengths of the bodies routed in SetUp: "window.loaded = 1;" is 18
  // bytes and {"ok":true} is 11.
  const TExpected expected[] = {
      {Server.Url("/page"), "GET", "200", "text/html", static_cast<std::int64_t>(Page.size())},
      {Server.Url("/style.css"), "GET", "200", "text/css", -2},
      {Server.Url("/app.js"), "GET", "200", "application/javascript", 18},
      {Server.Url("/font.ttf"), "GET", "200", "font/ttf", static_cast<std::int64_t>(Font.size())},
      {Server.Url("/logo.png"), "GET", "200", "image/png", static_cast<std::int64_t>(Png.size())},
      {Server.Url("/r1"), "GET", "302", "", -2},
      {Server.Url("/r2"), "GET", "301", "", -2},
      {Server.Url("/final.png"), "GET", "200", "image/png", static_cast<std::int64_t>(Png.size())},
      {Server.Url("/missing.png"), "GET", "404", "", -2},
      {Server.Url("/api"), "POST", "200", "application/json", 11},
      {Secure.Url("/secure.png"), "GET", "certificate error", "", -1},
      {Server.Url("/blocked.png"), "GET", "blocked", "", -1},
  };
  for (const auto& e : expected) {
    auto found = EntriesFor(e.Url);
    // Exactly one row shows the request was neither missed nor doubled, and makes found[0] below
    // valid.
    ASSERT_EQ(found.size(), 1u) << e.Url << "\n" << Listing();
    const auto& entry = *found[0];
    EXPECT_EQ(entry.Method, e.Method) << e.Url;
    EXPECT_EQ(entry.StatusLabel(), e.Status) << e.Url;
    if (!e.Type.empty()) {
      EXPECT_EQ(entry.MimeType, e.Type) << e.Url;
    }
    if (e.Size != -2) {
      EXPECT_EQ(entry.BodySize, e.Size) << e.Url;
    }
  }
  // Each hop names only the next one: /r1 points to /r2, not to the image at the chain's end.
  EXPECT_EQ(EntriesFor(Server.Url("/r1"))[0]->RedirectUrl, Server.Url("/r2"));
  EXPECT_EQ(EntriesFor(Server.Url("/r2"))[0]->RedirectUrl, Server.Url("/final.png"));
  // The row alone would not show that the request was stopped before the network; the server's own
  // count does.
  EXPECT_EQ(Server.Hits("/blocked.png"), 0);

  std::vector<TNetworkLogEntryPtr> refused;
  for (const auto& e : entries)
    if (e->Path() == "/refused.png") refused.push_back(e);
  ASSERT_EQ(refused.size(), 1u) << Listing();
  // rfind with position 0 can match only at the start, so this means "begins with"; the reason
  // after the colon is left open.
  EXPECT_EQ(refused[0]->StatusLabel().rfind("failed: ", 0), 0u) << refused[0]->StatusLabel();
  EXPECT_GT(refused[0]->Message.size(), 0u);
  // The engine's own page loads and the later document are no rows of theirs.
  for (const auto& e : entries) EXPECT_EQ(e->Url.rfind("http", 0), 0u) << e->Url;
}

TEST_F(NetworkLogEngineTest, TheRunsHarPassesTheValidatorAndReadsBackAsTheServerSentIt) {
  Window->ClickMenuItem("Networklog1");
  TNetworkLogFrm& frm = *Window->NetworkLogFrm();
  // Set before the load, so it is on both while the requests run and at the first save.
  frm.BodiesCheck.set_active(true);
  LoadEverything();
  TScratchFolder folder("quillet-netlog");

  Services.AcceptFile(folder / "bodies.har");
  frm.SaveAsHarClick();
  // The same logged run is saved a second time, so the two files differ by this setting and not by
  // their requests.
  frm.BodiesCheck.set_active(false);
  Services.AcceptFile(folder / "default.har");
  frm.SaveAsHarClick();
  // The message is evaluated only when the assertion fails, so DebugLines[0] is read only if there
  // is a line.
  ASSERT_TRUE(Services.DebugLines.empty()) << Services.DebugLines[0];

  for (const char* name : {"bodies.har", "default.har"}) {
    std::string why;
    EXPECT_TRUE(HarPassesValidator(folder / name, why)) << name << ": " << why;
  }
  const std::string defaultHar = ReadFile(folder / "default.har");
  for (const char* secret : {"CREDSECRET", "COOKIESECRET"})
    EXPECT_EQ(defaultHar.find(secret), std::string::npos) << secret;

  // The parser owns the whole tree: the arrays, objects and strings taken from it below are
  // borrowed and last as long as it does.
  g_autoptr(JsonParser) parser = json_parser_new();
  ASSERT_TRUE(json_parser_load_from_data(parser, ReadFile(folder / "bodies.har").c_str(), -1, nullptr));
  JsonArray* harEntries = json_object_get_array_member(
      json_object_get_object_member(json_node_get_object(json_parser_get_root(parser)), "log"), "entries");
  const auto& logged = Window->NetworkLog().Entries();
  // Entries are compared by position from here on, so the counts must agree before logged[i] is
  // used.
  ASSERT_EQ(json_array_get_length(harEntries), logged.size());
  for (guint i = 0; i < json_array_get_length(harEntries); ++i) {
    JsonObject* entry = json_array_get_object_element(harEntries, i);
    JsonObject* request = json_object_get_object_member(entry, "request");
    JsonObject* response = json_object_get_object_member(entry, "response");
    const std::string url = json_object_get_string_member(request, "url");
    EXPECT_EQ(url, logged[i]->Url);
    EXPECT_EQ(json_object_get_int_member(response, "status"), logged[i]->Status) << url;
    JsonArray* headers = json_object_get_array_member(response, "headers");
    // Guards the index into ResponseHeaders in the loop below.
    ASSERT_EQ(json_array_get_length(headers), logged[i]->ResponseHeaders.size()) << url;
    for (guint h = 0; h < json_array_get_length(headers); ++h) {
      JsonObject* header = json_array_get_object_element(headers, h);
      EXPECT_EQ(json_object_get_string_member(header, "name"), logged[i]->ResponseHeaders[h].Name);
    }
    JsonObject* content = json_object_get_object_member(response, "content");
    if (url == Server.Url("/logo.png")) {
      bool served = false;
      for (guint h = 0; h < json_array_get_length(headers); ++h) {
        JsonObject* header = json_array_get_object_element(headers, h);
        // Accumulated with |= so the header may stand anywhere in the list; the std::string
        // wrappers compare text, not pointers.
        served |= std::string(json_object_get_string_member(header, "name")) == "X-Served-By" &&
                  std::string(json_object_get_string_member(header, "value")) == "log-test";
      }
      EXPECT_TRUE(served);
      ASSERT_TRUE(json_object_has_member(content, "text"));
      EXPECT_STREQ(json_object_get_string_member(content, "encoding"), "base64");
      // A PNG contains zero bytes, so the decoded length is needed to compare all of it.
      gsize length = 0;
      g_autofree guchar* png = g_base64_decode(json_object_get_string_member(content, "text"), &length);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(png), length), Png);
    }
    if (url == Server.Url("/page")) {
      ASSERT_TRUE(json_object_has_member(content, "text"));
      // Text is stored as it is, so unlike the image it is compared without decoding.
      EXPECT_EQ(json_object_get_string_member(content, "text"), Page);
    }
    if (url == Server.Url("/r1")) {
      // The route was given as a bare path, but the HAR must hold the full address.
      EXPECT_STREQ(json_object_get_string_member(response, "redirectURL"), Server.Url("/r2").c_str());
    }
  }
}

// After Stop, an address that cannot be reached: whether the stopped
// navigation's end has arrived before the next navigation starts or only
// after it (as when the user is quick, or the machine slow), the list of
// that navigation is the one failed row, and the engine's error page that
// follows makes none of its own.
TEST_F(NetworkLogEngineTest, AStoppedLoadIsCancelledAndAFailedPageAfterItIsOneRowWithoutItsErrorPage) {
  Server.RouteNeverAnswer("/hang");
  for (const bool waitForTheStop : {true, false}) {
    SCOPED_TRACE(waitForTheStop ? "navigating once the stop has completed" : "navigating right after Stop");
    // The first pass ends with this set to true; it must be off again for the refused navigation
    // to start a list of its own.
    Window->NetworkLog().KeepAcrossNavigations = false;
    // The second pass asks for /hang again, so its arrival shows only as a rise above the count so
    // far.
    const int hits = Server.Hits("/hang");
    const std::size_t completions = FCompletions.size();
    Window->SetURLText(Server.Url("/hang"));
    Window->GoBtnClick();
    // Stop is pressed only once the server has the request and the log has its row, so there is a
    // load under way to cancel.
    ASSERT_TRUE(WaitUntil([&] {
      return Server.Hits("/hang") > hits && !EntriesFor(Server.Url("/hang")).empty();
    })) << Listing();
    Window->StopBtnClick();
    if (waitForTheStop) {
      // The row's end and the navigation's come by different ways: the row
      // may end before the navigation's completion has arrived.
      ASSERT_TRUE(WaitForCompletions(completions + 1));
      ASSERT_TRUE(WaitUntil([&] { return Ended(Server.Url("/hang")); })) << Listing();
      EXPECT_EQ(EntriesFor(Server.Url("/hang"))[0]->StatusLabel(), "cancelled");
    }

    const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    // Taken before the click, so that events of earlier navigations are passed over.
    const std::size_t mark = FEvents.size();
    Window->SetURLText(refused);
    Window->GoBtnClick();
    // The refused navigation's own start and completion; a completion before
    // that start is the stopped navigation's.
    ASSERT_TRUE(WaitUntil([&] {
      // Taken anew at each poll, because FEvents grows during the wait.
      const auto begin = FEvents.begin() + static_cast<std::ptrdiff_t>(mark);
      // With "Completed:0", "Starting", "Completed:0" after the mark, the first belongs to the
      // stopped load and is skipped; only the one after "Starting" counts.
      const auto started = std::find(begin, FEvents.end(), "Starting");
      return started != FEvents.end() && std::find(started, FEvents.end(), "Completed:0") != FEvents.end() &&
             Ended(refused);
    })) << testing::PrintToString(FEvents) << "\n" << Listing();
    // One row also means that the /hang row has gone and did not come back with a late end.
    ASSERT_EQ(Window->NetworkLog().Count(), 1u) << Listing();
    EXPECT_EQ(Window->NetworkLog().At(0)->Url, refused);
    EXPECT_EQ(Window->NetworkLog().At(0)->StatusLabel().rfind("failed: ", 0), 0u) << Listing();
    EXPECT_FALSE(Window->NetworkLog().At(0)->Message.empty());

    // A marker page loaded after the error page, into a list that now keeps
    // across navigations, shows whether the error page made a row between
    // them. Rows after the marker's are its own (its icon).
    Window->NetworkLog().KeepAcrossNavigations = true;
    ASSERT_TRUE(CatchUp());
    // Makes At(1) valid for the check below.
    ASSERT_GE(Window->NetworkLog().Count(), 2u) << Listing();
    EXPECT_EQ(Window->NetworkLog().At(0)->Url, refused) << Listing();
    // The marker standing directly after the refused row proves that nothing was logged between
    // them.
    EXPECT_NE(Window->NetworkLog().At(1)->Url.find("/caught-up-"), std::string::npos) << Listing();
  }
}
