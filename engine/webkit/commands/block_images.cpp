#include "engine/webkit/commands/block_images.h"

#include <set>
#include <string>

#include "engine/wv_browser.h"

namespace {

// The engine's content rules know resource types, not the request contexts
// of the interface; a context missing here cannot be blocked on this engine.
struct TContextType {
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT Context;
  const char* ResourceType;
};
constexpr TContextType kBlockableContexts[] = {
    {COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT, "document"},
    {COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET, "style-sheet"},
    {COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE, "image"},
    {COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA, "media"},
    {COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT, "font"},
    {COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT, "script"},
};

const char* ResourceTypeOf(COREWEBVIEW2_WEB_RESOURCE_CONTEXT aContext) {
  for (const auto& entry : kBlockableContexts)
    if (entry.Context == aContext) return entry.ResourceType;
  return nullptr;
}

}  // namespace

TWebKitFilters::~TWebKitFilters() = default;

void TWebKitFilters::Refresh() {
  std::set<COREWEBVIEW2_WEB_RESOURCE_CONTEXT> asked;
  for (auto context : FContexts) {
    const char* type = ResourceTypeOf(context);
    if (!type || !asked.insert(context).second) continue;
    TFilter& filter = FFilters[context];
    filter.ResourceType = type;
    // The engine cannot tell one request from another before it is sent:
    // the handler answers for every request of the context, shown as the
    // rule's own pattern.
    TCoreWebView2WebResourceRequestedEventArgs args("*", context);
    FHost.Browser().OnWebResourceRequested.emit(args);
    filter.Wanted = args.Blocked();
    if (filter.Rule)
      Apply(filter);
    else
      Compile(context, filter);
  }
}

bool TWebKitFilters::BlockingApplied(COREWEBVIEW2_WEB_RESOURCE_CONTEXT aContext) const {
  auto it = FFilters.find(aContext);
  return it != FFilters.end() && it->second.Applied;
}

void TWebKitFilters::Apply(TFilter& aFilter) {
  WebKitUserContentManager* manager = FHost.ContentManager();
  if (!manager || !aFilter.Rule || aFilter.Wanted == aFilter.Applied) return;
  if (aFilter.Wanted)
    webkit_user_content_manager_add_filter(manager, aFilter.Rule.get());
  else
    webkit_user_content_manager_remove_filter(manager, aFilter.Rule.get());
  aFilter.Applied = aFilter.Wanted;
}

void TWebKitFilters::Compile(COREWEBVIEW2_WEB_RESOURCE_CONTEXT aContext, TFilter& aFilter) {
  if (aFilter.Compiling) return;
  const std::string rules = std::string(R"([{"trigger":{"url-filter":".*","resource-type":[")") +
                            aFilter.ResourceType + R"("]},"action":{"type":"block"}}])";
  // The store's results come only while it, and so this part, lives.
  aFilter.Compiling = FStore.Compile(
      std::string("quillet-block-") + aFilter.ResourceType, rules,
      [this, aContext](TContentRule aRule, const std::string& aError) {
        TFilter& filter = FFilters.at(aContext);
        filter.Compiling = false;
        if (!aRule) {
          g_warning("The request filter for %s could not be compiled: %s", filter.ResourceType, aError.c_str());
          return;
        }
        filter.Rule = std::move(aRule);
        Apply(filter);
      });
  if (!aFilter.Compiling) g_warning("No folder for the request filters; images and media cannot be blocked.");
}
