/*
 * Compiles rule sets through WebKit's filter store and keeps one set per name, under an id made of
 * the name and a key. Prepare tries Load first and turns to Compile when nothing is stored. A
 * refused set first passes WritableThen, which tells a store that cannot be written from a bad
 * rule; then Probe halves the set to find the refused rules, and Finish compiles what is left. The
 * steps are asynchronous and share one TJob, which the callbacks keep alive until Done is called.
 * Older sets are removed only after a new one has loaded or compiled.
 */
#include "engine/webkit/contentblock/filter_store.h"

#include <glib/gstdio.h>
#include <sys/stat.h>

#include "common/debug_log.h"

namespace {

// A rule the engine always takes: whether the store can be written at all.
constexpr const char* kWritableProbe =
    R"([{"trigger":{"url-filter":"^quillet-store-probe:"},"action":{"type":"block"}}])";

// The store's folder holds the engine's files only; anything else in a
// list's place is damage, removed with all it holds.
void RemoveTree(const std::string& aPath, int aDepth = 0) {
  struct stat info {};
  // lstat does not follow links, so a link is removed itself and what it points to stays.
  if (lstat(aPath.c_str(), &info) != 0) return;
  // Below 16 levels folders are no longer entered, which bounds the recursion; one that still
  // holds something there stays, as g_remove takes only empty folders.
  if (S_ISDIR(info.st_mode) && aDepth < 16) {
    if (GDir* dir = g_dir_open(aPath.c_str(), 0, nullptr)) {
      while (const char* name = g_dir_read_name(dir)) RemoveTree(aPath + "/" + name, aDepth + 1);
      g_dir_close(dir);
    }
  }
  g_remove(aPath.c_str());
}

struct TStrvFree {
  void operator()(gchar** aStrings) const { g_strfreev(aStrings); }
};
using TIdentifiers = std::unique_ptr<gchar*, TStrvFree>;

std::string JoinRules(const std::vector<std::string>& aRules, const std::vector<bool>* aSkip = nullptr,
                      std::size_t aBegin = 0, std::size_t aEnd = std::string::npos) {
  std::string json = "[";
  // The default end is the largest possible number and is cut to the size here. An empty range
  // gives "[]", which is still valid JSON.
  aEnd = std::min(aEnd, aRules.size());
  bool first = true;
  for (std::size_t i = aBegin; i < aEnd; ++i) {
    if (aSkip && (*aSkip)[i]) continue;
    // The flag and not the index decides on the comma: with the first of a, b and c skipped, the
    // result is "[b,c]" without a leading comma.
    if (!first) json += ',';
    json += aRules[i];
    first = false;
  }
  json += ']';
  return json;
}

}  // namespace

// A compilation with its halving: ranges still to be tried, the rules found
// refused so far.
struct TContentFilterStore::TJob {
  std::string Name, Id;
  std::vector<std::string> Rules;
  std::vector<bool> Refused;
  std::vector<std::pair<std::size_t, std::size_t>> Ranges;  // a stack
  std::string FirstError;
  TDone Done;
};

TContentFilterStore::TContentFilterStore(const std::string& aFolder) : FFolder(aFolder) {
  g_mkdir_with_parents(FFolder.c_str(), 0700);
  FStore = GRef<WebKitUserContentFilterStore>::Adopt(webkit_user_content_filter_store_new(FFolder.c_str()));
}

// Cancels the engine calls still under way, whose callbacks point to this object.
TContentFilterStore::~TContentFilterStore() { g_cancellable_cancel(FAlive.get()); }

std::string TContentFilterStore::Identifier(const std::string& aName, const std::vector<std::string>& aRules) {
  g_autoptr(GChecksum) checksum = g_checksum_new(G_CHECKSUM_SHA256);
  for (const std::string& rule : aRules) {
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(rule.data()), rule.size());
    // The newline marks where a rule ends; without it "ab", "c" and "a", "bc" would share one
    // identifier.
    g_checksum_update(checksum, reinterpret_cast<const guchar*>("\n"), 1);
  }
  return aName + "-" + std::string(g_checksum_get_string(checksum)).substr(0, 24);
}

void TContentFilterStore::Save(const std::string& aId, const std::string& aJson, TSaved aDone) {
  SaveContentRule(FStore.get(), FAlive.get(), aId, aJson, std::move(aDone));
}

void TContentFilterStore::Prepare(const std::string& aName, std::vector<std::string> aRules, TDone aDone) {
  // The key has to be made before aRules is moved from on the next line.
  const std::string key = Identifier(aName, aRules);
  // Shared, so that copying the callback does not copy a long list of rules.
  auto rules = std::make_shared<std::vector<std::string>>(std::move(aRules));
  Load(aName, key, [this, aName, key, rules, done = std::move(aDone)](TResult aResult) mutable {
    if (aResult.Filter) return done(std::move(aResult));
    Compile(aName, key, std::move(*rules), std::move(done));
  });
}

void TContentFilterStore::Load(const std::string& aName, const std::string& aKey, TDone aDone) {
  GAsyncCall(
      FAlive.get(),
      [&](GCancellable* aCancellable, GAsyncReadyCallback aReady, gpointer aData) {
        webkit_user_content_filter_store_load(FStore.get(), aKey.c_str(), aCancellable, aReady, aData);
      },
      [](GObject* aStore, GAsyncResult* aResult, GError** aError) {
        return TContentRule(
            webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(aStore), aResult, aError));
      },
      [this, aName, aKey, done = std::move(aDone)](TContentRule aRule, const GErrorHolder& aError) {
        TResult result;
        result.FromStore = aRule != nullptr;
        // Only a successful load clears the older sets; a miss deletes nothing, and the caller can
        // still compile.
        if (aRule) RemoveOlder(aName, aKey);
        result.Filter = std::move(aRule);
        if (!result.Filter) result.Error = aError.message();
        done(std::move(result));
      });
}

void TContentFilterStore::Compile(const std::string& aName, const std::string& aKey, std::vector<std::string> aRules,
                                  TDone aDone) {
  auto job = std::make_shared<TJob>();
  job->Name = aName;
  job->Id = aKey;
  job->Rules = std::move(aRules);
  // One flag per rule, at the same index, so that dropped rules can be reported by their place in
  // the caller's list.
  job->Refused.assign(job->Rules.size(), false);
  job->Done = std::move(aDone);
  CompileJob(job);
}

void TContentFilterStore::RemoveAll(const std::string& aPath) { RemoveTree(aPath); }

std::string TContentFilterStore::FileOf(const std::string& aKey) const {
  g_autofree gchar* path = g_build_filename(FFolder.c_str(), ("ContentRuleList-" + aKey).c_str(), nullptr);
  return path;
}

void TContentFilterStore::ClearDamaged(const std::string& aId) {
  struct stat info {};
  const std::string path = FileOf(aId);
  if (lstat(path.c_str(), &info) != 0) return;
  // Only an empty file or something that is not a file is cleared here; a file with content is
  // left for the engine to judge.
  if (S_ISREG(info.st_mode) && info.st_size > 0) return;
  QuilletDebugOutput("A damaged compiled rule list is removed: " + path);
  RemoveTree(path);
}

void TContentFilterStore::Remove(const std::string& aId) {
  GAsyncCall(
      FAlive.get(),
      [&](GCancellable* aCancellable, GAsyncReadyCallback aReady, gpointer aData) {
        webkit_user_content_filter_store_remove(FStore.get(), aId.c_str(), aCancellable, aReady, aData);
      },
      [](GObject* aStore, GAsyncResult* aResult, GError** aError) {
        return webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(aStore), aResult,
                                                              aError) != FALSE;
      },
      [this, aId](bool aRemoved, const GErrorHolder& aError) {
        if (aRemoved) return;
        // The engine removes only what it can read as its own; what else
        // stands there (a folder, a file cut short) goes all the same.
        const std::string path = FileOf(aId);
        if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
          QuilletDebugOutput("The engine could not remove " + aId + " (" + aError.message() + "); removed as a file");
          RemoveTree(path);
        }
      });
}

void TContentFilterStore::CompileJob(std::shared_ptr<TJob> aJob) {
  ClearDamaged(aJob->Id);
  Save(aJob->Id, JoinRules(aJob->Rules), [this, aJob](TContentRule aRule, const std::string& aError) {
    if (aRule) {
      TResult result;
      result.Filter = std::move(aRule);
      RemoveOlder(aJob->Name, aJob->Id);
      return aJob->Done(std::move(result));
    }
    aJob->FirstError = aError;
    WritableThen(aJob, [this, aJob] {
      // The whole set has just been refused, so a single rule needs no further probe. An empty set
      // ends here too, with nothing to halve.
      if (aJob->Rules.size() <= 1) {
        aJob->Refused.assign(aJob->Rules.size(), true);
        return Finish(aJob);
      }
      const std::size_t middle = aJob->Rules.size() / 2;
      // The first half lies on top of the stack and is tried first. With five rules the stack
      // holds 2 to 5 below 0 to 2, where the end is not included.
      aJob->Ranges = {{middle, aJob->Rules.size()}, {0, middle}};
      Probe(aJob);
    });
  });
}

// A refused compilation is the rules' fault only if the store takes a rule
// it always takes; otherwise halving would only fail again, thousands of
// times, and the rules in use must stay.
void TContentFilterStore::WritableThen(std::shared_ptr<TJob> aJob, std::function<void()> aThen) {
  const std::string probeId = aJob->Name + "-probe";
  ClearDamaged(probeId);
  Save(probeId, kWritableProbe, [this, aJob, probeId, then = std::move(aThen)](TContentRule aRule, const std::string&) {
    // The engine's words for a write that failed where a smaller one may
    // still fit (a disk nearly full): no rule is at fault either.
    if (aRule && aJob->FirstError != "Internal I/O error") return then();
    // Clears what the failed attempts may have left under both ids. RemoveOlder is not called, so
    // earlier compiled sets stay in the store.
    Remove(aJob->Id);
    Remove(probeId);
    TResult result;
    result.NotWritten = true;
    result.Error = aJob->FirstError;
    aJob->Done(std::move(result));
  });
}

// Tries the range on top of the stack alone: a range the compiler takes is
// done with; a refused one is halved, down to the single rules to leave out.
void TContentFilterStore::Probe(std::shared_ptr<TJob> aJob) {
  if (aJob->Ranges.empty()) return Finish(aJob);
  const auto [begin, end] = aJob->Ranges.back();
  aJob->Ranges.pop_back();
  const std::string probeId = aJob->Name + "-probe";
  Save(probeId, JoinRules(aJob->Rules, nullptr, begin, end),
       [this, aJob, begin = begin, end = end](TContentRule aRule, const std::string&) {
         // With five rules of which the one at index 3 is bad, 0 to 2 passes and 2 to 5 is refused
         // and split into 2 to 3 and 3 to 5. The latter splits into 3 to 4, refused alone and so
         // marked, and 4 to 5, which passes.
         if (!aRule) {
           if (end - begin == 1) {
             aJob->Refused[begin] = true;
           } else {
             const std::size_t middle = begin + (end - begin) / 2;
             aJob->Ranges.push_back({middle, end});
             aJob->Ranges.push_back({begin, middle});
           }
         }
         // The next range starts only when this one is answered, since all probes are saved under
         // the same id.
         Probe(aJob);
       });
}

void TContentFilterStore::Finish(std::shared_ptr<TJob> aJob) {
  Remove(aJob->Name + "-probe");
  std::vector<std::size_t> dropped;
  for (std::size_t i = 0; i < aJob->Refused.size(); ++i)
    if (aJob->Refused[i]) dropped.push_back(i);
  // Also true for an empty set. No rule is left to save, so the job ends without a filter and with
  // the first error, and earlier sets stay in the store.
  if (dropped.size() == aJob->Rules.size()) {
    TResult result;
    result.Dropped = std::move(dropped);
    result.Error = aJob->FirstError;
    Remove(aJob->Id);
    return aJob->Done(std::move(result));
  }
  // The remaining rules passed only in separate ranges, so saving them together can still fail;
  // then the id is removed and the caller gets the error along with the dropped indices.
  Save(aJob->Id, JoinRules(aJob->Rules, &aJob->Refused),
       [this, aJob, dropped = std::move(dropped)](TContentRule aRule, const std::string& aError) mutable {
         TResult result;
         result.Filter = std::move(aRule);
         result.Dropped = std::move(dropped);
         result.Error = aError;
         if (result.Filter)
           RemoveOlder(aJob->Name, aJob->Id);
         else
           Remove(aJob->Id);
         aJob->Done(std::move(result));
       });
}

void TContentFilterStore::RemoveOlder(const std::string& aName, const std::string& aKeep) {
  GAsyncCall(
      FAlive.get(),
      [&](GCancellable* aCancellable, GAsyncReadyCallback aReady, gpointer aData) {
        webkit_user_content_filter_store_fetch_identifiers(FStore.get(), aCancellable, aReady, aData);
      },
      [](GObject* aStore, GAsyncResult* aResult, GError**) {
        return TIdentifiers(
            webkit_user_content_filter_store_fetch_identifiers_finish(WEBKIT_USER_CONTENT_FILTER_STORE(aStore), aResult));
      },
      [this, prefix = aName + "-", aKeep](TIdentifiers aIds, const GErrorHolder&) {
        // The prefix covers the probe's id as well. An empty aKeep equals no id, so all sets of
        // the name go, which is how the caller clears them when no list is on.
        for (gchar** id = aIds.get(); id && *id; ++id)
          if (g_str_has_prefix(*id, prefix.c_str()) && aKeep != *id) Remove(*id);
      });
}
