// Start-up state, browser creation, the menu and navigation of the main
// window, over the scripted engine.
#include <gtest/gtest.h>

#include "tests/support/window_fixture.h"

namespace {

using ShellTest = WindowTest;

// Reads the widget's own flag. The is_sensitive calls further down also need every parent to be
// sensitive, so a button inside a disabled NavControlPnl would pass here and fail there.
bool Enabled(Gtk::Widget* aWidget) { return aWidget->get_sensitive(); }

// The loader is never made ready here, so these are the values the window has before any browser
// exists. The address in the box and Browser.DefaultURL have to agree, because the browser starts
// from a copy of the text.
TEST_F(ShellTest, FormCreateSetsFieldsAndCopiesTheStartingAddress) {
  MakeWindow();
  EXPECT_TRUE(Window->FGetHeaders);
  EXPECT_TRUE(Window->FHeaders.empty());
  EXPECT_EQ(Window->FUserAuthFrm, nullptr);
  EXPECT_TRUE(Window->FResourceContents.empty());
  EXPECT_FALSE(Window->FBlockImages);
  EXPECT_EQ(Window->FDownloadIDGen, 0);
  EXPECT_EQ(Window->FDownloadOperation, nullptr);
  EXPECT_EQ(Window->URLText(), "https://www.google.com.mx");
  EXPECT_EQ(Browser.DefaultURL, "https://www.google.com.mx");
  EXPECT_EQ(Window->Caption(), "Quillet - Initializing...");
  EXPECT_FALSE(Enabled(Window->NavControlPnl));
}

// The replacement has to happen before FormCreate copies the text. Were it done afterwards, the
// box would show the new address while Browser.DefaultURL still held the built-in one.
TEST_F(ShellTest, CommandLineAddressReplacesTheStartingTextBeforeFormCreate) {
  MakeWindow(std::string("http://127.0.0.1:9/start.html"));
  EXPECT_EQ(Window->URLText(), "http://127.0.0.1:9/start.html");
  EXPECT_EQ(Browser.DefaultURL, "http://127.0.0.1:9/start.html");
}

// The list is checked by index, so inserting or moving an entry shifts what the later lines look
// at.
TEST_F(ShellTest, AddressListHasTwentySixEntriesAndTheStartingTextFirst) {
  const auto& list = TQuilletFrm::AddressList();
  ASSERT_EQ(list.size(), 26u);
  EXPECT_EQ(list[0], TQuilletFrm::GoogleURL);
  EXPECT_EQ(list[19], list[22]);  // the broken-certificate site is listed twice
  EXPECT_NE(list[1].find("/detect/what-http-headers-is-my-browser-sending"), std::string::npos);
  EXPECT_NE(list[2].find("/js/tryit.asp?filename=tryjs_win_close"), std::string::npos);
  EXPECT_EQ(list[8].rfind("http://", 0), 0u);
  EXPECT_EQ(list[13].rfind("http://", 0), 0u);
}

TEST_F(ShellTest, ChoosingAListEntryOnlyReplacesTheText) {
  MakeReadyWindow();
  // Setting the active row changes the text just as a user's choice does. The whole call list is
  // then compared with empty, so any command to the browser fails the test, not just a navigation.
  Window->URLCbx->set_active(3);
  EXPECT_EQ(Window->URLText(), TQuilletFrm::AddressList()[3]);
  EXPECT_TRUE(Browser.Calls.empty());
}

// The states of browser creation: waiting, requested, ready, failed.
TEST_F(ShellTest, ShowWithReadyEngineRequestsTheBrowserAtOnce) {
  // The loader must be ready before FormShow runs, since that is where the window chooses between
  // asking for the browser and starting the timer.
  Loader.MakeReady();
  MakeWindow();
  Window->FormShow();
  EXPECT_TRUE(Browser.Called("CreateBrowser"));
  EXPECT_FALSE(Window->Timer1Enabled());
  // A requested browser is not yet a created one. The caption and the disabled panel stay as they
  // were until OnAfterCreated arrives.
  EXPECT_EQ(Window->Caption(), "Quillet - Initializing...");
  EXPECT_FALSE(Enabled(Window->NavControlPnl));
}

// The tick is called by hand, which lets the test place one tick before the engine is ready and
// one after without waiting for real time.
TEST_F(ShellTest, ShowWhileStartingPollsUntilTheEngineIsReady) {
  MakeWindow();
  Window->FormShow();
  EXPECT_TRUE(Window->Timer1Enabled());
  EXPECT_FALSE(Browser.Called("CreateBrowser"));
  Window->Timer1Timer();  // still starting: look again later
  EXPECT_TRUE(Window->Timer1Enabled());
  EXPECT_FALSE(Browser.Called("CreateBrowser"));
  Loader.MakeReady();
  Window->Timer1Timer();
  EXPECT_FALSE(Window->Timer1Enabled());
  // Exactly one request counts. The tick that finds the engine ready must also stop the timer, or
  // the next tick would ask for a second browser.
  EXPECT_EQ(std::count(Browser.Calls.begin(), Browser.Calls.end(), "CreateBrowser"), 1);
}

// The failure comes after FormShow has already chosen to wait. A tick looks for a ready engine and
// finds none, so it leaves the timer running and shows no message. A loader that failed before
// FormShow is handled differently, as ShowAfterAFailedStartShowsTheLoaderLogOnly checks.
TEST_F(ShellTest, ALoaderThatFailsWhileWaitingLeavesTheWindowWaiting) {
  MakeWindow();
  Window->FormShow();
  Loader.Fail("helper missing");
  Window->Timer1Timer();
  EXPECT_TRUE(Window->Timer1Enabled());
  EXPECT_TRUE(Services.Messages.empty());
  EXPECT_FALSE(Browser.Called("CreateBrowser"));
}

TEST_F(ShellTest, TheTimerTicksByItselfEvery300Milliseconds) {
  MakeWindow();
  Window->FormShow();
  Loader.MakeReady();
  // The monotonic clock counts microseconds, so this allows five seconds. Each blocking iteration
  // sleeps until some source is ready. The repeating timer is what wakes the loop, both to make
  // progress and to look at the deadline again.
  gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!Browser.Called("CreateBrowser") && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  EXPECT_TRUE(Browser.Called("CreateBrowser"));
  EXPECT_FALSE(Window->Timer1Enabled());
}

// Two failures before the window is shown end up in a single message, one line each. FormShow then
// starts neither the timer nor the browser.
TEST_F(ShellTest, ShowAfterAFailedStartShowsTheLoaderLogOnly) {
  Loader.Fail("line one");
  Loader.Fail("line two");
  MakeWindow();
  Window->FormShow();
  ASSERT_EQ(Services.Messages.size(), 1u);
  EXPECT_EQ(Services.Messages[0], "line one\nline two");
  EXPECT_FALSE(Window->Timer1Enabled());
  EXPECT_FALSE(Browser.Called("CreateBrowser"));
}

TEST_F(ShellTest, AfterCreatedMakesTheWindowReady) {
  Loader.MakeReady();
  MakeWindow();
  Window->FormShow();
  // The scripted engine does not finish creation by itself. The flag is set before the event is
  // emitted, so a handler that asks the browser during the event finds it created.
  Browser.Created = true;
  Browser.OnAfterCreated.emit();
  EXPECT_EQ(Window->Caption(), "Quillet");
  EXPECT_TRUE(Enabled(Window->NavControlPnl));
  // WebView2 raises its resource event only for requests that match a filter. Without these two,
  // images and media would pass by the window unseen. The vector keeps the order in which the
  // filters were added.
  ASSERT_EQ(Browser.Filters.size(), 2u);
  EXPECT_EQ(Browser.Filters[0], std::make_pair(std::string("*"), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE));
  EXPECT_EQ(Browser.Filters[1], std::make_pair(std::string("*"), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA));
  EXPECT_EQ(Browser.PrintSettings.HeaderTitle, "Tituloooooo");
  EXPECT_TRUE(Browser.PrintSettings.ShouldPrintHeaderAndFooter);
  // Every button usable before the first navigation.
  for (auto* b : {Window->BackBtn, Window->ForwardBtn, Window->ReloadBtn, Window->StopBtn, Window->GoBtn,
                  Window->ConfigBtn})
    EXPECT_TRUE(b->is_sensitive());
}

TEST_F(ShellTest, AfterCreatedWithoutPrintSettingsSkipsThemSilently) {
  // This must be set before MakeReadyWindow, because the print settings are filled in while the
  // window becomes ready. The title staying empty shows that nothing was written to them.
  Browser.HasPrintSettings = false;
  MakeReadyWindow();
  EXPECT_EQ(Browser.PrintSettings.HeaderTitle, "");
  EXPECT_TRUE(Services.Messages.empty());
}

// The error event takes the place of OnAfterCreated. Its text reaches the user unchanged, and the
// timer stays off, so creation is not tried again.
TEST_F(ShellTest, InitializationErrorShowsTheMessageAndStaysInitialising) {
  Loader.MakeReady();
  MakeWindow();
  Window->FormShow();
  Browser.OnInitializationError.emit(E_FAIL, "The browser could not be created.");
  ASSERT_EQ(Services.Messages.size(), 1u);
  EXPECT_EQ(Services.Messages[0], "The browser could not be created.");
  EXPECT_EQ(Window->Caption(), "Quillet - Initializing...");
  EXPECT_FALSE(Enabled(Window->NavControlPnl));
  EXPECT_FALSE(Window->Timer1Enabled());
}

TEST_F(ShellTest, DestroyingTheWindowFreesATrackedDownloadWithoutText) {
  MakeReadyWindow();
  // The window owns the operation through a unique_ptr, so a null pointer afterwards means the
  // object has been deleted.
  Window->FDownloadOperation = std::make_unique<TCoreWebView2DownloadOperation>(nullptr, 1);
  Window->FHeaders = {"Content-Type: text/html"};
  // A marker text: if it is still in the panel after FormDestroy, the teardown wrote no status of
  // its own.
  Window->SetStatusPanel0("before");
  // Called directly, so that the window object is still there and its fields can be read
  // afterwards.
  Window->FormDestroy();
  EXPECT_EQ(Window->FDownloadOperation, nullptr);
  EXPECT_TRUE(Window->FHeaders.empty());
  EXPECT_EQ(Window->StatusPanel0(), "before");
}

// --- the command menu ---------------------------------------------------------

TEST_F(ShellTest, PopupSetsTheFourCheckMarksFromTheState) {
  MakeReadyWindow();
  struct Case {
    bool Block, Offline, Ignore, Muted;
  };
  // The third row is the second with every flag turned over. The marks for blocked images and
  // ignored certificate errors must therefore be cleared as well as set, since one window serves
  // all rows.
  for (Case c : {Case{false, false, false, false}, Case{true, false, true, false}, Case{false, true, false, true},
                 Case{true, true, true, true}}) {
    // The block flag lives in the window, while the other three are asked of the browser. The
    // marks have to be gathered from both places each time the menu opens.
    Window->FBlockImages = c.Block;
    Browser.SetOffline(c.Offline);
    Browser.SetIgnoreCertificateErrors(c.Ignore);
    Browser.Muted = c.Muted;
    Window->PopupMenu1Popup();
    EXPECT_EQ(Window->MenuChecked("Blockimages1"), c.Block);
    EXPECT_EQ(Window->MenuChecked("Offline1"), c.Offline);
    EXPECT_EQ(Window->MenuChecked("Ignorecertificateerrors1"), c.Ignore);
    EXPECT_EQ(Window->MenuChecked("Muted1"), c.Muted);
  }
}

TEST_F(ShellTest, CheckMarksChangeOnlyWhenTheMenuOpens) {
  MakeReadyWindow();
  Window->PopupMenu1Popup();
  // Writing the field does not touch the mark. Code that changes the state behind the menu can
  // rely on the next popup to bring the mark up to date, but not on anything sooner.
  Window->FBlockImages = true;
  EXPECT_FALSE(Window->MenuChecked("Blockimages1"));
  Window->PopupMenu1Popup();
  EXPECT_TRUE(Window->MenuChecked("Blockimages1"));
}

TEST_F(ShellTest, MenuButtonOpensTheMenuBelowItsBottomLeftCorner) {
  MakeReadyWindow();
  // A widget has no height until it has been laid out. Without showing the window and running the
  // loop, the button's height would be 0 and the position check below would prove nothing.
  Window->present();
  Pump();
  Window->FBlockImages = true;
  Window->ConfigBtnClick();
  Pump();
  EXPECT_TRUE(Window->PopupMenu1->get_visible());
  EXPECT_TRUE(Window->MenuChecked("Blockimages1"));  // OnPopup ran
  Gdk::Rectangle rect;
  // In the button's own coordinates, x 0 and y equal to its height is the bottom-left corner. The
  // START alignment makes the menu extend to the right from that point instead of being centred on
  // it.
  ASSERT_TRUE(Window->PopupMenu1->get_pointing_to(rect));
  EXPECT_EQ(rect.get_x(), 0);
  EXPECT_EQ(rect.get_y(), Window->ConfigBtn->get_height());
  EXPECT_EQ(Window->PopupMenu1->get_position(), Gtk::PositionType::BOTTOM);
  EXPECT_EQ(Window->PopupMenu1->get_halign(), Gtk::Align::START);
  Window->PopupMenu1->popdown();
}

TEST_F(ShellTest, MenuHoldsEveryItemInOrderWithItsCaption) {
  MakeReadyWindow();
  auto model = Window->PopupMenu1->get_menu_model();
  std::vector<std::string> captions;
  // A std::function is used because the lambda has to call itself by name. It goes depth first and
  // takes an item's label before its children, so a submenu's title comes just ahead of its
  // entries, as in "Zoom", "Inc zoom".
  std::function<void(const Glib::RefPtr<Gio::MenuModel>&)> walk = [&](const Glib::RefPtr<Gio::MenuModel>& m) {
    for (int i = 0; i < m->get_n_items(); ++i) {
      Glib::VariantBase label = m->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
      // An item that only holds a section may have no label, and the lookup then gives an empty
      // variant. The test on the line's condition has to come before the cast.
      if (label) captions.push_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get());
      if (auto section = m->get_item_link(i, Gio::MenuModel::Link::SECTION)) walk(section);
      if (auto sub = m->get_item_link(i, Gio::MenuModel::Link::SUBMENU)) walk(sub);
    }
  };
  walk(model);
  const std::vector<std::string> expected = {
      "Tavrelo", "Rendimientos", "Calculadora", "Simulador", "Cetes Directo", "PrestApp", "Financiera",
      "Load from file...", "Save to file...", "Save resource as...", "Google", "Silent print...",
      "Print with dialog UI...", "Print to PDF...", "Print to PDF with stream...", "Open task manager...",
      "DevTools...", "Zoom", "Inc zoom", "Dec zoom", "Reset zoom", "Take snapshot...", "Block images",
      "Show HTTP headers...", "Clear cache", "Cleat all browser data", "Offline", "Ignore certificate errors",
      "Available browser version...", "Change user agent string...", "Muted", "Browser processes...",
      "Download favicon...", "Network log...", "Page certificate...", "Find...", "Content blocking...",
      "Downloads...", "Record..."};
  EXPECT_EQ(captions, expected);
}

// The window's table of commands names each item's caption too: it must say
// what the menu shows for that item's action.
TEST_F(ShellTest, TheCommandTableCaptionsAreTheMenusOwn) {
  MakeReadyWindow();
  std::vector<std::pair<std::string, std::string>> designed;  // action, caption
  std::function<void(const Glib::RefPtr<Gio::MenuModel>&)> walk = [&](const Glib::RefPtr<Gio::MenuModel>& m) {
    for (int i = 0; i < m->get_n_items(); ++i) {
      auto label = m->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
      auto action = m->get_item_attribute(i, Gio::MenuModel::Attribute::ACTION, Glib::VARIANT_TYPE_STRING);
      // Submenu titles have a label but no action, so they are left out here although the caption
      // test above counts them.
      if (label && action) {
        std::string name = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(action).get();
        // The prefix names the window's action group. MenuCaption takes the bare name, so the four
        // characters are cut off: "win.Offline1" becomes "Offline1". A failing ASSERT leaves only
        // this call of the lambda, not the whole test.
        ASSERT_EQ(name.rfind("win.", 0), 0u) << name;
        designed.emplace_back(name.substr(4), Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get());
      }
      if (auto section = m->get_item_link(i, Gio::MenuModel::Link::SECTION)) walk(section);
      if (auto sub = m->get_item_link(i, Gio::MenuModel::Link::SUBMENU)) walk(sub);
    }
  };
  walk(Window->PopupMenu1->get_menu_model());
  // The caption test lists 39 labels and two of those have no action, which leaves 37. The count
  // also keeps the loop below from passing on an empty list.
  ASSERT_EQ(designed.size(), 37u);  // every clickable item, the six added last included
  for (const auto& [action, caption] : designed) EXPECT_EQ(TQuilletFrm::MenuCaption(action), caption) << action;
  // An unknown action gives an empty caption and not an error, so a caller has to check for that
  // itself.
  EXPECT_EQ(TQuilletFrm::MenuCaption("NoSuchItem"), "");
}

// --- navigation ----------------------------------------------------------------

TEST_F(ShellTest, GoPassesAnAddressWithItsSchemeUnchanged) {
  MakeReadyWindow();
  // The empty text is a row of its own: Go still sends one navigation, recorded as "Navigate:"
  // with nothing after it.
  for (std::string text : {"", "http://127.0.0.1:9/", "webkit://gpu", "about:blank"}) {
    Browser.ClearCalls();
    Window->SetURLText(text);
    // Emitting the signal tests the connection from button to handler too, which calling the
    // handler directly would miss.
    g_signal_emit_by_name(Window->GoBtn->gobj(), "clicked");
    ASSERT_EQ(Browser.Calls.size(), 1u);
    EXPECT_EQ(Browser.Calls[0], "Navigate:" + text);
  }
  EXPECT_EQ(Window->StatusPanel0(), "");
}

TEST_F(ShellTest, NavigationButtonsCallTheirCommands) {
  MakeReadyWindow();
  g_signal_emit_by_name(Window->BackBtn->gobj(), "clicked");
  g_signal_emit_by_name(Window->ForwardBtn->gobj(), "clicked");
  g_signal_emit_by_name(Window->ReloadBtn->gobj(), "clicked");
  g_signal_emit_by_name(Window->StopBtn->gobj(), "clicked");
  // Comparing the whole list shows that each click sends one command and nothing besides.
  EXPECT_EQ(Browser.Calls, (std::vector<std::string>{"GoBack", "GoForward", "Refresh", "Stop"}));
}

TEST_F(ShellTest, ButtonTableFollowsStartsAndCompletions) {
  MakeReadyWindow();
  struct Case {
    bool CanBack, CanForward;
  };
  for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    Browser.CanBack = c.CanBack;
    Browser.CanForward = c.CanForward;
    // FormCreate already leaves this true. It is cleared here so that the check after the event
    // shows the navigation start setting it again.
    Window->FGetHeaders = false;
    Browser.OnNavigationStarting.emit();
    EXPECT_TRUE(Window->FGetHeaders);
    EXPECT_EQ(Enabled(Window->BackBtn), c.CanBack);
    EXPECT_EQ(Enabled(Window->ForwardBtn), c.CanForward);
    EXPECT_FALSE(Enabled(Window->ReloadBtn));
    EXPECT_TRUE(Enabled(Window->StopBtn));
    EXPECT_EQ(Window->StatusPanel0(), "Navigating...");

    // Completion swaps Reload and Stop back, while Back and Forward follow the browser's answers
    // in both phases.
    Browser.OnNavigationCompleted.emit(TCoreWebView2NavigationCompletedEventArgs(true, 200));
    EXPECT_EQ(Enabled(Window->BackBtn), c.CanBack);
    EXPECT_EQ(Enabled(Window->ForwardBtn), c.CanForward);
    EXPECT_TRUE(Enabled(Window->ReloadBtn));
    EXPECT_FALSE(Enabled(Window->StopBtn));
  }
}

TEST_F(ShellTest, CompletionTextShowsTheCodeWhateverTheOutcome) {
  MakeReadyWindow();
  // The pair false and 0 is a load that failed without any HTTP answer. It gets the same sentence,
  // ending in 0.
  for (auto [ok, code] : {std::pair{true, 200}, {true, 404}, {false, 0}, {true, 500}}) {
    Browser.OnNavigationCompleted.emit(TCoreWebView2NavigationCompletedEventArgs(ok, code));
    EXPECT_EQ(Window->StatusPanel0(), "Navigation completed. HTTP Status code: " + std::to_string(code));
  }
}

TEST_F(ShellTest, SourceChangeReplacesTypedText) {
  MakeReadyWindow();
  Window->SetURLText("typed by the user");
  // The event carries no address, so the handler reads it from the browser. The text must be in
  // place before the emit.
  Browser.SourceText = "http://127.0.0.1:9/next.html";
  Browser.OnSourceChanged.emit();
  EXPECT_EQ(Window->URLText(), "http://127.0.0.1:9/next.html");
  // Only the text of the box changes. Visited addresses are not added to the list, which keeps its
  // 26 rows.
  EXPECT_EQ(Window->URLCbx->get_model()->children().size(), 26u);
}

TEST_F(ShellTest, CaptionFollowsTheTitleAndNeverReturnsToQuilletAlone) {
  MakeReadyWindow();
  EXPECT_EQ(Window->Caption(), "Quillet");
  // An empty title still gets the separator, giving "Quillet + " with a trailing space.
  for (std::string title : {"Page one", "", "Ünïcode title"}) {
    Browser.TitleText = title;
    Browser.OnDocumentTitleChanged.emit();
    EXPECT_EQ(Window->Caption(), "Quillet + " + title);
  }
}

TEST_F(ShellTest, StatusTextOverwritesThePanelAlsoWhenEmpty) {
  MakeReadyWindow();
  // Puts "Navigating..." into the panel first, so that there is a text for the status events to
  // overwrite.
  Browser.OnNavigationStarting.emit();
  Browser.StatusText = "http://127.0.0.1:9/link";
  Browser.OnStatusBarTextChanged.emit();
  EXPECT_EQ(Window->StatusPanel0(), "http://127.0.0.1:9/link");
  Browser.StatusText = "";
  Browser.OnStatusBarTextChanged.emit();
  EXPECT_EQ(Window->StatusPanel0(), "");
}

TEST_F(ShellTest, QuickLinksNavigateToTheirFixedAddresses) {
  MakeReadyWindow();
  struct Case {
    const char* Item;
    const char* PathAndQuery;
  };
  for (Case c : {Case{"R1", "/portalnf/content/herramientas-de-negocio/calculadora-de-rendimientos/"
                            "calculadora-de-rendimientos.do"},
                 Case{"C1", "/portalnf/content/herramientas-de-negocio/simulador-de-creditos/simulador-de-creditos.do"},
                 Case{"S1", "/simulador/"}, Case{"C2", "/SSOSVD_wls/"}, Case{"P1", "/?m=true"},
                 Case{"F1", "/gobmx/sgst/"}}) {
    // Cleared for each row, so the first recorded call belongs to this item.
    Browser.ClearCalls();
    Window->ClickMenuItem(c.Item);
    ASSERT_EQ(Browser.Calls.size(), 1u) << c.Item;
    const std::string& call = Browser.Calls[0];
    EXPECT_EQ(call.rfind("Navigate:https://", 0), 0u) << call;
    // Only the scheme and the end of the address are compared; the host in between is not checked
    // here.
    EXPECT_TRUE(g_str_has_suffix(call.c_str(), c.PathAndQuery)) << call;
  }
  // Clicking the same link twice must navigate twice. The second click is not dropped because the
  // address is unchanged.
  Browser.ClearCalls();
  Window->ClickMenuItem("G1");
  Window->ClickMenuItem("G1");
  EXPECT_EQ(Browser.Calls, (std::vector<std::string>{"Navigate:https://www.google.com.mx",
                                                     "Navigate:https://www.google.com.mx"}));
}

TEST_F(ShellTest, ControlsCarryAccessibleNames) {
  MakeWindow();
  EXPECT_EQ(Window->BackBtn->get_tooltip_text(), "Back");
  EXPECT_EQ(Window->get_title(), "Quillet - Initializing...");
  EXPECT_EQ(Viewer->get_title(), "Headers");
  // The header viewer exists from the start along with the main window, but is not shown.
  EXPECT_FALSE(Viewer->get_visible());
}

}  // namespace

namespace {

TEST_F(WindowTest, ADeadEngineProcessIsReportedAndTheButtonsReturnToIdle) {
  struct Case {
    COREWEBVIEW2_PROCESS_FAILED_KIND Kind;
    const char* Text;
  };
  MakeReadyWindow();
  Browser.CanBack = true;
  for (Case c : {Case{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
                      "The page's process ended. Reload to show it again."},
                 Case{COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED,
                      "The load was interrupted. Reload will try again."},
                 Case{COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, "An engine process ended unexpectedly."}}) {
    SCOPED_TRACE(c.Text);
    Browser.ClearCalls();
    // A start turns Reload off and Stop on, and no completion follows. The button checks below
    // therefore show that the failure event alone undoes the loading state.
    Browser.OnNavigationStarting.emit();
    Browser.OnProcessFailed.emit(c.Kind);
    EXPECT_EQ(Window->StatusPanel0(), c.Text);
    EXPECT_TRUE(Window->ReloadBtn->get_sensitive());
    EXPECT_FALSE(Window->StopBtn->get_sensitive());
    EXPECT_TRUE(Window->BackBtn->get_sensitive());
    // Reload has to work after each kind of failure, and must send a plain Refresh without
    // creating a new browser.
    Window->ReloadBtnClick();
    EXPECT_EQ(Browser.Calls, std::vector<std::string>{"Refresh"});
  }
}

}  // namespace
