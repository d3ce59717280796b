// The window's network handlers over the scripted engine: capture arming,
// body rules, saving, the headers viewer, blocking answers, certificate
// status and the login dialog's answers to its challenge.
#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include "dialogs/basic_user_auth_form.h"
#include "tests/support/test_files.h"
#include "tests/support/window_fixture.h"

namespace {

// Stands in for the engine's response view and logs each call that hands something over. The log
// belongs to the fixture and is held by reference, so a test can still read the order of calls
// once the view itself is gone.
class TScriptedResponseView final : public TCoreWebView2WebResourceResponseView {
 public:
  TScriptedResponseView(std::vector<TCoreWebView2HttpHeader> aHeaders, std::vector<std::string>& aLog)
      : FHeaders(std::move(aHeaders)), FLog(aLog) {}
  std::string Uri() const override { return "http://127.0.0.1:9/page"; }
  int StatusCode() const override { return 200; }
  std::vector<TCoreWebView2HttpHeader> Headers() const override {
    FLog.push_back("Headers");
    return FHeaders;
  }
  bool GetContent(std::int32_t aResourceID) override {
    FLog.push_back("GetContent:" + std::to_string(aResourceID));
    return true;
  }

 private:
  std::vector<TCoreWebView2HttpHeader> FHeaders;
  std::vector<std::string>& FLog;
};

// What the engine receives from one challenge, in order; "Released" is the
// moment the engine would go on with the answer.
struct TChallengeRecord {
  // Shared by the args and the deferral through a shared_ptr, because either may be dropped before
  // the test looks. Comparing the whole list checks the order of calls and also that no extra one
  // was made.
  std::vector<std::string> Events;
  int Releases = 0;
};

class TScriptedDeferral final : public TCoreWebView2Deferral {
 public:
  explicit TScriptedDeferral(std::shared_ptr<TChallengeRecord> aRecord) : FRecord(std::move(aRecord)) {}
  // Going on with the answer is tied to the last owner letting the deferral go, not to a call.
  // Whoever keeps the shared_ptr keeps the request waiting, so an answer has to be set before that
  // pointer is dropped.
  ~TScriptedDeferral() override {
    FRecord->Events.push_back("Released");
    ++FRecord->Releases;
  }

 private:
  std::shared_ptr<TChallengeRecord> FRecord;
};

class TScriptedAuthArgs final : public TCoreWebView2BasicAuthenticationRequestedEventArgs {
 public:
  TScriptedAuthArgs(std::string aUri, std::shared_ptr<TChallengeRecord> aRecord)
      : FUri(std::move(aUri)), FRecord(std::move(aRecord)) {}
  std::string Uri() const override { return FUri; }
  std::string Realm() const override { return "Realm"; }
  // Every call makes a new deferral, so a handler that took two would leave two "Released" entries
  // and Releases at 2.
  std::shared_ptr<TCoreWebView2Deferral> GetDeferral() override {
    FRecord->Events.push_back("GetDeferral");
    return std::make_shared<TScriptedDeferral>(FRecord);
  }
  void SetCredentials(const std::string& aUserName, const std::string& aPassword) override {
    FRecord->Events.push_back("Credentials:" + aUserName + "|" + aPassword);
  }
  // A call with false is logged as well, so a handler that sets cancel needlessly fails the exact
  // comparison of Events.
  void SetCancel(bool aCancel) override { FRecord->Events.push_back(aCancel ? "Cancel" : "NoCancel"); }

 private:
  std::string FUri;
  std::shared_ptr<TChallengeRecord> FRecord;
};

class NetworkWindowTest : public WindowTest {
 protected:
  // The base must be set up before the window is made. The tests also count on capture being armed
  // by the time this returns: the first RaiseResponse of a test is captured without any
  // OnNavigationStarting.
  void SetUp() override {
    WindowTest::SetUp();
    MakeReadyWindow();
  }

  void RaiseResponse(std::vector<TCoreWebView2HttpHeader> aHeaders) {
    TCoreWebView2WebResourceResponseReceivedEventArgs args(
        std::make_shared<TScriptedResponseView>(std::move(aHeaders), ViewLog));
    Browser.OnWebResourceResponseReceived.emit(args);
  }
  // Keeps two kinds of nothing apart: nullopt sends a null stream, while "" sends a real stream of
  // length zero. The code is passed on as given, so a failure can come together with a body.
  void RaiseBody(HRESULT aCode, std::optional<std::string> aBody, std::int32_t aId = 0) {
    IStreamPtr stream;
    if (aBody) stream = std::make_shared<TMemoryStream>(std::vector<std::uint8_t>(aBody->begin(), aBody->end()));
    Browser.OnWebResourceResponseViewGetContentCompleted.emit(aCode, stream, aId);
  }
  // Built from iterators rather than from a C string, so zero bytes inside a binary body survive
  // the comparison.
  std::string Contents() const {
    return std::string(Window->FResourceContents.begin(), Window->FResourceContents.end());
  }
  // Returns as soon as the handlers have run, when the form exists but is still hidden. A test
  // that wants to see or use the dialog has to call Pump() afterwards.
  std::shared_ptr<TChallengeRecord> Challenge(const std::string& aUri) {
    auto record = std::make_shared<TChallengeRecord>();
    Browser.OnBasicAuthenticationRequested.emit(std::make_shared<TScriptedAuthArgs>(aUri, record));
    return record;
  }

  std::vector<std::string> ViewLog;
  TScratchFolder Scratch{"quillet-net"};
  // Members are initialised in the order they are declared, so this reference has to stay below
  // Scratch.
  const std::string& Folder = Scratch.Path();
};

using Lines = std::vector<std::string>;

// --- capture --------------------------------------------------------------------

TEST_F(NetworkWindowTest, TheFirstResponseAfterArmingIsCapturedAndLaterOnesAreNot) {
  // The repeated name and the empty value are here to show that headers are kept as a list: both
  // X-Dup lines stay in their order, and an empty value still gives "Empty: " with its blank.
  RaiseResponse({{"Content-Type", "text/html"}, {"X-Dup", "1"}, {"X-Dup", "2"}, {"Empty", ""}});
  EXPECT_EQ(Window->FHeaders, (Lines{"Content-Type: text/html", "X-Dup: 1", "X-Dup: 2", "Empty: "}));
  // The body is asked for, with id 0, before the headers are read.
  EXPECT_EQ(ViewLog, (Lines{"GetContent:0", "Headers"}));
  EXPECT_FALSE(Window->FGetHeaders);

  ViewLog.clear();
  RaiseResponse({{"X-Later", "resource"}});
  EXPECT_EQ(Window->FHeaders, (Lines{"Content-Type: text/html", "X-Dup: 1", "X-Dup: 2", "Empty: "}));
  // An empty log shows that an unarmed response is not even looked at: neither its body is asked
  // for nor its headers read.
  EXPECT_TRUE(ViewLog.empty());

  Browser.OnNavigationStarting.emit();  // re-armed by the next navigation
  RaiseResponse({{"X-Next", "page"}});
  // The new list replaces the old one. Nothing of the first four lines is left in front of
  // "X-Next: page".
  EXPECT_EQ(Window->FHeaders, (Lines{"X-Next: page"}));
}

TEST_F(NetworkWindowTest, AResponseWithoutAViewClearsTheHeadersAndStaysDisarmed) {
  RaiseResponse({{"X-First", "1"}});
  Browser.OnNavigationStarting.emit();
  // A null view still uses up the arming, so the headers of the page before do not linger and the
  // next response is not taken in its place.
  TCoreWebView2WebResourceResponseReceivedEventArgs empty(nullptr);
  Browser.OnWebResourceResponseReceived.emit(empty);
  EXPECT_TRUE(Window->FHeaders.empty());
  EXPECT_FALSE(Window->FGetHeaders);
}

TEST_F(NetworkWindowTest, OnlyANonEmptyBodyReplacesTheCapturedOne) {
  struct Case {
    HRESULT Code;
    std::optional<std::string> Body;
    std::int32_t Id;
    std::string Expected;
  };
  // The length is given because the first byte is zero; without it the string would end there and
  // be empty.
  const std::string binary("\x00\x01\xff\x89PNG\r\n", 8);
  // The cases run on one window and build on each other, so their order matters. "first body" has
  // to outlive a failure with a body, a null stream, an empty stream and a failure with an empty
  // stream. Then the binary body replaces it, and "short" with id 7 shows that the id plays no
  // part and that no tail of the longer body stays.
  for (const Case& c : {Case{S_OK, "first body", 0, "first body"},
                        Case{E_FAIL, "failed body", 0, "first body"},
                        Case{S_OK, std::nullopt, 0, "first body"},
                        Case{S_OK, "", 0, "first body"},
                        Case{E_ABORT, "", 0, "first body"},
                        Case{S_OK, binary, 0, binary},
                        Case{S_OK, "short", 7, "short"}}) {
    RaiseBody(c.Code, c.Body, c.Id);
    EXPECT_EQ(Contents(), c.Expected) << "code " << c.Code;
  }
}

// --- save resource ----------------------------------------------------------------

TEST_F(NetworkWindowTest, SaveWithNothingCapturedShowsNoDialog) {
  // The click ends before any dialog is asked for, and without a debug line: having nothing to
  // save is not treated as an error.
  Window->ClickMenuItem("Saveresourceas1");
  EXPECT_TRUE(Services.FileDialogs.empty());
  EXPECT_TRUE(Services.DebugLines.empty());
}

TEST_F(NetworkWindowTest, SaveWritesTheBytesAddsTheExtensionAndReplacesAnExistingFile) {
  const std::string big(100000, 'x');
  RaiseBody(S_OK, big);
  // The answer has to be lined up before the click, which asks for the file and writes it before
  // it returns. The name has no extension, so the file read back below is resource.html.
  Services.AcceptFile(Folder + "/resource");
  Window->ClickMenuItem("Saveresourceas1");
  ASSERT_EQ(Services.FileDialogs.size(), 1u);
  const auto& request = Services.FileDialogs[0];
  EXPECT_TRUE(request.Save);
  ASSERT_EQ(request.Filters.size(), 1u);
  EXPECT_EQ(request.Filters[0].Description, "HTML files (*.html)");
  EXPECT_EQ(request.Filters[0].Pattern, "*.html");
  EXPECT_EQ(ReadFile(Folder + "/resource.html"), big);

  // A shorter body over the same file: replaced, not overwritten in part.
  const std::string binary("\x00\x01\x02\xfe\xff", 5);
  // Five bytes go over 100000. Had the file been written over without being cut, it would keep its
  // old length and the comparison below would fail.
  RaiseBody(S_OK, binary);
  Services.AcceptFile(Folder + "/resource.html");
  Window->ClickMenuItem("Saveresourceas1");
  ASSERT_EQ(Services.FileDialogs.size(), 2u);
  EXPECT_EQ(Services.FileDialogs[1].FileName, Folder + "/resource.html");  // the dialog's name carries over
  EXPECT_EQ(ReadFile(Folder + "/resource.html"), binary);
  EXPECT_TRUE(Services.DebugLines.empty());
  EXPECT_TRUE(Services.Messages.empty());
}

TEST_F(NetworkWindowTest, ACancelledSaveWritesNothing) {
  RaiseBody(S_OK, "body");
  Services.CancelFile();
  Window->ClickMenuItem("Saveresourceas1");
  EXPECT_EQ(Services.FileDialogs.size(), 1u);
  // Checked first so that the empty list below speaks of a folder that exists and holds nothing.
  ASSERT_TRUE(g_file_test(Folder.c_str(), G_FILE_TEST_IS_DIR));
  EXPECT_EQ(FolderNames(Folder), std::vector<std::string>{});
}

TEST_F(NetworkWindowTest, AFailedWriteGivesOnlyTheDebugLineAndKeepsTheOldFile) {
  RaiseBody(S_OK, "body");
  Services.AcceptFile(Folder + "/no-such-folder/out.html");
  Window->ClickMenuItem("Saveresourceas1");
  ASSERT_EQ(Services.DebugLines.size(), 1u);
  // rfind with position 0 can match only at the start, so this tests for a prefix. The size check
  // after it makes sure that some reason follows the prefix.
  EXPECT_EQ(Services.DebugLines[0].rfind("TQuilletFrm.Saveresourceas1Click error: ", 0), 0u) << Services.DebugLines[0];
  EXPECT_GT(Services.DebugLines[0].size(), std::string("TQuilletFrm.Saveresourceas1Click error: ").size());
  EXPECT_TRUE(Services.Messages.empty());

  // A name that is a folder cannot be replaced; what is there stays.
  g_mkdir(( Folder + "/taken.html").c_str(), 0700);
  Services.AcceptFile(Folder + "/taken.html");
  // The failed write has not used up the captured body: this click gets as far as writing again
  // and adds the second debug line.
  Window->ClickMenuItem("Saveresourceas1");
  EXPECT_EQ(Services.DebugLines.size(), 2u);
  EXPECT_TRUE(g_file_test((Folder + "/taken.html").c_str(), G_FILE_TEST_IS_DIR));
  EXPECT_TRUE(Services.Messages.empty());
}

// --- headers viewer -----------------------------------------------------------------

TEST_F(NetworkWindowTest, ShowHeadersFillsTheViewerWhichCloseOnlyHides) {
  // Gives the viewer another title first, so that finding "Headers" below proves that the click
  // sets it. With no response captured so far the text is empty, yet the viewer still opens.
  Viewer->SetCaption("Process info");
  Window->ClickMenuItem("ShowHTTPheaders1");
  EXPECT_EQ(Viewer->get_title(), "Headers");
  EXPECT_EQ(Viewer->Text(), "");
  EXPECT_TRUE(Viewer->get_visible());
  EXPECT_FALSE(Viewer->get_modal());

  RaiseResponse({{"Content-Type", "text/html"}, {"Server", "test"}});
  Window->ClickMenuItem("ShowHTTPheaders1");
  // Each header ends with its own newline, the last one included.
  EXPECT_EQ(Viewer->Text(), "Content-Type: text/html\nServer: test\n");
  EXPECT_FALSE(Viewer->Memo1->get_editable());

  Viewer->close();
  Pump();
  EXPECT_FALSE(Viewer->get_visible());
  // The same Viewer pointer is used after closing, which works because closing hides the form
  // without destroying it.
  Window->ClickMenuItem("ShowHTTPheaders1");
  EXPECT_TRUE(Viewer->get_visible());
  EXPECT_EQ(Viewer->Text(), "Content-Type: text/html\nServer: test\n");
}

// --- blocking and certificates --------------------------------------------------------

TEST_F(NetworkWindowTest, BlockImagesFlipsTheAnswerAndNeverReloads) {
  // Three clicks go from off to on, off and on again, so the test sees both directions and a
  // second switching on. The calls are cleared before each click, which leaves only what that
  // click caused.
  for (bool expected : {true, false, true}) {
    Browser.ClearCalls();
    Window->ClickMenuItem("Blockimages1");
    EXPECT_EQ(Window->FBlockImages, expected);
    // The engine is told to ask again; nothing navigates.
    EXPECT_EQ(Browser.Calls, (Lines{"RefreshWebResourceRequestedFilters"}));
    for (auto context : {COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA}) {
      // New args for each question, so that a block set in one round cannot show up as the answer
      // in the next.
      TCoreWebView2WebResourceRequestedEventArgs args("*", context);
      Browser.OnWebResourceRequested.emit(args);
      EXPECT_EQ(args.Blocked(), expected) << context;
    }
  }
}

TEST_F(NetworkWindowTest, ACertificateErrorSetsTheStatusAndLeavesTheDefaultAction) {
  for (bool isPage : {true, false}) {
    // Puts another text back before each round; otherwise the second round could pass on the
    // status left by the first.
    Window->SetStatusPanel0("Navigating...");
    TCoreWebView2ServerCertificateErrorDetectedEventArgs args("https://127.0.0.1:9/", isPage);
    Browser.OnServerCertificateErrorDetected.emit(args);
    EXPECT_EQ(Window->StatusPanel0(), "Server certificate error detected");
    EXPECT_EQ(args.Action(), COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT);
  }
}

// --- login dialog -----------------------------------------------------------------------

TEST_F(NetworkWindowTest, TheLoginDialogIsShownOnlyAfterTheChallengeEventReturned) {
  auto record = Challenge("http://127.0.0.1:9/secret");
  // The form is already made inside the event but stays hidden, so the engine's callback returns
  // without waiting for the user. The deferral taken there keeps the request open meanwhile.
  ASSERT_NE(Window->FUserAuthFrm, nullptr);
  TTBasicUserAuthForm* form = Window->FUserAuthFrm;
  EXPECT_FALSE(form->get_visible());
  EXPECT_EQ(record->Events, (Lines{"GetDeferral"}));  // the request waits

  Pump();
  EXPECT_TRUE(form->get_visible());
  EXPECT_TRUE(form->get_modal());
  EXPECT_EQ(form->get_transient_for(), Window);
  EXPECT_EQ(form->get_title(), "User authentication");
  EXPECT_EQ(form->URILbl->get_text(), "http://127.0.0.1:9/secret");
  EXPECT_EQ(form->InfoLbl->get_text(), "Type your username and password for the following page :");
  EXPECT_EQ(form->UsernameLbl->get_text(), "Username");
  EXPECT_EQ(form->PasswordLbl->get_text(), "Password");
  EXPECT_TRUE(form->UsernameEdt->get_text().empty());
  EXPECT_FALSE(form->OkBtn->get_sensitive());
  EXPECT_FALSE(form->PasswordEdt->get_visibility());
  EXPECT_EQ(form->PasswordEdt->get_invisible_char(), U'*');
  // With no default widget, Enter in a field cannot press Ok. The test of the Ok button below
  // depends on this.
  EXPECT_EQ(form->get_default_widget(), nullptr);
  EXPECT_EQ(record->Releases, 0);
}

TEST_F(NetworkWindowTest, OkIsEnabledExactlyWhileBothFieldsHoldACharacter) {
  Challenge("http://127.0.0.1:9/secret");
  Pump();
  TTBasicUserAuthForm* form = Window->FUserAuthFrm;
  struct Case {
    const char* User;
    const char* Password;
    bool Enabled;
  };
  // All cases run on one form, so each also tests the change from the one before. Blanks count as
  // characters. The second {"a", ""} follows an enabled state and shows that Ok is switched off
  // again, and the last pair uses letters that take two bytes in UTF-8.
  for (Case c : {Case{"", "", false}, Case{"a", "", false}, Case{"", "b", false}, Case{"a", "b", true},
                 Case{" ", " ", true}, Case{"a", "", false}, Case{"ü", "ß", true}}) {
    form->UsernameEdt->set_text(c.User);
    form->PasswordEdt->set_text(c.Password);
    EXPECT_EQ(form->OkBtn->get_sensitive(), c.Enabled) << "'" << c.User << "' '" << c.Password << "'";
  }
}

TEST_F(NetworkWindowTest, OkAnswersWithTheTypedCredentialsOnceWhenTheDialogIsFreed) {
  auto record = Challenge("http://127.0.0.1:9/secret");
  Pump();
  TTBasicUserAuthForm* form = Window->FUserAuthFrm;
  // The outer blanks are deliberate: they have to reach the engine untrimmed, as "Credentials:
  // user |p@ss word " shows.
  form->UsernameEdt->set_text(" user ");
  form->PasswordEdt->set_text("p@ss word ");
  // Enter in either field presses nothing.
  form->UsernameEdt->activate();
  form->PasswordEdt->activate();
  EXPECT_TRUE(form->get_visible());
  EXPECT_EQ(record->Events, (Lines{"GetDeferral"}));

  // Emitting the signal runs the click handlers before it returns, so the lines below see the
  // state right after the click. The form is hidden by then but not yet freed.
  g_signal_emit_by_name(form->OkBtn->gobj(), "clicked");
  EXPECT_FALSE(form->get_visible());
  EXPECT_EQ(record->Releases, 0);  // freed from the main loop, not inside the click
  Pump();
  // The credentials come before the release, since the engine goes on with whatever was set by
  // then. After this Pump() the form pointer is dead, so only the window's own pointer is checked.
  EXPECT_EQ(record->Events, (Lines{"GetDeferral", "Credentials: user |p@ss word ", "Released"}));
  EXPECT_EQ(record->Releases, 1);
  EXPECT_EQ(Window->FUserAuthFrm, nullptr);  // freed
}

TEST_F(NetworkWindowTest, CancelAndTheCloseBoxCancelTheChallenge) {
  // Each round raises a new challenge and frees its form before the next. Both fields are filled
  // in, which would allow Ok, to show that typed text is not sent when the user backs out.
  for (bool useCloseBox : {false, true}) {
    auto record = Challenge("http://127.0.0.1:9/secret");
    Pump();
    TTBasicUserAuthForm* form = Window->FUserAuthFrm;
    form->UsernameEdt->set_text("user");
    form->PasswordEdt->set_text("password");
    if (useCloseBox)
      form->close();
    else
      g_signal_emit_by_name(form->CancelBtn->gobj(), "clicked");
    Pump();
    EXPECT_EQ(record->Events, (Lines{"GetDeferral", "Cancel", "Released"})) << useCloseBox;
    EXPECT_EQ(Window->FUserAuthFrm, nullptr);
  }
}

TEST_F(NetworkWindowTest, OverlappingChallengesEachGetTheirOwnDialogInOrder) {
  auto first = Challenge("http://127.0.0.1:9/one");
  // The window's pointer is to the newest form only, so each one has to be picked up before the
  // next challenge replaces it.
  TTBasicUserAuthForm* firstForm = Window->FUserAuthFrm;
  auto second = Challenge("http://127.0.0.1:9/two");
  TTBasicUserAuthForm* secondForm = Window->FUserAuthFrm;
  ASSERT_NE(firstForm, secondForm);
  Lines shown;
  // Connected while both forms are still hidden, so the first showing of each is recorded in the
  // order it happens.
  firstForm->signal_show().connect([&] { shown.push_back("one"); });
  secondForm->signal_show().connect([&] { shown.push_back("two"); });
  Pump();
  EXPECT_EQ(shown, (Lines{"one", "two"}));
  EXPECT_EQ(firstForm->URILbl->get_text(), "http://127.0.0.1:9/one");
  EXPECT_EQ(secondForm->URILbl->get_text(), "http://127.0.0.1:9/two");

  // The later dialog answers its own request; the first still waits.
  secondForm->UsernameEdt->set_text("b");
  secondForm->PasswordEdt->set_text("B");
  g_signal_emit_by_name(secondForm->OkBtn->gobj(), "clicked");
  Pump();
  EXPECT_EQ(second->Events, (Lines{"GetDeferral", "Credentials:b|B", "Released"}));
  // The second form is freed by now, but the first is untouched. Each form has to hold the
  // deferral of its own challenge, or answering one would release the other.
  EXPECT_EQ(first->Events, (Lines{"GetDeferral"}));
  EXPECT_TRUE(firstForm->get_visible());

  g_signal_emit_by_name(firstForm->CancelBtn->gobj(), "clicked");
  Pump();
  EXPECT_EQ(first->Events, (Lines{"GetDeferral", "Cancel", "Released"}));
  EXPECT_EQ(shown.size(), 2u);  // each shown once
}

TEST_F(NetworkWindowTest, DialogsStillOpenWhenTheWindowGoesGiveUpWithoutAnAnswer) {
  auto shownOne = Challenge("http://127.0.0.1:9/one");
  Pump();
  // No Pump() follows, so this form is still waiting to be shown when the window is deleted. The
  // two challenges thus cover a visible form and one whose showing is still pending.
  auto neverShown = Challenge("http://127.0.0.1:9/two");
  delete Window;
  // The pointer is dead after the delete and must not be used again. The Pump() that follows runs
  // whatever was still queued, which must not touch the deleted window or forms.
  Window = nullptr;
  Pump();
  // The deferral is let go without credentials or cancel, so the engine is not left waiting and
  // nobody's answer is made up.
  EXPECT_EQ(shownOne->Events, (Lines{"GetDeferral", "Released"}));
  EXPECT_EQ(neverShown->Events, (Lines{"GetDeferral", "Released"}));
}

}  // namespace
