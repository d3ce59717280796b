// Find in page through the view's find controller. The engine tells how many
// matches there are, not which of them is active: the active one is counted
// here, from the first match the search shows, one step per next or
// previous, around the ends as the engine goes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <webkit/webkit.h>

#include "engine/find_in_page.h"
#include "engine/webkit/glib/gobject_ptr.h"
#include "engine/webkit/webkit_host.h"

class TWebKitFind final : public TWebKitPart, public TFindInPage {
 public:
  explicit TWebKitFind(TWebKitHost& aHost);
  ~TWebKitFind() override;

  bool Start(const std::string& aText, bool aMatchCase) override;
  bool Next() override { return Step(true); }
  bool Previous() override { return Step(false); }
  void Stop() override;
  // More matches than this are counted as this many.
  static constexpr guint kMaxMatches = 1000;

 private:
  bool Step(bool aForward);
  static void OnFound(WebKitFindController*, guint aCount, gpointer aSelf);
  static void OnFailed(WebKitFindController*, gpointer aSelf);
  WebKitFindController* Controller() const;
  void Report();

  TWebKitHost& FHost;
  std::vector<GSignalConnection> FSignals;
  enum class TAsked { None, Start, Next, Previous };
  TAsked FAsked = TAsked::None;
  std::int32_t FActive = 0;
  std::int32_t FCount = 0;
};
