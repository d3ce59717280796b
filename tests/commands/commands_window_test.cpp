// The engine commands and the process report of the main window, over the
// scripted engine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>

#include "tests/support/window_fixture.h"

namespace {

// Menu items are clicked by name on a ready window, and the tests then check the calls and flags
// left in Browser, the messages and questions recorded by Services, and the text in Viewer. Dialog
// answers have to be queued before the click that asks for them. Some tests compare the whole call
// log without clearing it, so SetUp must leave that log empty.
class CommandsWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    MakeReadyWindow();
  }
  // Log entries may carry an argument, as in "ApplyOffline:true", so only their start is compared.
  // A short prefix counts every call that begins with it: "Apply" would match both ApplyOffline
  // and ApplyIgnoreCertificateErrors.
  int CountCalls(const std::string& aPrefix) const {
    return static_cast<int>(std::count_if(Browser.Calls.begin(), Browser.Calls.end(),
                                          [&](const std::string& c) { return c.rfind(aPrefix, 0) == 0; }));
  }
};

TEST_F(CommandsWindowTest, ZoomStepsThroughTheTableAndStopsAtBothEnds) {
  // The zoom starts at step 6, factor 1.00. These nine clicks take it to step 15, the last one.
  const double up[] = {1.10, 1.25, 1.50, 1.75, 2.00, 2.50, 3.00, 4.00, 5.00};
  for (double factor : up) {
    Window->ClickMenuItem("Inczoom1");
    EXPECT_DOUBLE_EQ(Browser.ZoomFactor, factor);
  }
  EXPECT_EQ(Browser.ZoomStep(), 15);
  // The log is emptied so that the count covers only the click at the end of the table, which must
  // neither call the engine nor move the step.
  Browser.ClearCalls();
  Window->ClickMenuItem("Inczoom1");
  EXPECT_EQ(CountCalls("SetZoomFactor"), 0);
  EXPECT_EQ(Browser.ZoomStep(), 15);

  Window->ClickMenuItem("REsetzoom1");
  EXPECT_DOUBLE_EQ(Browser.ZoomFactor, 1.0);
  // Six factors lie below 1.00, at steps 5 down to 0, which makes sixteen steps in all.
  const double down[] = {0.90, 0.75, 0.67, 0.50, 0.33, 0.25};
  for (double factor : down) {
    Window->ClickMenuItem("Deczoom1");
    EXPECT_DOUBLE_EQ(Browser.ZoomFactor, factor);
  }
  Browser.ClearCalls();
  Window->ClickMenuItem("Deczoom1");
  EXPECT_EQ(CountCalls("SetZoomFactor"), 0);
  EXPECT_EQ(Browser.ZoomStep(), 0);
  Window->ClickMenuItem("REsetzoom1");
  EXPECT_DOUBLE_EQ(Browser.ZoomFactor, 1.0);
  EXPECT_EQ(Browser.ZoomStep(), 6);
}

TEST_F(CommandsWindowTest, TogglesFollowTheStoredFlagsAndTheCheckMarks) {
  struct Case {
    const char* Item;
    const char* Call;
  };
  for (Case c : {Case{"Offline1", "ApplyOffline"}, Case{"Ignorecertificateerrors1", "ApplyIgnoreCertificateErrors"},
                 Case{"Muted1", "SetIsMuted"}}) {
    Browser.ClearCalls();
    Window->ClickMenuItem(c.Item);
    // The popup handler runs before each look at the mark, as it does when a user opens the menu.
    Window->PopupMenu1Popup();
    EXPECT_TRUE(Window->MenuChecked(c.Item)) << c.Item;
    Window->ClickMenuItem(c.Item);
    Window->PopupMenu1Popup();
    EXPECT_FALSE(Window->MenuChecked(c.Item)) << c.Item;
    // The whole log is compared: one call per click with the new state, and none caused by opening
    // the menu.
    EXPECT_EQ(Browser.Calls, (std::vector<std::string>{std::string(c.Call) + ":true", std::string(c.Call) + ":false"}))
        << c.Item;
  }
  EXPECT_FALSE(Browser.Offline());
  EXPECT_FALSE(Browser.IgnoreCertificateErrors());
}

TEST_F(CommandsWindowTest, TheUserAgentDialogChangesOnlyOnOkWithText) {
  const std::string before = Browser.UserAgentText;
  struct Case {
    std::optional<std::string> Answer;  // nullopt: Cancel or the close box
    std::string Expected;
  };
  // Cancel and an empty text both keep the old agent. A text with outer spaces is taken as typed,
  // without trimming.
  const Case cases[] = {{std::nullopt, before}, {std::string(), before}, {" Custom/1.0 (x) ", " Custom/1.0 (x) "}};
  for (const auto& c : cases) {
    Services.InputAnswers.push_back(c.Answer);
    Window->ClickMenuItem("Changeuseragentstring1");
    EXPECT_EQ(Browser.UserAgentText, c.Expected);
  }
  // Only the third answer reached the engine; the other two did not even set the old text again.
  EXPECT_EQ(CountCalls("SetUserAgent"), 1);
  // The question is asked on each click, and the size must hold before the entries are indexed.
  ASSERT_EQ(Services.InputQueries.size(), 3u);
  EXPECT_EQ(Services.InputQueries[0],
            std::make_pair(std::string("Change the user agent string"), std::string("New user agent :")));
  EXPECT_EQ(Services.InputDefaults[0], "Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:95.0) Gecko/20100101 Firefox/95.0");
}

TEST_F(CommandsWindowTest, ClearingAllDataReportsItsOutcome) {
  Window->ClickMenuItem("Cleatallstorage1");
  EXPECT_TRUE(Browser.Called("ClearBrowsingDataAll"));
  EXPECT_TRUE(Services.Messages.empty());  // only the completion speaks
  // S_FALSE is a success code as well, so a comparison with S_OK alone would show the error text
  // for it.
  const std::pair<HRESULT, const char*> cases[] = {{S_OK, "Browser data cleared successfully!"},
                                                   {S_FALSE, "Browser data cleared successfully!"},
                                                   {E_FAIL, "There was an error clearing the browser data"},
                                                   {E_ABORT, "There was an error clearing the browser data"}};
  for (auto [code, text] : cases) {
    // Clearing first lets each case demand exactly one message.
    Services.Messages.clear();
    Browser.OnClearBrowsingDataCompleted.emit(code);
    EXPECT_EQ(Services.Messages, std::vector<std::string>{text}) << code;
  }
}

TEST_F(CommandsWindowTest, PassThroughCommandsAndTheVersion) {
  Window->ClickMenuItem("Clearcache1");
  Window->ClickMenuItem("DevTools1");
  Window->ClickMenuItem("Opentaskmanager1");
  EXPECT_EQ(Browser.Calls, (std::vector<std::string>{"ClearCache", "OpenDevToolsWindow", "OpenTaskManagerWindow"}));
  Window->ClickMenuItem("Availablebrowserversion1");
  // With no version found the message is still shown, ending after its label.
  Loader.Version = "";
  Window->ClickMenuItem("Availablebrowserversion1");
  EXPECT_EQ(Services.Messages, (std::vector<std::string>{"Available browser version : 2.50.6",
                                                         "Available browser version : "}));
}

TEST_F(CommandsWindowTest, TheProcessReportListsEachProcessFresh) {
  // The three entries cover a readable process, an id with no process, and an id above the highest
  // Linux can give out. Kind 9 is outside the table and is reported as Unknown.
  Browser.Processes = {{COREWEBVIEW2_PROCESS_KIND_BROWSER, static_cast<std::int32_t>(getpid())},
                       {COREWEBVIEW2_PROCESS_KIND_RENDERER, 0},
                       {static_cast<COREWEBVIEW2_PROCESS_KIND>(9), 2147483000}};
  Viewer->SetCaption("Headers");
  // The report must replace these lines: the match below is against the whole text, so anything
  // left over would fail it.
  Viewer->SetLines({"old: text"});
  Window->ClickMenuItem("Browserprocesses1");
  EXPECT_EQ(Viewer->get_title(), "Process info");
  EXPECT_TRUE(Viewer->get_visible());
  // This process's memory varies between runs, so any positive number is accepted, while the two
  // unreadable processes must have no memory part.
  const std::regex shape("Process type : Browser, Process ID : " + std::to_string(getpid()) +
                         ", Memory : [1-9][0-9]*\n"
                         "Process type : Renderer, Process ID : 0\n"
                         "Process type : Unknown, Process ID : 2147483000\n");
  EXPECT_TRUE(std::regex_match(Viewer->Text(), shape)) << Viewer->Text();

  Browser.Processes.clear();  // no browser or no information: an empty report
  Window->ClickMenuItem("Browserprocesses1");
  EXPECT_EQ(Viewer->Text(), "");
  EXPECT_EQ(Viewer->get_title(), "Process info");
}

}  // namespace
