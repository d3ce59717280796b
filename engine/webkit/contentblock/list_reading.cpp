#include "engine/webkit/contentblock/list_reading.h"

#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <string_view>

namespace contentblock_lists {

bool IsAddress(const std::string& aSource) {
  return g_str_has_prefix(aSource.c_str(), "http://") || g_str_has_prefix(aSource.c_str(), "https://");
}

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::int64_t ModifiedAt(const std::string& aPath) {
  GStatBuf info;
  return g_stat(aPath.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_mtime) : 0;
}

// The header's "! Expires:" without translating the list: it is among the
// first lines when there is one.
long ExpiresOf(const std::string& aText, long aDefault) {
  std::size_t start = 0;
  for (int line = 0; line < 60 && start < aText.size(); ++line) {
    std::size_t end = aText.find('\n', start);
    if (end == std::string::npos) end = aText.size();
    std::string_view text(aText.data() + start, end - start);
    if (text.rfind("! Expires:", 0) == 0)
      if (auto seconds = contentblock::ExpiresSeconds(text.substr(10))) return *seconds;
    start = end + 1;
  }
  return aDefault;
}

// What says a file's text is the one read before without reading it: its
// size, where it is, and when it and its inode last changed. Empty when the
// file is missing or changed too recently to tell.
std::string FingerprintOf(const std::string& aPath) {
  struct stat info {};
  if (aPath.empty() || stat(aPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  // Only the text's own time counts: a later write in the same tick would
  // leave it as it is, while one after a change of the times moves it.
  if (static_cast<std::int64_t>(std::time(nullptr)) - info.st_mtim.tv_sec < kSettledSeconds) return {};
  char text[160];
  std::snprintf(text, sizeof text, "%lld %llu %llu %lld.%09ld %lld.%09ld", static_cast<long long>(info.st_size),
                static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
                static_cast<long long>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec,
                static_cast<long long>(info.st_ctim.tv_sec), info.st_ctim.tv_nsec);
  return text;
}

std::string Sha256Of(const std::string& aText) {
  g_autofree gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(aText.data()),
                                                        aText.size());
  return digest;
}

std::string ReadText(const std::string& aPath, std::string* aProblem) {
  g_autofree gchar* contents = nullptr;
  gsize length = 0;
  g_autoptr(GError) error = nullptr;
  if (!g_file_get_contents(aPath.c_str(), &contents, &length, &error)) {
    if (aProblem) *aProblem = error->message;
    return {};
  }
  return std::string(contents, length);
}

// What a list gave, from its own translation.
void Describe(TFilterListState& aState, const contentblock::TListTranslation& aTranslation) {
  aState.Title = aTranslation.Title;
  aState.Lines = aTranslation.Lines;
  aState.Rules = aTranslation.Rules.size();
  aState.Skipped = aTranslation.Skipped;
}

// Reads the candidates; the key changes with the translation and with the
// text of any list on.
void ReadLists(TContentBlockingWork& aWork) {
  g_autoptr(GChecksum) checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(kTranslationVersion), -1);
  for (std::size_t i = 0; i < aWork.Candidates.size(); ++i) {
    const std::string& source = aWork.Candidates[i];
    std::string problem;
    std::string fingerprint = FingerprintOf(aWork.Paths[i]);
    std::string text = aWork.Paths[i].empty() ? std::string() : ReadText(aWork.Paths[i], &problem);
    const bool copy = i < aWork.Sums.size() && !aWork.Sums[i].empty();
    if (text.empty()) {
      aWork.Problems.emplace_back(source, IsAddress(source) && problem.empty() ? "not fetched yet"
                                                                                : "not readable: " + problem);
      if (copy && !IsAddress(source) && problem.empty()) aWork.Damaged.push_back(source);
      continue;
    }
    // A copy made before its digest was kept is taken as it is.
    const std::string sum = copy ? ReadText(aWork.Sums[i]) : std::string();
    if (!sum.empty() && sum != Sha256Of(text)) {
      aWork.Problems.emplace_back(source, "its copy in the profile is damaged; read again from its source");
      aWork.Damaged.push_back(source);
      continue;
    }
    // Each with its end: "ab" + "c" and "a" + "bc" differ.
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(source.c_str()), source.size() + 1);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(text.c_str()), text.size() + 1);
    aWork.Sources.push_back(source);
    aWork.Texts.push_back(std::move(text));
    aWork.Fingerprints.push_back(std::move(fingerprint));
  }
  aWork.Key = std::string(kStoreName) + "-" + std::string(g_checksum_get_string(checksum)).substr(0, 24);
}

std::vector<std::string> RecordOf(const std::vector<std::string>& aSources,
                                  const std::vector<std::string>& aFingerprints) {
  std::vector<std::string> record;
  for (std::size_t i = 0; i < aSources.size(); ++i) record.push_back(aSources[i] + "\t" + aFingerprints[i]);
  return record;
}

// The key of the last start, when every list on is still the file it was
// then: a later start need not read megabytes of lists to know it.
bool KeyFromRecord(TContentBlockingWork& aWork, const std::string& aFile) {
  if (aFile.empty() || aWork.Candidates.empty()) return false;
  g_autoptr(GKeyFile) file = g_key_file_new();
  if (!g_key_file_load_from_file(file, aFile.c_str(), G_KEY_FILE_NONE, nullptr)) return false;
  g_autofree gchar* version = g_key_file_get_string(file, kRecordGroup, "version", nullptr);
  g_autofree gchar* key = g_key_file_get_string(file, kRecordGroup, "key", nullptr);
  gsize count = 0;
  g_auto(GStrv) lists = g_key_file_get_string_list(file, kRecordGroup, "lists", &count, nullptr);
  if (!version || std::string(version) != kTranslationVersion || !key || !*key || count != aWork.Candidates.size())
    return false;
  std::vector<std::string> fingerprints;
  for (const std::string& path : aWork.Paths) {
    fingerprints.push_back(FingerprintOf(path));
    if (fingerprints.back().empty()) return false;
  }
  const std::vector<std::string> now = RecordOf(aWork.Candidates, fingerprints);
  for (gsize i = 0; i < count; ++i)
    if (now[i] != lists[i]) return false;
  aWork.Sources = aWork.Candidates;
  aWork.Fingerprints = std::move(fingerprints);
  aWork.Key = key;
  aWork.KeyRecorded = true;
  return true;
}

// Keeps what the key was made from, when every list read can be told again.
void Record(GKeyFile* aFile, const TContentBlockingWork& aWork) {
  if (aWork.KeyRecorded) return;
  g_key_file_remove_group(aFile, kRecordGroup, nullptr);
  if (aWork.Sources.empty() || !aWork.Problems.empty()) return;
  for (const std::string& fingerprint : aWork.Fingerprints)
    if (fingerprint.empty()) return;
  const std::vector<std::string> record = RecordOf(aWork.Sources, aWork.Fingerprints);
  std::vector<const char*> lines;
  for (const std::string& line : record) lines.push_back(line.c_str());
  g_key_file_set_string(aFile, kRecordGroup, "version", kTranslationVersion);
  g_key_file_set_string(aFile, kRecordGroup, "key", aWork.Key.c_str());
  g_key_file_set_string_list(aFile, kRecordGroup, "lists", lines.data(), lines.size());
}

void Read(GTask* aTask, gpointer, gpointer aWork, GCancellable*) {
  ReadLists(*static_cast<TContentBlockingWork*>(aWork));
  g_task_return_boolean(aTask, TRUE);
}

void Translate(GTask* aTask, gpointer, gpointer aWork, GCancellable*) {
  auto* work = static_cast<TContentBlockingWork*>(aWork);
  work->Each.resize(work->Texts.size());
  // Each list alone for what it gave, then all together, so that an
  // exception of one list undoes a rule of another.
  for (std::size_t i = 0; i < work->Texts.size(); ++i)
    Describe(work->Each[i], contentblock::TranslateLists({work->Texts[i]}));
  std::vector<std::string_view> texts(work->Texts.begin(), work->Texts.end());
  contentblock::TListTranslation all = contentblock::TranslateLists(texts);
  work->Rules.reserve(all.Rules.size());
  for (const auto& rule : all.Rules) work->Rules.push_back(contentblock::RuleToJson(rule));
  if (!work->Last.empty()) work->Rules.push_back(work->Last);
  g_task_return_boolean(aTask, TRUE);
}

void Check(GTask* aTask, gpointer, gpointer aCheck, GCancellable*) {
  auto* check = static_cast<TCheck*>(aCheck);
  check->Translation = contentblock::TranslateLists({check->Text});
  check->Translation.Rules.clear();
  g_task_return_boolean(aTask, TRUE);
}

}  // namespace contentblock_lists
