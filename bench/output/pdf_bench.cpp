// Times a 50-page PDF with header and footer against the engine's plain PDF
// of the same page, both through the PDF stream. Needs a display (xvfb-run).
// Usage: output_pdf_bench [file to keep the decorated PDF in]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <poppler.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include "engine/webkit/browser/webkit_browser.h"
#include "engine/webkit/browser/engine_loader.h"
#include "engine/wv_window_parent.h"

namespace {

// Turns the default main context on the calling thread, so the engine's callbacks run inside this
// call. The condition is tested before the deadline, so one that already holds returns true
// without a single iteration.
bool Wait(const std::function<bool()>& aCondition, double aSeconds = 120) {
  gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(aSeconds * G_USEC_PER_SEC);
  while (!aCondition()) {
    if (g_get_monotonic_time() > deadline) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The final 0 keeps a value the caller already has in the environment.
  setenv("QUILLET_NO_GPU", "1", 0);
  g_set_prgname("quillet-bench");
  gtk_init();
  Gtk::init_gtkmm_internals();
  TWebKitLoader loader;
  loader.Ephemeral = true;
  loader.StartWebView2();
  // Either outcome ends the wait, so a failed start is reported without sitting out the timeout;
  // the second test then tells success from an error or a timeout.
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
  // Connected before CreateBrowser, so the event cannot fire unheard.
  browser.OnAfterCreated.connect([&] { created = true; });
  browser.OnNavigationCompleted.connect([&](const TCoreWebView2NavigationCompletedEventArgs&) { ++completions; });
  window.present();
  browser.CreateBrowser(parent, true);
  if (!Wait([&] { return created; })) return 1;
  browser.CoreWebView2PrintSettings()->HeaderTitle = "Tituloooooo";

  // About 50 pages of text with the header and footer margins (fewer without).
  std::string html = "<!DOCTYPE html><html><head><title>Bench</title></head><body>";
  for (int i = 1; i <= 1350; ++i) html += "<p>Paragraph " + std::to_string(i) + " of the benchmark page.</p>";
  html += "</body></html>";
  browser.NavigateToString(html);
  if (!Wait([&] { return completions >= 1; })) return 1;

  // Holds the PDF of the latest run only; each completed print replaces it, and a failed one
  // leaves it empty.
  std::vector<std::uint8_t> last;
  // The measured time covers the print and the copy of its stream into last, because the handler
  // does both before Wait sees done.
  auto run = [&](bool aHeaderAndFooter) {
    browser.CoreWebView2PrintSettings()->ShouldPrintHeaderAndFooter = aHeaderAndFooter;
    bool done = false;
    auto connection = browser.OnPrintToPdfStreamCompleted.connect([&](HRESULT aCode, IStreamPtr aStream) {
      // Set before the early return, so a failed print ends the wait too.
      done = true;
      last.clear();
      if (FAILED(aCode) || !aStream) return;
      last.resize(static_cast<std::size_t>(aStream->GetSize()));
      // Reading starts at the stream's current position, so it is moved to the beginning first.
      aStream->SetPosition(0);
      aStream->Read(last.data(), static_cast<std::int32_t>(last.size()));
    });
    auto start = std::chrono::steady_clock::now();
    browser.PrintToPdfStream();
    Wait([&] { return done; });
    // The handler refers to the local done, so it must be gone before this call returns.
    connection.disconnect();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // Index 2 is the middle of five sorted times: 0.9, 1.0, 1.1, 1.4 and 3.0 give 1.1, so one slow
  // run does not shift the result.
  auto median = [&](bool aHeaderAndFooter) {
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) times.push_back(run(aHeaderAndFooter));
    std::sort(times.begin(), times.end());
    return times[2];
  };
  run(false);  // warm-up
  double plain = median(false);
  // Must be read here, as the decorated runs overwrite last.
  std::size_t plainBytes = last.size();
  double decorated = median(true);
  if (argc > 1) std::ofstream(argv[1], std::ios::binary).write(reinterpret_cast<const char*>(last.data()), last.size());

  // Gives -1 when poppler cannot open the bytes as a document.
  auto pages = [](const std::vector<std::uint8_t>& aPdf) {
    g_autoptr(GBytes) bytes = g_bytes_new(aPdf.data(), aPdf.size());
    PopplerDocument* doc = poppler_document_new_from_bytes(bytes, nullptr, nullptr);
    int n = doc ? poppler_document_get_n_pages(doc) : -1;
    if (doc) g_object_unref(doc);
    return n;
  };
  std::printf("plain engine PDF           %.3f s (%zu bytes)\n", plain, plainBytes);
  std::printf("with header and footer     %.3f s (%zu bytes, %d pages)  (%.2f x plain)\n", decorated, last.size(),
              pages(last), decorated / plain);
  return 0;
}
