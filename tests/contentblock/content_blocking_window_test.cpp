// The "Content blocking" window and the status bar over scripted engines:
// what the window shows of the lists and sites, what its controls ask of
// the engine's content blocking, and the page's count.
#include <gtest/gtest.h>

#include "dialogs/content_blocking_frm.h"
#include "engine/content_blocking.h"
#include "tests/support/window_fixture.h"

namespace {

// Holds its state as plain data and records what it was asked.
class TScriptedBlocking final : public TContentBlocking {
 public:
  // A test that edits this, or another field here, while the window is open must emit OnChanged
  // itself; changing the data signals nothing.
  std::vector<TFilterListState> ListStates;
  std::vector<std::string> Hosts;
  bool IsPreparing = false;
  std::string ProblemText;
  std::vector<std::string> Calls;
  // The answer given to every request. With false, SetListOn leaves the list as it was, but Allow
  // and Disallow still change Hosts.
  bool Answer = true;

  std::vector<TFilterListState> Lists() const override { return ListStates; }
  bool Preparing() const override { return IsPreparing; }
  std::string Problem() const override { return ProblemText; }
  // Records the request before looking at Answer, so a refused switch is in Calls too, as "on " or
  // "off " and the source.
  bool SetListOn(const std::string& aSource, bool aOn) override {
    Calls.push_back(std::string(aOn ? "on " : "off ") + aSource);
    for (auto& list : ListStates)
      if (list.Source == aSource && Answer) list.On = aOn;
    return Answer;
  }
  bool AddList(const std::string& aSource) override { return Record("add " + aSource); }
  bool UpdateList(const std::string& aSource) override { return Record("update " + aSource); }
  bool RemoveList(const std::string& aSource) override { return Record("remove " + aSource); }
  std::vector<std::string> AllowedHosts() const override { return Hosts; }
  bool Allows(const std::string& aHost) const override {
    return std::find(Hosts.begin(), Hosts.end(), aHost) != Hosts.end();
  }
  // Adds the host without looking for it first, so allowing it twice holds it twice; Disallow
  // takes out every equal entry and records the call even if there was none.
  bool Allow(const std::string& aHost) override {
    Hosts.push_back(aHost);
    return Record("allow " + aHost);
  }
  bool Disallow(const std::string& aHost) override {
    Hosts.erase(std::remove(Hosts.begin(), Hosts.end(), aHost), Hosts.end());
    return Record("disallow " + aHost);
  }

  // Makes the inherited Tell callable from a test, to send the window a notice.
  void Notify(const std::string& aText) { Tell(aText); }

 private:
  bool Record(const std::string& aCall) {
    Calls.push_back(aCall);
    return Answer;
  }
};

// A list that has been read. On, Added and FromAddress keep their defaults, and the tests count on
// those meaning switched on and not removable.
TFilterListState EasyList() {
  TFilterListState list;
  list.Source = "/usr/share/lists/easylist.txt";
  list.Title = "EasyList";
  list.ReadAt = 1765860000;  // 2025-12-16, local time
  list.Lines = 70000;
  list.Rules = 65000;
  // The window is expected to show these in this order, so the 12 comes before the 300.
  list.Skipped = {{"option $csp", 12}, {"scriptlet (##+js)", 300}};
  return list;
}

// A list added by address and not read yet: with no Title, ReadAt or Rules set, it shows what the
// window writes in their place.
TFilterListState AddressList() {
  TFilterListState list;
  list.Source = "https://lists.example/mine.txt";
  list.FromAddress = true;
  list.Added = true;
  list.On = false;
  return list;
}

class ContentBlockingWindowTest : public WindowTest {
 protected:
  // The lists are in place before the window is created with a pointer to Blocking. The browser is
  // marked as created before its signal goes out, so handlers find it ready.
  void SetUp() override {
    WindowTest::SetUp();
    // Tests address the lists by position: 0 is the packaged one, 1 the added one.
    Blocking.ListStates = {EasyList(), AddressList()};
    Loader.MakeReady();
    Window = TQuilletFrm::Create({Browser, Loader, Services, *Viewer, std::nullopt, nullptr, &Blocking});
    Window->FormShow();
    Browser.Created = true;
    Browser.OnAfterCreated.emit();
    // Drops what start-up asked of the browser, so a test sees only the calls made after SetUp and
    // can expect none at all.
    Browser.ClearCalls();
  }
  // Goes through the menu command as a user would. The window pointer is dereferenced unchecked,
  // which holds only because this fixture supplies content blocking; without it the pointer stays
  // null.
  TContentBlockingFrm& Open() {
    Window->ClickMenuItem("Contentblocking1");
    return *Window->ContentBlockingFrm();
  }
  // Sets the address before the signal, since the signal carries no address and a handler has to
  // ask the browser for it. Nothing is loaded.
  void ShowPage(const std::string& aUri) {
    Browser.SourceText = aUri;
    Browser.OnSourceChanged.emit();
  }

  TScriptedBlocking Blocking;
};

TEST_F(ContentBlockingWindowTest, TheCommandOpensOneWindowThatClosingHides) {
  EXPECT_EQ(TQuilletFrm::MenuCaption("Contentblocking1"), "Content blocking...");
  auto& frm = Open();
  EXPECT_TRUE(frm.get_visible());
  EXPECT_EQ(frm.get_title(), "Content blocking");
  frm.close();
  EXPECT_FALSE(frm.get_visible()) << "closing hides it";
  EXPECT_EQ(&Open(), &frm) << "the same window comes back";
}

TEST_F(ContentBlockingWindowTest, EachListShowsItsSourceReadTimeRulesAndSkippedLines) {
  auto& frm = Open();
  const auto texts = frm.ListTexts();
  ASSERT_EQ(texts.size(), 2u);
  const std::string read = "\nRead: ";
  const auto readAt = texts[0].find(read);
  ASSERT_NE(readAt, std::string::npos);
  EXPECT_EQ(texts[0].substr(0, readAt), "EasyList\nFrom: /usr/share/lists/easylist.txt");
  // Compares only year and month: the time is 04:40 UTC on the 16th, which is still the 15th in a
  // zone five hours to the west.
  EXPECT_EQ(texts[0].substr(readAt + read.size(), 8), "2025-12-") << texts[0];
  // Takes the text from "\nRules" to its end, so an extra line after the skipped ones would fail
  // too. The time of day before it stays unchecked.
  EXPECT_EQ(texts[0].substr(texts[0].find("\nRules")),
            "\nRules made: 65000 from 70000 lines\nSkipped 12: option $csp\nSkipped 300: scriptlet (##+js)");
  // Without a title the source stands in its place, and an unread list has no line about rules.
  EXPECT_EQ(texts[1], "https://lists.example/mine.txt\nFrom: https://lists.example/mine.txt\nRead: not yet");
  EXPECT_TRUE(frm.ListOn(0));
  EXPECT_FALSE(frm.ListOn(1));
  EXPECT_FALSE(frm.OffersRemove(0)) << "a packaged list is only turned off";
  EXPECT_TRUE(frm.OffersRemove(1)) << "an added one can be removed";
}

TEST_F(ContentBlockingWindowTest, SwitchesReachTheEngineAndARefusalIsShown) {
  auto& frm = Open();
  frm.SetListOn(0, false);
  EXPECT_EQ(Blocking.Calls, std::vector<std::string>{"off /usr/share/lists/easylist.txt"});
  EXPECT_FALSE(frm.ListOn(0));
  Blocking.Answer = false;
  Blocking.ProblemText = "The content-blocking choices could not be saved: disk full";
  frm.SetListOn(1, true);
  // The engine kept the list off, so the window has to show that and not the switch position asked
  // for.
  EXPECT_FALSE(frm.ListOn(1));
  EXPECT_EQ(frm.Message(), "The content-blocking choices could not be saved: disk full");
}

TEST_F(ContentBlockingWindowTest, AllowOnThisSiteReloadsThePageAndCanBeUndone) {
  ShowPage("https://News.example/story?id=1");
  auto& frm = Open();
  EXPECT_EQ(frm.SiteCaption(), "Allow on this site");
  frm.SiteClick();
  EXPECT_EQ(Blocking.Calls, std::vector<std::string>{"allow news.example"});
  EXPECT_TRUE(Browser.Called("Refresh")) << "the page shown was loaded with blocking";
  EXPECT_EQ(frm.AllowedSites(), std::vector<std::string>{"news.example"});
  EXPECT_EQ(frm.SiteCaption(), "Block on this site again");
  // Without this the next check for "Refresh" would be met by the first click's reload.
  Browser.ClearCalls();
  frm.SiteClick();
  EXPECT_EQ(Blocking.Calls.back(), "disallow news.example");
  EXPECT_TRUE(Browser.Called("Refresh"));
  EXPECT_TRUE(frm.AllowedSites().empty());

  // A page without a host offers nothing.
  ShowPage("about:blank");
  EXPECT_EQ(frm.SiteCaption(), "");
}

TEST_F(ContentBlockingWindowTest, AnAllowedSiteIsRemovedFromTheList) {
  Blocking.Hosts = {"a.example", "b.example"};
  auto& frm = Open();
  EXPECT_EQ(frm.AllowedSites(), (std::vector<std::string>{"a.example", "b.example"}));
  frm.RemoveSiteClick("a.example");
  EXPECT_EQ(Blocking.Calls, std::vector<std::string>{"disallow a.example"});
  EXPECT_EQ(frm.AllowedSites(), std::vector<std::string>{"b.example"});
  EXPECT_TRUE(Browser.Calls.empty()) << "the page shown is not reloaded for another site";
}

TEST_F(ContentBlockingWindowTest, ListsAreAddedFromAFileOrAnAddress) {
  auto& frm = Open();
  Services.AcceptFile("/home/me/own.txt");
  frm.AddFileClick();
  Services.CancelFile();
  frm.AddFileClick();
  frm.AddAddressClick("ftp://lists.example/x.txt");
  EXPECT_EQ(frm.Message(), "Not an http or https address: ftp://lists.example/x.txt");
  frm.AddAddressClick("https://lists.example/new.txt");
  // Row 1 is still the list from AddressList, because the scripted AddList only records its call
  // and adds no row.
  frm.UpdateListClick(1);
  frm.RemoveListClick(0);  // packaged: no Remove, nothing asked
  frm.RemoveListClick(1);
  // The exact comparison also proves what was not asked: nothing for the cancelled dialog, the ftp
  // address or the packaged list's removal.
  EXPECT_EQ(Blocking.Calls, (std::vector<std::string>{"add /home/me/own.txt", "add https://lists.example/new.txt",
                                                      "update https://lists.example/mine.txt",
                                                      "remove https://lists.example/mine.txt"}));
}

TEST_F(ContentBlockingWindowTest, TheEnginesProblemsAndLaterChangesAreShownWhileOpen) {
  auto& frm = Open();
  EXPECT_EQ(frm.Message(), "");
  Blocking.ProblemText = "\"/tmp/x.png\" is not a filter list; the rules in use are kept.";
  Blocking.ListStates[1].ReadAt = 1765860000;
  Blocking.ListStates[1].Rules = 3;
  Blocking.ListStates[1].Lines = 4;
  // The edits above reach the open window through this signal; until then row 1 was a list not yet
  // read.
  Blocking.OnChanged.emit();
  EXPECT_EQ(frm.Message(), "\"/tmp/x.png\" is not a filter list; the rules in use are kept.");
  EXPECT_NE(frm.ListTexts()[1].find("Rules made: 3 from 4 lines"), std::string::npos);
}

TEST_F(ContentBlockingWindowTest, TheBlockedCountFollowsThePage) {
  auto& frm = Open();
  EXPECT_EQ(frm.BlockedText(), "Requests blocked on this page: 0");
  Browser.BlockedCount = 7;
  Browser.OnContentBlockedCountChanged.emit();
  EXPECT_EQ(frm.BlockedText(), "Requests blocked on this page: 7");
}

// "Allow on this site" reloads the page at once while the rules take
// seconds: the reload's own texts must not hide that they are not in yet.
TEST_F(ContentBlockingWindowTest, TheStatusBarSaysUntilTheRulesAreInWhateverThePageWrites) {
  ShowPage("https://news.example/");
  auto& frm = Open();
  frm.SiteClick();
  Blocking.IsPreparing = true;
  Blocking.OnChanged.emit();
  // Reads the panel anew at each call, so the same check serves before, during and after the
  // reload.
  const auto preparing = [&] { return Window->StatusPanels[3]->get_text(); };
  EXPECT_EQ(preparing(), "Preparing content filters...");
  Browser.OnNavigationStarting.emit();
  Browser.OnStatusBarTextChanged.emit();
  const TCoreWebView2NavigationCompletedEventArgs completed(true, 200);
  Browser.OnNavigationCompleted.emit(completed);
  EXPECT_EQ(preparing(), "Preparing content filters...") << "the reload's texts leave it";
  EXPECT_NE(Window->StatusPanel0(), "") << "the page's own texts go on as they are";
  Blocking.IsPreparing = false;
  Blocking.OnChanged.emit();
  EXPECT_EQ(preparing(), "");
}

// A fault of the profile's files is told once, whichever change comes next.
TEST_F(ContentBlockingWindowTest, ANoticeIsToldOnce) {
  // The window is never opened here, so the notice has to reach the user without it.
  Blocking.Notify("The content-blocking choices could not be read (the file is empty).");
  Blocking.OnChanged.emit();
  Blocking.OnChanged.emit();
  EXPECT_EQ(Services.Messages, std::vector<std::string>{"The content-blocking choices could not be read (the file is empty)."});
}

TEST_F(ContentBlockingWindowTest, EscClosesTheWindow) {
  auto& frm = Open();
  EXPECT_TRUE(frm.HandleKey(GDK_KEY_Escape, Gdk::ModifierType(0)));
  EXPECT_FALSE(frm.get_visible());
}

}  // namespace

// Without content blocking the command says so.
TEST_F(WindowTest, ContentBlockingThatIsNotAvailableIsSaid) {
  // Uses the plain WindowTest fixture, whose window is expected to have no content blocking.
  MakeReadyWindow();
  Window->ClickMenuItem("Contentblocking1");
  EXPECT_EQ(Services.Messages, std::vector<std::string>{"Content blocking is not available."});
  EXPECT_EQ(Window->ContentBlockingFrm(), nullptr);
}

namespace {

// The filter list's open dialog is the window's own: "Load from file..."
// neither gives it its PDF nor takes its filter list.
TEST_F(ContentBlockingWindowTest, AddingAListFromAFileKeepsItsOwnOpenDialog) {
  g_autofree char* pdf = g_build_filename(g_get_tmp_dir(), "quillet-no-such-file.pdf", nullptr);
  // Filter 3 here and filter 1 for the list below differ on purpose of the check: either dialog
  // taking over the other's choice would show.
  Services.AcceptFile(pdf, 3);
  Window->ClickMenuItem("LoadFromFileMi");
  auto& frm = Open();
  Services.AcceptFile("/home/me/own.txt", 1);
  frm.AddFileClick();
  // The recorded dialog holds the name it opened with, not the one chosen in it: own.txt was
  // accepted just now, yet the name is empty. It appears at the next opening.
  EXPECT_EQ(Services.FileDialogs.back().FileName, "") << "not the file loaded as a page";
  EXPECT_EQ(Services.FileDialogs.back().FilterIndex, 1);
  Services.CancelFile();
  frm.AddFileClick();
  EXPECT_EQ(Services.FileDialogs.back().FileName, "/home/me/own.txt");
  // Cancelling keeps this dialog from loading a page or replacing the remembered PDF, which is
  // what the last two checks look at.
  Services.CancelFile();
  Window->ClickMenuItem("LoadFromFileMi");
  EXPECT_EQ(Services.FileDialogs.back().FileName, pdf);
  EXPECT_EQ(Services.FileDialogs.back().FilterIndex, 3);
}

}  // namespace
