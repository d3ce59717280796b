// How much memory the window's capture of one large response body takes.
// usage: quillet_capture_memory_bench URL SIZE_BYTES   (run under xvfb-run -a)
// The URL is served by another process (page_load_bench.py --memory does
// it), so that only this process's own copies are counted. Prints the body
// size, the peak resident growth while the body was captured, and that
// growth in bodies: the kept body plus at most one transient copy is <= 2.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "tests/support/engine_fixture.h"
#include "tests/support/real_window.h"

namespace {

long StatusKb(const char* aField) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(aField, 0) == 0) return std::atol(line.c_str() + std::string(aField).size());
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s URL SIZE_BYTES\n", argv[0]);
    return 2;
  }
  const std::string url = argv[1];
  const std::size_t size = std::strtoull(argv[2], nullptr, 10);
  g_set_prgname("quillet-bench");
  gtk_init();
  Gtk::init_gtkmm_internals();

  TWebKitLoader loader;
  loader.Ephemeral = true;
  if (!StartLoader(loader)) return 1;
  auto run = std::make_unique<TRealWindow>(loader);
  TWebKitBrowser& browser = run->Browser;
  TQuilletFrm* window = run->Window;
  int completions = 0;
  browser.OnNavigationCompleted.connect([&](const TCoreWebView2NavigationCompletedEventArgs&) { ++completions; });
  if (!run->Show()) return 1;

  const long baseline = StatusKb("VmRSS:");
  {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";  // the peak starts again from the current size
  }
  // With a third argument "nocapture" the capture stays disarmed: what the
  // engine alone costs this process for the same page.
  const bool noCapture = argc > 3 && std::string(argv[3]) == "nocapture";
  if (noCapture) browser.OnNavigationStarting.connect([window] { window->FGetHeaders = false; });
  const int before = completions;
  browser.Navigate(url);
  const bool captured = noCapture ? WaitUntil([&] { return completions > before; }, 300)
                                  : WaitUntil([&] { return window->FResourceContents.size() == size; }, 300);
  const long peak = StatusKb("VmHWM:");
  const long after = StatusKb("VmRSS:");
  const double bodyKb = size / 1024.0;
  std::printf("body %.1f MiB captured=%s (%zu bytes held)\n", bodyKb / 1024, captured ? "yes" : "no",
              window->FResourceContents.size());
  std::printf("peak growth while capturing %.1f MiB = %.2f bodies\n", (peak - baseline) / 1024.0, (peak - baseline) / bodyKb);
  std::printf("held after capture %.1f MiB = %.2f bodies\n", (after - baseline) / 1024.0, (after - baseline) / bodyKb);
  // The engine's allocator gives freed memory back to the system in the background.
  PumpFor(5.0);
  const long settled = StatusKb("VmRSS:");
  std::printf("held 5 s later %.1f MiB = %.2f bodies\n", (settled - baseline) / 1024.0, (settled - baseline) / bodyKb);
  return captured ? 0 : 1;
}
