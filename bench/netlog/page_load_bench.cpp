// Page-load time of a page of 1,000 sub-resources with the request log
// recording, against the same build with recording off.
// usage: quillet_netlog_page_bench [ROUNDS] [RESOURCES] [STATE,STATE...]   (release build, under xvfb-run -a)
// Each round loads the page once in each state, in a rotating order, every
// load with addresses of its own (nothing comes from a cache):
//   off     nothing listens to the request events (the engine does no work for them)
//   closed  the log records, its window was never opened
//   hidden  the log records, its window was opened and closed (it still follows the log)
//   open    the log records into its window, shown on screen
//   unshown the log records into a window made but never shown (for comparison)
// Prints each load's time, the median of each state, and each state's median
// ratio to "off" over the paired rounds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "dialogs/network_log_frm.h"
#include "netlog/network_log.h"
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
  const int resources = argc > 2 ? std::atoi(argv[2]) : 1000;
  g_set_prgname("quillet-bench");
  gtk_init();
  Gtk::init_gtkmm_internals();

  TTestServer server;
  TWebKitLoader loader;
  loader.Ephemeral = true;
  if (!StartLoader(loader)) return 1;
  TRealWindow run(loader);
  if (!run.Show()) return 1;
  TQuilletFrm* window = run.Window;
  TNetworkLog& log = window->NetworkLog();
  int completions = 0;
  run.Browser.OnNavigationCompleted.connect([&](const TCoreWebView2NavigationCompletedEventArgs&) { ++completions; });

  std::unique_ptr<TNetworkLogFrm> hidden;
  std::unique_ptr<TNetworkLogFrm> shown;
  int page = 0;
  const std::string png = MakeTestPng();
  auto load = [&](const std::string& aState) -> double {
    log.Detach();
    hidden.reset();
    shown.reset();
    if (aState != "off") log.Attach(run.Browser);
    if (aState == "hidden") {
      hidden = std::make_unique<TNetworkLogFrm>(log, run.Services, window->SaveDialog1);
      hidden->ShowAndRaise();
      PumpFor(0.3);
      hidden->close();
    }
    if (aState == "unshown") hidden = std::make_unique<TNetworkLogFrm>(log, run.Services, window->SaveDialog1);
    if (aState == "open") {
      shown = std::make_unique<TNetworkLogFrm>(log, run.Services, window->SaveDialog1);
      shown->ShowAndRaise();
    }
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
    if (aState != "off" && log.Count() != static_cast<std::size_t>(resources) + 1)
      std::printf("  note: %zu rows logged for %d requests\n", log.Count(), resources + 1);
    return seconds;
  };

  std::vector<std::string> states = {"off", "closed", "hidden", "open"};
  if (argc > 3) {
    states.clear();
    std::string list = argv[3];
    for (std::size_t at = 0; at != std::string::npos;) {
      const std::size_t comma = list.find(',', at);
      states.push_back(list.substr(at, comma == std::string::npos ? comma : comma - at));
      at = comma == std::string::npos ? comma : comma + 1;
    }
  }
  std::map<std::string, std::vector<double>> times;
  std::map<std::string, std::vector<double>> ratios;
  load("off");  // warm-up: processes, caches of the engine itself
  for (int r = 0; r < rounds; ++r) {
    std::map<std::string, double> round;
    for (std::size_t k = 0; k < states.size(); ++k) {
      const std::string& state = states[(k + r) % states.size()];
      round[state] = load(state);
      std::printf("round %d %-6s %.3f s\n", r + 1, state.c_str(), round[state]);
      std::fflush(stdout);
    }
    for (const auto& state : states) {
      times[state].push_back(round[state]);
      ratios[state].push_back(round[state] / round["off"]);
    }
  }
  for (const auto& state : states)
    std::printf("%-6s median %.3f s   median ratio to off %.3f\n", state.c_str(), Median(times[state]),
                Median(ratios[state]));
  log.Detach();
  return 0;
}
