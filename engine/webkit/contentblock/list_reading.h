// The reading side of content blocking, on worker threads: the lists' texts
// read and keyed for the store, the record of the files they were read from,
// their translation into rules, and a candidate list checked before it is
// added. Used by TWebKitContentBlocking only.
#pragma once
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "contentblock/filter_translation.h"
#include "engine/content_blocking.h"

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

namespace contentblock_lists {

// Part of the store's key: a changed translation compiles the lists anew.
inline constexpr const char* kTranslationVersion = "translation 4";
inline constexpr const char* kStoreName = "lists";
inline constexpr const char* kStatsGroup = "rules";
// The lists' files as they were when their key was last made from their texts.
inline constexpr const char* kRecordGroup = "lists read";
// A file changed this recently may change again within the clock's
// resolution and still look the same: it is not trusted to the record.
inline constexpr std::int64_t kSettledSeconds = 2;

bool IsAddress(const std::string& aSource);
std::int64_t Now();
std::int64_t ModifiedAt(const std::string& aPath);
// The header's "! Expires:" without translating the list, or aDefault.
long ExpiresOf(const std::string& aText, long aDefault);
// What says a file's text is the one read before without reading it.
std::string FingerprintOf(const std::string& aPath);
std::string Sha256Of(const std::string& aText);
std::string ReadText(const std::string& aPath, std::string* aProblem = nullptr);
// Reads the lists on; the key changes with the translation and with the text
// of any list on.
void ReadLists(TContentBlockingWork& aWork);
// The key of the last start, when every list on is still the file it was then.
bool KeyFromRecord(TContentBlockingWork& aWork, const std::string& aFile);
// Keeps what the key was made from, when every list read can be told again.
void Record(GKeyFile* aFile, const TContentBlockingWork& aWork);
// Worker thread functions: read the lists, translate them, check a candidate.
void Read(GTask* aTask, gpointer, gpointer aWork, GCancellable*);
void Translate(GTask* aTask, gpointer, gpointer aWork, GCancellable*);

// A candidate text checked on a worker thread.
struct TCheck {
  std::string Text;
  contentblock::TListTranslation Translation;
};

void Check(GTask* aTask, gpointer, gpointer aCheck, GCancellable*);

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

}  // namespace contentblock_lists
