/*
 * Drives a real browser inside the program's window, keeps test output in a temporary folder, and
 * reads PDFs back through command-line tools. Setup hooks the browser's signals before the window
 * is presented, since presenting starts the first load. The completions and load errors recorded
 * by those hooks are what the waits and failure messages use later.
 */
#include "tests/output/output_fixture.h"

#include <fstream>
#include <sstream>

#include <glib/gstdio.h>

void OutputEngineTest::SetUp() {
  auto& loader = SharedLoader();
  ASSERT_TRUE(loader.Initialized()) << loader.ErrorMessage();
  g_autofree char* dir = g_dir_make_tmp("quillet-output-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  FDir = dir;
  FBrowser = std::make_unique<TWebKitBrowser>(loader);
  FBrowser->OnNavigationCompleted.connect([this](const TCoreWebView2NavigationCompletedEventArgs&) {
    ++Completed;
    // Grows in step with Completed, so a count taken earlier is also the index of the next entry
    // here.
    CompletedSources.push_back(FBrowser->Source());
  });
  // The view to connect to is there only once the browser has been created.
  FBrowser->OnAfterCreated.connect([this] {
    g_signal_connect(FBrowser->View(), "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* aUri, GError* aError, gpointer aSelf) -> gboolean {
                       static_cast<OutputEngineTest*>(aSelf)->LoadErrors.push_back(std::string(aUri) + ": " +
                                                                                     aError->message);
                       // FALSE leaves the failure unhandled, so WebKit's own handling still runs.
                       return FALSE;
                     }),
                     this);
  });
  Viewer = TTextViewerFrm::Create();
  TextViewerFrm = Viewer;
  Window = TQuilletFrm::Create({*FBrowser, loader, Services, *Viewer, std::string("about:blank")});
  Window->present();  // FormShow creates the browser; it then loads about:blank
  ASSERT_TRUE(WaitUntil([this] { return FBrowser->Initialized() && Completed >= 1; }))
      << "the window's browser was never ready";
}

// Also runs when SetUp stopped at a failed assertion, hence the null checks. The window goes first
// because it was given references to the browser and the viewer.
void OutputEngineTest::TearDown() {
  if (FBrowser && FBrowser->View()) webkit_web_view_stop_loading(FBrowser->View());
  delete Window;
  Window = nullptr;
  FBrowser.reset();
  delete Viewer;
  Viewer = nullptr;
  TextViewerFrm = nullptr;
  PumpFor(0.05);
  // g_rmdir removes only an empty folder, so the files go first.
  g_autoptr(GDir) d = g_dir_open(FDir.c_str(), 0, nullptr);
  while (const char* name = d ? g_dir_read_name(d) : nullptr) g_unlink((FDir + "/" + name).c_str());
  g_rmdir(FDir.c_str());
}

void OutputEngineTest::Load(const std::string& aUrl) {
  // After about:blank alone this is 1, so the search starts at index 1 and skips that entry.
  std::size_t before = Completed;
  ASSERT_TRUE(FBrowser->Navigate(aUrl)) << aUrl;
  ASSERT_TRUE(WaitForCompletionOf(aUrl, before))
      << "no completion for " << aUrl << "; completions at: " << testing::PrintToString(CompletedSources)
      << "; server hits: " << Server.TotalHits() << "; load errors: " << testing::PrintToString(LoadErrors);
}

bool OutputEngineTest::WaitForCompletionOf(const std::string& aUri, std::size_t aAfter) {
  // A late completion of the page before must not pass for this one.
  return WaitUntil([&] {
    for (std::size_t i = aAfter; i < CompletedSources.size(); ++i)
      if (CompletedSources[i] == aUri) return true;
    return false;
  });
}

bool OutputEngineTest::Exists(const std::string& aName) const {
  return g_file_test(Path(aName).c_str(), G_FILE_TEST_EXISTS);
}

int OutputEngineTest::FileCount() const {
  g_autoptr(GDir) d = g_dir_open(FDir.c_str(), 0, nullptr);
  // GLib leaves out "." and "..", so an empty folder counts 0, as does one that can't be opened.
  int n = 0;
  while (d && g_dir_read_name(d)) ++n;
  return n;
}

std::string OutputEngineTest::PdfText(const std::string& aPdf, int aPage) {
  std::vector<std::string> args = {"pdftotext", "-enc", "UTF-8"};
  // Page 3 becomes "-f 3 -l 3"; zero or less extracts the whole document.
  if (aPage > 0) {
    args.insert(args.end(), {"-f", std::to_string(aPage), "-l", std::to_string(aPage)});
  }
  args.insert(args.end(), {aPdf, "-"});
  std::vector<char*> argv;
  // These pointers borrow from args, which must not change from here on.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  g_autofree char* out = nullptr;
  gint status = 0;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                    nullptr, &out, nullptr, &status, nullptr))
    return "<pdftotext did not run>";
  return out ? out : "";
}

int OutputEngineTest::PdfPages(const std::string& aPdf) {
  char* argv[] = {const_cast<char*>("pdfinfo"), const_cast<char*>(aPdf.c_str()), nullptr};
  g_autofree char* out = nullptr;
  if (!g_spawn_sync(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
                    &out, nullptr, nullptr, nullptr) || !out)
    return -1;
  std::string text = out;
  auto at = text.find("Pages:");
  // Skips the six characters of "Pages:"; atoi passes over the padding, so "Pages:   12" gives 12.
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 6);
}

bool OutputEngineTest::WaitForMessages(std::size_t aCount, double aTimeoutSeconds) {
  return WaitUntil([&] { return Services.Messages.size() >= aCount; }, aTimeoutSeconds);
}
