// The login dialog against a real server that demands basic authentication,
// through the window and the real engine. Everything this process and the
// engine's processes log is kept, and the password must appear nowhere in it.
#include <gtest/gtest.h>

#include "dialogs/basic_user_auth_form.h"
#include "dialogs/text_viewer_frm.h"
#include "mainwindow/quillet_frm.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/scripted_engine.h"
#include "tests/support/test_server.h"

namespace {

// Drives the login dialog through real page loads: a protected route makes the server issue a
// challenge, the test waits for the dialog, fills it in and clicks, and then compares the
// Authorization values the server received. Two servers give two addresses, so credentials sent to
// the wrong one would show. TearDown ends every test by searching the captured log for the
// password, plain and encoded, which is why the capture is installed for the whole program.
const std::string kPassword = "S3cret pw!";

// Registered during static initialisation, so its set-up runs before the first test. GoogleTest
// owns the environment and deletes it; the pointer exists only to have an initialiser that makes
// the call.
const auto* const kLogCapture = ::testing::AddGlobalTestEnvironment(new TLogCapture);

// Joins both with a colon and encodes the pair: "a" and "b" become "a:b" and then "Basic YTpi".
// The result is copied into a string before g_autofree releases the buffer.
std::string BasicAuthorization(const std::string& aUser, const std::string& aPassword) {
  const std::string pair = aUser + ":" + aPassword;
  g_autofree char* b64 = g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size());
  return std::string("Basic ") + b64;
}

class AuthTest : public EngineWindowTest {
 protected:
  void SetUp() override {
    EngineWindowTest::SetUp();
    Server.RouteBasicAuth("/secret", "Realm One", "user", kPassword,
                          "<html><head><title>Inside</title></head><body>inside</body></html>");
    // This password and the next extend kPassword by a letter: they differ from each other, yet
    // the search for kPassword in TearDown finds them too.
    Server.RouteBasicAuth("/a", "Realm A", "alice", kPassword + "A", "<html><body>a</body></html>");
    Other.RouteBasicAuth("/b", "Realm B", "bob", kPassword + "B", "<html><body>b</body></html>");
    // One frame comes from each server, so this single page raises two challenges at two
    // addresses.
    Server.RouteContent("/frames", "text/html",
                        "<html><head><title>Frames</title></head><body>"
                        "<iframe src=/a></iframe><iframe src=" + Other.Url("/b") + "></iframe></body></html>");
  }
  void TearDown() override {
    // The base goes first, so that what is logged while the window and engine close is searched as
    // well.
    EngineWindowTest::TearDown();
    const std::string everything = TLogCapture::Everything();
    // Base64 hides the plain text, so the encoded pairs are searched for separately. substr(6)
    // cuts off "Basic ", which finds a pair logged without its scheme too.
    for (const std::string& secret : {kPassword, BasicAuthorization("user", kPassword).substr(6),
                                      BasicAuthorization("alice", kPassword + "A").substr(6),
                                      BasicAuthorization("bob", kPassword + "B").substr(6)})
      EXPECT_EQ(everything.find(secret), std::string::npos) << "a log holds the password";
  }

  // A dialog on screen and not answered yet, once a challenge's posted show has run.
  static TTBasicUserAuthForm* WaitForDialog() {
    TTBasicUserAuthForm* form = nullptr;
    // A timeout is recorded as a failure but does not stop the test; the caller then gets null.
    EXPECT_TRUE(WaitUntil([&] {
      for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
        auto* candidate = dynamic_cast<TTBasicUserAuthForm*>(w);
        // A dialog whose OK was pressed may still be on screen, so it is skipped; otherwise a
        // second wait could return the one just answered.
        if (candidate && candidate->get_visible() && !candidate->OkPressed()) form = candidate;
      }
      return form != nullptr;
    })) << "no login dialog";
    return form;
  }
  static void Answer(TTBasicUserAuthForm* aForm, const std::string& aUser, const std::string& aPassword) {
    aForm->UsernameEdt->set_text(aUser);
    aForm->PasswordEdt->set_text(aPassword);
    // Emits the button's own signal, so the dialog's click handling runs as it would for a user.
    g_signal_emit_by_name(aForm->OkBtn->gobj(), "clicked");
  }

  // GoogleTest builds a new fixture for each test, so both servers start with no authorizations
  // recorded.
  TTestServer Server;
  TTestServer Other;
};

TEST_F(AuthTest, OkSendsExactlyTheTypedCredentials) {
  ASSERT_TRUE(FBrowser->Navigate(Server.Url("/secret")));
  TTBasicUserAuthForm* form = WaitForDialog();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(std::string(form->URILbl->get_text()), Server.Url("/secret"));
  Answer(form, "user", kPassword);
  ASSERT_TRUE(WaitForCompletions(1));
  EXPECT_EQ(FCompletions.back(), 200);
  ASSERT_TRUE(WaitUntil([&] { return FBrowser->DocumentTitle() == "Inside"; }));
  // Comparing the whole list also shows that the credentials were sent once only.
  EXPECT_EQ(Server.Authorizations(), (std::vector<std::string>{BasicAuthorization("user", kPassword)}));
}

TEST_F(AuthTest, WrongCredentialsAreAskedForAgain) {
  ASSERT_TRUE(FBrowser->Navigate(Server.Url("/secret")));
  TTBasicUserAuthForm* first = WaitForDialog();
  Answer(first, "user", "wrong");
  // The first dialog counts as answered by now, so this can only be the one for the repeated
  // challenge.
  TTBasicUserAuthForm* second = WaitForDialog();
  // The message tells a missing challenge from a load that ended; -1 stands for no completion, as
  // back() must not be called on an empty list.
  ASSERT_NE(second, nullptr) << "the server saw " << Server.Authorizations().size() << " authorizations; "
                             << FCompletions.size() << " completions, last " << (FCompletions.empty() ? -1 : FCompletions.back())
                             << ", title " << FBrowser->DocumentTitle();
  Answer(second, "user", kPassword);
  ASSERT_TRUE(WaitUntil([&] { return FBrowser->DocumentTitle() == "Inside"; }));
  EXPECT_EQ(Server.Authorizations(), (std::vector<std::string>{BasicAuthorization("user", "wrong"),
                                                               BasicAuthorization("user", kPassword)}));
}

TEST_F(AuthTest, CancelAndTheCloseBoxSendNoCredentials) {
  for (bool useCloseBox : {false, true}) {
    // Completions add up over both rounds, so each round waits for one more than it started with.
    const std::size_t before = FCompletions.size();
    ASSERT_TRUE(FBrowser->Navigate(Server.Url("/secret")));
    TTBasicUserAuthForm* form = WaitForDialog();
    ASSERT_NE(form, nullptr);
    form->UsernameEdt->set_text("user");
    // Both fields are filled in, so that cancelling has something it could wrongly send.
    form->PasswordEdt->set_text(kPassword);
    if (useCloseBox)
      form->close();
    else
      g_signal_emit_by_name(form->CancelBtn->gobj(), "clicked");
    ASSERT_TRUE(WaitForCompletions(before + 1)) << useCloseBox;
    EXPECT_EQ(FCompletions.back(), 0) << useCloseBox;  // the load was cancelled
    // The next round looks for a dialog again, so this one has to be gone first.
    ASSERT_TRUE(WaitUntil([&] { return Window->FUserAuthFrm == nullptr; }));  // freed
  }
  EXPECT_TRUE(Server.Authorizations().empty());
  EXPECT_NE(FBrowser->DocumentTitle(), "Inside");
}

TEST_F(AuthTest, TwoChallengesOfOnePageAreEachAnsweredByTheirOwnDialog) {
  ASSERT_TRUE(FBrowser->Navigate(Server.Url("/frames")));
  // Both challenges may be waiting at once: each dialog on screen is found
  // and answered for its own address.
  std::vector<std::string> asked;
  for (int i = 0; i < 2; ++i) {
    TTBasicUserAuthForm* form = WaitForDialog();
    ASSERT_NE(form, nullptr) << "dialog " << i;
    // The frames may ask in either order, so the address shown decides which credentials are
    // typed.
    const std::string uri = form->URILbl->get_text();
    asked.push_back(uri);
    if (uri == Server.Url("/a"))
      Answer(form, "alice", kPassword + "A");
    else
      Answer(form, "bob", kPassword + "B");
  }
  std::sort(asked.begin(), asked.end());
  std::vector<std::string> expectedAsked{Server.Url("/a"), Other.Url("/b")};
  // Sorted like the list above, since neither the order of asking nor that of the two addresses is
  // fixed.
  std::sort(expectedAsked.begin(), expectedAsked.end());
  EXPECT_EQ(asked, expectedAsked);
  // No load completion is awaited here, so the test waits until each server has received something
  // before comparing.
  ASSERT_TRUE(WaitUntil([&] { return !Server.Authorizations().empty() && !Other.Authorizations().empty(); }));
  EXPECT_EQ(Server.Authorizations(), (std::vector<std::string>{BasicAuthorization("alice", kPassword + "A")}));
  EXPECT_EQ(Other.Authorizations(), (std::vector<std::string>{BasicAuthorization("bob", kPassword + "B")}));
}

}  // namespace
