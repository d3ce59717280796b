// Content blocking on WebKitGTK: the user's choices (a key file of the
// profile), the lists' texts, their translation on a worker thread and their
// compilation into the profile's content-rule store, handed to the loader's
// gate that every page load passes.
//
// Added lists are copied into the profile ("FilterLists") once read and
// found to be filter lists; the rules are made from those copies, so that a
// file that later stops being a filter list, or a download that fails,
// leaves the rules as they were. The packaged lists are read where the
// system keeps them. Compiled rules are reused as long as the texts of the
// lists on are the same; what each list gave is kept beside them, so the
// window can show it on later starts without translating again. Beside them
// too is a record of the files the texts were read from (size, inode and
// times): a later start whose lists are still those files loads the rules
// at once, without reading the lists, so that its first page need not wait.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <libsoup/soup.h>

#include "contentblock/blocking_settings.h"
#include "engine/content_blocking.h"
#include "engine/webkit/contentblock/filter_store.h"
#include "engine/webkit/glib/gobject_ptr.h"

class TWebKitLoader;
struct TContentBlockingWork;

class TWebKitContentBlocking final : public TContentBlocking {
 public:
  // aPackaged: the lists that come with the system, on by default where
  // present. aOverride (QUILLET_FILTER_LISTS: paths separated by ":", empty
  // for none) replaces them and the added lists, for tests and special runs.
  TWebKitContentBlocking(TWebKitLoader& aLoader, std::vector<std::string> aPackaged, const char* aOverride);
  ~TWebKitContentBlocking() override;
  TWebKitContentBlocking(const TWebKitContentBlocking&) = delete;
  TWebKitContentBlocking& operator=(const TWebKitContentBlocking&) = delete;

  // Reads the choices and makes (or loads) the rules; pages wait for them.
  // Address lists whose "Expires" ran out are fetched again afterwards.
  void Start();
  // A later start's rules load from the profile in a moment once the main
  // loop runs; a start that builds its windows first leaves them waiting
  // through all of that, and its first page with them. Before any window,
  // this runs the main loop until they are in, for at most aMaxMs, and
  // only while rules named by the record of the lists are loading.
  void AwaitRecordedRules(guint aMaxMs);

  std::vector<TFilterListState> Lists() const override;
  bool Preparing() const override { return FPreparing; }
  std::string Problem() const override { return FProblem; }
  bool SetListOn(const std::string& aSource, bool aOn) override;
  bool AddList(const std::string& aSource) override;
  bool UpdateList(const std::string& aSource) override;
  bool RemoveList(const std::string& aSource) override;
  std::vector<std::string> AllowedHosts() const override;
  bool Allows(const std::string& aHost) const override { return FSettings.Allows(aHost); }
  bool Allow(const std::string& aHost) override;
  bool Disallow(const std::string& aHost) override;

  // Where an added list's copy is kept (tests look at it).
  std::string CopyOf(const std::string& aSource) const;
  // Seconds an address's list waits before it is fetched again when it
  // names no "Expires" of its own.
  static constexpr long DefaultExpiresSeconds = 4 * 24 * 3600;

 private:
  struct TFetched;
  struct TPreparation;
  // Makes (or loads) the rules of the lists on. With aReadInBackground the
  // lists are read on a worker thread (at start, where pages wait anyway);
  // else at once, so that a list turned off filters no further load.
  void Rebuild(bool aReadInBackground = false);
  void Prepare(std::uint64_t aGeneration, std::shared_ptr<TContentBlockingWork> aWork);
  void ReadFigures(TPreparation& aPreparation);
  void Loaded(std::shared_ptr<TPreparation> aPreparation, TContentFilterStore::TResult aLoaded);
  void CompileRules(std::shared_ptr<TPreparation> aPreparation);
  void KeepFigures(GKeyFile* aFigures);
  void Finish(const TPreparation& aPreparation, TContentFilterStore::TResult aResult);
  void CheckFigures();
  void Restore(const std::string& aSource);
  std::string SumOf(const std::string& aSource) const;
  void Fetch(const std::string& aSource, bool aAdding);
  void Accept(const std::string& aSource, bool aAdding, std::shared_ptr<TFetched> aFetched);
  bool Keep();
  void Fail(const std::string& aText);
  std::vector<std::string> Sources() const;
  bool IsPackaged(const std::string& aSource) const;

  TWebKitLoader& FLoader;
  std::vector<std::string> FPackaged;
  std::optional<std::vector<std::string>> FOverride;
  contentblock::TBlockingSettings FSettings;
  std::string FCopies;      // the profile's FilterLists folder; empty for an ephemeral profile
  std::string FStatsFile;   // what each list gave, beside the compiled rules
  std::map<std::string, TFilterListState> FStates;
  bool FPreparing = false;
  bool FLoadingRecorded = false;  // the rules the record names are loading
  bool FFiguresTold = false;
  std::string FProblem;
  std::uint64_t FGeneration = 0;  // a later rebuild makes an earlier one's result moot
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
  GRef<SoupSession> FSoup;
  GRef<GCancellable> FCancellable = GRef<GCancellable>::Adopt(g_cancellable_new());
};
