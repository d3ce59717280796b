// Times "Print with dialog UI..." from the dialog opening to the first page
// of its preview drawn on screen, for a page of 10 and of 100 printed pages,
// and reports the memory the preview holds: the engine's PDF, the page drawn,
// and the process's resident memory before, with and after the dialog.
// Needs a display (xvfb-run). Usage: output_print_preview_bench [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include "engine/webkit/print/print_preview_dialog.h"
#include "engine/webkit/browser/webkit_browser.h"
#include "engine/webkit/browser/engine_loader.h"
#include "engine/webkit/print/printing.h"
#include "engine/wv_window_parent.h"

namespace {

// Besides waiting for events, this serves as a sampler and a timer below: the condition is
// evaluated again after each main loop iteration, so it may record things as they change.
bool Wait(const std::function<bool()>& aCondition, double aSeconds = 120) {
  gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(aSeconds * G_USEC_PER_SEC);
  while (!aCondition()) {
    if (g_get_monotonic_time() > deadline) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

// Reads the kernel's figure for this process alone. The offset 6 skips "VmRSS:", and atol passes
// over the blanks and stops at the unit; -1 means the line was not found.
long RssKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// aPages sections, each on a sheet of its own.
std::string Document(int aPages) {
  std::string html = "<!DOCTYPE html><html><head><title>Bench</title></head><body>";
  for (int i = 1; i <= aPages; ++i) {
    // The first section gets no break, since it already starts on a sheet: 10 sections carry 9
    // breaks and make 10 pages. The page count check in main relies on each section fitting one
    // sheet.
    html += std::string("<section") + (i > 1 ? " style='break-before: page'" : "") + "><h1>Page " +
            std::to_string(i) + "</h1>";
    for (int p = 1; p <= 20; ++p) html += "<p>Paragraph " + std::to_string(p) + " of the benchmark page.</p>";
    html += "</section>";
  }
  return html + "</body></html>";
}

// Needs at least one value. With an even count it takes the upper of the two middle ones: 1, 2, 3,
// 4 gives 3.
double Median(std::vector<double> aValues) {
  std::sort(aValues.begin(), aValues.end());
  return aValues[aValues.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // At least one run, also when the argument is not a number and atoi gives 0, so Median never
  // gets an empty list.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  setenv("QUILLET_NO_GPU", "1", 0);
  g_set_prgname("quillet-bench");
  gtk_init();
  Gtk::init_gtkmm_internals();
  TWebKitLoader loader;
  loader.Ephemeral = true;
  loader.StartWebView2();
  if (!Wait([&] { return loader.Initialized() || loader.InitializationError(); }) || !loader.Initialized()) {
    std::fprintf(stderr, "engine start failed: %s\n", loader.ErrorMessage().c_str());
    return 1;
  }
  GlobalWebView2Loader = &loader;
  Gtk::Window window;
  window.set_default_size(1024, 700);
  auto* host = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
  window.set_child(*host);
  TWVWindowParent parent(*host);
  TWebKitBrowser browser(loader);
  browser.DefaultURL = "";
  bool created = false;
  int completions = 0;
  browser.OnAfterCreated.connect([&] { created = true; });
  browser.OnNavigationCompleted.connect([&](const TCoreWebView2NavigationCompletedEventArgs&) { ++completions; });
  window.present();
  browser.CreateBrowser(parent, true);
  if (!Wait([&] { return created; })) return 1;

  std::printf("pages  first page drawn (median of %d)  all pages known  PDF bytes  page drawn bytes  "
              "RSS before / with / after dialog (kB)\n",
              runs);
  for (int pages : {10, 100}) {
    // Counted from here, so the completion of the previous document cannot pass for this one's.
    const int before = completions;
    browser.NavigateToString(Document(pages));
    if (!Wait([&] { return completions > before; })) return 1;
    std::vector<double> firstDrawn, allKnown;
    std::size_t pdfBytes = 0, rasterBytes = 0;
    // Overwritten by each run, like the two sizes above, so the printed row pairs medians of the
    // times with the memory figures of the last run.
    long rssBefore = 0, rssWith = 0, rssAfter = 0;
    for (int run = 0; run < runs; ++run) {
      rssBefore = RssKb();
      // Started before the dialog is asked for, so both times include its opening.
      const auto start = std::chrono::steady_clock::now();
      browser.ShowPrintUI(false);
      TPrintPreviewDialog* dialog = browser.PrintPart()->PrintDialog();
      // Read straight after ShowPrintUI without turning the main loop; a null pointer here ends
      // the benchmark.
      if (!dialog) return 1;
      dialog->ShowPreviewTab();
      // The -1 marks a page count not seen yet, so only the first sighting is timed.
      double known = -1;
      bool drawn = Wait([&] {
        if (known < 0 && dialog->Preview().PageCount() > 0)
          known = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // Pages count from 0 here, so this waits for the first one.
        return dialog->DrawnPage() == 0;
      });
      if (!drawn) {
        std::fprintf(stderr, "no page drawn: %s\n", dialog->Preview().Error().c_str());
        return 1;
      }
      firstDrawn.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      allKnown.push_back(known);
      if (dialog->Preview().PageCount() != pages)
        std::fprintf(stderr, "expected %d pages, the preview has %d\n", pages, dialog->Preview().PageCount());
      pdfBytes = dialog->Preview().Pdf() ? g_bytes_get_size(dialog->Preview().Pdf()) : 0;
      // Four bytes per pixel: 800 x 1000 gives 3,200,000. Converting the width first makes the
      // whole product std::size_t rather than int.
      rasterBytes = std::size_t(dialog->DrawnSize().first) * dialog->DrawnSize().second * 4;
      // Taken while the dialog is still open, so it includes the PDF and the drawn page.
      rssWith = RssKb();
      gtk_dialog_response(GTK_DIALOG(dialog->Dialog()), GTK_RESPONSE_CANCEL);
      // The dialog pointer must not be used from here on; the next run fetches a new one.
      if (!Wait([&] { return browser.PrintPart()->PrintDialog() == nullptr; })) return 1;
      // Let the engine's last work and the dialog's teardown finish.
      const gint64 until = g_get_monotonic_time() + G_USEC_PER_SEC / 2;
      // Waits by turning the main loop instead of sleeping, because pending cleanup can only run
      // there.
      Wait([&] { return g_get_monotonic_time() >= until; });
      rssAfter = RssKb();
    }
    std::printf("%5d  %8.0f ms                        %8.0f ms  %9zu  %16zu  %ld / %ld / %ld\n", pages,
                Median(firstDrawn), Median(allKnown), pdfBytes, rasterBytes, rssBefore, rssWith, rssAfter);
  }
  return 0;
}
