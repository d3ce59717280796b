// The engine's processes found in a /proc tree: a fake one where the shape
// matters, the real one where only the real kernel can tell.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include <glib/gstdio.h>

#include "engine/webkit/commands/engine_processes.h"

namespace {

// Checks how the engine's processes are found, measured and put into report lines. The fixture
// keeps a temporary folder in FRoot that stands in for /proc, and Add writes one process into it
// as a folder named by its pid. A test first adds its whole tree and then passes FRoot to the
// functions under test, which read the real /proc when no root is given. The plain tests at the
// end need no tree: one looks at the running test program, the other formats fixed values.
class FakeProcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_autofree char* made = g_dir_make_tmp("quillet-proc-XXXXXX", nullptr);
    FRoot = made;
  }
  void TearDown() override {
    // The exe links are removed as links and not followed, so the real programs they may point at
    // are left alone.
    g_autofree char* cmd = g_strdup_printf("rm -rf '%s'", FRoot.c_str());
    ASSERT_EQ(system(cmd), 0);
  }
  // A process with its parent, its executable (a link, or only the kernel's
  // short name when aExe is empty) and its resident set line.
  void Add(int aPid, int aParent, const std::string& aExe, const std::string& aComm = "x",
           const std::string& aStatus = "VmRSS:\t    4096 kB\n") {
    const std::string dir = FRoot + "/" + std::to_string(aPid);
    g_mkdir(dir.c_str(), 0700);
    // Laid out as the kernel's stat line: pid, name in parentheses, state, parent, and so on. The
    // 70 and 30 are the 14th and 15th fields, utime and stime, which the tick check adds up to
    // 100.
    std::ofstream(dir + "/stat") << aPid << " (" << aComm << ") S " << aParent
                                 << " 1 1 0 -1 4194560 100 0 0 0 70 30 0 0 20 0 1 0 1 1 1\n";
    std::ofstream(dir + "/status") << "Name:\t" << aComm << "\n" << aStatus;
    std::ofstream(dir + "/comm") << aComm << "\n";
    if (!aExe.empty()) {
      // A link may point at nothing, so the engine's programs need not be installed, and a target
      // can carry the "(deleted)" ending.
      ASSERT_EQ(symlink(aExe.c_str(), (dir + "/exe").c_str()), 0);
    }
  }
  std::string FRoot;
};

TEST_F(FakeProcTest, DescendantsOfTheEngineKindsParentsFirst) {
  const std::string lib = "/usr/lib/x86_64-linux-gnu/webkitgtk-6.0/";
  Add(100, 1, "/usr/bin/quillet", "quillet");
  Add(101, 100, "/usr/bin/bwrap", "bwrap");
  Add(102, 101, "/usr/bin/bwrap", "bwrap");
  // The kernel cuts the short name to 15 characters, hence "WebKitWebProces" without its last
  // letters.
  Add(103, 102, lib + "WebKitWebProcess", "WebKitWebProces");
  Add(104, 100, lib + "WebKitNetworkProcess", "WebKitNetworkPr");
  Add(105, 100, "/usr/bin/sh", "sh");  // not the engine's, but walked through
  // The kernel adds " (deleted)" to the link's text once the program's file has been removed or
  // replaced while it runs. Such a process must still count as a renderer.
  Add(106, 105, lib + "WebKitWebProcess (deleted)", "WebKitWebProces");
  Add(107, 100, "", "WebKitGPUProces");  // the link cannot be read
  Add(108, 100, "/usr/bin/xdg-dbus-proxy", "xdg-dbus-proxy");
  Add(200, 1, lib + "WebKitWebProcess", "WebKitWebProces");  // another browser's
  Add(201, 100, "/tmp/odd name", "a) (b) c");  // a name that looks like more fields
  const auto found = EnumerateEngineProcesses(100, FRoot);
  std::vector<std::pair<COREWEBVIEW2_PROCESS_KIND, int>> got;
  for (const auto& p : found) got.emplace_back(p.Kind, p.ProcessId);
  // The order is level by level: 101, 104, 107 and 108 are children of 100, then come 102 and 106,
  // then 103. The shell 105 and the odd 201 are left out for their kind, but 105 still leads to
  // 106. 200 is left out because its parent is 1.
  const std::vector<std::pair<COREWEBVIEW2_PROCESS_KIND, int>> expected = {
      {COREWEBVIEW2_PROCESS_KIND_BROWSER, 100},        {COREWEBVIEW2_PROCESS_KIND_SANDBOX_HELPER, 101},
      {COREWEBVIEW2_PROCESS_KIND_UTILITY, 104},        {COREWEBVIEW2_PROCESS_KIND_GPU, 107},
      {COREWEBVIEW2_PROCESS_KIND_SANDBOX_HELPER, 108}, {COREWEBVIEW2_PROCESS_KIND_SANDBOX_HELPER, 102},
      {COREWEBVIEW2_PROCESS_KIND_RENDERER, 106},       {COREWEBVIEW2_PROCESS_KIND_RENDERER, 103},
  };
  EXPECT_EQ(got, expected);
  // The line reads "201 (a) (b) c) S 100 ...", so the fields only come out right when they are
  // counted from the last closing parenthesis.
  EXPECT_EQ(CpuTicks(201, FRoot), 100u);  // utime 70 + stime 30 behind the odd name
}

TEST_F(FakeProcTest, ResidentSetInBytesOrNothing) {
  // VmPeak comes first and must not be taken for the resident set: 96000 kB times 1024 gives
  // 98304000 bytes.
  Add(300, 1, "/bin/a", "a", "VmPeak:\t  200000 kB\nVmRSS:\t   96000 kB\n");
  // A zombie has no memory left and so no VmRSS line. That gives nothing rather than 0, just as
  // for pids 302 and 0, which have no folder at all.
  Add(301, 1, "/bin/b", "b", "State:\tZ (zombie)\n");
  EXPECT_EQ(ResidentBytes(300, FRoot), 98304000u);
  EXPECT_EQ(ResidentBytes(301, FRoot), std::nullopt);
  EXPECT_EQ(ResidentBytes(302, FRoot), std::nullopt);
  EXPECT_EQ(ResidentBytes(0, FRoot), std::nullopt);
}

TEST(ProcessInfoTest, ThisProcessIsReadable) {
  const auto found = EnumerateEngineProcesses(getpid());
  ASSERT_FALSE(found.empty());
  // The process asked about comes first as the browser, whatever its program is; here it is the
  // test binary.
  EXPECT_EQ(found[0].Kind, COREWEBVIEW2_PROCESS_KIND_BROWSER);
  EXPECT_EQ(found[0].ProcessId, getpid());
  const auto rss = ResidentBytes(getpid());
  ASSERT_TRUE(rss.has_value());
  EXPECT_GT(*rss, 1u << 20);
  // The kernel gives the figure in whole kB, so the bytes must be a multiple of 1024.
  EXPECT_EQ(*rss % 1024, 0u);
}

TEST(ProcessInfoTest, ReportLines) {
  EXPECT_EQ(ProcessReportLine({COREWEBVIEW2_PROCESS_KIND_BROWSER, 4321}, 98304000u),
            "Process type : Browser, Process ID : 4321, Memory : 98304000");
  EXPECT_EQ(ProcessReportLine({COREWEBVIEW2_PROCESS_KIND_GPU, 2468}, 51200000u),
            "Process type : GPU, Process ID : 2468, Memory : 51200000");
  // Without a figure the memory part is dropped, together with its comma.
  EXPECT_EQ(ProcessReportLine({COREWEBVIEW2_PROCESS_KIND_RENDERER, 1357}, std::nullopt),
            "Process type : Renderer, Process ID : 1357");
  // Numbers outside the known kinds, above as well as below, must give "Unknown" too.
  const std::pair<int, const char*> kinds[] = {{0, "Browser"},      {1, "Renderer"},     {2, "Utility"},
                                               {3, "Sandbox helper"}, {4, "GPU"},          {5, "PPAPI plugin"},
                                               {6, "PPAPI broker"}, {7, "Unknown"},      {-1, "Unknown"}};
  for (auto [kind, text] : kinds) EXPECT_EQ(ProcessKindText(static_cast<COREWEBVIEW2_PROCESS_KIND>(kind)), text);
}

}  // namespace
