// The engine's own processes dying under the browser.
#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <fstream>

#include "tests/support/engine_fixture.h"
#include "tests/support/test_server.h"

namespace {

// Process ids of this process's descendants whose executable name is aName.
std::vector<int> DescendantsNamed(const std::string& aName) {
  // One pass over /proc collects every process's parent first, since stat names only the parent
  // while the walk below needs the children.
  std::map<int, std::vector<int>> children;
  std::map<int, std::string> names;
  DIR* proc = opendir("/proc");
  while (dirent* e = readdir(proc)) {
    // Entries such as self or meminfo give 0 here; only numbered folders are processes.
    int pid = atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The name may itself hold parentheses, so it ends at the last one.
    auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    names[pid] = line.substr(open + 1, close - open - 1);
    // The parent id starts four characters past the parenthesis: in "42 (bash) S 7" that is from 8
    // to 12.
    int ppid = atoi(line.c_str() + close + 4);
    children[ppid].push_back(pid);
  }
  closedir(proc);
  std::vector<int> found, stack{getpid()};
  while (!stack.empty()) {
    int pid = stack.back();
    stack.pop_back();
    for (int c : children[pid]) {
      // The kernel keeps 15 characters of a name, so WebKitWebProcess is listed as
      // WebKitWebProces; the wanted name is cut alike.
      if (names[c].rfind(aName.substr(0, 15), 0) == 0) found.push_back(c);
      // Children that do not match are walked too, as the engine's processes may sit below a
      // sandbox helper.
      stack.push_back(c);
    }
  }
  return found;
}

class ProcessCrashTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Server.RouteContent("/page", "text/html", "<html><head><title>Page</title></head><body>page</body></html>");
    Server.RouteNeverAnswer("/stall");
    FBrowser->OnProcessFailed.connect([this](COREWEBVIEW2_PROCESS_FAILED_KIND k) { FFailures.push_back(k); });
  }
  TTestServer Server;
  std::vector<COREWEBVIEW2_PROCESS_FAILED_KIND> FFailures;
};

TEST_F(ProcessCrashTest, ADeadWebProcessIsReportedAndTheNextLoadWorks) {
  ASSERT_EQ(LoadAndWait(Server.Url("/page")), 200);
  webkit_web_view_terminate_web_process(FBrowser->View());
  ASSERT_TRUE(WaitUntil([&] { return !FFailures.empty(); }));
  EXPECT_EQ(FFailures[0], COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  EXPECT_EQ(LoadAndWait(Server.Url("/page")), 200);
}

TEST_F(ProcessCrashTest, AWebProcessKilledMidLoadClosesThatNavigation) {
  ASSERT_EQ(LoadAndWait(Server.Url("/page")), 200);
  std::size_t before = FCompletions.size();
  ASSERT_TRUE(FBrowser->Navigate(Server.Url("/stall")));
  // The request must have reached the server before the kill, or the load would not yet be under
  // way.
  ASSERT_TRUE(WaitUntil([&] { return Server.Hits("/stall") == 1; }));
  auto renderers = DescendantsNamed("WebKitWebProcess");
  ASSERT_FALSE(renderers.empty());
  for (int pid : renderers) kill(pid, SIGKILL);
  ASSERT_TRUE(WaitUntil([&] { return !FFailures.empty(); }));
  ASSERT_TRUE(WaitForCompletions(before + 1));
  EXPECT_EQ(FCompletions.back(), 0);
  ASSERT_TRUE(CatchUp());
  // Counted after CatchUp, so a second completion for the same navigation would show.
  EXPECT_EQ(FCompletions.size(), before + 1);
  EXPECT_EQ(LoadAndWait(Server.Url("/page")), 200);
}

TEST_F(ProcessCrashTest, AfterTheNetworkProcessDiesTheNextLoadWorks) {
  ASSERT_EQ(LoadAndWait(Server.Url("/page")), 200);
  auto network = DescendantsNamed("WebKitNetworkProcess");
  ASSERT_FALSE(network.empty());
  for (int pid : network) kill(pid, SIGKILL);
  EXPECT_EQ(LoadAndWait(Server.Url("/page")), 200);
}

}  // namespace
