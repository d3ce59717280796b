// New windows, end to end: a page's link or script opens a main window of its
// own whose page loads, related to its opener (postMessage reaches it), a
// script closes the window it opened; Ctrl+N and Ctrl+W; the last window
// closed ends the program cleanly. Real pointer and key events on a private
// X server without a window manager (a window shown last is on top).
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "tests/e2e/program_runner.h"
#include "tests/support/test_server.h"

namespace {

// The opener's whole top area is the link; the opened page's whole top area
// closes it when clicked. Each page takes its title only once it has loaded
// and drawn a frame: a click that comes before the engine lays the page out
// finds no link (seen on the loaded machine).
#define READY(title) "<script>addEventListener('load', () => requestAnimationFrame(() => " \
                     "requestAnimationFrame(() => { document.title = '" title "'; })));</script>"
const char* const kOpener = R"html(<html><head></head><body style="margin:0">
<a href="/child" target="_blank" rel="opener"
   style="display:block;width:100%;height:400px;background:#ccf">open</a>
<script>window.addEventListener('message', e => { document.title = 'Opener got ' + e.data; });
const link = document.querySelector('a');
link.addEventListener('mousemove', () => {
  if (document.title == 'Opener') document.title = 'Opener, pointer on the link';
});
// How far a click got, for a failure's message.
link.addEventListener('mousedown', () => { document.title = 'Opener, pressed'; });
link.addEventListener('click', () => { document.title = 'Opener, clicked'; });</script>
</body></html>)html" READY("Opener");
const char* const kChild = R"html(<html><head></head><body style="margin:0">
<div onclick="window.close()" style="width:100%;height:400px;background:#fcc">close</div>
<script>if (window.opener) window.opener.postMessage('hello', '*');</script>
</body></html>)html" READY("Child");
// A plain target="_blank" link: the new page has no opener (the engine's
// default for such links), but it loads in a window of its own.
const char* const kPlainOpener = R"html(<html><head></head><body style="margin:0">
<a href="/other" target="_blank" style="display:block;width:100%;height:400px;background:#cfc">open</a>
</body></html>)html" READY("Plain");
const char* const kOther = "<html><head><title>Other</title></head><body>other</body></html>";
// A plain link (no target): only the engine's context menu can open it in a
// window of its own.
const char* const kLinks = R"html(<html><head></head><body style="margin:0">
<a href="/other" style="display:block;width:100%;height:400px;background:#ccf">a link</a>
</body></html>)html" READY("Links");

// Lines of the error output that are warnings or worse and not the
// machine's: the machine has no session bus and no accessibility bus.
std::vector<std::string> OwnProblems(const std::string& aOutput) {
  std::vector<std::string> problems;
  std::istringstream lines(aOutput);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("WARNING") == std::string::npos && line.find("CRITICAL") == std::string::npos &&
        line.find("ERROR") == std::string::npos)
      continue;
    if (line.find("Unable to acquire session bus") != std::string::npos ||
        line.find("Can't connect to a11y bus") != std::string::npos)
      continue;
    problems.push_back(line);
  }
  return problems;
}

class NewWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Server.RouteContent("/opener", "text/html", kOpener);
    Server.RouteContent("/child", "text/html", kChild);
    Server.RouteContent("/plain", "text/html", kPlainOpener);
    Server.RouteContent("/other", "text/html", kOther);
    Server.RouteContent("/links", "text/html", kLinks);
    Program.UseDisplay(Display.Name());
  }
  std::string StartAt(const std::string& aPath, const std::string& aTitle) {
    Program.Start({Server.Url(aPath)});
    std::string window = Program.WaitForWindow("^Quillet \\+ " + aTitle + "$", 60, true);
    EXPECT_NE(window, "") << Program.ErrorOutput();
    return window;
  }
  void Click(const std::string& aWindow) {
    Program.XDoTool({"mousemove", "--window", aWindow, "300", "200"});
    Program.XDoTool({"click", "1"});
  }
  void Keys(const std::string& aWindow, const std::string& aKeys) {
    Program.XDoTool({"windowfocus", aWindow});
    Program.XDoTool({"key", aKeys});
  }
  // The titles of the shown main windows, for a failure's message.
  std::string WindowNames() const { return Program.ShownMainWindowNames(); }
  // The ids of the shown main windows.
  std::set<std::string> MainWindows() const { return Program.ShownMainWindows(); }
  // Waits for a shown main window that is not among aBefore.
  std::string WaitForNewWindow(const std::set<std::string>& aBefore) const {
    for (int i = 0; i < 600; ++i) {
      for (const std::string& window : MainWindows())
        if (!aBefore.count(window)) return window;
      g_usleep(100000);  // another process's windows: nothing to wait on
    }
    return "";
  }
  void ExpectCleanEnd(const std::string& aWhat) {
    std::optional<int> status = Program.WaitForExit(60);
    ASSERT_TRUE(status.has_value()) << aWhat << ": still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << aWhat << ": ended with status " << *status;
    EXPECT_EQ(OwnProblems(Program.ErrorOutput()), std::vector<std::string>{}) << Program.ErrorOutput();
  }

  TPrivateDisplay Display;
  TTestServer Server;
  TProgramRunner Program;
};

TEST_F(NewWindowsTest, ABlankTargetLinkOpensASecondWindowWhosePageLoads) {
  const std::string first = StartAt("/plain", "Plain");
  ASSERT_NE(first, "");
  Click(first);
  const std::string second = Program.WaitForWindow("^Quillet \\+ Other$", 60, true);
  ASSERT_NE(second, "") << "no window showed the linked page; output:\n" << Program.ErrorOutput();
  EXPECT_NE(second, first);
  EXPECT_EQ(Server.Hits("/other"), 1);
  // The first window still shows its own page.
  EXPECT_NE(Program.WaitForWindow("^Quillet \\+ Plain$", 5, true), "");
}

TEST_F(NewWindowsTest, TheOpenedPageTalksToItsOpenerAndClosesItself) {
  const std::string opener = StartAt("/opener", "Opener");
  ASSERT_NE(opener, "");
  // One click, once the page itself has seen the pointer on the link, so that
  // a click that opens nothing cannot be put down to a page not yet able to
  // take one.
  Program.XDoTool({"mousemove", "--window", opener, "300", "200"});
  ASSERT_NE(Program.WaitForWindow("^Quillet \\+ Opener, pointer on the link$", 60, true), "")
      << "the page never saw the pointer on its link";
  Program.XDoTool({"click", "1"});
  const std::string child = Program.WaitForWindow("^Quillet \\+ Child$", 60, true);
  ASSERT_NE(child, "") << "requests for the child: " << Server.Hits("/child") << ", windows: " << WindowNames()
                       << "\n" << Program.ErrorOutput();
  // The child's postMessage reached the opener's page.
  EXPECT_NE(Program.WaitForWindow("^Quillet \\+ Opener got hello$", 60, true), "");
  // The child lies over its opener: a click on it runs its window.close().
  Click(child);
  EXPECT_TRUE(Program.WaitForWindowGone("^Quillet \\+ Child$", 60)) << "window.close() left the window open";
  EXPECT_NE(Program.WaitForWindow("^Quillet \\+ Opener got hello$", 5, true), "") << "the opener went too";
  EXPECT_EQ(MainWindows(), std::set<std::string>{opener});
  Keys(opener, "ctrl+w");
  ExpectCleanEnd("the opener closed after its child");
}

TEST_F(NewWindowsTest, CtrlNOpensAWindowAndCtrlWClosesEachTheLastEndsTheProgram) {
  const std::string first = StartAt("/plain", "Plain");
  ASSERT_NE(first, "");
  Keys(first, "ctrl+n");
  const std::string second = WaitForNewWindow({first});
  ASSERT_NE(second, "") << "Ctrl+N opened no window";
  // Closed once its browser exists: GTK 4.8 was seen to crash in its
  // accessibility code unmapping a window closed a moment after it opened.
  for (int i = 0; i < 600 && Program.XDoTool({"getwindowname", second}) != "Quillet\n"; ++i) g_usleep(100000);
  Keys(second, "ctrl+w");
  // The first window stays shown, so the program runs on.
  for (int i = 0; i < 300 && MainWindows() != std::set<std::string>{first}; ++i) g_usleep(100000);
  EXPECT_EQ(MainWindows(), std::set<std::string>{first});
  Keys(first, "ctrl+w");
  ExpectCleanEnd("both windows closed with Ctrl+W");
}

// The engine's own context menu on a link: "Open Link in New Window", chosen
// with the keys a person would use. The menu shows as a window of its own
// named after the program; its first item ("Open Link") has the keyboard
// when it opens, and the item's mnemonic is its underlined "W".
struct TContextMenuChoice {
  const char* Name;
  std::vector<std::string> Keys;
};
void PrintTo(const TContextMenuChoice& aChoice, std::ostream* aOut) { *aOut << aChoice.Name; }

class ContextMenuNewWindowTest : public NewWindowsTest, public ::testing::WithParamInterface<TContextMenuChoice> {};

TEST_P(ContextMenuNewWindowTest, OpenLinkInNewWindowOpensASecondWindowWithTheLinkedPage) {
  const std::string first = StartAt("/links", "Links");
  ASSERT_NE(first, "");
  Program.XDoTool({"mousemove", "--window", first, "300", "200"});
  Program.XDoTool({"click", "3"});
  const std::string menu = Program.WaitForWindow("^quillet$", 30, true);
  ASSERT_NE(menu, "") << "no context menu showed on the link";
  std::vector<std::string> keys{"key"};
  keys.insert(keys.end(), GetParam().Keys.begin(), GetParam().Keys.end());
  Program.XDoTool(keys);
  const std::string second = Program.WaitForWindow("^Quillet \\+ Other$", 60, true);
  ASSERT_NE(second, "") << "no window showed the linked page; output:\n" << Program.ErrorOutput();
  EXPECT_NE(second, first);
  EXPECT_TRUE(Program.WaitForWindowGone("^quillet$", 30)) << "the context menu stayed open";
  // The link was loaded once, in the new window; the first keeps its page.
  EXPECT_EQ(Server.Hits("/other"), 1);
  EXPECT_EQ(Program.XDoTool({"getwindowname", first}), "Quillet + Links\n");
  EXPECT_EQ(MainWindows(), (std::set<std::string>{first, second}));
  // Both are full windows of the program: closing them one by one ends it.
  Keys(second, "ctrl+w");
  EXPECT_TRUE(Program.WaitForWindowGone("^Quillet \\+ Other$", 60));
  Keys(first, "ctrl+w");
  ExpectCleanEnd("both windows closed after the context menu opened one");
}

INSTANTIATE_TEST_SUITE_P(Choices, ContextMenuNewWindowTest,
                         ::testing::Values(TContextMenuChoice{"ArrowAndEnter", {"Down", "Return"}},
                                           TContextMenuChoice{"Mnemonic", {"w"}}),
                         [](const ::testing::TestParamInfo<TContextMenuChoice>& aInfo) { return aInfo.param.Name; });

}  // namespace
