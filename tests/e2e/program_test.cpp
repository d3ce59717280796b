// The whole program on the real engine, driven from outside like a person.
#include <gtest/gtest.h>

#include "tests/e2e/program_runner.h"
#include "tests/support/test_server.h"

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

TEST(ProgramTest, WithoutItsEngineItSaysWhyAndStaysInitialising) {
  // A profile folder that cannot be made: the loader's check fails.
  TProgramRunner program;
  std::string blocker = program.Folder() + "/CustomCache";
  ASSERT_TRUE(g_file_set_contents(blocker.c_str(), "not a folder", -1, nullptr));
  program.Start({"http://127.0.0.1:9/"});
  EXPECT_NE(program.WaitForWindow("^Error$"), "") << "no error box for the failed start";
  EXPECT_NE(program.WaitForWindow("^Quillet - Initializing\\.\\.\\.$"), "");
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
