// The start-up timeline that bench/startup_bench.py prints. When
// QUILLET_BENCH_MARKS names a file, each step of the start appends one line,
// "<CLOCK_MONOTONIC microseconds> <step>", to it. Without the variable nothing
// is connected and nothing is written: the program behaves as it always does.
#pragma once
#include <cstdio>

#include <sigc++/connection.h>
#include <webkit/webkit.h>

class TQuilletFrm;
class TWVBrowser;

class TStartupMarks {
 public:
  TStartupMarks();
  ~TStartupMarks();
  TStartupMarks(const TStartupMarks&) = delete;
  TStartupMarks& operator=(const TStartupMarks&) = delete;

  bool Enabled() const { return FFile != nullptr; }
  void Mark(const char* aStep);
  // Marks the window's show and first frame, the browser's creation, and the
  // first page: navigation start, commit, first frame painted after the
  // commit, load finished. Call once the window exists, before it is shown.
  void Follow(TQuilletFrm& aWindow, TWVBrowser& aBrowser);

 private:
  void FollowView(WebKitWebView* aView);
  void MarkNextFrame(const char* aStep);
  static void OnLoadChanged(WebKitWebView* aView, WebKitLoadEvent aEvent, gpointer aSelf);
  static void OnAfterPaint(GdkFrameClock* aClock, gpointer aSelf);

  std::FILE* FFile = nullptr;
  TQuilletFrm* FWindow = nullptr;
  WebKitWebView* FView = nullptr;
  gulong FLoadHandler = 0;
  GdkFrameClock* FClock = nullptr;
  gulong FPaintHandler = 0;
  const char* FNextFrameStep = nullptr;
  bool FNavigationMarked = false;
  sigc::connection FShow, FRealize, FCreated, FNavigation;
};
