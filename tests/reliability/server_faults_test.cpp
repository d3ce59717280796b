// Servers that misbehave: the browser ends each navigation once and goes on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "tests/support/engine_fixture.h"
#include "tests/support/test_server.h"

namespace {

class ServerFaultsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Server.RouteContent("/page", "text/html", "<html><head><title>Page</title></head><body>page</body></html>");
  }
  TTestServer Server;
};

TEST_F(ServerFaultsTest, AConnectionResetMidPageEndsTheNavigationAndTheNextWorks) {
  Server.RouteSlowBody("/reset", 200000, 4096, 5, "text/html", true, {}, 8192);
  LoadAndWait(Server.Url("/reset"));
  ASSERT_TRUE(CatchUp());
  EXPECT_EQ(FCompletions.size(), 1u);
  EXPECT_EQ(LoadAndWait(Server.Url("/page")), 200);
}

// Raw answers on the stolen connection, then the connection closes.
void AnswerRaw(SoupServerMessage* aMsg, const std::string& aRaw) {
  GIOStream* stream = soup_server_message_steal_connection(aMsg);
  ASSERT_NE(stream, nullptr);
  g_output_stream_write_all(g_io_stream_get_output_stream(stream), aRaw.data(), aRaw.size(), nullptr, nullptr, nullptr);
  g_io_stream_close(stream, nullptr, nullptr);
  g_object_unref(stream);
}

TEST_F(ServerFaultsTest, AWrongContentLengthEndsTheNavigationEitherWay) {
  const std::string body = "<html><head><title>Length</title></head><body>" + std::string(200, 'x') + "</body></html>";
  for (std::size_t announced : {std::size_t(20), body.size() + 5000}) {
    Server.Route("/length", [=](SoupServerMessage* msg) {
      AnswerRaw(msg, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(announced) +
                         "\r\n\r\n" + body);
    });
    std::size_t before = FCompletions.size();
    LoadAndWait(Server.Url("/length"));
    ASSERT_TRUE(CatchUp()) << announced;
    EXPECT_EQ(FCompletions.size(), before + 1) << announced;
    EXPECT_EQ(LoadAndWait(Server.Url("/page")), 200) << announced;
  }
}

TEST_F(ServerFaultsTest, AnEndlessRedirectLoopEndsWithCodeZero) {
  Server.RouteRedirect("/loop-a", "/loop-b");
  Server.RouteRedirect("/loop-b", "/loop-a");
  EXPECT_EQ(LoadAndWait(Server.Url("/loop-a")), 0);
  ASSERT_TRUE(CatchUp());
  EXPECT_EQ(FCompletions, std::vector<int>{0});
  EXPECT_LT(Server.Hits("/loop-a"), 100);  // the engine gives up; no endless traffic
  EXPECT_EQ(LoadAndWait(Server.Url("/page")), 200);
}

TEST_F(ServerFaultsTest, APageWithAThousandImagesLoads) {
  Server.RouteContent("/img.png", "image/png", std::string("\x89PNG\r\n\x1a\n", 8));
  std::string html = "<html><head><title>Many</title></head><body>";
  for (int i = 0; i < 1000; ++i) html += "<img src=\"/img.png?" + std::to_string(i) + "\" width=2 height=2>";
  html += "</body></html>";
  Server.RouteContent("/many", "text/html", html);
  EXPECT_EQ(LoadAndWait(Server.Url("/many")), 200);
  EXPECT_EQ(EvalJs("document.images.length"), "1000");
}

// The parent of a process as this process's namespace sees it; 0 when gone.
int ParentOf(int aPid) {
  g_autofree char* path = g_strdup_printf("/proc/%d/stat", aPid);
  g_autofree char* stat = nullptr;
  if (!g_file_get_contents(path, &stat, nullptr, nullptr)) return 0;
  // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
  const char* end = strrchr(stat, ')');
  int parent = 0;
  return end && sscanf(end + 1, " %*c %d", &parent) == 1 ? parent : 0;
}

bool DescendsFrom(int aPid, int aAncestor) {
  for (int step = 0; step < 64 && aPid > 1; ++step) {
    aPid = ParentOf(aPid);
    if (aPid == aAncestor) return true;
  }
  return false;
}

// The engine's renderer runs inside its sandbox: in mount and PID namespaces
// of its own, below a bubblewrap process.
TEST_F(ServerFaultsTest, RenderersRunInsideTheEngineSandbox) {
  EXPECT_EQ(g_getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"), nullptr);
  ASSERT_EQ(LoadAndWait(Server.Url("/page")), 200);
  std::vector<int> renderers;
  GDir* proc = g_dir_open("/proc", 0, nullptr);
  while (const char* name = g_dir_read_name(proc)) {
    int pid = atoi(name);
    if (pid <= 0) continue;
    g_autofree char* path = g_strdup_printf("/proc/%d/comm", pid);
    g_autofree char* comm = nullptr;
    // This test's own engine only: the renderers of tests running beside it
    // are theirs to check.
    if (g_file_get_contents(path, &comm, nullptr, nullptr) && g_str_has_prefix(comm, "WebKitWebProces") &&
        DescendsFrom(pid, getpid()))
      renderers.push_back(pid);
  }
  g_dir_close(proc);
  ASSERT_FALSE(renderers.empty());
  g_autofree char* ourMnt = g_file_read_link("/proc/self/ns/mnt", nullptr);
  g_autofree char* ourPid = g_file_read_link("/proc/self/ns/pid", nullptr);
  int checked = 0;
  for (int pid : renderers) {
    g_autofree char* mntPath = g_strdup_printf("/proc/%d/ns/mnt", pid);
    g_autofree char* pidPath = g_strdup_printf("/proc/%d/ns/pid", pid);
    g_autofree char* mnt = g_file_read_link(mntPath, nullptr);
    g_autofree char* pidNs = g_file_read_link(pidPath, nullptr);
    // A renderer that ended meanwhile has nothing left to read.
    if (!mnt || !pidNs) continue;
    ++checked;
    EXPECT_STRNE(mnt, ourMnt) << "renderer " << pid << " shares our mount namespace";
    EXPECT_STRNE(pidNs, ourPid) << "renderer " << pid << " shares our PID namespace";
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
