/*
 * Adds to the window fixture a record of the address at each completion and of load errors, which
 * Load uses to wait for one particular page and to explain a timeout. The PDF helpers run
 * pdftotext and pdfinfo from the search path and read their standard output, so tests can check
 * what was printed.
 */
#include "tests/support/output_fixture.h"

#include <fstream>
#include <sstream>

#include <glib/gstdio.h>

void OutputEngineTest::SetUp() {
  EngineWindowTest::SetUp();
  if (HasFatalFailure()) return;
  // Count and list grow together, so the value of Completed before a load is the index of the
  // first completion after it.
  FBrowser->OnNavigationCompleted.connect([this](const TCoreWebView2NavigationCompletedEventArgs&) {
    ++Completed;
    CompletedSources.push_back(FBrowser->Source());
  });
  FLoadFailures = GSignalConnection(
      FBrowser->View(), "load-failed",
      G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* aUri, GError* aError, gpointer aSelf) -> gboolean {
        static_cast<OutputEngineTest*>(aSelf)->LoadErrors.push_back(std::string(aUri) + ": " + aError->message);
        // FALSE lets the emission go on to other handlers; this one only takes notes.
        return FALSE;
      }),
      this);
}

void OutputEngineTest::Load(const std::string& aUrl) {
  std::size_t before = Completed;
  ASSERT_TRUE(FBrowser->Navigate(aUrl)) << aUrl;
  ASSERT_TRUE(WaitForCompletionOf(aUrl, before))
      << "no completion for " << aUrl << "; completions at: " << testing::PrintToString(CompletedSources)
      << "; server hits: " << Server.TotalHits() << "; load errors: " << testing::PrintToString(LoadErrors);
}

bool OutputEngineTest::WaitForCompletionOf(const std::string& aUri, std::size_t aAfter) {
  // A late completion of the page before must not pass for this one.
  return WaitUntil([&] {
    // With aAfter 2 the search begins at the third completion, so an earlier visit to the same
    // address does not count.
    for (std::size_t i = aAfter; i < CompletedSources.size(); ++i)
      if (CompletedSources[i] == aUri) return true;
    return false;
  });
}

std::string OutputEngineTest::PdfText(const std::string& aPdf, int aPage) {
  std::vector<std::string> args = {"pdftotext", "-enc", "UTF-8"};
  if (aPage > 0) {
    args.insert(args.end(), {"-f", std::to_string(aPage), "-l", std::to_string(aPage)});
  }
  args.insert(args.end(), {aPdf, "-"});
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must not change from here on. Page 3 gives
  // "-f 3 -l 3", and the last "-" sends the text to standard output.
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
  // Skips the six characters of "Pages:"; atoi passes over the blanks before the number.
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 6);
}

bool OutputEngineTest::WaitForMessages(std::size_t aCount, double aTimeoutSeconds) {
  return WaitUntil([&] { return Services.Messages.size() >= aCount; }, aTimeoutSeconds);
}
