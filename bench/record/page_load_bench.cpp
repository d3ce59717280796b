// Page-load time of a page of 1,500 sub-resources with the record on, against
// the same window with it off; the window's network log records in both.
// usage: quillet_record_page_bench [ROUNDS] [RESOURCES]   (release build, under xvfb-run -a)
// Each round loads the page once in each state, in a rotating order, every
// load with addresses of its own (nothing comes from a cache). Prints each
// load's time, each state's median, the median of the paired ratios
// record/off, and the file's size per request recorded.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "netlog/network_log.h"
#include "record/recorder.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/real_window.h"
#include "tests/support/test_png.h"
#include "tests/support/test_server.h"

namespace {

double Median(std::vector<double> aValues) {
  std::sort(aValues.begin(), aValues.end());
  const std::size_t n = aValues.size();
  return n == 0 ? 0 : n % 2 ? aValues[n / 2] : (aValues[n / 2 - 1] + aValues[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const int resources = argc > 2 ? std::atoi(argv[2]) : 1500;
  g_set_prgname("quillet-bench");
  gtk_init();
  Gtk::init_gtkmm_internals();

  g_autofree char* dir = g_dir_make_tmp("quillet-record-bench-XXXXXX", nullptr);
  if (!dir) return 1;
  const std::string file = std::string(dir) + "/record.sqlite";
  TTestServer server;
  TWebKitLoader loader;
  loader.Ephemeral = true;
  if (!StartLoader(loader)) return 1;
  TRealWindow run(loader);
  if (!run.Show()) return 1;
  TNetworkLog& log = run.Window->NetworkLog();
  int completions = 0;
  run.Browser.OnNavigationCompleted.connect([&](const TCoreWebView2NavigationCompletedEventArgs&) { ++completions; });
  TRecordOptions options;
  options.FileName = file;
  auto recorder = std::make_unique<TRecorder>(options);
  std::unique_ptr<TRecordFollower> follower;

  int page = 0;
  const std::string png = MakeTestPng();
  auto load = [&](const std::string& aState) -> double {
    follower.reset();
    if (aState == "record") follower = recorder->Follow(run.Browser);
    recorder->Store().Flush();
    PumpFor(0.5);
    const std::string prefix = "/p" + std::to_string(++page);
    std::string html = "<html><body>";
    for (int i = 0; i < resources; ++i) {
      const std::string path = prefix + "/" + std::to_string(i) + ".png";
      server.RouteContent(path, "image/png", png);
      html += "<img src=" + path + " width=4 height=4>";
    }
    html += "</body></html>";
    server.RouteContent(prefix, "text/html", html);
    const int before = completions;
    const gint64 start = g_get_monotonic_time();
    run.Browser.Navigate(server.Url(prefix));
    if (!WaitUntil([&] { return completions > before; }, 300)) return -1;
    const double seconds = (g_get_monotonic_time() - start) / 1e6;
    if (log.Count() != static_cast<std::size_t>(resources) + 1)
      std::printf("  note: %zu rows logged for %d requests\n", log.Count(), resources + 1);
    return seconds;
  };

  const std::vector<std::string> states = {"off", "record"};
  std::map<std::string, std::vector<double>> times;
  std::vector<double> ratios;
  load("off");  // warm-up: processes, caches of the engine itself
  for (int r = 0; r < rounds; ++r) {
    std::map<std::string, double> round;
    for (std::size_t k = 0; k < states.size(); ++k) {
      const std::string& state = states[(k + r) % states.size()];
      round[state] = load(state);
      std::printf("round %d %-6s %.3f s\n", r + 1, state.c_str(), round[state]);
      std::fflush(stdout);
    }
    for (const auto& state : states) times[state].push_back(round[state]);
    ratios.push_back(round["record"] / round["off"]);
  }
  follower.reset();
  recorder->Store().Flush();
  const auto totals = recorder->Store().Totals();
  for (const auto& state : states) std::printf("%-6s median %.3f s\n", state.c_str(), Median(times[state]));
  std::printf("record/off median of the paired ratios %.3f\n", Median(ratios));
  if (totals.Requests > 0)
    std::printf("file %lld bytes for %lld requests: %.0f bytes per request\n", static_cast<long long>(totals.FileBytes),
                static_cast<long long>(totals.Requests),
                static_cast<double>(totals.FileBytes) / static_cast<double>(totals.Requests));
  recorder.reset();
  for (const char* suffix : {"", "-wal", "-shm"}) g_unlink((file + suffix).c_str());
  g_rmdir(dir);
  return 0;
}
