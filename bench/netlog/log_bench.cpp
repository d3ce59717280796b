// The request log's own costs, without the engine:
//   memory per entry without bodies: finished requests with the headers the
//   engine reports for a typical sub-resource, in the log alone and with its
//   window open and following it. The heap in use (small and large blocks,
//   from mallinfo2) is read once the first 1,000 are in and drawn, and again
//   at ENTRIES: the difference over the entries between is what one more
//   entry costs. What the window spends on the rows it draws does not grow
//   with the log, and is given on its own line;
//   the window sorted by a column: sorting it all, and taking in the next
//   batch of a busy page;
//   writing a HAR of ENTRIES entries, without bodies: median of 5.
// The window draws as Quillet does on this machine: GTK's cairo renderer
// without a GPU.
// usage: quillet_netlog_bench [ENTRIES]   (release build, under xvfb-run -a;
//        ENTRIES at least 2,000, default 10,000)
#include <malloc.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "dialogs/network_log_frm.h"
#include "netlog/har_writer.h"
#include "netlog/network_log.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/scripted_engine.h"
#include "tests/support/test_files.h"

namespace {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::size_t HeapInUse() {
  malloc_trim(0);
  const auto info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// What the engine reported for an image of a real page (measured on this
// engine: the request's six headers, the response's three).
void Fill(TNetworkLog& aLog, std::size_t aFrom, std::size_t aTo) {
  const std::int64_t now = g_get_real_time();
  for (std::size_t i = aFrom; i < aTo; ++i) {
    TNetworkRequestStarted start;
    start.Id = i + 1;
    start.Method = "GET";
    start.Url = "http://127.0.0.1:41234/assets/images/thumbnails/picture-" + std::to_string(i) + ".png";
    start.RequestHeaders = {
        {"Accept", "image/webp,image/avif,video/*;q=0.8,image/png,image/svg+xml,image/*;q=0.8,*/*;q=0.5"},
        {"Referer", "http://127.0.0.1:41234/gallery/index.html"},
        {"User-Agent",
         "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/60.5 Safari/605.1.15"},
        {"Sec-Fetch-Dest", "image"},
        {"Sec-Fetch-Mode", "no-cors"},
        {"Sec-Fetch-Site", "same-origin"}};
    start.WallClockUs = now + static_cast<std::int64_t>(i) * 1000;
    start.MonotonicUs = static_cast<std::int64_t>(i) * 1000;
    aLog.Start(start);
    TNetworkResponseArrived answer;
    answer.Id = start.Id;
    answer.Status = 200;
    answer.MimeType = "image/png";
    answer.Headers = {{"Date", "Wed, 16 Dec 2026 06:05:11 GMT"}, {"Content-Type", "image/png"}, {"Content-Length", "73"}};
    answer.MonotonicUs = start.MonotonicUs + 800;
    aLog.Respond(answer);
    TNetworkRequestFinished end;
    end.Id = start.Id;
    end.BodySize = 73;
    end.MonotonicUs = start.MonotonicUs + 900;
    aLog.Finish(end);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = std::max<std::size_t>(argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000, 2000);
  g_setenv("GSK_RENDERER", "cairo", FALSE);
  g_set_prgname("quillet-bench");
  gtk_init();
  Gtk::init_gtkmm_internals();

  constexpr std::size_t first = 1000;
  auto perEntry = [count](std::size_t aBefore, std::size_t aAfter) {
    return (static_cast<double>(aAfter) - static_cast<double>(aBefore)) / static_cast<double>(count - first);
  };
  {
    const std::size_t empty = HeapInUse();
    TNetworkLog log(count);
    Fill(log, 0, first);
    const std::size_t before = HeapInUse();
    Fill(log, first, count);
    const std::size_t after = HeapInUse();
    std::printf("log alone: %.0f bytes per entry (%.2f KiB); the first %zu took %.0f KiB\n", perEntry(before, after),
                perEntry(before, after) / 1024, first, (static_cast<double>(before) - empty) / 1024);
  }
  {
    TScriptedServices services;
    TSaveDialog dialog(services, true);
    TNetworkLog log(count);
    auto frm = std::make_unique<TNetworkLogFrm>(log, services, dialog);
    frm->ShowAndRaise();
    PumpFor(0.3);
    const std::size_t empty = HeapInUse();
    Fill(log, 0, first);
    PumpFor(0.3);
    const std::size_t before = HeapInUse();
    Fill(log, first, count);
    PumpFor(0.3);
    const std::size_t after = HeapInUse();
    std::printf("log with its window open: %.0f bytes per entry (%.2f KiB); the first %zu, drawn, took %.0f KiB\n",
                perEntry(before, after), perEntry(before, after) / 1024, first,
                (static_cast<double>(before) - empty) / 1024);
    gint64 start = g_get_monotonic_time();
    frm->SortBy("Path");
    std::printf("sorting the %u rows by path: %.1f ms\n", frm->VisibleRows(), (g_get_monotonic_time() - start) / 1e3);
    start = g_get_monotonic_time();
    Fill(log, count, count + 100);
    frm->VisibleRows();
    std::printf("100 more requests at the cap, sorted by path: %.1f ms\n", (g_get_monotonic_time() - start) / 1e3);
  }

  TNetworkLog log(count);
  Fill(log, 0, count);
  TScratchFolder folder("quillet-har-bench");
  std::vector<double> seconds, cpu;
  std::size_t bytes = 0;
  for (int run = 0; run < 5; ++run) {
    const gint64 start = g_get_monotonic_time();
    const double cpuStart = CpuSeconds();
    SaveHar(folder / "bench.har", log.Entries(), {});
    cpu.push_back(CpuSeconds() - cpuStart);
    seconds.push_back((g_get_monotonic_time() - start) / 1e6);
    bytes = ReadFile(folder / "bench.har").size();
  }
  std::sort(seconds.begin(), seconds.end());
  std::sort(cpu.begin(), cpu.end());
  // On a shared machine the wall time says as much about the other work as
  // about this; the process's own CPU time is given beside it.
  std::printf("HAR of %zu entries without bodies: %.1f MiB, median %.3f s (min %.3f, max %.3f), CPU median %.3f s\n",
              log.Count(), bytes / 1048576.0, seconds[2], seconds.front(), seconds.back(), cpu[2]);
  return 0;
}
