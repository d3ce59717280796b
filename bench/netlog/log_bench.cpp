// The request log's own costs, without the engine:
//   memory per entry without bodies: 10,000 finished requests with the
//   headers the engine reports for a typical sub-resource (heap in use,
//   before and after, from mallinfo2), in the log alone and with its window
//   following it;
//   writing a HAR of those 10,000 entries, without bodies: median of 5.
// usage: quillet_netlog_bench [ENTRIES]   (release build, under xvfb-run -a)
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
#include "engine/har_writer.h"
#include "engine/network_log.h"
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
  return mallinfo2().uordblks;
}

// What the engine reported for an image of a real page (measured on this
// engine: the request's six headers, the response's three).
void Fill(TNetworkLog& aLog, std::size_t aCount) {
  const std::int64_t now = g_get_real_time();
  for (std::size_t i = 0; i < aCount; ++i) {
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
  const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
  g_set_prgname("quillet-bench");
  gtk_init();
  Gtk::init_gtkmm_internals();

  {
    const std::size_t before = HeapInUse();
    TNetworkLog log(count);
    Fill(log, count);
    const std::size_t after = HeapInUse();
    std::printf("log alone: %zu entries, %.0f bytes each (%.2f KiB)\n", log.Count(),
                static_cast<double>(after - before) / count, static_cast<double>(after - before) / count / 1024);
  }
  {
    TScriptedServices services;
    TSaveDialog dialog(services, true);
    TNetworkLog log(count);
    auto frm = std::make_unique<TNetworkLogFrm>(log, services, dialog);
    frm->ShowAndRaise();
    PumpFor(0.3);
    const std::size_t before = HeapInUse();
    Fill(log, count);
    PumpFor(0.3);
    const std::size_t after = HeapInUse();
    std::printf("log with its window open: %.0f bytes each (%.2f KiB)\n", static_cast<double>(after - before) / count,
                static_cast<double>(after - before) / count / 1024);
  }

  TNetworkLog log(count);
  Fill(log, count);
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
