// Translates filter lists, prints what came of them, and has the engine
// compile the rules into a store: the first start's work. Run twice with the
// same --store folder for a later start (the rules are loaded, not compiled).
// Peak memory is the process's VmHWM; the engine compiles in this process.
//   quillet_filter_translate_bench [--json FILE] [--store FOLDER] LIST...
// The Debian package's lists:
//   D=/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/uBlock0@raymondhill.net/assets/thirdparties/easylist
//   quillet_filter_translate_bench --store /tmp/filters "$D/easylist.txt" "$D/easyprivacy.txt"
#include <glib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "contentblock/filter_translation.h"
#include "engine/webkit/contentblock/filter_store.h"

namespace {

std::string PeakMemory() {
  gchar* status = nullptr;
  if (!g_file_get_contents("/proc/self/status", &status, nullptr, nullptr)) return "?";
  std::string text(status);
  g_free(status);
  const std::size_t at = text.find("VmHWM:");
  if (at == std::string::npos) return "?";
  const std::size_t end = text.find('\n', at);
  return text.substr(at + 6, end - at - 6);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> texts;
  const char* jsonPath = nullptr;
  const char* storePath = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--json" && i + 1 < argc) {
      jsonPath = argv[++i];
      continue;
    }
    if (std::string(argv[i]) == "--store" && i + 1 < argc) {
      storePath = argv[++i];
      continue;
    }
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(argv[i], &contents, &length, nullptr)) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
    texts.emplace_back(contents, length);
    g_free(contents);
  }
  std::vector<std::string_view> views(texts.begin(), texts.end());
  const gint64 start = g_get_monotonic_time();
  const contentblock::TListTranslation result = contentblock::TranslateLists(views);
  const gint64 translated = g_get_monotonic_time();
  const std::string json = contentblock::RulesToJson(result.Rules);
  const gint64 written = g_get_monotonic_time();
  std::printf("lines %zu translated %zu rules %zu json %zu bytes\n", result.Lines, result.Translated,
              result.Rules.size(), json.size());
  std::printf("translation %.3f s, JSON %.3f s\n", (translated - start) / 1e6, (written - translated) / 1e6);
  for (const auto& [reason, count] : result.Skipped) std::printf("  skipped %6zu  %s\n", count, reason.c_str());
  std::printf("peak memory after translation:%s\n", PeakMemory().c_str());
  if (jsonPath && !g_file_set_contents(jsonPath, json.data(), json.size(), nullptr)) return 1;
  if (!storePath) return 0;

  std::vector<std::string> rules;
  rules.reserve(result.Rules.size());
  for (const auto& rule : result.Rules) rules.push_back(contentblock::RuleToJson(rule));
  const gint64 compileStart = g_get_monotonic_time();
  TContentFilterStore store(storePath);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  bool ok = false;
  store.Prepare("lists", std::move(rules), [&](TContentFilterStore::TResult aResult) {
    std::printf("%s in %.3f s, %zu rules refused%s%s\n", aResult.FromStore ? "loaded" : "compiled",
                (g_get_monotonic_time() - compileStart) / 1e6, aResult.Dropped.size(),
                aResult.Filter ? "" : ", nothing compiled: ", aResult.Error.c_str());
    ok = aResult.Filter != nullptr;
    g_main_loop_quit(loop);
  });
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  std::printf("peak memory:%s\n", PeakMemory().c_str());
  return ok ? 0 : 1;
}
