// Request blocking on WebKitGTK through the engine's content rules: the
// engine cannot ask about each request, so the window's answer for a request
// context holds for every request of that context until it is asked again
// (at each main load and on RefreshWebResourceRequestedFilters).
#pragma once
#include <map>
#include <vector>

#include "engine/enums.h"
#include "engine/webkit/commands/content_rule_store.h"
#include "engine/webkit/webkit_host.h"

class TWebKitFilters final : public TWebKitPart {
 public:
  explicit TWebKitFilters(TWebKitHost& aHost) : FHost(aHost) {}
  ~TWebKitFilters() override;

  void AddContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT aContext) { FContexts.push_back(aContext); }
  // Asks OnWebResourceRequested once per registered context and adds or
  // removes that context's rule to match the answer.
  void Refresh();
  // True while the rule of aContext is in the view's content manager.
  bool BlockingApplied(COREWEBVIEW2_WEB_RESOURCE_CONTEXT aContext) const;

  void MainLoadStarted() override { Refresh(); }

 private:
  struct TFilter {
    const char* ResourceType = nullptr;
    TContentRule Rule;  // compiled once, kept for the browser's life
    bool Compiling = false;
    bool Wanted = false;
    bool Applied = false;
  };
  void Compile(COREWEBVIEW2_WEB_RESOURCE_CONTEXT aContext, TFilter& aFilter);
  void Apply(TFilter& aFilter);

  TWebKitHost& FHost;
  std::vector<COREWEBVIEW2_WEB_RESOURCE_CONTEXT> FContexts;  // as registered
  std::map<COREWEBVIEW2_WEB_RESOURCE_CONTEXT, TFilter> FFilters;
  TContentRuleStore FStore{"quillet-filters-XXXXXX"};
};
