#include "engine/webkit/commands/engine_commands.h"

#include <unistd.h>

#include "common/debug_log.h"
#include "engine/platform_delegate.h"
#include "engine/webkit/commands/engine_processes.h"
#include "engine/wv_browser.h"

namespace {

constexpr const char* kOfflineRuleId = "quillet-offline";
// Content rules take no alternation, hence one rule per scheme family.
constexpr const char* kOfflineRules =
    R"([{"trigger":{"url-filter":"^https?://"},"action":{"type":"block"}},)"
    R"({"trigger":{"url-filter":"^wss?://"},"action":{"type":"block"}}])";

// Run in the page when it goes offline or online, and before every document
// while offline. The page's own onLine getter is kept to be restored.
constexpr const char* kOfflineScript = R"(
(function () {
  const proto = Navigator.prototype;
  if (!Object.prototype.hasOwnProperty.call(window, '__quilletOnLine'))
    Object.defineProperty(window, '__quilletOnLine',
      { value: Object.getOwnPropertyDescriptor(proto, 'onLine'), enumerable: false });
  Object.defineProperty(proto, 'onLine', { get() { return false; }, configurable: true });
})();)";
constexpr const char* kOnlineScript = R"(
(function () {
  const saved = window.__quilletOnLine;
  if (saved) Object.defineProperty(Navigator.prototype, 'onLine', saved);
})();)";

WebKitWebsiteDataManager* DataManager(TWebKitHost& aHost) {
  return aHost.Session() ? webkit_network_session_get_website_data_manager(aHost.Session()) : nullptr;
}

}  // namespace

// The rule is compiled at once (off the main thread, in the engine), so that
// switching offline later takes effect with the very next load.
TWebKitCommands::TWebKitCommands(TWebKitHost& aHost) : FHost(aHost) { CompileRule(); }

TWebKitCommands::~TWebKitCommands() {
  if (FRuleActive && FHost.ContentManager())
    webkit_user_content_manager_remove_filter_by_id(FHost.ContentManager(), kOfflineRuleId);
}

void TWebKitCommands::SetOffline(bool aOffline) {
  WebKitUserContentManager* manager = FHost.ContentManager();
  if (!manager) return;
  if (aOffline) {
    if (FRule)
      ApplyRule();
    else
      CompileRule();  // the rule goes in when compiled, if still offline then
    if (!FOfflineScript) {
      FOfflineScript.reset(webkit_user_script_new(kOfflineScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
      webkit_user_content_manager_add_script(manager, FOfflineScript.get());
    }
    TellPage(true);
    return;
  }
  if (FRuleActive) webkit_user_content_manager_remove_filter_by_id(manager, kOfflineRuleId);
  FRuleActive = false;
  if (FOfflineScript) webkit_user_content_manager_remove_script(manager, FOfflineScript.get());
  FOfflineScript.reset();
  TellPage(false);
}

void TWebKitCommands::CompileRule() {
  if (FCompiling) return;
  // The store's result comes only while it, and so this part, lives.
  FCompiling = FStore.Compile(kOfflineRuleId, kOfflineRules, [this](TContentRule aRule, const std::string& aError) {
    FCompiling = false;
    if (!aRule) {
      QuilletDebugOutput("Offline rule: " + aError);
      return;
    }
    FRule = std::move(aRule);
    if (FHost.Browser().Offline()) ApplyRule();
  });
}

void TWebKitCommands::ApplyRule() {
  if (FRuleActive || !FRule || !FHost.ContentManager()) return;
  webkit_user_content_manager_add_filter(FHost.ContentManager(), FRule.get());
  FRuleActive = true;
}

void TWebKitCommands::TellPage(bool aOffline) {
  std::string script = aOffline ? kOfflineScript : kOnlineScript;
  script += aOffline ? "window.dispatchEvent(new Event('offline'));" : "window.dispatchEvent(new Event('online'));";
  webkit_web_view_evaluate_javascript(FHost.View(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

void TWebKitCommands::ClearWebsiteData(WebKitWebsiteDataTypes aTypes, bool aReport) {
  WebKitWebsiteDataManager* manager = DataManager(FHost);
  if (!manager) return;
  GAsyncCall(
      FHost.Cancellable(),
      [&](GCancellable* aCancellable, GAsyncReadyCallback aReady, gpointer aData) {
        webkit_website_data_manager_clear(manager, aTypes, 0, aCancellable, aReady, aData);
      },
      [](GObject* aManager, GAsyncResult* aResult, GError** aError) {
        return webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(aManager), aResult, aError);
      },
      [this, aReport](gboolean aCleared, const GErrorHolder&) {
        if (aReport) FHost.Browser().OnClearBrowsingDataCompleted.emit(aCleared ? S_OK : E_FAIL);
      });
}

bool TWebKitCommands::ShowInspector() {
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(FHost.View());
  if (!inspector) return false;
  webkit_web_inspector_show(inspector);
  // The inspector opens docked when it can; it belongs in a window of its own.
  if (webkit_web_inspector_is_attached(inspector)) webkit_web_inspector_detach(inspector);
  return true;
}

bool TWebKitCommands::ShowTaskManager() {
  IPlatformDelegate* platform = PlatformDelegate();
  if (!platform) return false;
  // The engine's processes are this program's, not this view's: the source
  // outlives the browser that asked.
  platform->ShowTaskManager([] { return EnumerateEngineProcesses(getpid()); });
  return true;
}
