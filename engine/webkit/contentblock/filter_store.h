// Long rule lists (the content-blocking filter lists) compiled into a store
// in the profile: compiled once for a given rule text and loaded from the
// store on later starts. The engine's compiler refuses a whole list for one
// rule it cannot take; such rules are found by halving and left out, so one
// bad rule never costs the list.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <webkit/webkit.h>

#include "engine/webkit/commands/content_rule_store.h"
#include "engine/webkit/glib/gobject_ptr.h"

class TContentFilterStore {
 public:
  // aFolder is made when missing and kept.
  explicit TContentFilterStore(const std::string& aFolder);
  ~TContentFilterStore();
  TContentFilterStore(const TContentFilterStore&) = delete;
  TContentFilterStore& operator=(const TContentFilterStore&) = delete;

  struct TResult {
    TContentRule Filter;      // null when nothing could be compiled
    std::vector<std::size_t> Dropped;  // indices of the rules the compiler refused
    bool FromStore = false;   // loaded, not compiled
    std::string Error;        // the engine's reason when there is no filter
    // No filter because the store could not be written (a full disk, a
    // folder in the way): the rules themselves were not at fault.
    bool NotWritten = false;
  };
  using TDone = std::function<void(TResult)>;

  // aRules: one JSON rule object each, in the engine's order. The list is
  // kept under aName plus a digest of the rules, and older versions of
  // aName are removed once the new one is in. aDone runs later on the main
  // loop, never inside Prepare, never once the store has gone.
  void Prepare(const std::string& aName, std::vector<std::string> aRules, TDone aDone);

  // The same in two steps, for rules that are costly to make: Load answers
  // from the store alone (no filter when aKey is not there), Compile keeps
  // aRules under aKey. aKey: aName, "-", then what identifies the rules'
  // source.
  void Load(const std::string& aName, const std::string& aKey, TDone aDone);
  void Compile(const std::string& aName, const std::string& aKey, std::vector<std::string> aRules, TDone aDone);

  // Removes every list of aName but aKeep (none when empty): lists no
  // longer in use cost tens of megabytes each.
  void RemoveOlder(const std::string& aName, const std::string& aKeep);
  // Removes aPath, a folder with all it holds: for what stands in the place
  // of one of the store's own files.
  static void RemoveAll(const std::string& aPath);
  // Where the engine keeps aKey's compiled list (tests look at it).
  std::string FileOf(const std::string& aKey) const;

  // The identifier Prepare keeps aRules under.
  static std::string Identifier(const std::string& aName, const std::vector<std::string>& aRules);
  const std::string& Folder() const { return FFolder; }

 private:
  struct TJob;
  void CompileJob(std::shared_ptr<TJob> aJob);
  void Probe(std::shared_ptr<TJob> aJob);
  void Finish(std::shared_ptr<TJob> aJob);
  void Remove(const std::string& aId);
  void ClearDamaged(const std::string& aId);
  void WritableThen(std::shared_ptr<TJob> aJob, std::function<void()> aThen);
  using TSaved = std::function<void(TContentRule, const std::string&)>;
  void Save(const std::string& aId, const std::string& aJson, TSaved aDone);

  std::string FFolder;
  GRef<WebKitUserContentFilterStore> FStore;
  GRef<GCancellable> FAlive = GRef<GCancellable>::Adopt(g_cancellable_new());
};
