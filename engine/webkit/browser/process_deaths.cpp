#include "engine/webkit/browser/process_deaths.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/debug_log.h"
#include "engine/webkit/commands/engine_processes.h"
#include "engine/webkit/page/error_page_html.h"
#include "engine/wv_browser.h"

namespace {

bool InternalError(const GError* aError) {
  return aError->domain == g_quark_from_static_string("WebKitErrorDomain") && aError->code == 300;
}

std::string EndedWords(WebKitWebProcessTerminationReason aReason) {
  switch (aReason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "The process that showed this page was ended because it used more memory than it may.";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "The process that showed this page was ended by Quillet.";
    case WEBKIT_WEB_PROCESS_CRASHED:
    default:
      return "The process that showed this page ended unexpectedly: it crashed, or the system ended it "
             "(as it does to a process when memory runs out).";
  }
}

}  // namespace

TWebKitProcessDeaths::TPidWatch::~TPidWatch() {
  if (FFd >= 0) close(FFd);
}

// A pidfd reads as ready once its process has ended.
bool TWebKitProcessDeaths::TPidWatch::Ended() const {
  pollfd ready{FFd, POLLIN, 0};
  return poll(&ready, 1, 0) > 0;
}

bool TWebKitProcessDeaths::AnyWatchedEnded() const {
  for (const auto& watch : FWatches)
    if (watch.Ended()) return true;
  return false;
}

// Looked up again only after one has ended (or when none was running): a
// load does not cost a walk through /proc while the process lives.
void TWebKitProcessDeaths::WatchNetworkProcesses() {
  if (!FWatches.empty() && !AnyWatchedEnded()) return;
  FWatches.clear();
  for (const auto& process : EnumerateEngineProcesses(getpid())) {
    if (process.Kind != COREWEBVIEW2_PROCESS_KIND_UTILITY) continue;
    // By the system call: this C library's wrapper is not declared for C++.
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, process.ProcessId, 0));
    if (fd < 0) continue;
    TPidWatch watch(fd);
    // One that has ended already (not yet reaped) died before this load.
    if (!watch.Ended()) FWatches.push_back(std::move(watch));
  }
}

void TWebKitProcessDeaths::MainLoadStarted() {
  FInterrupted = false;
  WatchNetworkProcesses();
}

// The engine ends a load whose network process died with its internal
// error, as it does the first load after a network process died while
// nothing loaded; only the first is this load's own loss.
bool TWebKitProcessDeaths::EndsFailedMainLoad(const char* aFailingUri, const GError* aError) {
  if (!InternalError(aError) || !AnyWatchedEnded()) return false;
  QuilletDebugOutput(std::string("The network process ended during the load of ") + (aFailingUri ? aFailingUri : ""));
  FInterrupted = true;
  return true;
}

bool TWebKitProcessDeaths::ReplacesErrorPage(const char* aFailingUri, const GError* aError) {
  if (!FInterrupted || !InternalError(aError)) return false;
  TErrorPageText page;
  page.Kind = "interrupted";
  page.Heading = "The load was interrupted";
  page.Address = aFailingUri;
  page.Paragraphs = {"The engine's network process ended while this page was loading, so the page did not arrive.",
                     "A new network process starts with the next load: Reload will try again."};
  page.LinkLabel = "Reload";
  FHost.ShowOwnPage(ErrorPageHtml(page), aFailingUri);
  return true;
}

// After the completion's text, which this one follows.
void TWebKitProcessDeaths::AfterNavigationCompleted() {
  if (std::exchange(FInterrupted, false))
    FHost.Browser().OnProcessFailed.emit(COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED);
}

void TWebKitProcessDeaths::WebProcessEnded(WebKitWebProcessTerminationReason aReason, const std::string& aUri,
                                           const std::string& aTitle) {
  if (aUri.empty()) return;  // nothing was shown
  TErrorPageText page;
  page.Kind = "process-ended";
  page.Title = aTitle;
  page.Heading = aTitle.empty() ? "This page is gone" : "\"" + aTitle + "\" is gone";
  page.Address = aUri;
  page.Paragraphs = {EndedWords(aReason),
                     "What the page showed, and anything typed into it, is lost. Loading it again starts a new "
                     "process."};
  page.LinkLabel = "Reload the page";
  FHost.ShowOwnPage(ErrorPageHtml(page), aUri);
}
