#include "engine/webkit/contentblock/content_blocking.h"

#include <gio/gio.h>

#include <glib/gstdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <set>

#include "common/debug_log.h"
#include "contentblock/filter_translation.h"
#include "engine/webkit/browser/engine_loader.h"

// The lists on: read and given their store key (on a worker thread at
// start), then translated on a worker thread when not compiled before.
struct TContentBlockingWork {
  std::vector<std::string> Candidates;  // the lists on, and where each is read
  std::vector<std::string> Paths;
  // Of an added list's copy, the file with its text's digest (empty for a
  // packaged list): a copy that no longer matches it is damaged.
  std::vector<std::string> Sums;
  std::vector<std::pair<std::string, std::string>> Problems;  // lists left out, and why
  std::vector<std::string> Damaged;  // lists whose copy was damaged, to be read again
  std::string Key;
  std::vector<std::string> Sources;  // the lists read
  std::vector<std::string> Texts;
  // Of each list read, taken before it was read: what the key was made
  // from. With KeyRecorded the key came from the last start's record of
  // them, and no text was read.
  std::vector<std::string> Fingerprints;
  bool KeyRecorded = false;
  std::vector<TFilterListState> Each;
  std::vector<std::string> Rules;
  std::string Last;  // the allowed sites' rule, after all the lists'
};

namespace {

// Part of the store's key: a changed translation compiles the lists anew.
constexpr const char* kTranslationVersion = "translation 4";
constexpr const char* kStoreName = "lists";
constexpr const char* kStatsGroup = "rules";
// The lists' files as they were when their key was last made from their texts.
constexpr const char* kRecordGroup = "lists read";
// A file changed this recently may change again within the clock's
// resolution and still look the same: it is not trusted to the record.
constexpr std::int64_t kSettledSeconds = 2;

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
long ExpiresOf(const std::string& aText) {
  std::size_t start = 0;
  for (int line = 0; line < 60 && start < aText.size(); ++line) {
    std::size_t end = aText.find('\n', start);
    if (end == std::string::npos) end = aText.size();
    std::string_view text(aText.data() + start, end - start);
    if (text.rfind("! Expires:", 0) == 0)
      if (auto seconds = contentblock::ExpiresSeconds(text.substr(10))) return *seconds;
    start = end + 1;
  }
  return TWebKitContentBlocking::DefaultExpiresSeconds;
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

std::string ReadText(const std::string& aPath, std::string* aProblem = nullptr) {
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

// A candidate text checked on a worker thread.
struct TCheck {
  std::string Text;
  contentblock::TListTranslation Translation;
};

void Check(GTask* aTask, gpointer, gpointer aCheck, GCancellable*) {
  auto* check = static_cast<TCheck*>(aCheck);
  check->Translation = contentblock::TranslateLists({check->Text});
  check->Translation.Rules.clear();
  g_task_return_boolean(aTask, TRUE);
}

// Runs aWork(aData) on a worker thread and aDone on the main loop.
template <typename TData>
void OnWorker(std::shared_ptr<TData> aData, GTaskThreadFunc aWork, std::function<void()> aDone) {
  struct TCall {
    std::shared_ptr<TData> Data;
    std::function<void()> Done;
  };
  auto* call = new TCall{aData, std::move(aDone)};
  GTask* task = g_task_new(nullptr, nullptr, [](GObject*, GAsyncResult*, gpointer aCall) {
    std::unique_ptr<TCall> owned(static_cast<TCall*>(aCall));
    owned->Done();
  }, call);
  g_task_set_task_data(task, aData.get(), nullptr);
  g_task_run_in_thread(task, aWork);
  g_object_unref(task);
}

}  // namespace

struct TWebKitContentBlocking::TFetched {
  std::string Text;
};

TWebKitContentBlocking::TWebKitContentBlocking(TWebKitLoader& aLoader, std::vector<std::string> aPackaged,
                                               const char* aOverride)
    : FLoader(aLoader), FPackaged(std::move(aPackaged)) {
  if (aOverride) {
    FOverride.emplace();
    g_auto(GStrv) paths = g_strsplit(aOverride, ":", -1);
    for (gchar** path = paths; *path; ++path)
      if (**path) FOverride->push_back(*path);
  }
  if (!aLoader.Ephemeral && !aLoader.UserDataFolder.empty()) {
    g_autofree gchar* file = g_build_filename(aLoader.UserDataFolder.c_str(),
                                              contentblock::TBlockingSettings::FileBaseName, nullptr);
    FSettings = contentblock::TBlockingSettings(file);
    g_autofree gchar* copies = g_build_filename(aLoader.UserDataFolder.c_str(), "FilterLists", nullptr);
    FCopies = copies;
  }
}

TWebKitContentBlocking::~TWebKitContentBlocking() {
  *FAlive = false;
  g_cancellable_cancel(FCancellable.get());
}

void TWebKitContentBlocking::Start() {
  if (!FSettings.Load()) {
    FProblem = "The content-blocking choices could not be read (" + FSettings.Problem() +
               "); the defaults are used: the sites allowed, the lists added and the lists turned off there are "
               "lost until chosen again.";
    QuilletDebugOutput(FProblem);
    Tell(FProblem);
  }
  FLoader.ContentFilters().SetAllowedHosts(FSettings.AllowedHosts());
  if (TContentFilterStore* store = FLoader.ContentFilterStore()) {
    g_autofree gchar* stats = g_build_filename(store->Folder().c_str(), "lists.ini", nullptr);
    FStatsFile = stats;
    CheckFigures();
  }
  // Pages wait for the first rules, so the lists can be read off the main
  // thread: on a later start that was most of its cost.
  if (FLoader.ContentFilterStore() && !Sources().empty()) FLoader.ContentFilters().Expect();
  Rebuild(true);
  if (FOverride) return;
  for (const std::string& source : FSettings.AddedLists())
    if (IsAddress(source) && FSettings.ListOn(source, true)) {
      const std::string copy = CopyOf(source);
      const std::string text = ReadText(copy);
      if (text.empty() || ModifiedAt(copy) + ExpiresOf(text) <= Now()) Fetch(source, false);
    }
}

// The record of the lists is derived: damaged, it goes and is made again
// with the rules; the user hears of it once.
void TWebKitContentBlocking::CheckFigures() {
  struct stat info {};
  if (lstat(FStatsFile.c_str(), &info) != 0) return;
  std::string why;
  if (!S_ISREG(info.st_mode)) {
    why = "it is not a file";
  } else {
    g_autoptr(GKeyFile) file = g_key_file_new();
    g_autoptr(GError) error = nullptr;
    if (info.st_size == 0)
      why = "the file is empty";
    else if (!g_key_file_load_from_file(file, FStatsFile.c_str(), G_KEY_FILE_NONE, &error))
      why = error->message;
  }
  if (why.empty()) return;
  TContentFilterStore::RemoveAll(FStatsFile);
  QuilletDebugOutput("The filter lists' record is damaged (" + why + "): " + FStatsFile);
  Tell("The record of the filter lists could not be read (" + why +
       "); it is made again as the lists are read and compiled once more.");
}

void TWebKitContentBlocking::AwaitRecordedRules(guint aMaxMs) {
  if (!FLoadingRecorded || !FPreparing) return;
  g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
  struct TWait {
    GMainLoop* Loop;
    bool TimedOut = false;
  } wait{loop};
  const guint timeout = g_timeout_add(aMaxMs, [](gpointer aWait) {
    auto* wait = static_cast<TWait*>(aWait);
    wait->TimedOut = true;
    g_main_loop_quit(wait->Loop);
    return G_SOURCE_REMOVE;
  }, &wait);
  sigc::connection ready = OnChanged.connect([this, &wait] {
    if (!FPreparing) g_main_loop_quit(wait.Loop);
  });
  const gint64 start = g_get_monotonic_time();
  g_main_loop_run(wait.Loop);
  ready.disconnect();
  if (!wait.TimedOut) g_source_remove(timeout);
  QuilletDebugOutput(std::string(FPreparing ? "Content-blocking rules not in after " : "Content-blocking rules in after ") +
                     std::to_string((g_get_monotonic_time() - start) / 1000) + " ms of waiting at start");
}

std::vector<std::string> TWebKitContentBlocking::Sources() const {
  if (FOverride) return *FOverride;
  std::vector<std::string> sources;
  for (const std::string& path : FPackaged)
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) sources.push_back(path);
  for (const std::string& source : FSettings.AddedLists()) sources.push_back(source);
  return sources;
}

bool TWebKitContentBlocking::IsPackaged(const std::string& aSource) const {
  if (FOverride) return true;
  for (const std::string& path : FPackaged)
    if (path == aSource) return true;
  return false;
}

std::string TWebKitContentBlocking::CopyOf(const std::string& aSource) const {
  if (FCopies.empty()) return {};
  g_autofree gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, aSource.c_str(), -1);
  g_autofree gchar* path = g_build_filename(FCopies.c_str(), (std::string(digest).substr(0, 24) + ".txt").c_str(), nullptr);
  return path;
}

std::string TWebKitContentBlocking::SumOf(const std::string& aSource) const {
  const std::string copy = CopyOf(aSource);
  return copy.empty() ? copy : copy + ".sha256";
}

// A damaged copy goes, and the list is read again from where it came from;
// meanwhile the rules are made without it, so that no page waits on it.
void TWebKitContentBlocking::Restore(const std::string& aSource) {
  TContentFilterStore::RemoveAll(CopyOf(aSource));
  g_unlink(SumOf(aSource).c_str());
  Tell("The profile's copy of the filter list \"" + aSource +
       "\" was damaged; it is left out until it is read again from its source.");
  Fetch(aSource, false);
}

std::vector<TFilterListState> TWebKitContentBlocking::Lists() const {
  std::vector<TFilterListState> lists;
  for (const std::string& source : Sources()) {
    auto found = FStates.find(source);
    TFilterListState state = found != FStates.end() ? found->second : TFilterListState{};
    state.Source = source;
    state.On = FOverride || FSettings.ListOn(source, true);
    state.FromAddress = IsAddress(source);
    state.Added = !IsPackaged(source);
    if (state.FromAddress) {
      const std::string copy = CopyOf(source);
      const std::string text = ReadText(copy);
      state.ReadAt = text.empty() ? 0 : ModifiedAt(copy);
      state.NextUpdateAt = text.empty() ? 0 : state.ReadAt + ExpiresOf(text);
    }
    lists.push_back(std::move(state));
  }
  return lists;
}

void TWebKitContentBlocking::Rebuild(bool aReadInBackground) {
  const std::uint64_t generation = ++FGeneration;
  auto work = std::make_shared<TContentBlockingWork>();
  for (const std::string& source : Sources()) {
    if (!FOverride && !FSettings.ListOn(source, true)) continue;
    work->Candidates.push_back(source);
    work->Paths.push_back(IsPackaged(source) ? source : CopyOf(source));
    work->Sums.push_back(IsPackaged(source) ? std::string() : SumOf(source));
  }
  if (FLoader.ContentFilterStore() && KeyFromRecord(*work, FStatsFile)) return Prepare(generation, work);
  if (!aReadInBackground || work->Candidates.empty() || !FLoader.ContentFilterStore()) {
    // Changes the user makes take effect at once: a list turned off no
    // longer filters the next load.
    ReadLists(*work);
    return Prepare(generation, work);
  }
  FPreparing = true;
  OnChanged.emit();
  OnWorker<TContentBlockingWork>(work, Read, [this, alive = FAlive, generation, work] {
    if (*alive && generation == FGeneration) Prepare(generation, work);
  });
}

// One rebuild's way from the lists read to the rules in the gate.
struct TWebKitContentBlocking::TPreparation {
  std::uint64_t Generation = 0;
  std::shared_ptr<TContentBlockingWork> Work;
  std::string Key;  // the lists' key with the allowed sites
  std::set<std::string> Spared;
  std::shared_ptr<GKeyFile> Figures;  // what each list gave, as last kept
  bool FiguresKnown = false;
};

namespace {

std::string KeyOf(const std::vector<std::string>& aParts) {
  g_autoptr(GChecksum) checksum = g_checksum_new(G_CHECKSUM_SHA256);
  for (const std::string& part : aParts)
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(part.c_str()), part.size() + 1);
  return std::string(kStoreName) + "-" + std::string(g_checksum_get_string(checksum)).substr(0, 24);
}

// What each list gave, from the figures kept under aKey.
TFilterListState StateFromFigures(GKeyFile* aFigures, const std::string& aGroup) {
  TFilterListState state;
  g_autofree gchar* title = g_key_file_get_string(aFigures, aGroup.c_str(), "title", nullptr);
  state.Title = title ? title : "";
  state.Lines = g_key_file_get_uint64(aFigures, aGroup.c_str(), "lines", nullptr);
  state.Rules = g_key_file_get_uint64(aFigures, aGroup.c_str(), "rules", nullptr);
  state.ReadAt = g_key_file_get_int64(aFigures, aGroup.c_str(), "read", nullptr);
  gsize count = 0;
  g_auto(GStrv) skipped = g_key_file_get_string_list(aFigures, aGroup.c_str(), "skipped", &count, nullptr);
  for (gsize i = 0; skipped && i < count; ++i) {
    gchar* tab = strchr(skipped[i], '\t');
    if (tab) state.Skipped[tab + 1] = g_ascii_strtoull(skipped[i], nullptr, 10);
  }
  return state;
}

void FiguresFromState(GKeyFile* aFigures, const std::string& aGroup, const TFilterListState& aState) {
  g_key_file_set_string(aFigures, aGroup.c_str(), "title", aState.Title.c_str());
  g_key_file_set_uint64(aFigures, aGroup.c_str(), "lines", aState.Lines);
  g_key_file_set_uint64(aFigures, aGroup.c_str(), "rules", aState.Rules);
  g_key_file_set_int64(aFigures, aGroup.c_str(), "read", aState.ReadAt);
  std::vector<std::string> skipped;
  for (const auto& [reason, count] : aState.Skipped) skipped.push_back(std::to_string(count) + "\t" + reason);
  std::vector<const char*> texts;
  for (const auto& line : skipped) texts.push_back(line.c_str());
  g_key_file_set_string_list(aFigures, aGroup.c_str(), "skipped", texts.data(), texts.size());
}

}  // namespace

void TWebKitContentBlocking::Prepare(std::uint64_t aGeneration, std::shared_ptr<TContentBlockingWork> aWork) {
  TContentFilterStore* store = FLoader.ContentFilterStore();
  for (const auto& [source, problem] : aWork->Problems) {
    FStates[source].Problem = problem;
    QuilletDebugOutput("Filter list left out: " + source + " (" + problem + ")");
  }
  for (const std::string& source : aWork->Damaged) Restore(source);
  if (aWork->Sources.empty() || !store) {
    FPreparing = false;
    FLoader.ContentFilters().Off();
    // No list on: none of the compiled ones is in use.
    if (store) store->RemoveOlder(kStoreName, "");
    OnChanged.emit();
    return;
  }
  auto preparation = std::make_shared<TPreparation>();
  preparation->Generation = aGeneration;
  preparation->Work = aWork;
  // The allowed sites are the rules' last one, so that the engine chooses
  // for each page as its document is requested, links included.
  preparation->Key = aWork->Key;
  if (auto rule = contentblock::SparedHostsRule(FSettings.AllowedHosts(), preparation->Spared)) {
    aWork->Last = contentblock::RuleToJson(*rule);
    preparation->Key = KeyOf({aWork->Key, aWork->Last});
  }
  FPreparing = true;
  OnChanged.emit();
  FLoader.ContentFilters().Remaking();
  ReadFigures(*preparation);
  FLoadingRecorded = aWork->KeyRecorded && preparation->FiguresKnown;
  store->Load(kStoreName, preparation->Key, [this, alive = FAlive, preparation](TContentFilterStore::TResult aLoaded) {
    if (*alive && preparation->Generation == FGeneration) Loaded(preparation, std::move(aLoaded));
  });
}

// What each list gave, kept beside the rules compiled from them.
void TWebKitContentBlocking::ReadFigures(TPreparation& aPreparation) {
  aPreparation.Figures.reset(g_key_file_new(), g_key_file_unref);
  GKeyFile* figures = aPreparation.Figures.get();
  aPreparation.FiguresKnown = g_key_file_load_from_file(figures, FStatsFile.c_str(), G_KEY_FILE_NONE, nullptr) &&
                              g_key_file_has_group(figures, aPreparation.Key.c_str());
  if (!aPreparation.FiguresKnown) return;
  for (const std::string& source : aPreparation.Work->Sources)
    FStates[source] = StateFromFigures(figures, aPreparation.Key + " " + source);
}

void TWebKitContentBlocking::Loaded(std::shared_ptr<TPreparation> aPreparation, TContentFilterStore::TResult aLoaded) {
  FLoadingRecorded = false;
  const auto& work = aPreparation->Work;
  if (aLoaded.Filter && aPreparation->FiguresKnown) {
    QuilletDebugOutput(work->KeyRecorded ? "Content-blocking rules loaded from the profile, the lists unchanged"
                                         : "Content-blocking rules loaded from the profile");
    if (!work->KeyRecorded) {
      Record(aPreparation->Figures.get(), *work);
      KeepFigures(aPreparation->Figures.get());
    }
    return Finish(*aPreparation, std::move(aLoaded));
  }
  if (work->KeyRecorded) {
    // The record named rules that are gone: read the lists after all.
    auto again = std::make_shared<TContentBlockingWork>();
    again->Candidates = work->Candidates;
    again->Paths = work->Paths;
    again->Sums = work->Sums;
    const std::uint64_t generation = aPreparation->Generation;
    return OnWorker<TContentBlockingWork>(again, Read, [this, alive = FAlive, generation, again] {
      if (*alive && generation == FGeneration) Prepare(generation, again);
    });
  }
  // Not compiled before: translate on a worker, compile in the engine.
  OnWorker<TContentBlockingWork>(work, Translate, [this, alive = FAlive, aPreparation] {
    if (*alive && aPreparation->Generation == FGeneration) CompileRules(aPreparation);
  });
}

void TWebKitContentBlocking::CompileRules(std::shared_ptr<TPreparation> aPreparation) {
  const auto& work = aPreparation->Work;
  const std::string& key = aPreparation->Key;
  auto figures = std::shared_ptr<GKeyFile>(g_key_file_new(), g_key_file_unref);
  const std::int64_t now = Now();
  for (std::size_t i = 0; i < work->Sources.size(); ++i) {
    TFilterListState& state = FStates[work->Sources[i]];
    state = work->Each[i];
    state.ReadAt = now;
    FiguresFromState(figures.get(), key + " " + work->Sources[i], state);
    QuilletDebugOutput("Filter list translated: " + work->Sources[i] + ": " + std::to_string(state.Lines) +
                       " lines, " + std::to_string(state.Rules) + " rules");
  }
  g_key_file_set_string(figures.get(), key.c_str(), "version", kTranslationVersion);
  Record(figures.get(), *work);
  aPreparation->Figures = figures;
  FLoader.ContentFilterStore()->Compile(
      kStoreName, key, std::move(work->Rules), [this, alive = FAlive, aPreparation](TContentFilterStore::TResult aCompiled) {
        if (!*alive || aPreparation->Generation != FGeneration) return;
        if (aCompiled.Filter) KeepFigures(aPreparation->Figures.get());
        Finish(*aPreparation, std::move(aCompiled));
      });
}

void TWebKitContentBlocking::KeepFigures(GKeyFile* aFigures) {
  g_autoptr(GError) error = nullptr;
  if (FStatsFile.empty() || g_key_file_save_to_file(aFigures, FStatsFile.c_str(), &error)) return;
  QuilletDebugOutput("The filter lists' figures could not be kept: " + FStatsFile);
  if (FFiguresTold) return;
  FFiguresTold = true;
  Tell("The record of the filter lists could not be written (" + std::string(error->message) +
       "); the rules work, but the next start reads and compiles the lists again.");
}

// The new rules, or none: then the rules in use stay, and the user is told.
void TWebKitContentBlocking::Finish(const TPreparation& aPreparation, TContentFilterStore::TResult aResult) {
  FPreparing = false;
  if (aResult.Filter) {
    FLoader.ContentFilters().Ready(std::move(aResult.Filter), aPreparation.Spared);
  } else {
    FLoader.ContentFilters().KeepRules();
    const std::string text =
        aResult.NotWritten
            ? "The content-blocking rules could not be written to the profile (is the disk full?); the rules in use are kept."
            : "The content-blocking rules could not be made (" + aResult.Error + "); the rules in use are kept.";
    QuilletDebugOutput(text);
    FProblem = text;
    Tell(text);
  }
  OnChanged.emit();
}

bool TWebKitContentBlocking::Keep() {
  if (FSettings.Save()) return true;
  FProblem = "The content-blocking choices could not be saved: " + FSettings.Problem();
  return false;
}

void TWebKitContentBlocking::Fail(const std::string& aText) {
  FProblem = aText;
  QuilletDebugOutput(aText);
  OnChanged.emit();
}

bool TWebKitContentBlocking::SetListOn(const std::string& aSource, bool aOn) {
  if (FOverride) return false;
  const auto sources = Sources();
  if (std::find(sources.begin(), sources.end(), aSource) == sources.end()) return false;
  if (FSettings.ListOn(aSource, true) == aOn) return true;
  FSettings.SetListOn(aSource, aOn);
  FProblem.clear();
  const bool kept = Keep();
  Rebuild();
  return kept;
}

bool TWebKitContentBlocking::AddList(const std::string& aSource) {
  if (FOverride || aSource.empty() || FCopies.empty()) return false;
  const auto sources = Sources();
  if (std::find(sources.begin(), sources.end(), aSource) != sources.end()) {
    Fail("The list is there already: " + aSource);
    return false;
  }
  if (!IsAddress(aSource) && !g_path_is_absolute(aSource.c_str())) {
    Fail("Not a file or an http(s) address: " + aSource);
    return false;
  }
  FProblem.clear();
  Fetch(aSource, true);
  return true;
}

bool TWebKitContentBlocking::UpdateList(const std::string& aSource) {
  if (!IsAddress(aSource)) return false;
  for (const auto& state : Lists())
    if (state.Source == aSource && state.NextUpdateAt > Now()) {
      g_autoptr(GDateTime) until = g_date_time_new_from_unix_local(state.NextUpdateAt);
      g_autofree gchar* text = g_date_time_format(until, "%Y-%m-%d %H:%M");
      Fail("The list asks not to be fetched again before " + std::string(text) + ": " + aSource);
      return false;
    }
  FProblem.clear();
  Fetch(aSource, false);
  return true;
}

bool TWebKitContentBlocking::RemoveList(const std::string& aSource) {
  const auto& added = FSettings.AddedLists();
  if (FOverride || std::find(added.begin(), added.end(), aSource) == added.end()) return false;
  FSettings.RemoveList(aSource);
  FStates.erase(aSource);
  if (!FCopies.empty()) {
    g_unlink(CopyOf(aSource).c_str());
    g_unlink(SumOf(aSource).c_str());
  }
  const bool kept = Keep();
  Rebuild();
  return kept;
}

void TWebKitContentBlocking::Fetch(const std::string& aSource, bool aAdding) {
  auto fetched = std::make_shared<TFetched>();
  if (!IsAddress(aSource)) {
    std::string problem;
    fetched->Text = ReadText(aSource, &problem);
    if (!problem.empty()) return Fail("The list could not be read: " + problem);
    return Accept(aSource, aAdding, fetched);
  }
  if (!FSoup) FSoup = GRef<SoupSession>::Adopt(soup_session_new_with_options("timeout", 60, nullptr));
  SoupMessage* message = soup_message_new("GET", aSource.c_str());
  if (!message) return Fail("Not a usable address: " + aSource);
  struct TCall {
    TWebKitContentBlocking* Self;
    std::shared_ptr<bool> Alive;
    std::string Source;
    bool Adding;
    SoupMessage* Message;
  };
  auto* call = new TCall{this, FAlive, aSource, aAdding, message};
  soup_session_send_and_read_async(
      FSoup.get(), message, G_PRIORITY_DEFAULT, FCancellable.get(),
      [](GObject* aSession, GAsyncResult* aResult, gpointer aCall) {
        std::unique_ptr<TCall> call(static_cast<TCall*>(aCall));
        g_autoptr(GError) error = nullptr;
        g_autoptr(GBytes) body = soup_session_send_and_read_finish(SOUP_SESSION(aSession), aResult, &error);
        const guint status = soup_message_get_status(call->Message);
        g_object_unref(call->Message);
        if (!*call->Alive) return;
        if (!body || status < 200 || status >= 300) {
          return call->Self->Fail("The list could not be fetched from " + call->Source + ": " +
                                  (error ? std::string(error->message) : "HTTP status " + std::to_string(status)) +
                                  "; the rules in use are kept.");
        }
        auto fetched = std::make_shared<TFetched>();
        gsize length = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(body, &length));
        fetched->Text.assign(data ? data : "", length);
        call->Self->Accept(call->Source, call->Adding, fetched);
      },
      call);
}

void TWebKitContentBlocking::Accept(const std::string& aSource, bool aAdding, std::shared_ptr<TFetched> aFetched) {
  auto check = std::make_shared<TCheck>();
  check->Text = std::move(aFetched->Text);
  OnWorker<TCheck>(check, Check, [this, alive = FAlive, aSource, aAdding, check] {
    if (!*alive) return;
    if (!check->Translation.LooksLikeFilterList)
      return Fail("\"" + aSource + "\" is not a filter list; the rules in use are kept.");
    g_mkdir_with_parents(FCopies.c_str(), 0700);
    g_autoptr(GError) error = nullptr;
    // The digest first: a copy without its own digest is never taken for
    // a damaged one, whichever write a crash or a full disk stops.
    const std::string sum = Sha256Of(check->Text);
    if (!g_file_set_contents(SumOf(aSource).c_str(), sum.data(), sum.size(), &error) ||
        !g_file_set_contents(CopyOf(aSource).c_str(), check->Text.data(), check->Text.size(), &error)) {
      g_unlink(SumOf(aSource).c_str());
      return Fail("The list could not be kept in the profile: " + std::string(error->message));
    }
    if (aAdding) {
      FSettings.AddList(aSource);
      Keep();
    }
    FStates[aSource].Problem.clear();
    Rebuild();
  });
}

std::vector<std::string> TWebKitContentBlocking::AllowedHosts() const {
  return {FSettings.AllowedHosts().begin(), FSettings.AllowedHosts().end()};
}

bool TWebKitContentBlocking::Allow(const std::string& aHost) {
  if (!FSettings.Allow(aHost)) return false;
  const bool kept = Keep();
  FLoader.ContentFilters().SetAllowedHosts(FSettings.AllowedHosts());
  Rebuild(false);
  return kept;
}

bool TWebKitContentBlocking::Disallow(const std::string& aHost) {
  FSettings.Disallow(aHost);
  const bool kept = Keep();
  FLoader.ContentFilters().SetAllowedHosts(FSettings.AllowedHosts());
  Rebuild(false);
  return kept;
}
