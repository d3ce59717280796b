// Quillet's own pages in place of the engine's, on the real engine and real
// local servers: offline, a refused certificate, a page whose web process
// died, a load whose network process died; and the status texts that go
// with them, each fitting its panel.
#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>

#include <atomic>
#include <fstream>
#include <map>

#include "mainwindow/quillet_frm.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_server.h"

namespace {

// Puts a real browser window through refused loads and killed engine processes, then checks the
// page shown in place, the status panel, the address and what the server was asked for. The
// fixtures collect the process failures the browser reports and read the page in place by running
// script in it. Each test waits for the failure or the error page first, then for the page in
// place to be whole, and only then reads texts. Processes to kill are looked up in /proc among the
// test's own descendants, so another program's engine is left alone.
constexpr const char* kRefused = "Server certificate error detected";
constexpr const char* kOffline = "Quillet is offline: the page was not loaded.";
constexpr const char* kPageEnded = "The page's process ended. Reload to show it again.";
constexpr const char* kInterrupted = "The load was interrupted. Reload will try again.";

// Process ids of this process's descendants whose executable name is aName.
std::vector<int> DescendantsNamed(const std::string& aName) {
  // Keyed by parent id. Asking for a process without children just creates an empty list.
  std::map<int, std::vector<int>> children;
  std::map<int, std::string> names;
  DIR* proc = opendir("/proc");
  while (dirent* e = readdir(proc)) {
    // Entries such as "self" or "meminfo" turn into 0 here and are skipped; only numeric names are
    // processes.
    const int pid = atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // A process can end between the listing and this read; it then has no line and is passed over.
    if (!std::getline(stat, line)) continue;
    // The name stands in parentheses and may hold spaces or parentheses itself, hence the first
    // "(" and the last ")".
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    names[pid] = line.substr(open + 1, close - open - 1);
    // After the ")" come a space, a one-letter state and another space, so the parent's id starts
    // four characters on: in "42 (cat) S 7" the ")" is at 7 and the parent, 7, at 11.
    children[atoi(line.c_str() + close + 4)].push_back(pid);
  }
  closedir(proc);
  // The walk starts at this process, which is not reported itself, and goes down through all
  // levels, so an engine process started by a helper in between is found too.
  std::vector<int> found, stack{getpid()};
  while (!stack.empty()) {
    const int pid = stack.back();
    stack.pop_back();
    for (int c : children[pid]) {
      // The kernel keeps only 15 characters of a name: "WebKitNetworkProcess" is listed as
      // "WebKitNetworkPr". Comparing the full name would find nothing.
      if (names[c].rfind(aName.substr(0, 15), 0) == 0) found.push_back(c);
      stack.push_back(c);
    }
  }
  return found;
}

class ErrorPagesTest : public EngineWindowTest {
 protected:
  void SetUp() override {
    // The base makes the browser, so it has to run before a handler can be connected to it.
    EngineWindowTest::SetUp();
    FBrowser->OnProcessFailed.connect([this](COREWEBVIEW2_PROCESS_FAILED_KIND k) { Failures.push_back(k); });
  }
  // The kind of Quillet's own page shown, once one is ("" while none is).
  std::string ShownKind() {
    return EvalJs("(document.querySelector('main.quillet-error') || {dataset: {}}).dataset.kind || ''");
  }
  // Shown and parsed whole.
  bool WaitForOwnPage(const std::string& aKind) {
    // Loading is tested first, so no script is run while a load is still going on. The kind alone
    // would not do, since the element can exist before the rest of the page is parsed.
    return WaitUntil([&] {
      return !webkit_web_view_is_loading(FBrowser->View()) && ShownKind() == aKind &&
             EvalJs("document.readyState") == "complete";
    });
  }
  // The text as rendered, so entities in the markup come back as the characters a reader sees.
  std::string PageText() { return EvalJs("document.body.innerText"); }
  // Whether status panel 0 shows its text whole: the text's width in the
  // panel's own font against the width the panel has.
  ::testing::AssertionResult StatusFits() {
    Gtk::Label& panel = *Window->StatusPanels[0];
    // Before its first layout the panel is 0 wide, and any text would seem too long for it.
    if (!WaitUntil([&] { return panel.get_width() > 0; }, 10))
      return ::testing::AssertionFailure() << "the panel was never laid out";
    int width = 0, height = 0;
    // A fresh layout has no width limit, so it measures the whole text even if the label itself
    // cuts it short.
    panel.create_pango_layout(panel.get_text())->get_pixel_size(width, height);
    if (width <= panel.get_width()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << panel.get_text().raw() << "\" is " << width
                                         << " px wide in a panel of " << panel.get_width();
  }
  // In order of arrival. Tests look at the first entry, so a test that kills more than once has to
  // clear the list before each kill.
  std::vector<COREWEBVIEW2_PROCESS_FAILED_KIND> Failures;
};

TEST_F(ErrorPagesTest, OfflineSaysQuilletIsOfflineNotThatABlockerRefused) {
  TTestServer server;
  server.RouteContent("/page", "text/html", "<title>Page</title>page");
  Window->ClickMenuItem("Offline1");
  ASSERT_TRUE(FBrowser->Offline());
  const std::string url = server.Url("/page");
  // Made before the navigation starts, so that it watches this load from its beginning.
  TViewLoads loads(FBrowser->View());
  // 0 is the code of a load that got no HTTP answer.
  EXPECT_EQ(GoAndWait(url), 0);
  ASSERT_TRUE(loads.WaitForErrorPage());
  ASSERT_TRUE(WaitForOwnPage("offline"));
  const std::string text = PageText();
  EXPECT_NE(text.find("Quillet is offline"), std::string::npos) << text;
  EXPECT_NE(text.find("turn off \"Offline\" in the command menu"), std::string::npos) << text;
  EXPECT_NE(text.find(url), std::string::npos) << text;
  EXPECT_EQ(text.find("content blocker"), std::string::npos) << text;
  EXPECT_EQ(Window->StatusPanel0(), kOffline);
  EXPECT_TRUE(StatusFits());
  EXPECT_EQ(Window->URLText(), url);
  // The load was stopped before any request reached the server, which is up and would have
  // answered.
  EXPECT_EQ(server.TotalHits(), 0);

  // Online again, the page's own link loads it.
  Window->ClickMenuItem("Offline1");
  ASSERT_FALSE(FBrowser->Offline());
  int code = 0;
  // The rule's removal reaches the network process on a connection of its
  // own: within a few tries the page must load.
  for (int attempt = 0; attempt < 3 && code != 200; ++attempt) {
    // Counted before the click, so that the wait ends on this attempt's completion and not on an
    // earlier one.
    const std::size_t before = FCompletions.size();
    // The closing 1 gives the script a plain value to return in place of the undefined that
    // click() yields.
    EvalJs("document.getElementById('action').click(); 1");
    ASSERT_TRUE(WaitForCompletions(before + 1));
    code = FCompletions.back();
  }
  EXPECT_EQ(code, 200);
  EXPECT_TRUE(WaitUntil([&] { return FBrowser->DocumentTitle() == "Page"; }));
}

// A failure of another kind keeps the engine's page and the plain completion text.
TEST_F(ErrorPagesTest, AnUnreachableServerKeepsTheEnginesPage) {
  std::string url;
  {
    // Lives only for this block: the address stays in url, while the server behind it is gone when
    // the load starts.
    TTestServer gone;
    url = gone.Url("/page");
  }
  TViewLoads loads(FBrowser->View());
  EXPECT_EQ(GoAndWait(url), 0);
  ASSERT_TRUE(loads.WaitForErrorPage());
  EXPECT_EQ(ShownKind(), "");
  EXPECT_EQ(Window->StatusPanel0(), "Navigation completed. HTTP Status code: 0");
}

// Each certificate gives one reason to be named on the page, and NotWords makes sure that the
// reasons of other cases are not named with it. The page must also say how to go on, and the
// server must never see a request.
TEST_F(ErrorPagesTest, ACertificateErrorPageSaysWhatIsWrongAndTheWayOn) {
  TTestCertificates certificates;
  TTestCertificateRequest authorityRequest;
  authorityRequest.CommonName = "Quillet Test Authority";
  authorityRequest.IpAddresses = {};
  authorityRequest.IsAuthority = true;
  const TTestCertificate authority = certificates.Make(authorityRequest);
  TTestCertificateRequest expired, otherHost;
  // Times are in seconds: valid from ten days ago (-864000) until one day ago (-86400), so only
  // the end has passed.
  expired.ValidFrom = -10 * 86400;
  expired.ValidUntil = -86400;
  otherHost.CommonName = "elsewhere.example";
  otherHost.DnsNames = {"elsewhere.example"};
  otherHost.IpAddresses = {};
  struct Case {
    const char* Name;
    TTestCertificateRequest Request;
    // Null for a certificate that signs itself. Otherwise it points at the authority above, which
    // outlives the table.
    const TTestCertificate* Issuer;
    std::vector<std::string> Words;     // on the page
    std::vector<std::string> NotWords;  // not on it
  };
  const std::vector<Case> cases = {
      {"self-signed", {}, nullptr,
       {"not signed by a known certificate authority"}, {"expired", "another host"}},
      {"expired", expired, &authority,
       {"It has expired: it was valid until "}, {"another host"}},
      {"for another host", otherHost, &authority, {"It was issued for another host, not for 127.0.0.1."}, {"expired"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TTestCertificate leaf = certificates.Make(c.Request, c.Issuer);
    // The chain goes leaf first, then its issuer; a self-signed leaf stands alone.
    TTestServer server(leaf.CertificatePem + (c.Issuer ? c.Issuer->CertificatePem : ""), leaf.KeyPem);
    server.RouteContent("/page", "text/html", "<title>Secret</title>secret");
    std::size_t reported = 0;
    sigc::connection watch = FBrowser->OnServerCertificateErrorDetected.connect(
        [&](const TCoreWebView2ServerCertificateErrorDetectedEventArgs&) { ++reported; });
    TViewLoads loads(FBrowser->View());
    EXPECT_EQ(GoAndWait(server.Url("/page")), 0);
    ASSERT_TRUE(loads.WaitForErrorPage());
    ASSERT_TRUE(WaitForOwnPage("certificate"));
    // The event is waited for separately, because the page in place does not prove that it has
    // been raised.
    ASSERT_TRUE(WaitUntil([&] { return reported > 0; }, 10));
    const std::string text = PageText();
    for (const auto& words : c.Words) EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;
    for (const auto& words : c.NotWords) EXPECT_EQ(text.find(words), std::string::npos) << words << "\n" << text;
    EXPECT_NE(text.find("\"Page certificate...\" in the command menu shows the certificate"), std::string::npos)
        << text;
    EXPECT_NE(text.find("trust it for this host"), std::string::npos) << text;
    // The TLS library's own wording must not show through.
    EXPECT_EQ(text.find("Unacceptable TLS certificate"), std::string::npos) << text;
    EXPECT_EQ(Window->StatusPanel0(), kRefused);
    // The handshake fails before any HTTP request is sent, so the page's content is never served.
    EXPECT_EQ(server.TotalHits(), 0);
    // The handler writes to this pass's counter; still connected in the next pass, it would write
    // to a variable that is gone.
    watch.disconnect();
  }
}

// Adds a server whose page has a title full of markup. Killing the web process then also tests
// that the title is escaped when it is carried over into the page in place.
class ProcessDeathsTest : public ErrorPagesTest {
 protected:
  void SetUp() override {
    ErrorPagesTest::SetUp();
    Server.RouteContent("/page", "text/html", std::string("<html><head><title>") + kTitle +
                                                  "</title></head><body>page</body></html>");
  }
  // A title that reads as markup: the page in place must show it as text.
  static constexpr const char* kTitle =
      "Fish &amp; &lt;b&gt;chips&lt;/b&gt;&lt;/title&gt;&lt;script&gt;document.title='run'&lt;/script&gt;";
  // What kTitle reads as once its entities are decoded. Put unescaped into another page, its
  // "</title>" would end the title there and the script would run.
  static constexpr const char* kTitleText = "Fish & <b>chips</b></title><script>document.title='run'</script>";
  // A member, so that it still answers when a test reloads after the kill.
  TTestServer Server;
};

TEST_F(ProcessDeathsTest, ADeadPageKeepsItsAddressAndTitleAndOffersAReload) {
  struct Case {
    const char* Name;
    std::function<void()> Reload;
  };
  const std::vector<Case> cases = {
      {"the page's link", [this] { EvalJs("document.getElementById('action').click(); 1"); }},
      {"Reload", [this] { Window->ReloadBtnClick(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string url = Server.Url("/page");
    ASSERT_EQ(GoAndWait(url), 200);
    const std::string title = kTitleText;
    // The title can reach the window after the load has completed, so it is waited for.
    ASSERT_TRUE(WaitUntil([&] { return Window->Caption() == "Quillet + " + title; }));
    const int hits = Server.Hits("/page");
    // The second pass would otherwise find the first pass's failure and go on before its own kill
    // is noticed.
    Failures.clear();
    // SIGKILL cannot be caught, so the process ends without any word to the browser, as in a
    // crash.
    for (int pid : DescendantsNamed("WebKitWebProcess")) kill(pid, SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return !Failures.empty(); }));
    EXPECT_EQ(Failures[0], COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    ASSERT_TRUE(WaitForOwnPage("process-ended"));
    EXPECT_EQ(Window->URLText(), url);
    EXPECT_EQ(FBrowser->Source(), url);
    EXPECT_EQ(Window->Caption(), "Quillet + " + title);
    // Shown as text: the page's markup did not become the page in place's.
    EXPECT_TRUE(WaitUntil([&] { return FBrowser->DocumentTitle() == title; }, 10)) << FBrowser->DocumentTitle();
    EXPECT_EQ(Window->Caption(), "Quillet + " + title);
    EXPECT_EQ(EvalJs("document.querySelectorAll('script, b').length"), "0");
    const std::string text = PageText();
    EXPECT_NE(text.find("ended unexpectedly"), std::string::npos) << text;
    EXPECT_NE(text.find(url), std::string::npos) << text;
    EXPECT_EQ(Window->StatusPanel0(), kPageEnded);
    EXPECT_TRUE(StatusFits());

    const std::size_t before = FCompletions.size();
    c.Reload();
    ASSERT_TRUE(WaitForCompletions(before + 1));
    EXPECT_EQ(FCompletions.back(), 200);
    // Exactly one request more: neither the kill nor the page in place fetched the page again, and
    // the reload did so once.
    EXPECT_EQ(Server.Hits("/page"), hits + 1);
    // The page in place carries the same title, so the title alone would not show that the real
    // page is back.
    EXPECT_TRUE(WaitUntil([&] { return FBrowser->DocumentTitle() == title && ShownKind().empty(); }));
  }
}

// The first request of /slow is held until the test lets it go (never, here):
// the network process is killed while it waits. Later ones are answered.
TEST_F(ProcessDeathsTest, ALoadCutByTheNetworkProcessIsToldAndReloadTriesAgain) {
  std::atomic<int> slowHits{0};
  Server.Route("/slow", [&slowHits](SoupServerMessage* aMessage) {
    // Request 1 is paused and gets no answer; request 2, the reload, falls through to the 200
    // below.
    if (++slowHits == 1) {
      soup_server_message_pause(aMessage);
      return;
    }
    soup_server_message_set_status(aMessage, 200, nullptr);
    static constexpr char kBody[] = "<html><head><title>Slow</title></head><body>slow</body></html>";
    // The static body is used without a copy, so it must outlive the response; the size leaves out
    // the closing zero byte.
    soup_server_message_set_response(aMessage, "text/html", SOUP_MEMORY_STATIC, kBody, sizeof kBody - 1);
  });
  ASSERT_EQ(GoAndWait(Server.Url("/page")), 200);
  const std::string url = Server.Url("/slow");
  const std::size_t before = FCompletions.size();
  // Started by hand, not with GoAndWait, because this load cannot complete before the network
  // process is killed.
  Window->SetURLText(url);
  Window->GoBtnClick();
  ASSERT_TRUE(WaitUntil([&] { return slowHits == 1; }));
  // The server may see the request before the window hears of the start.
  ASSERT_TRUE(WaitUntil([&] { return Window->StatusPanel0() == "Navigating..."; }));
  const auto network = DescendantsNamed("WebKitNetworkProcess");
  // With no process found the loop below would kill nothing, and the held load would never end.
  ASSERT_FALSE(network.empty());
  for (int pid : network) kill(pid, SIGKILL);
  ASSERT_TRUE(WaitForCompletions(before + 1));
  EXPECT_EQ(FCompletions.back(), 0);
  ASSERT_TRUE(WaitUntil([&] { return !Failures.empty(); }));
  EXPECT_EQ(Failures[0], COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED);
  ASSERT_TRUE(WaitForOwnPage("interrupted"));
  EXPECT_EQ(Window->StatusPanel0(), kInterrupted);
  EXPECT_TRUE(StatusFits());
  EXPECT_EQ(Window->URLText(), url);
  // The cut load must not leave the window as if it were still navigating, since Reload is the way
  // on.
  EXPECT_TRUE(Window->ReloadBtn->get_sensitive());
  const std::string text = PageText();
  EXPECT_NE(text.find("network process ended while this page was loading"), std::string::npos) << text;
  EXPECT_NE(text.find("Reload will try again"), std::string::npos) << text;
  // Not sent again behind the user's back.
  EXPECT_EQ(slowHits, 1);

  const std::size_t reloaded = FCompletions.size();
  Window->ReloadBtnClick();
  ASSERT_TRUE(WaitForCompletions(reloaded + 1));
  EXPECT_EQ(FCompletions.back(), 200);
  // One request held and one from the reload, which the server answers.
  EXPECT_EQ(slowHits, 2);
  EXPECT_TRUE(WaitUntil([&] { return FBrowser->DocumentTitle() == "Slow"; }));
}

}  // namespace
