#include "app/content_blocking.h"

#include <gio/gio.h>

#include <memory>

#include "contentblock/blocking_settings.h"
#include "contentblock/filter_translation.h"
#include "common/debug_log.h"
#include "engine/webkit/webkit_loader.h"

namespace {

constexpr const char* kDebianLists =
    "/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/uBlock0@raymondhill.net/assets/"
    "thirdparties/easylist/";
// Part of the store's key: a changed translation compiles the lists anew.
constexpr const char* kTranslationVersion = "translation 1";
constexpr const char* kStoreName = "lists";

struct TWork {
  std::vector<std::string> Texts;
  std::vector<std::string> Rules;
  contentblock::TListTranslation Translation;
};

void Translate(GTask* aTask, gpointer, gpointer aWork, GCancellable*) {
  auto* work = static_cast<TWork*>(aWork);
  std::vector<std::string_view> texts(work->Texts.begin(), work->Texts.end());
  work->Translation = contentblock::TranslateLists(texts);
  work->Rules.reserve(work->Translation.Rules.size());
  for (const auto& rule : work->Translation.Rules) work->Rules.push_back(contentblock::RuleToJson(rule));
  work->Translation.Rules.clear();
  g_task_return_boolean(aTask, TRUE);
}

}  // namespace

contentblock::TBlockingSettings LoadBlockingSettings(TWebKitLoader& aLoader) {
  std::string file;
  if (!aLoader.Ephemeral && !aLoader.UserDataFolder.empty()) {
    g_autofree gchar* path = g_build_filename(aLoader.UserDataFolder.c_str(),
                                              contentblock::TBlockingSettings::FileBaseName, nullptr);
    file = path;
  }
  contentblock::TBlockingSettings settings(file);
  if (!settings.Load()) QuilletDebugOutput("Content-blocking settings not readable, defaults used: " + settings.Problem());
  aLoader.ContentFilters().SetAllowedHosts(settings.AllowedHosts());
  return settings;
}

std::vector<std::string> FilterListsOn(const contentblock::TBlockingSettings& aSettings) {
  std::vector<std::string> known;
  for (const char* name : {"easylist.txt", "easyprivacy.txt"}) known.push_back(std::string(kDebianLists) + name);
  return contentblock::ListsOn(aSettings, known, g_getenv("QUILLET_FILTER_LISTS"));
}

void StartContentBlocking(TWebKitLoader& aLoader, const std::vector<std::string>& aLists) {
  TContentFilterStore* store = aLoader.ContentFilterStore();
  if (aLists.empty() || !store) return aLoader.ContentFilters().Off();
  auto work = std::make_unique<TWork>();
  g_autoptr(GChecksum) checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(kTranslationVersion), -1);
  for (const std::string& path : aLists) {
    g_autofree gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) {
      QuilletDebugOutput("Filter list not readable, left out: " + path);
      continue;
    }
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(contents), length);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(""), 1);
    work->Texts.emplace_back(contents, length);
  }
  if (work->Texts.empty()) return aLoader.ContentFilters().Off();
  const std::string key = std::string(kStoreName) + "-" + std::string(g_checksum_get_string(checksum)).substr(0, 24);
  aLoader.ContentFilters().Expect();
  store->Load(kStoreName, key, [&aLoader, store, key, work = std::shared_ptr<TWork>(std::move(work))](
                                   TContentFilterStore::TResult aLoaded) {
    if (aLoaded.Filter) {
      QuilletDebugOutput("Content-blocking rules loaded from the profile");
      return aLoader.ContentFilters().Ready(std::move(aLoaded.Filter));
    }
    // Compiled before: translate on a worker, compile in the engine.
    struct TCall {
      TWebKitLoader* Loader;
      TContentFilterStore* Store;
      std::string Key;
      std::shared_ptr<TWork> Work;
    };
    auto* call = new TCall{&aLoader, store, key, work};
    GTask* task = g_task_new(nullptr, nullptr, [](GObject*, GAsyncResult*, gpointer aCall) {
      std::unique_ptr<TCall> owned(static_cast<TCall*>(aCall));
      auto& translation = owned->Work->Translation;
      QuilletDebugOutput("Filter lists translated: " + std::to_string(translation.Lines) + " lines, " +
                         std::to_string(owned->Work->Rules.size()) + " rules");
      for (const auto& [reason, count] : translation.Skipped)
        QuilletDebugOutput("  skipped " + std::to_string(count) + ": " + reason);
      TWebKitLoader* loader = owned->Loader;
      owned->Store->Compile(kStoreName, owned->Key, std::move(owned->Work->Rules),
                            [loader](TContentFilterStore::TResult aCompiled) {
                              if (!aCompiled.Filter)
                                g_warning("The filter lists could not be compiled: %s", aCompiled.Error.c_str());
                              else
                                QuilletDebugOutput("Content-blocking rules compiled; refused and left out: " +
                                                   std::to_string(aCompiled.Dropped.size()));
                              loader->ContentFilters().Ready(std::move(aCompiled.Filter));
                            });
    }, call);
    g_task_set_task_data(task, work.get(), nullptr);
    g_task_run_in_thread(task, Translate);
    g_object_unref(task);
  });
}
