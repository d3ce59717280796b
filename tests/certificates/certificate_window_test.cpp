// The "Certificate" window over the scripted engine: what it shows for the
// page the engine reports (good, refused, plain HTTP), how it follows the
// page while open, and that only a confirmed trust reaches the engine.
#include <gtest/gtest.h>

#include "dialogs/certificate_frm.h"
#include "tests/support/test_files.h"
#include "tests/support/window_fixture.h"

namespace {

TCertificateInfo Info(const std::string& aName, std::int64_t aFrom, std::int64_t aUntil) {
  TCertificateInfo info;
  info.Subject = "CN=" + aName;
  info.Issuer = "CN=Test CA";
  info.SerialNumber = "1A:2B";
  info.NotBefore = aFrom;
  info.NotAfter = aUntil;
  info.DnsNames = {aName};
  info.IpAddresses = {"127.0.0.1"};
  info.Sha256 = "AA:" + aName;
  info.Sha1 = "BB:" + aName;
  info.Pem = "-----BEGIN CERTIFICATE-----\n" + aName + "\n-----END CERTIFICATE-----\n";
  return info;
}

// Read once for the whole run, so the dates put into a page and the dates expected of the window
// come from the same second.
const std::int64_t kNow = static_cast<std::int64_t>(std::time(nullptr));

// The leaf comes first and its authority second. Both periods reach at least a day to either side
// of kNow, so neither date earns a remark.
TPageCertificate GoodPage() {
  TPageCertificate page;
  page.State = TPageCertificate::TState::Secure;
  page.Uri = "https://good.example/";
  page.Host = "good.example";
  page.Chain = {Info("good.example", kNow - 86400, kNow + 86400), Info("Test CA", kNow - 86400, kNow + 86400 * 9)};
  return page;
}

// Refused for two reasons at once: the issuer is unknown and the period ended a day before kNow.
// Dates and problem flags are set separately and have to agree, as expiry is looked for both in
// the field and in the notes. Host is the bare name while Uri has the port: trust is asked for the
// first, the new load uses the second.
TPageCertificate RefusedPage() {
  TPageCertificate page;
  page.State = TPageCertificate::TState::Failed;
  page.Uri = "https://nas.example:8443/admin";
  page.Host = "nas.example";
  page.Chain = {Info("nas.example", kNow - 86400 * 9, kNow - 86400)};
  page.Problems = CERTIFICATE_PROBLEM_UNKNOWN_ISSUER | CERTIFICATE_PROBLEM_EXPIRED;
  return page;
}

class CertificateWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    MakeReadyWindow();
  }
  TCertificateFrm& Open() {
    Window->ClickMenuItem("Pagecertificate1");
    return *Window->CertificateFrm();
  }
  // The handlers run inside emit, so the window can be checked as soon as this returns.
  void Complete(bool aSuccess, int aStatus) {
    TCoreWebView2NavigationCompletedEventArgs args(aSuccess, aStatus);
    Browser.OnNavigationCompleted.emit(args);
  }
  // Keeps the real engine's order, the completion with status 0 first and the report after it. The
  // other way round, the completion's text would replace the refusal in the status bar.
  void RefusePage(const std::string& aUri) {
    Complete(false, 0);
    TCoreWebView2ServerCertificateErrorDetectedEventArgs args(aUri, true);
    Browser.OnServerCertificateErrorDetected.emit(args);
  }
  bool HasNote(TCertificateFrm& aFrm, const std::string& aPart) {
    for (const auto& note : aFrm.Notes())
      if (note.find(aPart) != std::string::npos) return true;
    return false;
  }
};

TEST_F(CertificateWindowTest, AGoodPageShowsItsChainLeafFirstWithEveryField) {
  Browser.Certificate = GoodPage();
  auto& frm = Open();
  EXPECT_TRUE(frm.get_visible());
  EXPECT_EQ(frm.get_title(), "Certificate");
  // The window has to leave the browser usable beside it, or it could not follow the page while
  // open.
  EXPECT_FALSE(frm.get_modal());
  ASSERT_EQ(frm.Certificates(), 2u);
  EXPECT_EQ(frm.Field(0, "Subject"), "CN=good.example");
  EXPECT_EQ(frm.Field(1, "Subject"), "CN=Test CA");
  EXPECT_EQ(frm.Field(0, "Issuer"), "CN=Test CA");
  EXPECT_EQ(frm.Field(0, "Serial number"), "1A:2B");
  // Full equality and not a prefix: a date without a problem has no remark behind it.
  EXPECT_EQ(frm.Field(0, "Valid from"), FormatLocalDateTime(kNow - 86400));
  EXPECT_EQ(frm.Field(0, "Valid until"), FormatLocalDateTime(kNow + 86400));
  EXPECT_EQ(frm.Field(0, "DNS names"), "good.example");
  EXPECT_EQ(frm.Field(0, "IP addresses"), "127.0.0.1");
  EXPECT_EQ(frm.Field(0, "SHA-256 fingerprint"), "AA:good.example");
  EXPECT_EQ(frm.Field(0, "SHA-1 fingerprint"), "BB:good.example");
  EXPECT_TRUE(HasNote(frm, "Secure connection to good.example"));
  EXPECT_FALSE(frm.TrustOffered());
}

TEST_F(CertificateWindowTest, AnOpenWindowFollowsTheRefusedPageThenAPlainHttpPage) {
  Browser.Certificate = GoodPage();
  auto& frm = Open();
  Browser.Certificate = RefusedPage();
  // Refresh is not called here, so the two events alone have to bring the open window up to date.
  RefusePage(Browser.Certificate.Uri);
  EXPECT_EQ(Window->StatusPanel0(), "Server certificate error detected");
  ASSERT_EQ(frm.Certificates(), 1u);
  EXPECT_EQ(frm.Field(0, "Subject"), "CN=nas.example");
  EXPECT_NE(frm.Field(0, "Valid until").find("(expired)"), std::string::npos);
  EXPECT_TRUE(HasNote(frm, "issuer is unknown"));
  EXPECT_TRUE(HasNote(frm, "has expired"));
  ASSERT_TRUE(frm.TrustOffered());
  // The host stands without the port 8443 of the address, since the exception is for a host.
  EXPECT_EQ(frm.TrustCaption(), "Trust this certificate for nas.example");
  EXPECT_FALSE(frm.Remember()) << "off by default";

  // Starting from a fresh value drops the chain and the problems of the refused page, which
  // setting State and Uri alone would leave in place.
  Browser.Certificate = TPageCertificate{};
  Browser.Certificate.State = TPageCertificate::TState::NotSecure;
  Browser.Certificate.Uri = "http://plain.example/";
  Complete(true, 200);
  EXPECT_EQ(frm.Notes(), std::vector<std::string>{"This page was not loaded over a secure connection."});
  EXPECT_EQ(frm.Certificates(), 0u);
  EXPECT_FALSE(frm.TrustOffered());
}

TEST_F(CertificateWindowTest, ValidityAndExceptionsAreSaidInWords) {
  TPageCertificate page = GoodPage();
  // Only the start moves, to an hour from now. The end is still a day ahead, so the period stays
  // in order.
  page.Chain[0].NotBefore = kNow + 3600;
  page.Problems = CERTIFICATE_PROBLEM_NOT_YET_VALID;
  page.TrustedByException = true;
  Browser.Certificate = page;
  auto& frm = Open();
  EXPECT_NE(frm.Field(0, "Valid from").find("(not yet valid)"), std::string::npos);
  EXPECT_TRUE(HasNote(frm, "not yet valid"));
  EXPECT_TRUE(HasNote(frm, "Trusted by your exception"));

  // page is a copy, so the window sees the change only after it is assigned to Browser.Certificate
  // and read again by Refresh.
  page = RefusedPage();
  page.ExceptionSha256 = "CC:DD";
  Browser.Certificate = page;
  frm.Refresh();
  EXPECT_TRUE(HasNote(frm, "Trusted SHA-256: CC:DD"));
  EXPECT_TRUE(HasNote(frm, "Presented SHA-256: AA:nas.example"));
}

TEST_F(CertificateWindowTest, OnlyAConfirmedTrustReachesTheEngine) {
  Browser.Certificate = RefusedPage();
  auto& frm = Open();
  // Drops whatever calls opening the window made, so that the list holds only what the trust
  // clicks cause.
  Browser.ClearCalls();

  frm.TrustClick();
  EXPECT_TRUE(frm.ConfirmationShown());
  frm.CancelTrustClick();
  frm.ConfirmTrustClick();  // nothing to confirm any more
  frm.TrustClick();
  frm.close();  // closing is cancelling
  EXPECT_FALSE(frm.ConfirmationShown());
  frm.ConfirmTrustClick();
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(Browser.Calls.empty()) << Browser.Calls.front();

  Window->ClickMenuItem("Pagecertificate1");
  frm.SetRemember(true);
  frm.TrustClick();
  frm.ConfirmTrustClick();
  // The trust has to come before the navigation, or the new load would be refused again.
  // "remember" appears because the box was on; the last part, with the box off, expects the same
  // call without it.
  EXPECT_EQ(Browser.Calls, (std::vector<std::string>{"TrustCertificateForHost:nas.example AA:nas.example remember",
                                                      "Navigate:https://nas.example:8443/admin"}));

  Browser.ClearCalls();
  // The scripted engine now answers the trust with false, so the missing Navigate shows that the
  // window heeds the answer.
  Browser.Results["TrustCertificateForHost"] = false;
  frm.SetRemember(false);
  frm.TrustClick();
  frm.ConfirmTrustClick();
  EXPECT_EQ(Browser.Calls, std::vector<std::string>{"TrustCertificateForHost:nas.example AA:nas.example"})
      << "a trust the engine refused loads nothing";
}

TEST_F(CertificateWindowTest, SaveWritesTheLeafOrTheChainAsPem) {
  Browser.Certificate = GoodPage();
  auto& frm = Open();
  TScratchFolder folder("quillet-cert-save");
  // The name is chosen without an extension, yet the file is read back as leaf.pem: the extension
  // is added on the way. The name "chain.pem" further down already has it and stays as it is.
  Services.AcceptFile(folder / "leaf");
  frm.SaveClick(false);
  ASSERT_EQ(Services.FileDialogs.size(), 1u);
  ASSERT_EQ(Services.FileDialogs[0].Filters.size(), 1u);
  EXPECT_EQ(Services.FileDialogs[0].Filters[0].Description, "PEM certificates (*.pem)");
  EXPECT_EQ(Services.FileDialogs[0].Filters[0].Pattern, "*.pem");
  EXPECT_EQ(ReadFile(folder / "leaf.pem"), Browser.Certificate.Chain[0].Pem);

  Services.AcceptFile(folder / "chain.pem");
  frm.SaveClick(true);
  // The certificates are joined leaf first with nothing between them. Each PEM ends in a line
  // break, so the next BEGIN line starts on a line of its own.
  EXPECT_EQ(ReadFile(folder / "chain.pem"), Browser.Certificate.Chain[0].Pem + Browser.Certificate.Chain[1].Pem);

  Services.CancelFile();
  frm.SaveClick(false);
  // Three dialogs but two files: the cancelled one was shown and led to no file.
  EXPECT_EQ(Services.FileDialogs.size(), 3u);
  EXPECT_EQ(FolderNames(folder.Path()).size(), 2u) << "a cancelled save writes nothing";
}

TEST_F(CertificateWindowTest, ForgetAsksTheEngine) {
  auto& frm = Open();
  Browser.ClearCalls();
  frm.ForgetClick();
  EXPECT_EQ(Browser.Calls, std::vector<std::string>{"ForgetTrustedCertificates"});
}

// The browser outlives the window (the program keeps the browser until the
// main loop ends): a navigation finishing after the window went must not
// reach it.
TEST_F(CertificateWindowTest, AWindowThatIsGoneIsNoLongerReachedByTheBrowser) {
  // The main window may have handlers of its own on these signals, so the counts are compared with
  // their values before, not with zero.
  const std::size_t completions = Browser.OnNavigationCompleted.size();
  const std::size_t certificateErrors = Browser.OnServerCertificateErrorDetected.size();
  TSaveDialog saveDialog(Services, true);
  // Built directly and not through the menu, so that it can be destroyed while the browser and the
  // main window live on.
  auto frm = std::make_unique<TCertificateFrm>(Browser, Services, saveDialog);
  Browser.Certificate = GoodPage();
  frm->ShowAndRaise();
  EXPECT_GT(Browser.OnNavigationCompleted.size(), completions) << "the window follows the page while it lives";
  frm.reset();
  EXPECT_EQ(Browser.OnNavigationCompleted.size(), completions);
  EXPECT_EQ(Browser.OnServerCertificateErrorDetected.size(), certificateErrors);
  // A handler left connected would run here on a window that has been destroyed.
  RefusePage("https://nas.example:8443/admin");
}

}  // namespace
