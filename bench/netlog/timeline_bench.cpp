// What the "Timeline" column costs the network log window while a busy page
// loads: the log is full (ROWS requests, the cap), the window is shown, and
// each step a batch of requests starts, the previous batch gets its answers
// and ends (so some are always under way and the axis moves), the window
// takes the news and one frame is painted. A step's process CPU time and wall
// time are measured with the column shown and hidden, in alternating rounds
// on the same window and log; the medians and their ratio are printed.
// The window draws as Quillet does on a machine without a GPU: GTK's cairo
// renderer.
// usage: quillet_netlog_timeline_bench [ROWS] [ROUNDS]   (release build,
//        under xvfb-run -a; ROWS default 10,000, ROUNDS default 6)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "dialogs/network_log_frm.h"
#include "netlog/network_log.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/scripted_engine.h"

namespace {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Median(std::vector<double> aValues) {
  std::sort(aValues.begin(), aValues.end());
  return aValues[aValues.size() / 2];
}

class TBusyPage {
 public:
  explicit TBusyPage(TNetworkLog& aLog) : FLog(aLog) {}

  void Start(std::size_t aCount) {
    for (std::size_t i = 0; i < aCount; ++i) {
      TNetworkRequestStarted start;
      start.Id = ++FNextId;
      start.Method = "GET";
      start.Url = "http://127.0.0.1:41234/assets/images/picture-" + std::to_string(start.Id) + ".png";
      start.RequestHeaders = {{"Accept", "image/*"}, {"Referer", "http://127.0.0.1:41234/gallery/"}};
      start.WallClockUs = g_get_real_time();
      start.MonotonicUs = g_get_monotonic_time();
      FLog.Start(start);
      FOpen.push_back(start.Id);
    }
  }
  // The requests started before the last batch get their answer and end.
  void FinishAllBut(std::size_t aKeep) {
    while (FOpen.size() > aKeep) {
      const std::uint64_t id = FOpen.front();
      FOpen.erase(FOpen.begin());
      TNetworkResponseArrived answer;
      answer.Id = id;
      answer.Status = 200;
      answer.MimeType = "image/png";
      answer.Headers = {{"Content-Type", "image/png"}, {"Content-Length", "7618"}};
      answer.MonotonicUs = g_get_monotonic_time();
      FLog.Respond(answer);
      TNetworkRequestFinished end;
      end.Id = id;
      end.BodySize = end.ContentSize = 7618;
      end.MonotonicUs = g_get_monotonic_time();
      FLog.Finish(end);
    }
  }

 private:
  TNetworkLog& FLog;
  std::uint64_t FNextId = 0;
  std::vector<std::uint64_t> FOpen;
};

// Iterates the main loop until the window has painted one more frame.
void PaintOnce(Gtk::Window& aWindow, int& aPaints) {
  const int before = aPaints;
  aWindow.queue_draw();
  const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (aPaints == before && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t rows = argc > 1 ? std::max<std::size_t>(std::strtoull(argv[1], nullptr, 10), 100) : 10000;
  const int rounds = argc > 2 ? std::max(std::atoi(argv[2]), 2) : 6;
  constexpr int kSteps = 60;
  constexpr std::size_t kBatch = 40;
  g_setenv("GSK_RENDERER", "cairo", FALSE);
  g_set_prgname("quillet-bench");
  gtk_init();
  Gtk::init_gtkmm_internals();

  TScriptedServices services;
  TSaveDialog dialog(services, true);
  TNetworkLog log(rows);
  TBusyPage page(log);
  page.Start(rows);
  page.FinishAllBut(kBatch);
  auto frm = std::make_unique<TNetworkLogFrm>(log, services, dialog);
  frm->ShowAndRaise();
  PumpFor(0.5);
  int paints = 0;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(frm->gobj()));
  if (!clock) {
    std::fprintf(stderr, "the window has no frame clock (no display?)\n");
    return 1;
  }
  g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* aPaints) { ++*aPaints; }), &paints);
  // The newest rows on screen, as a user following a load sees them.
  frm->SelectVisible(frm->VisibleRows() - 1);
  PaintOnce(*frm, paints);

  std::vector<double> cpu[2], wall[2];
  for (int round = 0; round < rounds * 2; ++round) {
    const int shown = round % 2 == 0 ? 1 : 0;
    frm->ShowTimeline(shown != 0);
    PaintOnce(*frm, paints);
    for (int step = 0; step < kSteps; ++step) {
      const double cpuStart = CpuSeconds();
      const gint64 start = g_get_monotonic_time();
      page.Start(kBatch);
      page.FinishAllBut(kBatch);
      frm->VisibleRows();  // takes the news now rather than at its next batch
      PaintOnce(*frm, paints);
      cpu[shown].push_back(CpuSeconds() - cpuStart);
      wall[shown].push_back(static_cast<double>(g_get_monotonic_time() - start) / 1e3);
    }
  }
  const double cpuWith = Median(cpu[1]) * 1e3, cpuWithout = Median(cpu[0]) * 1e3;
  std::printf("%zu rows, a batch of %zu requests per step, %d steps per round, %d rounds each, alternating\n", rows,
              kBatch, kSteps, rounds);
  std::printf("step with the Timeline column:    CPU median %.3f ms, wall median %.3f ms\n", cpuWith,
              Median(wall[1]));
  std::printf("step without the Timeline column: CPU median %.3f ms, wall median %.3f ms\n", cpuWithout,
              Median(wall[0]));
  std::printf("ratio with/without: CPU %.3fx, wall %.3fx\n", cpuWith / cpuWithout, Median(wall[1]) / Median(wall[0]));
  return 0;
}
