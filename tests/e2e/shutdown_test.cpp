// Closing the main window ends the whole program cleanly, whatever else is
// open: exit code 0 and no GTK or GLib warning or critical on the way out.
// Also: the small windows close with Esc, and the input box takes Enter as
// OK. The whole program, real key events, no window manager.
#include <gtest/gtest.h>

#include <sstream>

#include <sys/wait.h>

#include "tests/e2e/program_runner.h"
#include "tests/support/test_server.h"

namespace {

// The pattern of a window titled exactly aTitle. Appended piece by piece: GCC
// 12 warns (-Wrestrict) about "^" + std::string(...) in a release build.
std::string ExactTitle(const std::string& aTitle) { return std::string("^").append(aTitle).append("$"); }

// Rows of the command menu below its first item.
std::vector<std::string> Row(int aRowsDown, std::vector<std::string> aThen = {"Return"}) {
  std::vector<std::string> keys(aRowsDown, "Down");
  keys.insert(keys.end(), aThen.begin(), aThen.end());
  return keys;
}
const int kPrintDialogRow = 6;
const int kTaskManagerRow = 9;
const int kHeadersRow = 14;
const int kUserAgentRow = 20;
const int kProcessesRow = 22;

// What the program writes to its standard error that is not its own doing,
// reviewed one by one:
const char* const kForeignMessages[] = {
    // GTK looks for a session bus at start; these machines have none, and
    // the program uses none.
    "Unable to acquire session bus",
    // The engine's sandboxed web process looks for the accessibility bus
    // (its pid inside the sandbox shows as "process:N").
    "Can't connect to a11y bus",
    // GTK's print dialog asks colord for colour profiles over the system bus.
    "failed to contact colord",
};

// The warnings and criticals of the output, less the foreign ones.
std::vector<std::string> OwnProblems(const std::string& aOutput) {
  std::vector<std::string> problems;
  std::istringstream lines(aOutput);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("WARNING") == std::string::npos && line.find("CRITICAL") == std::string::npos &&
        line.find("ERROR") == std::string::npos)
      continue;
    bool foreign = false;
    for (const char* text : kForeignMessages) foreign = foreign || line.find(text) != std::string::npos;
    if (!foreign) problems.push_back(line);
  }
  return problems;
}

class ProgramWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Server.RouteContent("/page", "text/html", "<html><head><title>Page</title></head><body>page</body></html>");
    Program.UseDisplay(Display.Name());
    Program.Start({Server.Url("/page")});
    Window = Program.WaitForWindow("^Quillet \\+ Page$");
    ASSERT_NE(Window, "") << Program.ErrorOutput();
  }
  void Open(int aRow, const std::string& aTitle) {
    ASSERT_TRUE(Program.ChooseFromMenu(Window, Row(aRow))) << aTitle;
    ASSERT_NE(Program.WaitForWindow(ExactTitle(aTitle), 30, true), "") << aTitle << " did not open";
  }
  // Real key events to the window titled aTitle.
  void KeysTo(const std::string& aTitle, const std::vector<std::string>& aKeys) {
    std::string window = Program.WaitForWindow(ExactTitle(aTitle), 30, true);
    ASSERT_NE(window, "") << aTitle;
    Program.XDoTool({"windowfocus", window});
    std::vector<std::string> args = {"key", "--delay", "60"};
    args.insert(args.end(), aKeys.begin(), aKeys.end());
    Program.XDoTool(args);
  }
  // Reloads the page with F5; the user agent that request went with.
  std::string ReloadedUserAgent() {
    const int loads = Server.Hits("/page");
    Program.XDoTool({"windowfocus", Window});
    Program.XDoTool({"key", "F5"});
    for (int i = 0; i < 300 && Server.Hits("/page") == loads; ++i) g_usleep(100000);
    EXPECT_GT(Server.Hits("/page"), loads) << "F5 reloaded nothing";
    return Server.LastHeader("/page", "User-Agent");
  }
  void CloseAndExpectACleanEnd(const std::string& aWhatWasOpen) {
    Program.CloseWindow(Window);
    std::optional<int> status = Program.WaitForExit(60);
    ASSERT_TRUE(status.has_value()) << aWhatWasOpen << ": still running after the window was closed";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << aWhatWasOpen << ": ended with status " << *status;
    const std::string output = Program.ErrorOutput();
    EXPECT_EQ(OwnProblems(output), std::vector<std::string>{}) << aWhatWasOpen << "; all it wrote:\n" << output;
  }

  TPrivateDisplay Display;
  TTestServer Server;
  TProgramRunner Program;
  std::string Window;
};

using ShutdownTest = ProgramWindowsTest;

TEST_F(ShutdownTest, AfterTheCommandMenuWasUsed) {
  ASSERT_TRUE(Program.ChooseFromMenu(Window, {"Escape"}));
  CloseAndExpectACleanEnd("the menu used once");
}

TEST_F(ShutdownTest, WithTheViewerAndTheTaskManagerOpen) {
  Open(kTaskManagerRow, "Task manager");
  Open(kHeadersRow, "Headers");
  CloseAndExpectACleanEnd("viewer and task manager open");
}

TEST_F(ShutdownTest, WithTheMenuOpen) {
  Program.XDoTool({"windowfocus", Window});
  Program.XDoTool({"key", "F10"});
  ASSERT_NE(Program.WaitForWindow("^quillet$", 30, true), "");
  CloseAndExpectACleanEnd("the menu open");
}

TEST_F(ShutdownTest, WithThePrintDialogOpen) {
  Open(kPrintDialogRow, "Print");
  CloseAndExpectACleanEnd("the print dialog open");
}

using SmallWindowsTest = ProgramWindowsTest;

TEST_F(SmallWindowsTest, EscClosesTheViewersTheTaskManagerAndTheInputBox) {
  struct Case {
    int Row;
    const char* Title;
  };
  const std::string before = Server.LastHeader("/page", "User-Agent");
  ASSERT_NE(before, "");
  for (Case c : {Case{kHeadersRow, "Headers"}, Case{kProcessesRow, "Process info"},
                 Case{kTaskManagerRow, "Task manager"}, Case{kUserAgentRow, "Change the user agent string"}}) {
    Open(c.Row, c.Title);
    KeysTo(c.Title, {"Escape"});
    EXPECT_TRUE(Program.WaitForWindowGone(ExactTitle(c.Title))) << c.Title << " stayed open after Esc";
  }
  // Esc in the print dialog is Cancel; it opens again afterwards.
  Open(kPrintDialogRow, "Print");
  KeysTo("Print", {"Escape"});
  EXPECT_TRUE(Program.WaitForWindowGone("^Print$")) << "the print dialog stayed open after Esc";
  Open(kPrintDialogRow, "Print");
  KeysTo("Print", {"Escape"});
  EXPECT_TRUE(Program.WaitForWindowGone("^Print$"));
  // Esc in the input box was Cancel: the page still goes with the agent it had.
  EXPECT_EQ(ReloadedUserAgent(), before);
}

TEST_F(SmallWindowsTest, EnterInTheInputBoxIsOK) {
  Open(kUserAgentRow, "Change the user agent string");
  KeysTo("Change the user agent string", {"ctrl+a"});
  Program.XDoTool({"type", "--delay", "40", "QuilletTest/1.0"});
  Program.XDoTool({"key", "Return"});
  EXPECT_TRUE(Program.WaitForWindowGone("^Change the user agent string$")) << "Enter did not close the box";
  EXPECT_EQ(ReloadedUserAgent(), "QuilletTest/1.0");
}

}  // namespace
