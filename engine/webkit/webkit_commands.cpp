/*
 * Carries out the offline switch, the clearing of website data, the inspector and the task manager
 * window, and ends with the browser overrides that check for a view and hand the work on. Going
 * offline combines a content rule that blocks loads, a script run at the start of later documents,
 * and a script run at once in the current page. The rule is compiled asynchronously, so the switch
 * may change before it is ready, and the callback asks the browser for the current state.
 * Callbacks that use their object look for cancellation first, because by then the object may be
 * gone.
 */
#include "engine/webkit/webkit_commands.h"

#include <unistd.h>

#include <cstring>

#include <glib/gstdio.h>

#include "engine/process_info.h"
#include "engine/webkit/task_manager_window.h"
#include "engine/webkit/webkit_browser.h"

namespace {

// The rule is stored under this id and removed from the content manager by it, so both uses must
// share the constant.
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
// A document that never ran the offline script has no saved descriptor and is left as it is.
constexpr const char* kOnlineScript = R"(
(function () {
  const saved = window.__quilletOnLine;
  if (saved) Object.defineProperty(Navigator.prototype, 'onLine', saved);
})();)";

// Works depth first, since g_rmdir removes only an empty folder. An empty name means no folder was
// made.
void RemoveFolder(const std::string& aFolder) {
  if (aFolder.empty()) return;
  if (GDir* dir = g_dir_open(aFolder.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) {
      g_autofree char* path = g_build_filename(aFolder.c_str(), name, nullptr);
      if (g_file_test(path, G_FILE_TEST_IS_DIR))
        RemoveFolder(path);
      else
        g_unlink(path);
    }
    g_dir_close(dir);
  }
  g_rmdir(aFolder.c_str());
}

WebKitWebsiteDataManager* DataManager(const TWebKitBrowser& aBrowser) {
  return aBrowser.Session() ? webkit_network_session_get_website_data_manager(aBrowser.Session()) : nullptr;
}

}  // namespace

// The rule is compiled at once (off the main thread, in the engine), so that
// switching offline later takes effect with the very next load.
TWebKitCommands::TWebKitCommands(TWebKitBrowser& aBrowser) : FBrowser(aBrowser) { CompileRule(); }

TWebKitCommands::~TWebKitCommands() {
  // The window goes first because its callback reaches the browser through this object.
  FTaskManager.reset();
  if (FRuleActive && FBrowser.ContentManager())
    webkit_user_content_manager_remove_filter_by_id(FBrowser.ContentManager(), kOfflineRuleId);
  FRule.reset();
  // The store is released before the folder it keeps its files in is deleted.
  FStore.reset();
  RemoveFolder(FStoreFolder);
}

// Repeating a state adds neither the rule nor the script twice, but the page gets the event again
// on each call.
void TWebKitCommands::SetOffline(bool aOffline) {
  WebKitUserContentManager* manager = FBrowser.ContentManager();
  if (!manager) return;
  if (aOffline) {
    if (FRule)
      ApplyRule();
    else
      CompileRule();  // the rule goes in when compiled, if still offline then
    // The held script doubles as the flag that it is installed, and the same pointer is needed
    // later to remove it.
    if (!FOfflineScript) {
      FOfflineScript.reset(webkit_user_script_new(kOfflineScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
      webkit_user_content_manager_add_script(manager, FOfflineScript.get());
    }
    // The script added above reaches only documents loaded from now on, so the current one is told
    // directly.
    TellPage(true);
    return;
  }
  // If the rule is still compiling there is nothing to remove, and the callback will not apply it
  // while the browser is online.
  if (FRuleActive) webkit_user_content_manager_remove_filter_by_id(manager, kOfflineRuleId);
  FRuleActive = false;
  if (FOfflineScript) webkit_user_content_manager_remove_script(manager, FOfflineScript.get());
  FOfflineScript.reset();
  TellPage(false);
}

void TWebKitCommands::CompileRule() {
  if (FStore) return;  // a compilation is under way
  g_autofree char* folder = g_dir_make_tmp("quillet-rules-XXXXXX", nullptr);
  if (!folder) return;
  FStoreFolder = folder;
  FStore = GRef<WebKitUserContentFilterStore>::Adopt(webkit_user_content_filter_store_new(folder));
  // The bytes are not copied. That works because the rule text is a constant that outlives the
  // asynchronous save.
  g_autoptr(GBytes) source = g_bytes_new_static(kOfflineRules, strlen(kOfflineRules));
  webkit_user_content_filter_store_save(
      FStore.get(), kOfflineRuleId, source, FBrowser.Cancellable(),
      [](GObject* aStore, GAsyncResult* aResult, gpointer aSelf) {
        GErrorHolder error;
        WebKitUserContentFilter* rule =
            webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(aStore), aResult, error.out());
        // Cancelled means the browser, and this part with it, is gone.
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
          // The finish call hands over a reference, which must be dropped here as no object is
          // left to keep it.
          if (rule) webkit_user_content_filter_unref(rule);
          return;
        }
        auto* self = static_cast<TWebKitCommands*>(aSelf);
        if (!rule) {
          g_log_structured("Quillet", G_LOG_LEVEL_DEBUG, "MESSAGE", "Offline rule: %s", error.message());
          return;
        }
        self->FRule.reset(rule);
        // Offline may have been switched on or off since the compilation began, so the state is
        // read now.
        if (self->FBrowser.Offline()) self->ApplyRule();
      },
      this);
}

// Reached from both SetOffline and the compile callback; the flag keeps the rule from being added
// twice.
void TWebKitCommands::ApplyRule() {
  if (FRuleActive || !FRule || !FBrowser.ContentManager()) return;
  webkit_user_content_manager_add_filter(FBrowser.ContentManager(), FRule.get());
  FRuleActive = true;
}

void TWebKitCommands::TellPage(bool aOffline) {
  std::string script = aOffline ? kOfflineScript : kOnlineScript;
  // The event follows the getter change in the same script, so a handler that reads
  // navigator.onLine sees the new value.
  script += aOffline ? "window.dispatchEvent(new Event('offline'));" : "window.dispatchEvent(new Event('online'));";
  webkit_web_view_evaluate_javascript(FBrowser.View(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

// The time span of 0 clears data of any age. With aReport the outcome is emitted as S_OK or
// E_FAIL; without it the result is only collected. The plus signs turn the two lambdas into plain
// function pointers, giving both branches one type.
void TWebKitCommands::ClearWebsiteData(WebKitWebsiteDataTypes aTypes, bool aReport) {
  WebKitWebsiteDataManager* manager = DataManager(FBrowser);
  if (!manager) return;
  webkit_website_data_manager_clear(
      manager, aTypes, 0, FBrowser.Cancellable(),
      aReport ? +[](GObject* aManager, GAsyncResult* aResult, gpointer aSelf) {
        GErrorHolder error;
        const gboolean ok =
            webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(aManager), aResult, error.out());
        // Must come before aSelf is used, as a cancelled call may outlive the browser.
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
        static_cast<TWebKitBrowser*>(aSelf)->OnClearBrowsingDataCompleted.emit(ok ? S_OK : E_FAIL);
      }
              : +[](GObject* aManager, GAsyncResult* aResult, gpointer) {
                  webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(aManager), aResult, nullptr);
                },
      &FBrowser);
}

bool TWebKitCommands::ShowInspector() {
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(FBrowser.View());
  if (!inspector) return false;
  webkit_web_inspector_show(inspector);
  // The inspector opens docked when it can; it belongs in a window of its own.
  if (webkit_web_inspector_is_attached(inspector)) webkit_web_inspector_detach(inspector);
  return true;
}

void TWebKitCommands::ShowTaskManager() {
  // Made on first use and kept, so later calls bring the same window forward.
  if (!FTaskManager)
    FTaskManager = std::make_unique<TTaskManagerWindow>([this] { return FBrowser.GetProcessInfos(); });
  FTaskManager->present();
}

// --- the browser's command overrides ----------------------------------------------

bool TWebKitBrowser::IsMuted() const { return FView && webkit_web_view_get_is_muted(FView.get()); }

void TWebKitBrowser::SetUserAgent(const std::string& aUserAgent) {
  if (!FView) return;
  webkit_settings_set_user_agent(webkit_web_view_get_settings(FView.get()), aUserAgent.c_str());
}

std::string TWebKitBrowser::UserAgent() const {
  if (!FView) return {};
  const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(FView.get()));
  // A std::string must not be built from a null pointer.
  return agent ? agent : "";
}

bool TWebKitBrowser::ClearCache() {
  if (!FView) return false;
  // Combining the two flags gives an integer in C++, hence the cast. No completion event follows,
  // as aReport is false.
  FCommands->ClearWebsiteData(
      static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE), false);
  return true;
}

bool TWebKitBrowser::ClearBrowsingDataAll() {
  // ClearWebsiteData returns silently without a session, so it is checked here: true then means
  // that a clearing was started.
  if (!FView || !Session()) return false;
  FCommands->ClearWebsiteData(WEBKIT_WEBSITE_DATA_ALL, true);
  return true;
}

bool TWebKitBrowser::OpenDevToolsWindow() { return FView && FCommands->ShowInspector(); }

bool TWebKitBrowser::OpenTaskManagerWindow() {
  if (!FView) return false;
  FCommands->ShowTaskManager();
  return true;
}

std::vector<TCoreWebView2ProcessInfo> TWebKitBrowser::GetProcessInfos() const {
  if (!FView) return {};
  return EnumerateEngineProcesses(getpid());
}

bool TWebKitBrowser::SetZoomFactor(double aFactor) {
  if (!FView) return false;
  // The factor is a ratio, so 1.5 shows the page at 150 percent.
  webkit_web_view_set_zoom_level(FView.get(), aFactor);
  return true;
}

bool TWebKitBrowser::SetIsMuted(bool aMuted) {
  if (!FView) return false;
  webkit_web_view_set_is_muted(FView.get(), aMuted);
  return true;
}

void TWebKitBrowser::ApplyOffline(bool aOffline) {
  // Tests the part, not the view: before the part exists the call has no effect here.
  if (FCommands) FCommands->SetOffline(aOffline);
}
