/*
 * Turns the lists that are on into compiled rules and hands them to the loader's gate. Start,
 * Allow and Disallow call Rebuild, which gets the lists' key from the record or by reading them.
 * Prepare adds the allowed sites to that key and asks the store; Loaded then finishes with the
 * stored rules, reads the lists again, or goes on through translation and CompileRules to Finish.
 * Callbacks from workers and the store carry a generation number and a share of FAlive, and return
 * early once a later Rebuild or the destructor has overtaken them.
 */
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
#include "engine/webkit/contentblock/list_reading.h"

using namespace contentblock_lists;


TWebKitContentBlocking::TWebKitContentBlocking(TWebKitLoader& aLoader, std::vector<std::string> aPackaged,
                                               const char* aOverride)
    : FLoader(aLoader), FPackaged(std::move(aPackaged)) {
  // A null aOverride means no override, while an empty one gives an empty FOverride, so that no
  // list is used at all. Empty pieces are skipped: "/a::/b" gives "/a" and "/b".
  if (aOverride) {
    FOverride.emplace();
    g_auto(GStrv) paths = g_strsplit(aOverride, ":", -1);
    for (gchar** path = paths; *path; ++path)
      if (**path) FOverride->push_back(*path);
  }
  // An ephemeral profile, or one without a folder, leaves FCopies empty, and CopyOf and SumOf then
  // return empty paths.
  if (!aLoader.Ephemeral && !aLoader.UserDataFolder.empty()) {
    g_autofree gchar* file = g_build_filename(aLoader.UserDataFolder.c_str(),
                                              contentblock::TBlockingSettings::FileBaseName, nullptr);
    FSettings = contentblock::TBlockingSettings(file);
    g_autofree gchar* copies = g_build_filename(aLoader.UserDataFolder.c_str(), "FilterLists", nullptr);
    FCopies = copies;
  }
}

// Callbacks hold their own share of FAlive, so they can still read the flag once this object is
// gone and return before they touch a member.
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
  // Expect has to come before this call: with all lists turned off, Rebuild can reach Off before
  // it returns, and a later Expect would leave the loads waiting.
  Rebuild(true);
  if (FOverride) return;
  for (const std::string& source : FSettings.AddedLists())
    if (IsAddress(source) && FSettings.ListOn(source, true)) {
      const std::string copy = CopyOf(source);
      const std::string text = ReadText(copy);
      // A missing or empty copy is fetched at once; otherwise the copy's file time decides.
      // Without an "Expires", a list copied at second 1,000,000 is due from 1,345,600 on, as four
      // days are 345,600 seconds. The rebuild above has already started from the old copy.
      if (text.empty() || ModifiedAt(copy) + ExpiresOf(text, DefaultExpiresSeconds) <= Now()) Fetch(source, false);
    }
}

// The record of the lists is derived: damaged, it goes and is made again
// with the rules; the user hears of it once.
void TWebKitContentBlocking::CheckFigures() {
  struct stat info {};
  // No record yet is a normal first start, not damage. lstat looks at the entry itself, so a link
  // in the file's place counts as damage too.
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
  // What stands here may be a folder, so it is removed with all it holds.
  TContentFilterStore::RemoveAll(FStatsFile);
  QuilletDebugOutput("The filter lists' record is damaged (" + why + "): " + FStatsFile);
  Tell("The record of the filter lists could not be read (" + why +
       "); it is made again as the lists are read and compiled once more.");
}

void TWebKitContentBlocking::AwaitRecordedRules(guint aMaxMs) {
  // When the record serves, Start runs through Prepare without a worker and both flags are set by
  // the time it returns. A start that has to read or compile the lists does not wait here.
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
  // OnChanged also fires along the way, so only the end of FPreparing ends the loop. If the
  // recorded rules turn out to be gone, FPreparing stays set while the lists are read, and the
  // wait goes on up to the time limit.
  sigc::connection ready = OnChanged.connect([this, &wait] {
    if (!FPreparing) g_main_loop_quit(wait.Loop);
  });
  const gint64 start = g_get_monotonic_time();
  g_main_loop_run(wait.Loop);
  ready.disconnect();
  // The timeout points to wait on this stack, so one that has not fired must be removed. One that
  // has fired removed itself through G_SOURCE_REMOVE, and its id is no longer valid.
  if (!wait.TimedOut) g_source_remove(timeout);
  QuilletDebugOutput(std::string(FPreparing ? "Content-blocking rules not in after " : "Content-blocking rules in after ") +
                     std::to_string((g_get_monotonic_time() - start) / 1000) + " ms of waiting at start");
}

std::vector<std::string> TWebKitContentBlocking::Sources() const {
  if (FOverride) return *FOverride;
  std::vector<std::string> sources;
  // A packaged list that is not installed is passed over silently, while an added one stays among
  // the sources even when its copy is missing.
  for (const std::string& path : FPackaged)
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) sources.push_back(path);
  for (const std::string& source : FSettings.AddedLists()) sources.push_back(source);
  return sources;
}

bool TWebKitContentBlocking::IsPackaged(const std::string& aSource) const {
  // Override lists count as packaged: they are read from their own paths, without copy or
  // checksum, and are not shown as added.
  if (FOverride) return true;
  for (const std::string& path : FPackaged)
    if (path == aSource) return true;
  return false;
}

std::string TWebKitContentBlocking::CopyOf(const std::string& aSource) const {
  if (FCopies.empty()) return {};
  // The first 24 hex digits of the source's SHA-256 name the copy, so that an address with slashes
  // still gives one plain file name, the same on each start.
  g_autofree gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, aSource.c_str(), -1);
  g_autofree gchar* path = g_build_filename(FCopies.c_str(), (std::string(digest).substr(0, 24) + ".txt").c_str(), nullptr);
  return path;
}

std::string TWebKitContentBlocking::SumOf(const std::string& aSource) const {
  const std::string copy = CopyOf(aSource);
  // Without a copies folder the path stays empty; a bare ".sha256" would name a file in the
  // working directory.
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
    // FStates only gives the base, and a source it does not know starts from an empty state. The
    // fields below are worked out anew on each call.
    TFilterListState state = found != FStates.end() ? found->second : TFilterListState{};
    state.Source = source;
    state.On = FOverride || FSettings.ListOn(source, true);
    state.FromAddress = IsAddress(source);
    state.Added = !IsPackaged(source);
    // For an address, the copy's file time replaces the ReadAt of the state, which CompileRules
    // sets to the time of translation. Without a readable copy both times are 0.
    if (state.FromAddress) {
      const std::string copy = CopyOf(source);
      const std::string text = ReadText(copy);
      state.ReadAt = text.empty() ? 0 : ModifiedAt(copy);
      state.NextUpdateAt = text.empty() ? 0 : state.ReadAt + ExpiresOf(text, DefaultExpiresSeconds);
    }
    lists.push_back(std::move(state));
  }
  return lists;
}

void TWebKitContentBlocking::Rebuild(bool aReadInBackground) {
  // From here on the results of earlier rebuilds are dropped, since their callbacks carry a
  // smaller number.
  const std::uint64_t generation = ++FGeneration;
  auto work = std::make_shared<TContentBlockingWork>();
  for (const std::string& source : Sources()) {
    if (!FOverride && !FSettings.ListOn(source, true)) continue;
    // The three vectors run in parallel: entry i of Paths and Sums belongs to candidate i. A
    // packaged list has an empty sum.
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
  // Set here because Prepare, which sets it on the other ways, runs only after the worker is done.
  FPreparing = true;
  OnChanged.emit();
  OnWorker<TContentBlockingWork>(work, Read, [this, alive = FAlive, generation, work] {
    if (*alive && generation == FGeneration) Prepare(generation, work);
  });
}

// One rebuild's way from the lists read to the rules in the gate.
struct TWebKitContentBlocking::TPreparation {
  // Compared with FGeneration in the callbacks before the preparation is used.
  std::uint64_t Generation = 0;
  std::shared_ptr<TContentBlockingWork> Work;
  std::string Key;  // the lists' key with the allowed sites
  std::set<std::string> Spared;
  std::shared_ptr<GKeyFile> Figures;  // what each list gave, as last kept
  bool FiguresKnown = false;
};

namespace {

// Hashes each part with its closing zero byte, so that "ab", "c" and "a", "bc" give different
// keys. The store name and hyphen in front form the prefix by which RemoveOlder finds earlier rule
// sets.
std::string KeyOf(const std::vector<std::string>& aParts) {
  g_autoptr(GChecksum) checksum = g_checksum_new(G_CHECKSUM_SHA256);
  for (const std::string& part : aParts)
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(part.c_str()), part.size() + 1);
  return std::string(kStoreName) + "-" + std::string(g_checksum_get_string(checksum)).substr(0, 24);
}

// What each list gave, from the figures kept under aKey.
TFilterListState StateFromFigures(GKeyFile* aFigures, const std::string& aGroup) {
  // A missing group or key is no error here: the text stays empty and the numbers are 0.
  TFilterListState state;
  g_autofree gchar* title = g_key_file_get_string(aFigures, aGroup.c_str(), "title", nullptr);
  state.Title = title ? title : "";
  state.Lines = g_key_file_get_uint64(aFigures, aGroup.c_str(), "lines", nullptr);
  state.Rules = g_key_file_get_uint64(aFigures, aGroup.c_str(), "rules", nullptr);
  state.ReadAt = g_key_file_get_int64(aFigures, aGroup.c_str(), "read", nullptr);
  gsize count = 0;
  g_auto(GStrv) skipped = g_key_file_get_string_list(aFigures, aGroup.c_str(), "skipped", &count, nullptr);
  for (gsize i = 0; skipped && i < count; ++i) {
    // An entry is a count, a tab and a reason. With "12", a tab and "some reason", number parsing
    // stops at the tab and gives 12, and the text after it becomes the map's key. An entry without
    // a tab is passed over.
    gchar* tab = strchr(skipped[i], '\t');
    if (tab) state.Skipped[tab + 1] = g_ascii_strtoull(skipped[i], nullptr, 10);
  }
  return state;
}

// Writes the keys that StateFromFigures reads back; a field added to one must be added to the
// other, or it is lost on the next start.
void FiguresFromState(GKeyFile* aFigures, const std::string& aGroup, const TFilterListState& aState) {
  g_key_file_set_string(aFigures, aGroup.c_str(), "title", aState.Title.c_str());
  g_key_file_set_uint64(aFigures, aGroup.c_str(), "lines", aState.Lines);
  g_key_file_set_uint64(aFigures, aGroup.c_str(), "rules", aState.Rules);
  g_key_file_set_int64(aFigures, aGroup.c_str(), "read", aState.ReadAt);
  std::vector<std::string> skipped;
  for (const auto& [reason, count] : aState.Skipped) skipped.push_back(std::to_string(count) + "\t" + reason);
  // The pointers are taken only once skipped is complete, because a growing vector moves its
  // strings and would leave them dangling.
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
  // With no list read there is nothing to compile, and without a store nowhere to keep it. Off
  // lets waiting loads go on without a filter.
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
  // With such a rule the key covers the allowed sites too, so that a change to them asks for
  // another compiled set although the lists are the same. Without one the lists' key is used as it
  // is.
  if (auto rule = contentblock::SparedHostsRule(FSettings.AllowedHosts(), preparation->Spared)) {
    aWork->Last = contentblock::RuleToJson(*rule);
    preparation->Key = KeyOf({aWork->Key, aWork->Last});
  }
  FPreparing = true;
  OnChanged.emit();
  FLoader.ContentFilters().Remaking();
  ReadFigures(*preparation);
  // The recorded key alone is not enough: Loaded takes stored rules only together with their
  // figures, so without them a new translation is certain and AwaitRecordedRules has no reason to
  // wait.
  FLoadingRecorded = aWork->KeyRecorded && preparation->FiguresKnown;
  store->Load(kStoreName, preparation->Key, [this, alive = FAlive, preparation](TContentFilterStore::TResult aLoaded) {
    if (*alive && preparation->Generation == FGeneration) Loaded(preparation, std::move(aLoaded));
  });
}

// What each list gave, kept beside the rules compiled from them.
void TWebKitContentBlocking::ReadFigures(TPreparation& aPreparation) {
  aPreparation.Figures.reset(g_key_file_new(), g_key_file_unref);
  GKeyFile* figures = aPreparation.Figures.get();
  // A readable file is not enough; it must have a group named by this very key, or its figures
  // belong to another set of rules.
  aPreparation.FiguresKnown = g_key_file_load_from_file(figures, FStatsFile.c_str(), G_KEY_FILE_NONE, nullptr) &&
                              g_key_file_has_group(figures, aPreparation.Key.c_str());
  if (!aPreparation.FiguresKnown) return;
  for (const std::string& source : aPreparation.Work->Sources)
    FStates[source] = StateFromFigures(figures, aPreparation.Key + " " + source);
}

void TWebKitContentBlocking::Loaded(std::shared_ptr<TPreparation> aPreparation, TContentFilterStore::TResult aLoaded) {
  FLoadingRecorded = false;
  const auto& work = aPreparation->Work;
  // Stored rules whose figures are lost are not used; the lists are translated again, which makes
  // both anew.
  if (aLoaded.Filter && aPreparation->FiguresKnown) {
    QuilletDebugOutput(work->KeyRecorded ? "Content-blocking rules loaded from the profile, the lists unchanged"
                                         : "Content-blocking rules loaded from the profile");
    // The texts led to rules the store has, though the record did not give the key. Renewing the
    // record lets a later start skip the reading.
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
    // Goes straight to Prepare and not through Rebuild, which would consult the same record again
    // and could come back here.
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
  // Starts from an empty key file, so that the groups of former keys do not pile up.
  auto figures = std::shared_ptr<GKeyFile>(g_key_file_new(), g_key_file_unref);
  const std::int64_t now = Now();
  for (std::size_t i = 0; i < work->Sources.size(); ++i) {
    TFilterListState& state = FStates[work->Sources[i]];
    // Each runs in parallel with Sources. The whole state is replaced, so nothing from an earlier
    // run is left in it.
    state = work->Each[i];
    state.ReadAt = now;
    FiguresFromState(figures.get(), key + " " + work->Sources[i], state);
    QuilletDebugOutput("Filter list translated: " + work->Sources[i] + ": " + std::to_string(state.Lines) +
                       " lines, " + std::to_string(state.Rules) + " rules");
  }
  g_key_file_set_string(figures.get(), key.c_str(), "version", kTranslationVersion);
  Record(figures.get(), *work);
  aPreparation->Figures = figures;
  // The rules are moved out, so work->Rules must not be used after this call.
  FLoader.ContentFilterStore()->Compile(
      kStoreName, key, std::move(work->Rules), [this, alive = FAlive, aPreparation](TContentFilterStore::TResult aCompiled) {
        if (!*alive || aPreparation->Generation != FGeneration) return;
        // Written only once the rules are in the store; written earlier, a failed compilation
        // would leave a record naming rules that the store does not have.
        if (aCompiled.Filter) KeepFigures(aPreparation->Figures.get());
        Finish(*aPreparation, std::move(aCompiled));
      });
}

void TWebKitContentBlocking::KeepFigures(GKeyFile* aFigures) {
  g_autoptr(GError) error = nullptr;
  // Without a store FStatsFile is empty and nothing is kept. Past this line a save has failed, so
  // error is set and its message can be read below.
  if (FStatsFile.empty() || g_key_file_save_to_file(aFigures, FStatsFile.c_str(), &error)) return;
  QuilletDebugOutput("The filter lists' figures could not be kept: " + FStatsFile);
  // The log gets each failure, the user only the first of this run.
  if (FFiguresTold) return;
  FFiguresTold = true;
  Tell("The record of the filter lists could not be written (" + std::string(error->message) +
       "); the rules work, but the next start reads and compiles the lists again.");
}

// The new rules, or none: then the rules in use stay, and the user is told.
void TWebKitContentBlocking::Finish(const TPreparation& aPreparation, TContentFilterStore::TResult aResult) {
  // Cleared before OnChanged is emitted, since AwaitRecordedRules leaves its loop only when it
  // finds this false.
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
  // Only noted here, without a signal; the caller passes the false on.
  FProblem = "The content-blocking choices could not be saved: " + FSettings.Problem();
  return false;
}

void TWebKitContentBlocking::Fail(const std::string& aText) {
  FProblem = aText;
  QuilletDebugOutput(aText);
  OnChanged.emit();
}

std::vector<std::string> TWebKitContentBlocking::AllowedHosts() const {
  return {FSettings.AllowedHosts().begin(), FSettings.AllowedHosts().end()};
}

bool TWebKitContentBlocking::Allow(const std::string& aHost) {
  // A host the settings do not take changes nothing: no save and no rebuild.
  if (!FSettings.Allow(aHost)) return false;
  // A failed save does not undo the choice. The gate and the rules follow it for this run, and the
  // returned false says that it was not kept.
  const bool kept = Keep();
  FLoader.ContentFilters().SetAllowedHosts(FSettings.AllowedHosts());
  Rebuild(false);
  return kept;
}

bool TWebKitContentBlocking::Disallow(const std::string& aHost) {
  // Unlike in Allow, the result is not looked at, so the save and the rebuild follow even if the
  // host was not allowed before.
  FSettings.Disallow(aHost);
  const bool kept = Keep();
  FLoader.ContentFilters().SetAllowedHosts(FSettings.AllowedHosts());
  Rebuild(false);
  return kept;
}
