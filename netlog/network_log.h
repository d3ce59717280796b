// The request log: every request the view made, in the order they started,
// with what became of each. Bounded: past MaxEntries the oldest go (and are
// counted), and kept bodies share one byte budget.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <sigc++/sigc++.h>

#include "common/mime_type.h"
#include "engine/network_events.h"

class TWVBrowser;

struct TNetworkLogEntry {
  std::uint64_t Number = 0;  // 1 for the first row of the list
  std::uint64_t Id = 0;
  std::string Method;
  std::string Url;
  bool IsMainResource = false;
  std::vector<TCoreWebView2HttpHeader> RequestHeaders;
  // What the request sent, when known: the engine does not show it.
  std::shared_ptr<const std::string> RequestBody;
  std::int64_t WallClockUs = 0;
  std::int64_t StartUs = 0;
  std::int64_t ResponseUs = -1;  // -1 until it happens
  std::int64_t EndUs = -1;
  int Status = 0;  // 0 while (or when) no answer came
  std::string StatusText;
  std::string MimeType;
  std::vector<TCoreWebView2HttpHeader> ResponseHeaders;
  std::optional<TRequestOutcome> Outcome;  // none while in flight
  std::string Message;
  std::string RedirectUrl;
  std::int64_t BodySize = -1;     // as received; see TNetworkRequestFinished
  std::int64_t ContentSize = -1;  // decoded length
  // All of the body, or its start (see BodyNote); null when none was kept.
  std::shared_ptr<const std::string> Body;
  bool BodyIsPreview = false;  // only the start of a text body, for a look
  std::string BodyNote;        // why the kept body is short or missing

  bool Finished() const { return Outcome.has_value(); }
  // The status column: the code, or why there is none.
  std::string StatusLabel() const;
  // Of Url, split on first use: the list draws and sorts by them often.
  const std::string& Host() const;
  const std::string& Path() const;  // path and query
  // Start to end (or to now's last event), in milliseconds; -1 while unknown.
  double TimeMs() const;
  bool IsText() const;

 private:
  struct TAddressParts {
    std::string Host;
    std::string Path;
  };
  const TAddressParts& AddressParts() const;
  mutable std::optional<TAddressParts> FAddressParts;
};

using TNetworkLogEntryPtr = std::shared_ptr<TNetworkLogEntry>;

class TNetworkLog {
 public:
  static constexpr std::size_t DefaultMaxEntries = 10000;
  static constexpr std::size_t DefaultBodyBudget = std::size_t{64} << 20;  // all kept bodies together
  static constexpr std::size_t BodyCap = std::size_t{4} << 20;            // one body
  static constexpr std::size_t PreviewBytes = 1024;                         // a text body's start

  explicit TNetworkLog(std::size_t aMaxEntries = DefaultMaxEntries, std::size_t aBodyBudget = DefaultBodyBudget);
  ~TNetworkLog();
  TNetworkLog(const TNetworkLog&) = delete;
  TNetworkLog& operator=(const TNetworkLog&) = delete;

  // Follows aBrowser's request events until Detach or destruction.
  void Attach(TWVBrowser& aBrowser);
  void Detach();

  void Start(const TNetworkRequestStarted& aEvent);
  void Respond(const TNetworkResponseArrived& aEvent);
  void Finish(const TNetworkRequestFinished& aEvent);
  // Empties the list and its dropped count.
  void Clear();

  // Off: the list starts afresh with each navigation of the main frame.
  bool KeepAcrossNavigations = false;
  // On: whole bodies (up to BodyCap each, BodyBudget together); off: the
  // start of text bodies only.
  void SetKeepBodies(bool aKeep);
  bool KeepBodies() const { return FKeepBodies; }

  std::size_t Count() const { return FEntries.size(); }
  const TNetworkLogEntryPtr& At(std::size_t aIndex) const { return FEntries[aIndex]; }
  const std::deque<TNetworkLogEntryPtr>& Entries() const { return FEntries; }
  // Whether aEntry is still one of the rows (not dropped, not cleared).
  bool Contains(const TNetworkLogEntry& aEntry) const;
  // Rows dropped from the front since the list last started afresh.
  std::uint64_t Dropped() const { return FDropped; }
  std::size_t BodyBytes() const { return FBodyBytes; }
  std::size_t MaxEntries() const { return FMaxEntries; }

  // Rows appended at the end.
  sigc::signal<void(const TNetworkLogEntryPtr&)> OnAdded;
  // aCount rows removed from the front (the cap, or a fresh start: then all).
  sigc::signal<void(std::size_t)> OnRemovedFront;
  // A row's fields changed in place.
  sigc::signal<void(const TNetworkLogEntryPtr&)> OnChanged;

  // The page of the latest main-frame navigation: from its request's start
  // to the engine's word that the page has loaded (the first after that
  // start); nothing while either is unknown, and after Clear.
  std::optional<double> PageLoadMs() const;
  void PageLoaded(std::int64_t aMonotonicUs);
  sigc::signal<void()> OnPageLoaded;
  // What the time of a page's load is read from when attached; the engine's
  // request events carry times of the same clock.
  std::int64_t (*MonotonicClock)() = nullptr;  // null: g_get_monotonic_time

 private:
  TNetworkLogEntryPtr Find(std::uint64_t aId) const;
  void KeepBody(TNetworkLogEntry& aEntry, const std::shared_ptr<const std::string>& aBody);
  void Release(const TNetworkLogEntry& aEntry);
  void RemoveFront(std::size_t aCount);

  std::size_t FMaxEntries;
  std::size_t FBodyBudget;
  bool FKeepBodies = false;
  TWVBrowser* FBrowser = nullptr;
  std::deque<TNetworkLogEntryPtr> FEntries;
  // Requests still in flight, by id; finished ones are not looked up again.
  std::unordered_map<std::uint64_t, TNetworkLogEntryPtr> FOpen;
  std::uint64_t FNextNumber = 1;
  std::uint64_t FDropped = 0;
  std::size_t FBodyBytes = 0;
  std::int64_t FPageStartUs = -1, FPageLoadedUs = -1;
  std::vector<sigc::connection> FConnections;
};
