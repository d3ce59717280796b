// The whole program on the real engine, driven from outside like a person.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <sys/wait.h>

#include "tests/e2e/program_runner.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_server.h"

// Last: its macros (Status, None, True...) would clash with the headers above.
#include <X11/Xlib.h>

namespace {

TEST(ProgramTest, StartsLoadsTheAddressGivenAndTitlesTheWindow) {
  TTestServer server;
  server.RouteContent("/start", "text/html",
                      "<html><head><title>E2E Start Page</title></head><body><h1>Hello</h1></body></html>");
  TProgramRunner program;
  program.Start({server.Url("/start")});
  EXPECT_NE(program.WaitForWindow("^Quillet \\+ E2E Start Page$"), "") << "the page title never reached the caption";
  EXPECT_EQ(server.Hits("/start"), 1);
  // The profile lives beside the executable, not in the working folder.
  EXPECT_TRUE(g_file_test((program.Folder() + "/CustomCache").c_str(), G_FILE_TEST_IS_DIR));
}

TEST(ProgramTest, WithoutADisplayItSaysSoAndEnds) {
  TProgramRunner program;
  // A display number no server has: the toolkit cannot open it.
  program.UseDisplay(":4095");
  program.Start({"http://127.0.0.1:9/"});
  const std::optional<int> status = program.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "still running without a display";
  EXPECT_TRUE(WIFEXITED(*status)) << "ended by a signal: " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
  EXPECT_EQ(WEXITSTATUS(*status), EXIT_FAILURE);
  EXPECT_NE(program.ErrorOutput().find("cannot open display: :4095"), std::string::npos) << program.ErrorOutput();
}

// Programs start one after another on a test's display; an X server that
// resets when its last client leaves drops the next one that connects during
// the reset (a fifth of these, measured on this machine, without -noreset).
TEST(PrivateDisplayTest, TakesEveryConnectionThatComesRightAfterTheLastClientLeft) {
  TPrivateDisplay display;
  int dropped = 0;
  for (int i = 0; i < 300; ++i) {
    Display* connection = XOpenDisplay(display.Name().c_str());
    if (!connection) {
      ++dropped;
      continue;
    }
    XCloseDisplay(connection);
  }
  EXPECT_EQ(dropped, 0) << "of 300 connections, each opened as the one before closed";
}

// A stalled xdotool must not turn one key into several.
TEST(PrivateDisplayTest, KeysDoNotRepeat) {
  TPrivateDisplay display;
  Display* connection = XOpenDisplay(display.Name().c_str());
  ASSERT_NE(connection, nullptr);
  XKeyboardState state{};
  XGetKeyboardControl(connection, &state);
  XCloseDisplay(connection);
  EXPECT_EQ(state.global_auto_repeat, AutoRepeatModeOff);
}

TEST(ProgramTest, AProfileFolderThatCannotBeMadeStillBrowsesKeepingNothing) {
  // A file where the profile folder should be: the engine cannot keep
  // anything there, so the program browses in a session that keeps nothing
  // instead of stopping at "Initializing...".
  TTestServer server;
  server.RouteContent("/kept", "text/html", "<html><head><title>Kept Nothing</title></head><body>k</body></html>");
  TProgramRunner program;
  std::string blocker = program.Folder() + "/CustomCache";
  ASSERT_TRUE(g_file_set_contents(blocker.c_str(), "not a folder", -1, nullptr));
  program.Start({server.Url("/kept")});
  EXPECT_NE(program.WaitForWindow("^Quillet \\+ Kept Nothing$"), "") << "the page did not load";
  EXPECT_EQ(server.Hits("/kept"), 1);
  ASSERT_TRUE(g_file_test(blocker.c_str(), G_FILE_TEST_IS_REGULAR)) << "the blocking file was replaced";
}

}  // namespace

namespace {

TEST(ProgramTest, TypingAnAddressAndPressingEnterLoadsIt) {
  TTestServer server;
  server.RouteContent("/first", "text/html", "<html><head><title>First Page</title></head><body>1</body></html>");
  server.RouteContent("/second", "text/html", "<html><head><title>Second Page</title></head><body>2</body></html>");
  TPrivateDisplay display;
  TProgramRunner program;
  program.UseDisplay(display.Name());
  program.Start({server.Url("/first")});
  std::string window = program.WaitForWindow("^Quillet \\+ First Page$");
  ASSERT_NE(window, "");
  // Without a window manager the pointer decides the keyboard focus.
  program.XDoTool({"mousemove", "--window", window, "300", "200"});
  program.XDoTool({"key", "--window", window, "ctrl+l"});
  program.XDoTool({"type", "--window", window, "--delay", "20", server.Url("/second")});
  program.XDoTool({"key", "--window", window, "Return"});
  EXPECT_NE(program.WaitForWindow("^Quillet \\+ Second Page$"), "");
  EXPECT_EQ(server.Hits("/second"), 1);
}

}  // namespace

namespace {

TEST(ProgramTest, TwoInstancesWithTheSameProfileBothWork) {
  TTestServer server;
  server.RouteContent("/one", "text/html", "<html><head><title>Instance One</title></head><body>1</body></html>");
  server.RouteContent("/two", "text/html", "<html><head><title>Instance Two</title></head><body>2</body></html>");
  TProgramRunner first;
  TProgramRunner second(first, 0);
  first.Start({server.Url("/one")});
  second.Start({server.Url("/two")});
  EXPECT_NE(first.WaitForWindow("^Quillet \\+ Instance One$"), "");
  EXPECT_NE(second.WaitForWindow("^Quillet \\+ Instance Two$"), "");
}

}  // namespace

namespace {

// The start-up benchmark's timeline: each step once, in the order the start
// goes through them, in the file the benchmark names.
TEST(ProgramTest, WritesTheStartupTimelineWhenTheBenchmarkAsks) {
  TTestServer server;
  server.RouteContent("/marks", "text/html", "<html><head><title>Marks Page</title></head><body>m</body></html>");
  TProgramRunner program;
  const std::string file = program.Folder() + "/marks.txt";
  g_setenv("QUILLET_BENCH_MARKS", file.c_str(), TRUE);
  program.Start({server.Url("/marks")});
  g_unsetenv("QUILLET_BENCH_MARKS");
  ASSERT_NE(program.WaitForWindow("^Quillet \\+ Marks Page$"), "");

  std::vector<std::pair<std::string, long long>> steps;
  auto stepTime = [&steps](const std::string& aStep) -> long long {
    for (const auto& [step, time] : steps)
      if (step == aStep) return time;
    return -1;
  };
  ASSERT_TRUE(WaitUntil([&] {
    steps.clear();
    g_autofree char* text = nullptr;
    if (!g_file_get_contents(file.c_str(), &text, nullptr, nullptr)) return false;
    g_auto(GStrv) lines = g_strsplit(text, "\n", -1);
    for (char** line = lines; *line; ++line) {
      char* space = strchr(*line, ' ');
      if (space) steps.emplace_back(space + 1, g_ascii_strtoll(*line, nullptr, 10));
    }
    return stepTime("load finished") >= 0 && stepTime("first paint") >= 0;
  }, 60)) << "the timeline never reached the first page";

  const char* order[] = {"process start", "engine loader started", "toolkit ready", "web process asked for",
                         "style loaded", "viewer built", "window built", "activated", "window shown",
                         "browser created", "navigation started", "page committed", "load finished"};
  long long previous = 0;
  for (const char* step : order) {
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(), [step](const auto& s) { return s.first == step; }), 1)
        << step;
    EXPECT_GE(stepTime(step), previous) << step << " came too early";
    previous = std::max(previous, stepTime(step));
  }
  EXPECT_GE(stepTime("window first frame"), stepTime("window shown"));
  EXPECT_GE(stepTime("first paint"), stepTime("page committed"));
}

}  // namespace
