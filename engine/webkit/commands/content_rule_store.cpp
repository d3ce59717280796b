/*
 * Compiles JSON content rules through WebKit's filter store and passes each outcome to a callback.
 * The destructor cancels FAlive, the cancellable given to every save, which silences results still
 * under way.
 */
#include "engine/webkit/commands/content_rule_store.h"

// The folder goes last, after the store that writes into it.
TContentRuleStore::~TContentRuleStore() { g_cancellable_cancel(FAlive.get()); }

// The folder must exist before the store is created on its path; both are then reused by later
// compilations.
bool TContentRuleStore::Compile(const std::string& aId, const std::string& aRulesJson, TCompiled aDone) {
  if (!FFolder.Make(FTemplate)) return false;
  if (!FStore)
    FStore = GRef<WebKitUserContentFilterStore>::Adopt(webkit_user_content_filter_store_new(FFolder.Path().c_str()));
  SaveContentRule(FStore.get(), FAlive.get(), aId, aRulesJson, std::move(aDone));
  return true;
}

void SaveContentRule(WebKitUserContentFilterStore* aStore, GCancellable* aAlive, const std::string& aId,
                     const std::string& aJson, TContentRuleSaved aDone) {
  g_autoptr(GBytes) source = g_bytes_new(aJson.data(), aJson.size());
  // The starting lambda borrows this call's locals, so it must run before the return; the last one
  // outlives the call and owns aDone.
  GAsyncCall(
      aAlive,
      [&](GCancellable* aCancellable, GAsyncReadyCallback aReady, gpointer aData) {
        webkit_user_content_filter_store_save(aStore, aId.c_str(), source, aCancellable, aReady, aData);
      },
      [](GObject* aSource, GAsyncResult* aResult, GError** aError) {
        return TContentRule(
            webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(aSource), aResult, aError));
      },
      [done = std::move(aDone)](TContentRule aRule, const GErrorHolder& aError) {
        // Taken before the move below empties aRule.
        const std::string error = aRule ? std::string() : aError.message();
        done(std::move(aRule), error);
      });
}
