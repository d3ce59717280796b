// The process report for ten engine processes: this one and nine children
// that run under a renderer's executable name, so that the walk, the kind
// by name and the resident set are all read as for a real engine.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/webkit/commands/engine_processes.h"

namespace {

class TChildren {
 public:
  explicit TChildren(int aCount) {
    char folder[] = "/tmp/quillet-bench-XXXXXX";
    FFolder = mkdtemp(folder);
    const std::string exe = FFolder + "/WebKitWebProcess";
    if (std::system(("cp /bin/sleep '" + exe + "'").c_str()) != 0) std::abort();
    for (int i = 0; i < aCount; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        execl(exe.c_str(), "WebKitWebProcess", "600", static_cast<char*>(nullptr));
        _exit(127);
      }
      FPids.push_back(pid);
    }
    // Wait until every child runs the renamed executable.
    for (int tries = 0; tries < 1000 && EnumerateEngineProcesses(getpid()).size() < FPids.size() + 1; ++tries)
      usleep(1000);
  }
  ~TChildren() {
    for (pid_t pid : FPids) kill(pid, SIGTERM);
    for (pid_t pid : FPids) waitpid(pid, nullptr, 0);
    std::system(("rm -rf '" + FFolder + "'").c_str());
  }

 private:
  std::string FFolder;
  std::vector<pid_t> FPids;
};

void BM_ProcessReportOfTenProcesses(benchmark::State& aState) {
  TChildren children(9);
  std::size_t lines = 0;
  for (auto _ : aState) {
    std::vector<std::string> report;
    for (const auto& info : EnumerateEngineProcesses(getpid()))
      report.push_back(ProcessReportLine(info, ResidentBytes(info.ProcessId)));
    lines = report.size();
    benchmark::DoNotOptimize(report);
  }
  aState.counters["processes"] = static_cast<double>(lines);
}
BENCHMARK(BM_ProcessReportOfTenProcesses)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
