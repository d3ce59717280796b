// Content rules (the engine's own blocking lists) compiled into a private
// folder that goes with the store. Blocking request kinds and going offline
// both work through it.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include <webkit/webkit.h>

#include "engine/webkit/glib/gobject_ptr.h"
#include "engine/webkit/glib/temp_folder.h"

// A compiled rule list; a boxed type with a reference count of its own.
struct TContentRuleUnref {
  void operator()(WebKitUserContentFilter* aRule) const { webkit_user_content_filter_unref(aRule); }
};
using TContentRule = std::unique_ptr<WebKitUserContentFilter, TContentRuleUnref>;

// Compiles aJson into aStore under aId. aDone gets the rule, or null and the
// engine's reason; it is never called inside this call, nor once aAlive has
// been cancelled (its owner gone).
using TContentRuleSaved = std::function<void(TContentRule aRule, const std::string& aError)>;
void SaveContentRule(WebKitUserContentFilterStore* aStore, GCancellable* aAlive, const std::string& aId,
                     const std::string& aJson, TContentRuleSaved aDone);

class TContentRuleStore {
 public:
  // aFolderTemplate: the folder's name for g_dir_make_tmp, made at the first
  // compilation.
  explicit TContentRuleStore(const char* aFolderTemplate) : FTemplate(aFolderTemplate) {}
  ~TContentRuleStore();
  TContentRuleStore(const TContentRuleStore&) = delete;
  TContentRuleStore& operator=(const TContentRuleStore&) = delete;

  // aDone gets the rule, or null and the engine's reason. The compilation
  // runs in the engine; aDone is never called inside Compile, nor once the
  // store has gone. False, and no call, when no folder could be made.
  using TCompiled = TContentRuleSaved;
  bool Compile(const std::string& aId, const std::string& aRulesJson, TCompiled aDone);
  const std::string& Folder() const { return FFolder.Path(); }

 private:
  const char* FTemplate;
  TTempFolder FFolder;
  GRef<WebKitUserContentFilterStore> FStore;
  GRef<GCancellable> FAlive = GRef<GCancellable>::Adopt(g_cancellable_new());
};
