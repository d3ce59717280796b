// New windows, closing, the find bar and the keys of the common commands,
// against the scripted engine.
#include <gtest/gtest.h>

#include "mainwindow/find_bar.h"
#include "tests/support/window_fixture.h"

namespace {

using Mod = Gdk::ModifierType;

// Records what the window asks of the program.
class TScriptedOpener final : public TWindowOpener {
 public:
  // A missing address is recorded as an empty string, so a request for the start page shows up in
  // Opened as "".
  void OpenWindow(const std::optional<std::string>& aAddress) override { Opened.push_back(aAddress.value_or("")); }
  // Leaves aArgs.Handled alone and never calls SetNewWindow, so the value a test reads from
  // Handled afterwards was not set here; the window has to derive it from the returned Answer.
  bool OpenRequestedWindow(TCoreWebView2NewWindowRequestedEventArgs& aArgs) override {
    Requested.push_back(aArgs.Uri());
    return Answer;
  }
  std::vector<std::string> Opened;
  std::vector<std::string> Requested;
  bool Answer = true;
};

// The least a request can carry: a fixed address, no size asked, and a SetNewWindow that refuses
// the browser it is offered.
class TScriptedNewWindowArgs final : public TCoreWebView2NewWindowRequestedEventArgs {
 public:
  std::string Uri() const override { return "http://127.0.0.1/child"; }
  bool IsUserInitiated() const override { return true; }
  TCoreWebView2WindowFeatures WindowFeatures() const override { return {}; }
  bool SetNewWindow(TWVBrowser&) override { return false; }
};

class WindowsTest : public WindowTest {
 protected:
  // Builds a window whose browser already counts as created. Created is set before OnAfterCreated
  // is emitted, so handlers find the state the event announces. Window is overwritten without
  // being freed, so a test that calls this twice must delete the first window itself.
  void MakeWindowWithOpener() {
    Loader.MakeReady();
    Window = TQuilletFrm::Create({Browser, Loader, Services, *Viewer, std::nullopt, &Opener});
    Window->FormShow();
    Browser.Created = true;
    Browser.OnAfterCreated.emit();
    // Drops the calls made during start-up, so that tests can compare the whole list with what
    // their own action caused.
    Browser.ClearCalls();
    Window->present();
    Pump();
  }
  // Passed to the window by address and called long after Create returns, so it has to stay alive
  // as long as the window does.
  TScriptedOpener Opener;
};

// --- windows ---------------------------------------------------------------------

TEST_F(WindowsTest, APagesNewWindowGoesToTheProgramWhichSaysWhetherItWasMade) {
  MakeWindowWithOpener();
  // One window serves both answers; the arguments are made anew in each round, so a Handled left
  // true by the first cannot leak into the second.
  for (bool made : {true, false}) {
    Opener.Answer = made;
    TScriptedNewWindowArgs args;
    Browser.OnNewWindowRequested.emit(args);
    EXPECT_EQ(args.Handled, made);
  }
  // One entry for each round: a request that was turned down is not offered a second time.
  EXPECT_EQ(Opener.Requested, (std::vector<std::string>{"http://127.0.0.1/child", "http://127.0.0.1/child"}));
}

TEST_F(WindowsTest, WithoutAProgramToOpenWindowsNoneIsClaimed) {
  // This window comes from the base fixture and is not given Opener. Its Ctrl+N must report the
  // key as unused rather than swallow it.
  MakeReadyWindow();
  TScriptedNewWindowArgs args;
  Browser.OnNewWindowRequested.emit(args);
  EXPECT_FALSE(args.Handled);
  EXPECT_FALSE(Window->HandleShortcut(GDK_KEY_n, Mod::CONTROL_MASK));
}

TEST_F(WindowsTest, CtrlNAsksForAWindowAtTheStartPage) {
  MakeWindowWithOpener();
  EXPECT_TRUE(Window->HandleShortcut(GDK_KEY_n, Mod::CONTROL_MASK));
  EXPECT_EQ(Opener.Opened, std::vector<std::string>{""});
  // Also while the engine is not ready: a new window waits for it as the first does.
  Window->NavControlPnl->set_sensitive(false);
  // GDK_KEY_N is the capital letter's key value, which arrives without Shift when Caps Lock is on.
  // The shortcut must accept both forms, while Shift held down, as below, makes it a different
  // key.
  EXPECT_TRUE(Window->HandleShortcut(GDK_KEY_N, Mod::CONTROL_MASK));
  EXPECT_EQ(Opener.Opened.size(), 2u);
  EXPECT_FALSE(Window->HandleShortcut(GDK_KEY_n, Mod::CONTROL_MASK | Mod::SHIFT_MASK));
}

TEST_F(WindowsTest, CtrlWAndThePagesCloseRequestCloseTheWindow) {
  // Each way needs a window of its own, as the first round leaves its window closed.
  for (int way = 0; way < 2; ++way) {
    MakeWindowWithOpener();
    ASSERT_TRUE(Window->get_visible());
    if (way == 0)
      EXPECT_TRUE(Window->HandleShortcut(GDK_KEY_w, Mod::CONTROL_MASK));
    else
      Browser.OnWindowCloseRequested.emit();
    Pump();
    EXPECT_FALSE(Window->get_visible()) << (way == 0 ? "Ctrl+W" : "window.close()");
    // Closing merely hides the window as far as this test can see; the object is still there and
    // is freed here. Clearing the pointer keeps a dangling one from staying in the fixture.
    delete Window;
    Window = nullptr;
  }
}

TEST_F(WindowsTest, ARequestedSizeIsThePagesAreaPlusTheControlsWithinTheScreen) {
  struct Case {
    const char* Name;
    bool HasSize;
    int Width, Height;
    std::optional<std::pair<int, int>> Expected;
  };
  // The controls add 0 to the width and 70 to the height, so a page area of 400 x 300 needs a
  // window of 400 x 370. For the tall case 2000 + 70 = 2070 is cut to the screen's 1024. The tiny
  // case would add up to 101 x 90 but comes out as 320 x 120, as there is a lower bound too.
  const std::pair<int, int> chrome{0, 70}, screen{1280, 1024};
  for (const Case& c : {Case{"none asked", false, 0, 0, std::nullopt},
                        Case{"fits", true, 400, 300, std::pair{400, 370}},
                        Case{"wider than the screen", true, 3000, 300, std::pair{1280, 370}},
                        Case{"taller than the screen", true, 400, 2000, std::pair{400, 1024}},
                        Case{"tiny", true, 101, 20, std::pair{320, 120}}}) {
    TCoreWebView2WindowFeatures features;
    features.HasSize = c.HasSize;
    features.Width = c.Width;
    features.Height = c.Height;
    // Without HasSize the result is an empty optional, which differs from a size of 0 x 0: the
    // caller can tell that nothing was asked.
    EXPECT_EQ(TQuilletFrm::FittedWindowSize(features, chrome, screen), c.Expected) << c.Name;
  }
}

TEST_F(WindowsTest, ARequestedSizeSizesTheWindow) {
  MakeWindowWithOpener();
  TCoreWebView2WindowFeatures features;
  features.HasSize = true;
  features.Width = 500;
  features.Height = 300;
  Window->ApplyWindowFeatures(features);
  int width = 0, height = 0;
  Window->get_default_size(width, height);
  EXPECT_EQ(width, 500);
  // The height of the bars depends on theme and font, so the test gives a range: they must add
  // something, but less than 150 pixels.
  EXPECT_GT(height, 300);  // the address bar and the status bar come on top
  EXPECT_LT(height, 450);
}

// --- keys of the commands ----------------------------------------------------------

TEST_F(WindowsTest, CommandKeysRunTheirCommandOnlyWhileTheMenuIsUsable) {
  struct KeyCase {
    const char* Name;
    guint Key;
    Mod State;
    // Read after the key was sent, from state that outlives the window. The lambdas capture the
    // fixture and not a window, so each call looks at the window of the current round.
    std::function<bool()> Done;  // what the command did
  };
  // Zoom starts at step 6, so one step in gives 7 and one step out gives 5.
  const KeyCase keys[] = {
      {"Ctrl+plus", GDK_KEY_plus, Mod::CONTROL_MASK | Mod::SHIFT_MASK, [this] { return Browser.ZoomStep() == 7; }},
      {"Ctrl+equal", GDK_KEY_equal, Mod::CONTROL_MASK, [this] { return Browser.ZoomStep() == 7; }},
      {"Ctrl+keypad plus", GDK_KEY_KP_Add, Mod::CONTROL_MASK, [this] { return Browser.ZoomStep() == 7; }},
      {"Ctrl+minus", GDK_KEY_minus, Mod::CONTROL_MASK, [this] { return Browser.ZoomStep() == 5; }},
      {"Ctrl+P", GDK_KEY_p, Mod::CONTROL_MASK, [this] { return Browser.Called("ShowPrintUI:browser"); }},
      {"Ctrl+S", GDK_KEY_s, Mod::CONTROL_MASK,
       [this] { return Services.FileDialogs.size() == 1 && Services.FileDialogs[0].Save; }},
      {"Ctrl+O", GDK_KEY_o, Mod::CONTROL_MASK,
       [this] { return Services.FileDialogs.size() == 1 && !Services.FileDialogs[0].Save; }},
      {"Ctrl+F", GDK_KEY_f, Mod::CONTROL_MASK, [this] { return Window->FindBar()->IsOpen(); }},
  };
  for (const KeyCase& k : keys) {
    // The unusable round must fail in both respects: the key is reported as unused, and the
    // command leaves no trace.
    for (bool usable : {false, true}) {
      MakeWindowWithOpener();
      if (!usable) Window->NavControlPnl->set_sensitive(false);
      const bool used = Window->HandleShortcut(k.Key, k.State);
      EXPECT_EQ(used, usable) << k.Name;
      EXPECT_EQ(k.Done(), usable) << k.Name << (usable ? " did nothing" : " acted while the menu was not usable");
      // The window goes first, so that calls made while it is destroyed are cleared as well.
      // Browser and Services live on through the rounds: without the clearing, the dialog left by
      // Ctrl+S would make the count 2 after Ctrl+O, and its check for exactly one would fail.
      delete Window;
      Window = nullptr;
      Browser.ClearCalls();
      Browser.ResetZoom();
      Services.FileDialogs.clear();
      Services.PendingFileDialog = nullptr;
    }
  }
}

TEST_F(WindowsTest, CtrlZeroResetsTheZoom) {
  MakeWindowWithOpener();
  ASSERT_TRUE(Window->HandleShortcut(GDK_KEY_plus, Mod::CONTROL_MASK | Mod::SHIFT_MASK));
  ASSERT_TRUE(Window->HandleShortcut(GDK_KEY_plus, Mod::CONTROL_MASK | Mod::SHIFT_MASK));
  // Two steps away from the default, so that the reset below has something to undo.
  ASSERT_EQ(Browser.ZoomStep(), 8);
  EXPECT_TRUE(Window->HandleShortcut(GDK_KEY_0, Mod::CONTROL_MASK));
  EXPECT_EQ(Browser.ZoomStep(), TWVBrowser::DefaultZoomStep);
  EXPECT_EQ(Browser.ZoomFactor, 1.0);
  // Plain keys and other modifiers go on to the page.
  for (auto [key, state] : {std::pair{GDK_KEY_plus, Mod(0)}, std::pair{GDK_KEY_minus, Mod::ALT_MASK},
                            std::pair{GDK_KEY_0, Mod::SHIFT_MASK}, std::pair{GDK_KEY_p, Mod(0)},
                            std::pair{GDK_KEY_f, Mod::ALT_MASK}})
    EXPECT_FALSE(Window->HandleShortcut(key, state)) << key;
}

TEST_F(WindowsTest, FindIsTheLastItemOfTheMenuAndOpensTheBar) {
  MakeWindowWithOpener();
  EXPECT_EQ(TQuilletFrm::MenuCaption("Find1"), "Find...");
  Window->ClickMenuItem("Find1");
  EXPECT_TRUE(Window->FindBar()->IsOpen());
  EXPECT_TRUE(Window->FindBar()->HasKeyboard());
}

// --- the find bar --------------------------------------------------------------

class FindBarTest : public WindowsTest {
 protected:
  // Opens the bar by its key, then clears the calls that opening caused. Bar points into Window
  // and is valid no longer than that window.
  void SetUp() override {
    WindowsTest::SetUp();
    MakeWindowWithOpener();
    ASSERT_TRUE(Window->HandleShortcut(GDK_KEY_f, Mod::CONTROL_MASK));
    Bar = Window->FindBar();
    Browser.ClearCalls();
  }
  // One key typed at the end of the bar's text, as the keyboard would.
  void Type(const std::string& aText) {
    // The length of -1 inserts the whole string. insert_text takes the position by reference and
    // moves it past the new text, hence the variable.
    int position = Bar->FindEdt.get_text_length();
    Bar->FindEdt.insert_text(aText, -1, position);
  }
  TFindBar* Bar = nullptr;
};

TEST_F(FindBarTest, TypingFindsAsYouTypeAndTheResultIsShown) {
  Type("q");
  Type("u");
  // Every keystroke starts a new search with the full text so far; no StopFind comes in between.
  EXPECT_EQ(Browser.Calls, (std::vector<std::string>{"StartFind:q", "StartFind:qu"}));
  struct Case {
    int Active, Count;
    const char* Shown;
  };
  // The scripted browser's results are emitted by hand here. A count of 0 gets words of its own
  // instead of "0 of 0".
  for (Case c : {Case{1, 5, "1 of 5"}, Case{5, 5, "5 of 5"}, Case{0, 0, "No matches"}}) {
    Browser.OnFindResult.emit(c.Active, c.Count);
    EXPECT_EQ(Bar->ResultText(), c.Shown);
  }
  // Emptied: the highlight goes, and so does the result.
  Browser.ClearCalls();
  // Empty text must end the search, not start one for an empty string.
  Bar->SetText("");
  EXPECT_EQ(Browser.Calls, std::vector<std::string>{"StopFind"});
  EXPECT_EQ(Bar->ResultText(), "");
}

TEST_F(FindBarTest, MatchCaseSearchesAgainWithCase) {
  Bar->SetText("Qu");
  Browser.ClearCalls();
  Bar->SetMatchCase(true);
  // The scripted browser adds " case" to its record when the search is to match case. Changing the
  // option alone repeats the search, with no typing needed.
  EXPECT_EQ(Browser.Calls, std::vector<std::string>{"StartFind:Qu case"});
  Type("e");
  // The option stays on for text typed later. The list still holds the earlier call, so the last
  // entry is compared.
  EXPECT_EQ(Browser.Calls.back(), "StartFind:Que case");
}

TEST_F(FindBarTest, EnterAndF3StepForwardAndWithShiftBackward) {
  Bar->SetText("qu");
  Browser.ClearCalls();
  struct Case {
    const char* Name;
    guint Key;
    Mod State;
    const char* Call;
  };
  // The keypad's Enter has a key value of its own and needs its own case.
  for (Case c : {Case{"Enter", GDK_KEY_Return, Mod(0), "FindNext"},
                 Case{"Shift+Enter", GDK_KEY_Return, Mod::SHIFT_MASK, "FindPrevious"},
                 Case{"keypad Enter", GDK_KEY_KP_Enter, Mod(0), "FindNext"},
                 Case{"F3", GDK_KEY_F3, Mod(0), "FindNext"},
                 Case{"Shift+F3", GDK_KEY_F3, Mod::SHIFT_MASK, "FindPrevious"}}) {
    Browser.ClearCalls();
    EXPECT_TRUE(Window->HandleShortcut(c.Key, c.State)) << c.Name;
    EXPECT_EQ(Browser.Calls, std::vector<std::string>{c.Call}) << c.Name;
  }
  // F3 steps also with the keyboard on the page.
  Window->WVWindowParent1Host->grab_focus();
  // Takes the keyboard out of the bar, so that the F3 below cannot depend on the bar having focus.
  Window->set_focus(*Window->WVWindowParent1Host);
  Browser.ClearCalls();
  EXPECT_TRUE(Window->HandleShortcut(GDK_KEY_F3, Mod(0)));
  EXPECT_EQ(Browser.Calls, std::vector<std::string>{"FindNext"});
}

TEST_F(FindBarTest, EscClosesTheBarStopsTheFindAndLeavesTheKeyboardOutOfIt) {
  Bar->SetText("qu");
  // A page loading: Esc in the bar closes the bar, it does not stop the load.
  Window->StopBtn->set_sensitive(true);
  Browser.ClearCalls();
  EXPECT_TRUE(Window->HandleShortcut(GDK_KEY_Escape, Mod(0)));
  EXPECT_FALSE(Bar->IsOpen());
  // The exact list matters: a "Stop" beside "StopFind" would mean that the same Esc had also
  // stopped the load.
  EXPECT_EQ(Browser.Calls, std::vector<std::string>{"StopFind"});
  EXPECT_FALSE(Bar->HasKeyboard());
  Gtk::Widget* focus = Window->get_focus();
  // Having no focused widget is accepted as well; what counts is that nothing inside the bar, such
  // as its entry, still takes the keys.
  EXPECT_TRUE(focus == nullptr || !focus->is_ancestor(*Bar));
  // The next Esc is the page's Stop again.
  Browser.ClearCalls();
  // StopBtn is still sensitive, so with the bar closed the same key now reaches the page's
  // command.
  EXPECT_TRUE(Window->HandleShortcut(GDK_KEY_Escape, Mod(0)));
  EXPECT_EQ(Browser.Calls, std::vector<std::string>{"Stop"});
}

TEST_F(FindBarTest, ReopeningFindsTheTextAgainAndANewPageIsSearchedAgain) {
  Bar->SetText("qu");
  Bar->Close();
  Browser.ClearCalls();
  ASSERT_TRUE(Window->HandleShortcut(GDK_KEY_f, Mod::CONTROL_MASK));
  // Closing kept the text: opening the bar starts the search for "qu" with nothing typed.
  EXPECT_EQ(Browser.Calls, std::vector<std::string>{"StartFind:qu"});
  Browser.ClearCalls();
  // A page that finished loading while the bar is open has not been searched yet, so the window
  // repeats the search by itself.
  TCoreWebView2NavigationCompletedEventArgs done(true, 200);
  Browser.OnNavigationCompleted.emit(done);
  EXPECT_EQ(Browser.Calls, std::vector<std::string>{"StartFind:qu"});
  // A result that comes after the bar closed is not shown.
  Bar->Close();
  // Sent after Close, as a late answer of the engine would be; showing "1 of 3" now would leave a
  // stale result for the next opening.
  Browser.OnFindResult.emit(1, 3);
  EXPECT_EQ(Bar->ResultText(), "");
}

}  // namespace
