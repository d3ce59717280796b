// A whole session of the window on the real engine that handles secrets of
// every kind: a cookie, response header values that are captured and shown,
// a login and a download. Every log record of this process at every level
// and all of stderr (the engine's processes included) is kept, and none of
// the secrets may appear in it.
#include <gtest/gtest.h>

#include "dialogs/basic_user_auth_form.h"
#include "dialogs/text_viewer_frm.h"
#include "engine/webkit/downloads/downloads.h"
#include "mainwindow/quillet_frm.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/scripted_engine.h"
#include "tests/support/test_files.h"
#include "tests/support/test_server.h"

namespace {

const auto* const kLogCapture = ::testing::AddGlobalTestEnvironment(new TLogCapture);

const std::string kCookie = "c00kie-Vq8ZtR2w";
const std::string kHeaderValue = "h3ader-Lm4PxK7s";
const std::string kDownloadHeaderValue = "dl-H3ader-Tn6Wc";
const std::string kUser = "agent";
const std::string kPassword = "pa55-Yb1NqE9u";

std::string Base64(const std::string& aText) {
  g_autofree char* b64 = g_base64_encode(reinterpret_cast<const guchar*>(aText.data()), aText.size());
  return b64;
}

class LogSecretsTest : public EngineWindowTest {
 protected:
  void SetUp() override {
    EngineWindowTest::SetUp();
    Server.RouteContent("/account", "text/html", "<html><head><title>Account</title></head><body>account</body></html>",
                        200, {{"Set-Cookie", "sid=" + kCookie + "; Path=/"}, {"X-Api-Token", kHeaderValue}});
    Server.RouteContent("/next", "text/html", "<html><head><title>Next</title></head><body>next</body></html>");
    Server.RouteBasicAuth("/private", "Private", kUser, kPassword,
                          "<html><head><title>Private</title></head><body>in</body></html>");
    Server.RouteSlowBody("/report", 64 * 1024, 16 * 1024, 5, "application/octet-stream", true,
                         {{"Content-Disposition", "attachment; filename=\"report.bin\""},
                          {"X-Download-Token", kDownloadHeaderValue}});
    FBrowser->DownloadsPart()->DownloadFolder = Folder;
  }
  TTestServer Server;
  const std::string& Folder = Scratch.Path();
};

TEST_F(LogSecretsTest, NoSecretOfASessionReachesAnyLog) {
  // The capture sees both kinds of output, so the search below can fail.
  g_log_structured("Quillet", G_LOG_LEVEL_DEBUG, "MESSAGE", "marker-debug-%d", 7);
  fprintf(stderr, "marker-stderr-%d\n", 7);

  // A captured response: its header values go through the window, are shown
  // and its body saved.
  ASSERT_EQ(GoAndWait(Server.Url("/account")), 200);
  ASSERT_TRUE(WaitUntil([&] { return !Window->FResourceContents.empty(); }));
  EXPECT_TRUE(HasHeader("X-Api-Token: " + kHeaderValue));
  Window->ClickMenuItem("ShowHTTPheaders1");
  Services.AcceptFile(Folder + "/account.html");
  Window->ClickMenuItem("Saveresourceas1");
  EXPECT_EQ(ReadFile(Folder + "/account.html"), "<html><head><title>Account</title></head><body>account</body></html>");

  // The cookie is really kept and sent by the engine.
  ASSERT_EQ(GoAndWait(Server.Url("/next")), 200);
  EXPECT_NE(Server.LastHeader("/next", "Cookie").find(kCookie), std::string::npos);

  // A login answered through the dialog.
  Window->SetURLText(Server.Url("/private"));
  Window->GoBtnClick();
  TTBasicUserAuthForm* form = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (auto* f = dynamic_cast<TTBasicUserAuthForm*>(w); f && f->get_visible()) form = f;
    return form != nullptr;
  }));
  form->UsernameEdt->set_text(kUser);
  form->PasswordEdt->set_text(kPassword);
  g_signal_emit_by_name(form->OkBtn->gobj(), "clicked");
  ASSERT_TRUE(WaitUntil([&] { return FBrowser->DocumentTitle() == "Private"; }));
  EXPECT_EQ(Server.Authorizations().back(), "Basic " + Base64(kUser + ":" + kPassword));

  // A download whose response carries a secret header.
  FBrowser->Navigate(Server.Url("/report"));
  ASSERT_TRUE(WaitUntil([&] { return Window->StatusPanel0() == "Download complete!"; }));
  EXPECT_EQ(ReadFile(Folder + "/report.bin"), TTestServer::PatternBytes(64 * 1024));
  ASSERT_TRUE(CatchUp());  // whatever the engine still had to log has been logged

  const std::string everything = TLogCapture::Everything();
  ASSERT_NE(everything.find("marker-debug-7"), std::string::npos);
  ASSERT_NE(everything.find("marker-stderr-7"), std::string::npos);
  for (const std::string& secret : {kCookie, kHeaderValue, kDownloadHeaderValue, kPassword,
                                    Base64(kUser + ":" + kPassword)})
    EXPECT_EQ(everything.find(secret), std::string::npos) << "a log holds " << secret;
}

}  // namespace
