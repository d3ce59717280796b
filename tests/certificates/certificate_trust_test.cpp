// Certificates on the real engine against local HTTPS servers whose
// certificates the tests make: what the "Certificate" window shows (checked
// against openssl), trusting one certificate for one host, and the
// exceptions kept in a profile across runs of the program.
#include <gtest/gtest.h>

#include <cstdlib>

#include "dialogs/certificate_frm.h"
#include "certificates/certificate_exceptions.h"
#include "certificates/fingerprint.h"
#include "tests/support/child_run.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/real_window.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_server.h"

namespace {

// Loads pages from HTTPS servers with certificates made on the spot and checks the refusals, the
// certificate window and the exceptions that follow. The fixture keeps refused addresses in
// Reported and logs refusals and failed loads in FEvents beside the completions, so that a test
// can check their order. The tests within one process have a page refused first and then work
// through the certificate window. The test across runs starts this program again as a child for
// each phase; the phases share a profile folder and a folder of certificate files, and each builds
// on what the one before left in the profile.
constexpr const char* kPage = "<html><head><title>Box</title></head><body>box</body></html>";
constexpr const char* kRefused = "Server certificate error detected";

// Parsing the hex and printing it again gives both sides one spelling, so a comparison does not
// depend on how the window or openssl writes it.
std::string Plain(const std::string& aHex) { return TFingerprint::Parse(aHex).Hex(); }

// The window's fields of one certificate against what openssl says of its file.
void ExpectFieldsAsOpenssl(TCertificateFrm& aFrm, std::size_t aIndex, const std::string& aFile) {
  const TOpensslView openssl = OpensslView(aFile);
  // at() throws on an index past the end of the chain, where plain indexing would read outside it.
  const TCertificateInfo& shown = aFrm.Shown().Chain.at(aIndex);
  EXPECT_EQ(aFrm.Field(aIndex, "Subject"), openssl.Subject) << aFile;
  EXPECT_EQ(aFrm.Field(aIndex, "Issuer"), openssl.Issuer) << aFile;
  EXPECT_EQ(Plain(aFrm.Field(aIndex, "Serial number")), Plain(openssl.Serial)) << aFile;
  EXPECT_EQ(aFrm.Field(aIndex, "SHA-256 fingerprint"), openssl.Sha256) << aFile;
  EXPECT_EQ(shown.NotBefore, openssl.NotBefore) << aFile;
  EXPECT_EQ(shown.NotAfter, openssl.NotAfter) << aFile;
  // rfind with position 0 can match only at the very start, so this is a prefix test. The field
  // may carry a remark after the date, such as "(expired)", and still agree with openssl.
  EXPECT_EQ(aFrm.Field(aIndex, "Valid from").rfind(FormatLocalDateTime(openssl.NotBefore), 0), 0u) << aFile;
  EXPECT_EQ(aFrm.Field(aIndex, "Valid until").rfind(FormatLocalDateTime(openssl.NotAfter), 0), 0u) << aFile;
}

class CertificateTrustTest : public EngineWindowTest {
 protected:
  void SetUp() override {
    EngineWindowTest::SetUp();
    // A fatal failure in the base set-up returns only from that function, so it has to be asked
    // for here before FBrowser is used.
    if (HasFatalFailure()) return;
    FBrowser->OnServerCertificateErrorDetected.connect([this](TCoreWebView2ServerCertificateErrorDetectedEventArgs& a) {
      Reported.push_back(a.RequestUri());
      FEvents.push_back("Certificate:" + a.RequestUri());
    });
    // What the engine said of a failed load, for the failure messages.
    Failures = std::make_unique<GSignalConnection>(
        FBrowser->View(), "load-failed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char* aUri, GError* aError, gpointer aSelf) -> gboolean {
          // Only a lambda without captures turns into a C function pointer, so the fixture comes
          // in through the signal's user data.
          static_cast<CertificateTrustTest*>(aSelf)->FEvents.push_back(
              std::string("Failed:") + aUri + " " + g_quark_to_string(aError->domain) + " " + aError->message);
          // FALSE lets the engine go on to show its error page. TRUE would suppress that page, and
          // ExpectRefused waits for it.
          return FALSE;
        }),
        this);
  }
  // The issuer's PEM goes after the leaf's, so the chain is served leaf first; the key is the
  // leaf's. Without an issuer the chain is the one certificate. The server lives as long as the
  // returned pointer, so a caller must hold it for as long as it loads pages.
  std::unique_ptr<TTestServer> Serve(const TTestCertificate& aLeaf, const TTestCertificate* aIssuer = nullptr) {
    auto server = std::make_unique<TTestServer>(aLeaf.CertificatePem + (aIssuer ? aIssuer->CertificatePem : ""),
                                                aLeaf.KeyPem);
    server->RouteContent("/page", "text/html", kPage);
    return server;
  }
  // A refused page: completion 0, then its report, and the status text stays.
  // The error page's load, which follows, writes no text over it.
  void ExpectRefused(const std::string& aUrl) {
    // Counted before the load, so that a refusal from earlier in the same test does not satisfy
    // the wait below.
    const std::size_t before = Reported.size();
    // Set up before the navigation, since the error page may already be loading by the time the
    // report has been waited for.
    TViewLoads loads(FBrowser->View());
    EXPECT_EQ(GoAndWait(aUrl), 0) << aUrl;
    EXPECT_TRUE(WaitUntil([&] { return Reported.size() > before; }, 10))
        << "no refusal reported for " << aUrl << "; events: " << testing::PrintToString(FEvents);
    // The status text is read only after this wait; read earlier, it could still be overwritten
    // without the test noticing.
    EXPECT_TRUE(loads.WaitForErrorPage()) << aUrl;
    EXPECT_EQ(Window->StatusPanel0(), kRefused) << aUrl;
  }
  TCertificateFrm& OpenCertificate() {
    Window->ClickMenuItem("Pagecertificate1");
    return *Window->CertificateFrm();
  }
  // Goes the whole way from the offer through the question to the confirmation. The page must have
  // been refused before, or no trust is offered. A failed ASSERT leaves only this helper, so
  // callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void TrustInWindow(bool aRemember) {
    auto& frm = OpenCertificate();
    ASSERT_TRUE(frm.TrustOffered());
    frm.SetRemember(aRemember);
    // Confirming loads the page again, so one completion more than now means that this load has
    // ended.
    const std::size_t before = FCompletions.size();
    frm.TrustClick();
    frm.ConfirmTrustClick();
    ASSERT_TRUE(WaitForCompletions(before + 1));
  }

  TTestCertificates Certificates;
  std::vector<std::string> Reported;
  std::unique_ptr<GSignalConnection> Failures;
};

TEST_F(CertificateTrustTest, TheRefusalIsToldAfterTheCompletionAndItsTextStays) {
  TTestServer bad(true);
  bad.RouteContent("/page", "text/html", kPage);
  // Drops what the set-up logged, so that the searches below find the events of this load.
  FEvents.clear();
  // Every text the status bar shows, the error page's load included.
  std::vector<std::string> texts;
  // Recorded on the label's change signal, because a text that is replaced a moment later would be
  // missed by reading the status at the end.
  sigc::connection recorder = Window->StatusPanels[0]->property_label().signal_changed().connect(
      [&] { texts.push_back(Window->StatusPanel0()); });
  ExpectRefused(bad.Url("/page"));
  // The recorder writes to a local of this test, so it has to be disconnected before that local is
  // gone.
  recorder.disconnect();
  EXPECT_EQ(Window->StatusPanel0(), kRefused) << "the error page's load writes no text over it";
  // Comparing the whole list also catches a fourth text, or a refusal written before the
  // completion's text.
  EXPECT_EQ(texts, (std::vector<std::string>{"Navigating...", "Navigation completed. HTTP Status code: 0", kRefused}));
  const auto completed = std::find(FEvents.begin(), FEvents.end(), "Completed:0");
  const auto reported = std::find(FEvents.begin(), FEvents.end(), "Certificate:" + bad.Url("/page"));
  ASSERT_NE(reported, FEvents.end());
  // With "Completed:0" at place n of the log the report must be at n + 1, so not even the failed
  // load may be logged between them.
  EXPECT_EQ(std::next(completed), reported) << "the report comes right after the completion";
}

// Each certificate of the chain as openssl reads the same file, and the
// leaf's problems in words.
TEST_F(CertificateTrustTest, TheWindowShowsWhatOpensslSaysOfEachCertificate) {
  TTestCertificateRequest authority;
  authority.CommonName = "Quillet Test CA";
  authority.IpAddresses = {};
  authority.IsAuthority = true;
  const TTestCertificate ca = Certificates.Make(authority);
  TTestCertificateRequest expired;
  // Both are offsets in seconds from now: the certificate began ten days ago and ended one day
  // ago.
  expired.ValidFrom = -10 * 86400;
  expired.ValidUntil = -86400;
  TTestCertificateRequest wrongHost;
  wrongHost.CommonName = "wrong.example";
  wrongHost.DnsNames = {"wrong.example", "www.wrong.example"};
  wrongHost.IpAddresses = {"10.1.2.3"};
  // Issuer is null for a leaf that stands alone. Otherwise it points at ca, which has to outlive
  // the list, and makes the expected chain two certificates long.
  struct TCase {
    const char* Name;
    TTestCertificate Leaf;
    const TTestCertificate* Issuer;
    const char* Problem;
  };
  // The leaf signed by the test authority counts as having an unknown issuer too: sending the
  // authority along in the chain does not make it trusted.
  const std::vector<TCase> cases = {
      {"self-signed", Certificates.Make({}), nullptr, "issuer is unknown"},
      {"expired", Certificates.Make(expired), nullptr, "has expired"},
      {"wrong host", Certificates.Make(wrongHost), nullptr, "not made out to this host"},
      {"signed by a test authority", Certificates.Make({}, &ca), &ca, "issuer is unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case has a server of its own, so its hit count starts at zero.
    auto server = Serve(c.Leaf, c.Issuer);
    ExpectRefused(server->Url("/page"));
    auto& frm = OpenCertificate();
    ASSERT_EQ(frm.Shown().State, TPageCertificate::TState::Failed);
    ASSERT_EQ(frm.Certificates(), c.Issuer ? 2u : 1u);
    ExpectFieldsAsOpenssl(frm, 0, c.Leaf.File);
    if (c.Issuer) ExpectFieldsAsOpenssl(frm, 1, c.Issuer->File);
    // One certificate can have several problems, as the expired one has no known issuer either, so
    // it is enough that one of the notes holds the expected words.
    bool named = false;
    for (const auto& note : frm.Notes()) named = named || note.find(c.Problem) != std::string::npos;
    EXPECT_TRUE(named) << c.Problem;
    // Zero hits show that the refusal came before any request was sent, not after the page had
    // been fetched.
    EXPECT_EQ(server->TotalHits(), 0);
    frm.close();
  }
  // The names it covers, from the wrong-host case.
  auto server = Serve(cases[2].Leaf);
  ExpectRefused(server->Url("/page"));
  auto& frm = OpenCertificate();
  EXPECT_EQ(frm.Field(0, "DNS names"), "wrong.example, www.wrong.example");
  EXPECT_EQ(frm.Field(0, "IP addresses"), "10.1.2.3");
}

TEST_F(CertificateTrustTest, TrustingOneHostLoadsItAndNothingElse) {
  // Both are made from the same defaults and served on the same host, so the fingerprint is what
  // tells the two servers apart.
  const TTestCertificate first = Certificates.Make({});
  const TTestCertificate second = Certificates.Make({});
  auto box = Serve(first);
  auto other = Serve(second);

  ExpectRefused(box->Url("/page"));
  ASSERT_NO_FATAL_FAILURE(TrustInWindow(false));
  // The trust loaded the page again by itself: no navigation is made here, yet the last completion
  // is 200 and the server has its first hit.
  EXPECT_EQ(FCompletions.back(), 200);
  EXPECT_EQ(box->Hits("/page"), 1);
  // The window is still open from the trust and is read without opening it again, so it must have
  // followed the new load.
  auto& frm = *Window->CertificateFrm();
  EXPECT_EQ(frm.Shown().State, TPageCertificate::TState::Secure);
  EXPECT_TRUE(frm.Shown().TrustedByException);
  EXPECT_EQ(frm.Notes().back(), "Trusted by your exception");

  // The same certificate under another name of the same machine.
  ExpectRefused(box->UrlAt("localhost", "/page"));
  // Still the one hit from the trusted load, so nothing was sent under the name localhost.
  EXPECT_EQ(box->Hits("/page"), 1);
  // Another certificate on the trusted host: refused, and both fingerprints shown.
  ExpectRefused(other->Url("/page"));
  EXPECT_EQ(other->TotalHits(), 0);
  frm.Refresh();
  // ExceptionSha256 is what was trusted for this host, the front of the chain is what the server
  // presented just now.
  EXPECT_EQ(Plain(frm.Shown().ExceptionSha256), Plain(OpensslView(first.File).Sha256));
  EXPECT_EQ(Plain(frm.Shown().Chain.front().Sha256), Plain(OpensslView(second.File).Sha256));

  // The global switch keeps its meaning on top of the exception.
  Window->ClickMenuItem("Ignorecertificateerrors1");
  EXPECT_EQ(GoAndWait(other->Url("/page")), 200);
  // The second click turns the switch off again. The refusal that follows shows that a page let
  // through by the switch did not become an exception.
  Window->ClickMenuItem("Ignorecertificateerrors1");
  ExpectRefused(other->Url("/page"));
  EXPECT_EQ(GoAndWait(box->Url("/page")), 200) << "the exception outlives the switch";
}

TEST_F(CertificateTrustTest, ACancelledWarningTrustsNothing) {
  const TTestCertificate certificate = Certificates.Make({});
  auto box = Serve(certificate);
  ExpectRefused(box->Url("/page"));
  auto& frm = OpenCertificate();
  // With remembering on, a trust given by mistake would have the widest effect. Both ways out of
  // the question are tried: the cancel button and closing the window.
  frm.SetRemember(true);
  frm.TrustClick();
  frm.CancelTrustClick();
  frm.TrustClick();
  frm.close();
  // A trust the closing gave would have loaded the page again before this
  // navigation's refusal.
  ExpectRefused(box->Url("/page"));
  EXPECT_FALSE(SharedLoader().CertificateExceptions().Trusts("127.0.0.1", OpensslView(certificate.File).Sha256));
  EXPECT_EQ(box->TotalHits(), 0);
}

// --- across runs of the program on one profile ---------------------------------

std::string Env(const char* aName) {
  const char* value = std::getenv(aName);
  return value ? value : "";
}

// One run, started by the test below as a process of its own: a loader over
// the profile folder as the program makes it at start-up, and the window.
TEST(CertificateTrustNextRun, Run) {
  const std::string phase = Env("QUILLET_TRUST_RUN"), profile = Env("QUILLET_TRUST_PROFILE"),
                    certs = Env("QUILLET_TRUST_CERTS");
  if (phase.empty()) GTEST_SKIP() << "run only as a child of RememberedExceptionsAcrossRuns";
  TWebKitLoader loader;
  loader.UserDataFolder = profile;
  ASSERT_TRUE(StartLoader(loader)) << loader.ErrorMessage();
  // The certificates are read from files and not made here, because an exception holds for one
  // fingerprint: a certificate made anew in each run would not match the one trusted earlier.
  const std::string pem = ReadFile(certs + "/box.pem"), key = ReadFile(certs + "/box.key");
  TTestServer box(pem, key);
  box.RouteContent("/page", "text/html", kPage);
  TTestServer changed(ReadFile(certs + "/changed.pem"), ReadFile(certs + "/changed.key"));
  changed.RouteContent("/page", "text/html", kPage);
  {
    // The inner scope ends the window while the loader it was built on is still alive.
    TRealWindow run(loader);
    int reports = 0;
    run.Browser.OnServerCertificateErrorDetected.connect(
        [&](TCoreWebView2ServerCertificateErrorDetectedEventArgs&) { ++reports; });
    ASSERT_TRUE(run.Show());
    auto window = [&]() -> TCertificateFrm& {
      run.Window->ClickMenuItem("Pagecertificate1");
      return *run.Window->CertificateFrm();
    };
    if (phase == "trust") {
      EXPECT_EQ(run.GoAndWait(box.Url("/page")), 0);
      auto& frm = window();
      ASSERT_TRUE(frm.TrustOffered());
      frm.SetRemember(true);
      frm.TrustClick();
      frm.ConfirmTrustClick();
      // The load started by the confirmation ends later, so it is waited for. The refused load is
      // among the three completions, and the last one has to be the 200.
      ASSERT_TRUE(WaitUntil([&] { return run.Completions.size() >= 3; }));
      EXPECT_EQ(run.Completions.back(), 200);
    } else if (phase == "remembered") {
      // This process has trusted nothing itself, so a 200 without a report can only rest on the
      // exception kept in the profile.
      EXPECT_EQ(run.GoAndWait(box.Url("/page")), 200);
      EXPECT_EQ(reports, 0);
      EXPECT_TRUE(window().Shown().TrustedByException);
      TViewLoads loads(run.Browser.View());
      EXPECT_EQ(run.GoAndWait(changed.Url("/page")), 0);
      EXPECT_TRUE(WaitUntil([&] { return reports == 1; }, 10));
      EXPECT_TRUE(loads.WaitForErrorPage());
      EXPECT_EQ(run.Window->StatusPanel0(), kRefused);
      auto& frm = window();
      EXPECT_EQ(Plain(frm.Shown().ExceptionSha256), Plain(OpensslView(certs + "/box.pem").Sha256));
      EXPECT_EQ(Plain(frm.Shown().Chain.at(0).Sha256), Plain(OpensslView(certs + "/changed.pem").Sha256));
      EXPECT_EQ(changed.TotalHits(), 0);
    } else if (phase == "forget") {
      window().ForgetClick();
      EXPECT_EQ(run.GoAndWait(box.Url("/page")), 0);
      // Nothing was loaded from box earlier in this run, so zero hits means that forgetting took
      // effect at once, without a restart.
      EXPECT_EQ(box.TotalHits(), 0);
    } else if (phase == "refused") {
      EXPECT_EQ(run.GoAndWait(box.Url("/page")), 0);
      EXPECT_TRUE(WaitUntil([&] { return reports == 1; }, 10));
      EXPECT_EQ(box.TotalHits(), 0);
    }
  }
  // The loader is a local of this test, so the global pointer must not be left to outlive it.
  GlobalWebView2Loader = nullptr;
}

// The phase and both folders reach the child through its environment. Callers wrap this in
// ASSERT_NO_FATAL_FAILURE, so that a failed phase stops the sequence instead of misleading the
// phases that build on it.
void RunPhase(const std::string& aPhase, const std::string& aProfile, const std::string& aCerts) {
  RunTestInChild("CertificateTrustNextRun.Run",
                 {{"QUILLET_TRUST_RUN", aPhase}, {"QUILLET_TRUST_PROFILE", aProfile}, {"QUILLET_TRUST_CERTS", aCerts}},
                 aPhase);
}

TEST(CertificateTrustRuns, RememberedExceptionsAcrossRuns) {
  TScratchFolder profile("quillet-trust-profile");
  TTestCertificates made;
  TScratchFolder certs("quillet-trust-certs");
  const TTestCertificate box = made.Make({}), changed = made.Make({});
  WriteFile(certs / "box.pem", box.CertificatePem);
  WriteFile(certs / "box.key", box.KeyPem);
  WriteFile(certs / "changed.pem", changed.CertificatePem);
  WriteFile(certs / "changed.key", changed.KeyPem);
  const std::string store = profile / TCertificateExceptions::FileBaseName;

  ASSERT_NO_FATAL_FAILURE(RunPhase("trust", profile.Path(), certs.Path()));
  ASSERT_TRUE(g_file_test(store.c_str(), G_FILE_TEST_EXISTS));
  // Kept now because the forget phase deletes the file, and the last part needs a genuine copy to
  // damage.
  const std::string kept = ReadFile(store);
  ASSERT_NO_FATAL_FAILURE(RunPhase("remembered", profile.Path(), certs.Path()));
  ASSERT_NO_FATAL_FAILURE(RunPhase("forget", profile.Path(), certs.Path()));
  EXPECT_FALSE(g_file_test(store.c_str(), G_FILE_TEST_EXISTS));
  ASSERT_NO_FATAL_FAILURE(RunPhase("refused", profile.Path(), certs.Path()));

  // The same exceptions with a damaged check line trust nothing.
  std::string garbled = kept;
  // "check sha256:" is 13 characters long, so this is the character right after the colon.
  char& digit = garbled[garbled.find("check sha256:") + 13];
  // A 0 becomes 1 and anything else becomes 0, so the character changes whatever it was and the
  // file keeps its length.
  digit = digit == '0' ? '1' : '0';
  WriteFile(store, garbled);
  // The exception itself is as it was when box was trusted, so the refusal comes from the check
  // line alone.
  ASSERT_NO_FATAL_FAILURE(RunPhase("refused", profile.Path(), certs.Path()));
}

}  // namespace
