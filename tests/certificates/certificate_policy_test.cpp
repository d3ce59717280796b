// Certificate errors are refused unless the user switched "Ignore
// certificate errors" on in this run: a fresh window refuses a self-signed
// server (page and subresource), and a second run of the program on the same
// profile refuses it again after the first run had switched it on.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/child_run.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/real_window.h"
#include "tests/support/test_files.h"
#include "tests/support/test_server.h"

namespace {

constexpr const char* kPage = "<html><head><title>Bad</title></head><body>bad</body></html>";

class CertificatePolicyTest : public EngineWindowTest {
 protected:
  void SetUp() override {
    EngineWindowTest::SetUp();
    FBrowser->OnServerCertificateErrorDetected.connect(
        [this](TCoreWebView2ServerCertificateErrorDetectedEventArgs& a) { Reported.push_back(a.RequestUri()); });
  }
  bool IgnoreChecked() {
    Window->PopupMenu1Popup();
    return Window->MenuChecked("Ignorecertificateerrors1");
  }
  std::vector<std::string> Reported;
};

TEST_F(CertificatePolicyTest, AFreshWindowRefusesABadCertificateUntilSwitchedOn) {
  TTestServer bad(true);
  bad.RouteContent("/page", "text/html", kPage);
  bad.RouteContent("/pixel.png", "image/png", "not really a png");
  TTestServer plain;
  plain.RouteContent("/with-image", "text/html",
                     "<html><body><img src=" + bad.Url("/pixel.png") + "></body></html>");

  EXPECT_FALSE(IgnoreChecked());
  EXPECT_EQ(GoAndWait(bad.Url("/page")), 0);
  EXPECT_EQ(Window->StatusPanel0(), "Server certificate error detected");
  EXPECT_EQ(GoAndWait(plain.Url("/with-image")), 200);
  ASSERT_TRUE(WaitUntil([&] { return Reported.size() >= 2; }));
  ASSERT_TRUE(CatchUp());
  EXPECT_EQ(bad.TotalHits(), 0) << "no request reaches a server with a bad certificate";
  EXPECT_EQ(Reported, (std::vector<std::string>{bad.Url("/page"), bad.Url("/pixel.png")}));

  Window->ClickMenuItem("Ignorecertificateerrors1");
  EXPECT_TRUE(IgnoreChecked());
  EXPECT_EQ(GoAndWait(bad.Url("/page")), 200);
  EXPECT_EQ(bad.Hits("/page"), 1);
}

// One run of the program, started by the test below as a process of its own.
TEST(CertificatePolicyNextRun, Run) {
  const char* phase = std::getenv("QUILLET_CERT_RUN");
  const char* profile = std::getenv("QUILLET_CERT_PROFILE");
  if (!phase || !profile) GTEST_SKIP() << "run only as a child of ASecondRunOnTheSameProfileRefusesAgain";
  TWebKitLoader loader;
  loader.UserDataFolder = profile;
  ASSERT_TRUE(StartLoader(loader)) << loader.ErrorMessage();
  TTestServer bad(true);
  bad.RouteContent("/page", "text/html", kPage);
  {
    // A loader of the run's own: a profile folder on disk, where the tests'
    // shared loader keeps nothing.
    TRealWindow run(loader);
    int reports = 0;
    run.Browser.OnServerCertificateErrorDetected.connect(
        [&](TCoreWebView2ServerCertificateErrorDetectedEventArgs&) { ++reports; });
    ASSERT_TRUE(run.Show());
    if (std::string(phase) == "first") {
      run.Window->ClickMenuItem("Ignorecertificateerrors1");
      EXPECT_EQ(run.GoAndWait(bad.Url("/page")), 200);
      EXPECT_EQ(bad.Hits("/page"), 1);
    } else {
      run.Window->PopupMenu1Popup();
      EXPECT_FALSE(run.Window->MenuChecked("Ignorecertificateerrors1"));
      EXPECT_EQ(run.GoAndWait(bad.Url("/page")), 0);
      EXPECT_EQ(bad.Hits("/page"), 0);
      EXPECT_EQ(reports, 1);
      EXPECT_EQ(run.Window->StatusPanel0(), "Server certificate error detected");
    }
  }
  GlobalWebView2Loader = nullptr;
}

TEST(CertificatePolicyRuns, ASecondRunOnTheSameProfileRefusesAgain) {
  TScratchFolder profile("quillet-cert-profile");
  ASSERT_FALSE(profile.Path().empty());
  for (const char* phase : {"first", "second"})
    ASSERT_NO_FATAL_FAILURE(RunTestInChild("CertificatePolicyNextRun.Run",
                                           {{"QUILLET_CERT_RUN", phase}, {"QUILLET_CERT_PROFILE", profile.Path()}},
                                           phase));
}

}  // namespace
