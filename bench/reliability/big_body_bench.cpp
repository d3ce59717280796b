// What one main resource larger than 2 GiB does to the window on the real
// engine: how long the load takes, the peak resident memory of this process
// and of the engine's processes, whether the renderer survives, what the
// capture receives and whether the body captured before stays.
// usage: reliability_big_body_bench SMALL_URL BIG_URL TIMEOUT_S RSS_CAP_MIB
//        (run under xvfb-run -a; big_body_bench.py serves the URLs)
// With BIG_URL "load-file:PATH" the big input is instead the file PATH loaded
// as HTML through the window (LoadFromFileAsString), and the time that call
// holds the main thread is printed too (big_file_bench.sh makes the file).
// The load is stopped when the engine's processes together pass RSS_CAP_MIB or
// TIMEOUT_S passes, so one run never takes the machine's memory or the
// afternoon. Prints one "key: value" line per figure.
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "tests/support/engine_fixture.h"
#include "tests/support/real_window.h"

namespace {

long StatusKb(const std::string& aStatusFile, const char* aField) {
  std::ifstream in(aStatusFile);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(aField, 0) == 0) return std::atol(line.c_str() + std::string(aField).size());
  return 0;
}

int ParentOf(int aPid) {
  return static_cast<int>(StatusKb("/proc/" + std::to_string(aPid) + "/status", "PPid:"));
}

// Started by this process, through any number of sandbox helpers between.
bool IsOurs(int aPid) {
  for (int pid = aPid, hops = 0; pid > 1 && hops < 16; pid = ParentOf(pid), ++hops)
    if (pid == getpid()) return true;
  return false;
}

// The engine's helper processes below this one, by pid: their RSS now.
std::map<int, long> EngineProcessesKb() {
  std::map<int, long> found;
  GDir* proc = g_dir_open("/proc", 0, nullptr);
  if (!proc) return found;
  while (const char* name = g_dir_read_name(proc)) {
    int pid = std::atoi(name);
    if (pid <= 0) continue;
    g_autofree char* comm = nullptr;
    g_autofree char* commPath = g_strdup_printf("/proc/%d/comm", pid);
    if (!g_file_get_contents(commPath, &comm, nullptr, nullptr) || !g_str_has_prefix(comm, "WebKit")) continue;
    if (!IsOurs(pid)) continue;
    found[pid] = StatusKb("/proc/" + std::to_string(pid) + "/status", "VmRSS:");
  }
  g_dir_close(proc);
  return found;
}

std::string CommOf(int aPid) {
  g_autofree char* comm = nullptr;
  g_autofree char* path = g_strdup_printf("/proc/%d/comm", aPid);
  if (!g_file_get_contents(path, &comm, nullptr, nullptr)) return "gone";
  g_strstrip(comm);
  return comm;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s SMALL_URL BIG_URL TIMEOUT_S RSS_CAP_MIB\n", argv[0]);
    return 2;
  }
  const std::string smallUrl = argv[1], bigUrl = argv[2];
  const double timeout = std::atof(argv[3]);
  const long capKb = std::atol(argv[4]) * 1024;
  g_set_prgname("quillet-bench");
  gtk_init();
  Gtk::init_gtkmm_internals();

  TWebKitLoader loader;
  loader.Ephemeral = true;
  if (!StartLoader(loader)) return 1;
  auto run = std::make_unique<TRealWindow>(loader);
  TWebKitBrowser& browser = run->Browser;
  TScriptedServices& services = run->Services;
  TQuilletFrm* window = run->Window;
  int completions = 0, lastCode = -1, processFailures = 0, downloads = 0;
  std::vector<std::pair<HRESULT, std::int64_t>> bodies;
  browser.OnNavigationCompleted.connect([&](const TCoreWebView2NavigationCompletedEventArgs& a) {
    ++completions;
    lastCode = a.HttpStatusCode();
  });
  browser.OnProcessFailed.connect([&](COREWEBVIEW2_PROCESS_FAILED_KIND) { ++processFailures; });
  browser.OnDownloadStarting.connect([&](TCoreWebView2DownloadStartingEventArgs&) { ++downloads; });
  browser.OnWebResourceResponseViewGetContentCompleted.connect([&](HRESULT aCode, IStreamPtr aStream, std::int32_t) {
    bodies.emplace_back(aCode, aStream ? aStream->GetSize() : -1);
  });
  if (!run->Show()) return 1;

  // The body that must survive the big one (only a server's page is captured).
  const bool served = smallUrl.rfind("http", 0) == 0;
  int before = completions;
  browser.Navigate(smallUrl);
  if (!WaitUntil([&] { return completions > before && (!served || !window->FResourceContents.empty()); })) return 1;
  const std::vector<std::uint8_t> previous = window->FResourceContents;

  const long baseKb = StatusKb("/proc/self/status", "VmRSS:");
  {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";  // the peak starts again from here
  }
  // The window's responsiveness: the longest gap between ticks of a 20 ms timer.
  struct TTicks {
    gint64 Last, LongestGap;
  } ticks{g_get_monotonic_time(), 0};
  guint ticker = g_timeout_add(
      20,
      [](gpointer aData) -> gboolean {
        auto* t = static_cast<TTicks*>(aData);
        const gint64 now = g_get_monotonic_time();
        t->LongestGap = std::max(t->LongestGap, now - t->Last);
        t->Last = now;
        return G_SOURCE_CONTINUE;
      },
      &ticks);

  std::map<int, long> enginePeakKb;
  long engineSumPeakKb = 0;
  bool capped = false;
  int failuresBeforeStop = -1;  // a stop below ends the renderer itself
  const gint64 start = g_get_monotonic_time();
  before = completions;
  const std::size_t bodiesBefore = bodies.size();
  const std::string kLoadFile = "load-file:";
  if (bigUrl.rfind(kLoadFile, 0) == 0) {
    const gint64 callStart = g_get_monotonic_time();
    window->LoadFromFileAsString(bigUrl.substr(kLoadFile.size()));
    std::printf("load_call_blocked_main_thread_s: %.2f\n", (g_get_monotonic_time() - callStart) / 1e6);
    std::printf("this_process_rss_after_call_mib: %.1f\n", StatusKb("/proc/self/status", "VmRSS:") / 1024.0);
  } else {
    browser.Navigate(bigUrl);
  }
  double completedAt = -1;
  while (true) {
    PumpFor(0.2);
    const double elapsed = (g_get_monotonic_time() - start) / 1e6;
    long sum = 0;
    for (const auto& [pid, kb] : EngineProcessesKb()) {
      enginePeakKb[pid] = std::max(enginePeakKb[pid], kb);
      sum += kb;
    }
    engineSumPeakKb = std::max(engineSumPeakKb, sum);
    if (completedAt < 0 && completions > before) completedAt = elapsed;
    // Done once the navigation ended and the capture's answer (if any) came,
    // with a second more for late events.
    if (completedAt >= 0 && (bodies.size() > bodiesBefore || elapsed > completedAt + 5) && elapsed > completedAt + 1)
      break;
    if (sum > capKb || elapsed > timeout) {
      capped = sum > capKb;
      std::printf("stopped: %s after %.1f s\n", capped ? "engine memory cap" : "timeout", elapsed);
      failuresBeforeStop = processFailures;
      browser.Stop();
      // A renderer busy with a huge document does not stop, nor exit with
      // this process: it is ended here, or it would go on growing alone.
      webkit_web_view_terminate_web_process(browser.View());
      PumpFor(2.0);
      break;
    }
  }
  const double elapsed = (g_get_monotonic_time() - start) / 1e6;
  g_source_remove(ticker);

  std::printf("elapsed_s: %.1f\n", elapsed);
  std::printf("completed_after_s: %.1f (code %d)\n", completedAt, lastCode);
  std::printf("capture_answers: %zu\n", bodies.size() - bodiesBefore);
  for (std::size_t i = bodiesBefore; i < bodies.size(); ++i)
    std::printf("capture_answer: hr=0x%08x size=%lld\n", static_cast<unsigned>(bodies[i].first),
                static_cast<long long>(bodies[i].second));
  std::printf("previous_body_kept: %s (%zu bytes held)\n", window->FResourceContents == previous ? "yes" : "no",
              window->FResourceContents.size());
  std::printf("headers_captured: %zu lines\n", window->FHeaders.size());
  std::printf("downloads_started: %d\n", downloads);
  for (const auto& line : services.DebugLines) std::printf("debug_line: %s\n", line.c_str());
  std::printf("renderer_failures_before_any_stop: %d\n", failuresBeforeStop < 0 ? processFailures : failuresBeforeStop);
  std::printf("this_process_rss_base_mib: %.1f\n", baseKb / 1024.0);
  std::printf("this_process_peak_growth_mib: %.1f\n",
              (StatusKb("/proc/self/status", "VmHWM:") - baseKb) / 1024.0);
  std::printf("engine_processes_peak_sum_mib: %.1f\n", engineSumPeakKb / 1024.0);
  for (const auto& [pid, kb] : enginePeakKb)
    std::printf("engine_process_peak_mib: %d %s %.1f\n", pid, CommOf(pid).c_str(), kb / 1024.0);
  std::printf("longest_main_loop_gap_ms: %.0f\n", ticks.LongestGap / 1000.0);

  // The browser goes on: the small page loads and is captured again.
  before = completions;
  window->FResourceContents.clear();
  browser.Navigate(smallUrl);
  const bool next =
      WaitUntil([&] { return completions > before && (!served || !window->FResourceContents.empty()); }, 60);
  std::printf("next_navigation_%s: %s (code %d)\n", served ? "captures" : "completes", next ? "yes" : "no", lastCode);
  return 0;
}
