// One Quillet per session, end to end on a private session bus: a second
// start hands its address to the running program and ends; a running program
// that does not answer is not waited for.
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/e2e/program_runner.h"
#include "tests/support/test_server.h"

namespace {

// A session bus of the test's own, named to the programs it starts through
// DBUS_SESSION_BUS_ADDRESS (each test runs in a process of its own).
class TPrivateBus {
 public:
  TPrivateBus() {
    const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1", nullptr};
    int out = -1;
    g_autoptr(GError) error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                  GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
                                  &FPid, nullptr, &out, nullptr, &error))
      throw std::runtime_error(std::string("dbus-daemon: ") + error->message);
    std::string address;
    char c;
    while (read(out, &c, 1) == 1 && c != '\n') address += c;
    close(out);
    if (address.empty()) throw std::runtime_error("dbus-daemon told no address");
    g_setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), TRUE);
  }
  ~TPrivateBus() {
    g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
    kill(FPid, SIGTERM);
    waitpid(FPid, nullptr, 0);
  }

 private:
  GPid FPid = 0;
};

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Server.RouteContent("/first", "text/html", "<html><head><title>First</title></head><body>1</body></html>");
    Server.RouteContent("/second", "text/html", "<html><head><title>Second</title></head><body>2</body></html>");
    First.UseDisplay(Display.Name());
    Second.UseDisplay(Display.Name());
    First.Start({Server.Url("/first")});
    FirstWindow = First.WaitForWindow("^Quillet \\+ First$", 60, true);
    ASSERT_NE(FirstWindow, "") << First.ErrorOutput();
  }

  TPrivateDisplay Display;
  TPrivateBus Bus;
  TTestServer Server;
  TProgramRunner First;
  TProgramRunner Second{First, 0};  // the same copy, the same profile
  std::string FirstWindow;
};

TEST_F(InstanceTest, ASecondStartOpensItsAddressInTheRunningProgramAndEnds) {
  Second.Start({Server.Url("/second")});
  std::optional<int> status = Second.WaitForExit(60);
  ASSERT_TRUE(status.has_value()) << "the second start kept running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  // Its address shows in a window of the first, the only program running.
  const std::string window = First.WaitForWindow("^Quillet \\+ Second$", 60, true);
  ASSERT_NE(window, "") << First.ErrorOutput();
  EXPECT_EQ(First.XDoTool({"getwindowpid", window}), First.XDoTool({"getwindowpid", FirstWindow}));
  EXPECT_EQ(Server.Hits("/second"), 1);
  // Both windows closed: the first program ends, cleanly.
  for (const std::string& w : {window, FirstWindow}) {
    First.XDoTool({"windowfocus", w});
    First.XDoTool({"key", "ctrl+w"});
  }
  status = First.WaitForExit(60);
  ASSERT_TRUE(status.has_value()) << "still running with both windows closed";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

TEST_F(InstanceTest, ARunningProgramThatDoesNotAnswerIsNotWaitedFor) {
  const std::string pid = First.XDoTool({"getwindowpid", FirstWindow});
  ASSERT_FALSE(pid.empty());
  kill(std::stoi(pid), SIGSTOP);
  Second.Start({Server.Url("/second")});
  // The second runs on its own: its window shows its page.
  const std::string window = Second.WaitForWindow("^Quillet \\+ Second$", 90, true);
  kill(std::stoi(pid), SIGCONT);
  ASSERT_NE(window, "") << Second.ErrorOutput();
  EXPECT_NE(Second.XDoTool({"getwindowpid", window}), pid);
  EXPECT_NE(Second.ErrorOutput().find("did not answer"), std::string::npos) << Second.ErrorOutput();
}

}  // namespace
