// Translates filter lists and prints what came of them; with --json FILE it
// also writes the rules, for the engine's compiler.
//   quillet_filter_translate_bench [--json FILE] LIST...
#include <glib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "contentblock/filter_translation.h"

int main(int argc, char** argv) {
  std::vector<std::string> texts;
  const char* jsonPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--json" && i + 1 < argc) {
      jsonPath = argv[++i];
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
  if (jsonPath && !g_file_set_contents(jsonPath, json.data(), json.size(), nullptr)) return 1;
  return 0;
}
