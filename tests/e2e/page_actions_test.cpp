// What a page may do with a user's click, end to end with real pointer and
// keys on a private X server without a window manager: a link clicked with
// the middle button, Ctrl or Shift opens in a window of its own (its page
// without an opener) and the page stays; one click gives a page one pop-up
// window, however many its handler asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/program_runner.h"
#include "tests/support/test_server.h"

namespace {

// Each page takes its title only once it has loaded and drawn a frame, and
// again once it has seen the pointer: a click before that finds nothing to
// click (seen on a loaded machine).
#define READY(title)                                                                                       \
  "<script>addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame(() => {"     \
  "document.title = '" title "';"                                                                          \
  "document.body.addEventListener('mousemove', () => { if (document.title == '" title "')"                 \
  " document.title = '" title ", pointer in'; }); })));</script>"
const char* const kLinks = R"html(<html><head></head><body style="margin:0">
<a href="/other" style="display:block;width:100%;height:400px;background:#ccf">a link</a>
</body></html>)html" READY("Links");
// Tells whether it has an opener.
const char* const kOther = R"html(<html><head><script>
document.title = window.opener ? 'Other, with opener' : 'Other, no opener';
</script></head><body>other</body></html>)html";
// One click asks for fifty windows and tells how many it got.
const char* const kFifty = R"html(<html><head></head><body style="margin:0">
<div id="b" style="width:100%;height:400px;background:#fcc">open</div>
<script>let got = 0;
document.getElementById('b').addEventListener('click', () => {
  for (let i = 0; i < 50; ++i) if (window.open('/other?' + i, '_blank', 'popup')) ++got;
  document.title = 'Opened ' + got;
});</script></body></html>)html" READY("Fifty");

// Dialogs in a loop from the load on, as a hostile page has them.
const char* const kLoop = R"html(<html><head><title>Loop</title></head><body>
<script>addEventListener('load', () => setTimeout(() => {
  for (let i = 0; ; ++i) { alert('alert ' + i); confirm('confirm ' + i); prompt('prompt ' + i, 'x'); }
}, 0));</script></body></html>)html";
// Three alerts from one click, then a title that says the click handler ended.
const char* const kThree = R"html(<html><head></head><body style="margin:0">
<div id="b" style="width:100%;height:400px;background:#cfc">three</div>
<script>document.getElementById('b').addEventListener('click', () => {
  alert('one'); alert('two'); alert('three');
  document.title = 'Done';
});</script></body></html>)html" READY("Three");

// Downloads by a script, at load or from a click: each from a frame of its
// own, answered with an attachment (the engine keeps only the last of a
// frame's downloads asked for at once).
#define DOWNLOADS(count) "function downloads() { for (let i = 0; i < " #count "; ++i) {" \
  "const frame = document.createElement('iframe'); frame.src = '/file?' + i;" \
  "document.body.appendChild(frame); } }"
const char* const kAutoDownloads = "<html><head><title>Auto</title></head><body><script>" DOWNLOADS(3)
                                   "addEventListener('load', () => setTimeout(downloads, 0));</script></body></html>";
const char* const kClickDownloads = R"html(<html><head></head><body style="margin:0">
<div id="b" style="width:100%;height:400px;background:#ffc">download</div><script>)html" DOWNLOADS(3) R"html(
document.getElementById('b').addEventListener('click', downloads);</script></body></html>)html" READY("Click");

class PageActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Server.RouteContent("/links", "text/html", kLinks);
    Server.RouteContent("/other", "text/html", kOther);
    Server.RouteContent("/fifty", "text/html", kFifty);
    Server.RouteContent("/loop", "text/html", kLoop);
    Server.RouteContent("/three", "text/html", kThree);
    Server.RouteContent("/auto", "text/html", kAutoDownloads);
    Server.RouteContent("/click", "text/html", kClickDownloads);
    Server.RouteContent("/file", "text/plain", "file", 200, {{"Content-Disposition", "attachment; filename=f.txt"}});
    // The program's downloads go to a folder of the test's own.
    g_setenv("HOME", Home.c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (Home + "/config").c_str(), TRUE);
    Program.UseDisplay(Display.Name());
  }
  // Starts at aPath and puts the pointer on the page once it can take a click.
  std::string StartAt(const std::string& aPath, const std::string& aTitle) {
    Program.Start({Server.Url(aPath)});
    std::string window = Program.WaitForWindow("^Quillet \\+ " + aTitle + "$", 60, true);
    if (window.empty()) {
      ADD_FAILURE() << "the page never loaded\n" << Program.ErrorOutput();
      return window;
    }
    Program.XDoTool({"mousemove", "--window", window, "300", "200"});
    if (Program.WaitForWindow("^Quillet \\+ " + aTitle + ", pointer in$", 60, true).empty()) {
      ADD_FAILURE() << "the page never saw the pointer";
      return "";
    }
    return window;
  }
  // The page's dialog, titled after the page's host.
  std::string WaitForDialog(double aTimeoutSeconds = 60) const {
    return Program.WaitForWindow("^127\\.0\\.0\\.1:[0-9]+ says$", aTimeoutSeconds, true);
  }
  std::set<std::string> Dialogs() const {
    return NonEmptyLines(Program.XDoTool({"search", "--onlyvisible", "--name", " says$"}));
  }
  void KeysTo(const std::string& aWindow, const std::vector<std::string>& aKeys) const {
    Program.XDoTool({"windowfocus", "--sync", aWindow});
    std::vector<std::string> call{"key", "--clearmodifiers"};
    call.insert(call.end(), aKeys.begin(), aKeys.end());
    Program.XDoTool(call);
  }
  std::set<std::string> MainWindows() const { return Program.ShownMainWindows(); }
  std::string WindowNames() const { return Program.ShownMainWindowNames(); }

  std::string Downloads() const { return Home + "/Downloads"; }
  // The files in the download folder.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    if (GDir* dir = g_dir_open(Downloads().c_str(), 0, nullptr)) {
      while (const char* name = g_dir_read_name(dir)) names.insert(name);
      g_dir_close(dir);
    }
    return names;
  }
  // The engine writes a download to a file of its own beside the one chosen
  // and renames it once done: while one is written both names may be there.
  static bool Writing(const std::string& aName) { return g_str_has_suffix(aName.c_str(), ".wkdownload"); }
  // Waits for the download folder to hold aCount finished files, none still
  // being written.
  bool WaitForFiles(std::size_t aCount) const {
    auto done = [this, aCount] {
      const std::set<std::string> names = Files();
      return std::none_of(names.begin(), names.end(), Writing) && names.size() >= aCount;
    };
    for (int i = 0; i < 600 && !done(); ++i) g_usleep(100000);  // another process's files
    return done() && Files().size() == aCount;
  }
  std::string FileNames() const {
    std::string names;
    for (const std::string& name : Files()) {
      names += '[';
      names += name;
      names += ']';
    }
    return names;
  }
  std::string WaitForDownloadsQuestion() const {
    return Program.WaitForWindow("^127\\.0\\.0\\.1:[0-9]+ wants to download files$", 60, true);
  }
  void TearDown() override {
    g_autoptr(GError) error = nullptr;
    g_autofree char* command = g_strdup_printf("rm -rf '%s'", Home.c_str());
    g_spawn_command_line_sync(command, nullptr, nullptr, nullptr, &error);
  }

  TPrivateDisplay Display;
  TTestServer Server;
  std::string Home = [] {
    g_autofree char* made = g_dir_make_tmp("page-actions-XXXXXX", nullptr);
    return std::string(made ? made : "");
  }();
  TProgramRunner Program;
};

struct TLinkClick {
  const char* Name;
  std::vector<std::vector<std::string>> Steps;  // xdotool calls
};
void PrintTo(const TLinkClick& aClick, std::ostream* aOut) { *aOut << aClick.Name; }

class LinkClickTest : public PageActionsTest, public ::testing::WithParamInterface<TLinkClick> {};

TEST_P(LinkClickTest, OpensTheLinkInANewWindowWithoutAnOpenerAndKeepsThePage) {
  const std::string first = StartAt("/links", "Links");
  ASSERT_NE(first, "");
  for (const auto& step : GetParam().Steps) Program.XDoTool(step);
  const std::string second = Program.WaitForWindow("^Quillet \\+ Other", 60, true);
  ASSERT_NE(second, "") << "no window showed the link; windows: " << WindowNames() << "\n" << Program.ErrorOutput();
  EXPECT_NE(second, first) << "the link replaced the page";
  EXPECT_EQ(Program.XDoTool({"getwindowname", second}), "Quillet + Other, no opener\n");
  EXPECT_EQ(Program.XDoTool({"getwindowname", first}), "Quillet + Links, pointer in\n");
  EXPECT_EQ(Server.Hits("/other"), 1);
  EXPECT_EQ(MainWindows(), (std::set<std::string>{first, second}));
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, LinkClickTest,
    ::testing::Values(TLinkClick{"Middle", {{"click", "2"}}},
                      TLinkClick{"Ctrl", {{"keydown", "ctrl"}, {"click", "1"}, {"keyup", "ctrl"}}},
                      TLinkClick{"Shift", {{"keydown", "shift"}, {"click", "1"}, {"keyup", "shift"}}}),
    [](const ::testing::TestParamInfo<TLinkClick>& aInfo) { return aInfo.param.Name; });

// A plain click still follows the link in place.
TEST_F(PageActionsTest, APlainClickFollowsTheLinkInItsOwnWindow) {
  const std::string first = StartAt("/links", "Links");
  ASSERT_NE(first, "");
  Program.XDoTool({"click", "1"});
  EXPECT_NE(Program.WaitForWindow("^Quillet \\+ Other, no opener$", 60, true), "") << WindowNames();
  EXPECT_EQ(MainWindows(), std::set<std::string>{first});
}

TEST_F(PageActionsTest, OneClickOpensOneWindowAndTheNextClickOneMore) {
  const std::string first = StartAt("/fifty", "Fifty");
  ASSERT_NE(first, "");
  Program.XDoTool({"click", "1"});
  ASSERT_NE(Program.WaitForWindow("^Quillet \\+ Opened ", 60, false), "") << Program.ErrorOutput();
  const std::string second = Program.WaitForWindow("^Quillet \\+ Other", 60, true);
  ASSERT_NE(second, "") << "the one window allowed never showed; windows: " << WindowNames();
  // window.open() gave the page null for the other 49, as for a window asked
  // for without a click.
  EXPECT_EQ(Program.XDoTool({"getwindowname", first}), "Quillet + Opened 1\n");
  EXPECT_EQ(MainWindows(), (std::set<std::string>{first, second})) << WindowNames();
  EXPECT_EQ(Server.Hits("/other"), 1);

  // The new window lies over the first: the first is raised, and clicked again.
  Program.XDoTool({"windowraise", first});
  Program.XDoTool({"mousemove", "--window", first, "300", "200"});
  Program.XDoTool({"click", "1"});
  ASSERT_NE(Program.WaitForWindow("^Quillet \\+ Opened 2$", 60, false), "") << WindowNames();
  for (int i = 0; i < 600 && MainWindows().size() < 3; ++i) g_usleep(100000);  // another process's windows
  EXPECT_EQ(MainWindows().size(), 3u) << WindowNames();
  EXPECT_EQ(Server.Hits("/other"), 2);
}

// The address box stays the user's while the page loops on its dialogs: a
// typed address closes the dialog and is loaded.
TEST_F(PageActionsTest, ATypedAddressLeavesAPageThatLoopsOnDialogs) {
  Program.Start({Server.Url("/loop")});
  const std::string window = Program.WaitForWindow("^Quillet \\+ Loop$", 60, true);
  ASSERT_NE(window, "") << Program.ErrorOutput();
  // Two dialogs answered, the third left open.
  for (const char* key : {"Return", "Escape"}) {
    const std::string dialog = WaitForDialog();
    ASSERT_NE(dialog, "") << "the page's dialog never showed\n" << Program.ErrorOutput();
    const std::string name = Program.XDoTool({"getwindowname", dialog});
    KeysTo(dialog, {key});
    for (int i = 0; i < 600 && Dialogs().count(dialog) && Program.XDoTool({"getwindowname", dialog}) == name; ++i)
      g_usleep(50000);  // another process's windows
  }
  ASSERT_NE(WaitForDialog(), "");
  KeysTo(window, {"ctrl+l"});
  Program.XDoTool({"type", "--delay", "20", Server.Url("/other")});
  Program.XDoTool({"key", "Return"});
  EXPECT_NE(Program.WaitForWindow("^Quillet \\+ Other, no opener$", 60, true), "")
      << "the typed address was not loaded; windows: " << WindowNames() << "\n" << Program.ErrorOutput();
  EXPECT_EQ(Server.Hits("/other"), 1);
  EXPECT_EQ(Dialogs(), std::set<std::string>{}) << "a dialog stayed";
  EXPECT_EQ(MainWindows(), std::set<std::string>{window});
}

// The first dialog offers nothing; from the second on the user may stop the
// page's dialogs, and the page's next one is then answered unseen.
TEST_F(PageActionsTest, TheSecondDialogOffersToStopThePagesFurtherDialogs) {
  const std::string window = StartAt("/three", "Three");
  ASSERT_NE(window, "");
  Program.XDoTool({"click", "1"});
  const std::string first = WaitForDialog();
  ASSERT_NE(first, "") << Program.ErrorOutput();
  // No such check box on the first: Alt+D does nothing, Escape closes it.
  KeysTo(first, {"alt+d", "Escape"});
  for (int i = 0; i < 600 && Dialogs().count(first); ++i) g_usleep(50000);  // another process's windows
  std::string second;
  for (int i = 0; i < 600 && second.empty(); ++i) {
    for (const std::string& dialog : Dialogs())
      if (dialog != first) second = dialog;
    if (second.empty()) g_usleep(50000);
  }
  ASSERT_NE(second, "") << "the second alert never showed; windows: " << WindowNames();
  KeysTo(second, {"alt+d", "Return"});
  EXPECT_NE(Program.WaitForWindow("^Quillet \\+ Done$", 60, true), "")
      << "the third alert was not answered unseen; dialogs: " << Dialogs().size();
  EXPECT_EQ(Dialogs(), std::set<std::string>{});
}

// Downloads a page starts by itself wait for the user: nothing is written
// until he allows them, and Block writes nothing.
TEST_F(PageActionsTest, DownloadsAPageStartsByItselfAskFirst) {
  Program.Start({Server.Url("/auto")});
  const std::string question = WaitForDownloadsQuestion();
  ASSERT_NE(question, "") << "no question; files: " << Files().size() << "\n" << Program.ErrorOutput();
  EXPECT_EQ(Files(), std::set<std::string>{}) << "written before the answer";
  KeysTo(question, {"Escape"});
  EXPECT_TRUE(Program.WaitForWindowGone(" wants to download files$", 30));
  // The page's window still works, and nothing came.
  EXPECT_NE(Program.WaitForWindow("^Quillet \\+ Auto$", 30, true), "");
  EXPECT_EQ(Files(), std::set<std::string>{});
}

TEST_F(PageActionsTest, AllowedDownloadsOfAPageAreWritten) {
  Program.Start({Server.Url("/auto")});
  const std::string question = WaitForDownloadsQuestion();
  ASSERT_NE(question, "") << Program.ErrorOutput();
  KeysTo(question, {"Return"});
  EXPECT_TRUE(WaitForFiles(3)) << FileNames();
}

// The user's click starts one download at once; the same click's script
// starting more must ask for those.
TEST_F(PageActionsTest, AClickDownloadsOneFileAtOnceAndAsksForTheRest) {
  const std::string window = StartAt("/click", "Click");
  ASSERT_NE(window, "");
  Program.XDoTool({"click", "1"});
  EXPECT_TRUE(WaitForFiles(1)) << "the clicked download was not written: " << FileNames();
  const std::string question = WaitForDownloadsQuestion();
  ASSERT_NE(question, "") << "no question for the script's other downloads; files: " << Files().size();
  KeysTo(question, {"Escape"});
  EXPECT_TRUE(Program.WaitForWindowGone(" wants to download files$", 30));
  EXPECT_EQ(Files().size(), 1u);
}

}  // namespace
