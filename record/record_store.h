// The record: every page a window loaded and every request it made, kept in
// record.sqlite in the profile so that it outlives the session and other
// tools can read it. Writes go through one writer thread that commits a batch
// at least every BatchInterval; reads (the record's window) use a connection
// of their own. The schema is described in the README ("The record").
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;

// The schema this build writes (PRAGMA user_version).
inline constexpr int RecordSchemaVersion = 1;

// What became of a request, as stored in requests.outcome.
enum class TRecordOutcome { Done, Failed, Cancelled, CertificateError, ContentFiltered, BlockedMedia };
const char* RecordOutcomeName(TRecordOutcome aOutcome);
std::optional<TRecordOutcome> RecordOutcomeFromName(const std::string& aName);

struct TRecordVisit {
  std::int64_t Id = 0;
  std::int64_t StartedUs = 0;  // microseconds since the epoch
  std::int64_t Window = 0;
  std::string Address;       // as asked
  std::string FinalAddress;  // after redirects
  std::string Title;
  int Status = 0;
  std::string Host;
  std::string Site;  // the registrable domain of Host
  std::string CertificateSha256;  // empty when not https
  std::int64_t RequestCount = 0;
  std::int64_t BlockedCount = 0;
  std::int64_t ThirdPartyHosts = 0;  // filled by the queries only
};

struct TRecordRequest {
  std::int64_t Id = 0;
  std::int64_t Visit = 0;
  std::int64_t StartedUs = 0;  // microseconds since the epoch
  std::string Method;
  std::string Address;
  std::string Host;
  bool ThirdParty = false;
  bool MainResource = false;
  std::string Type;  // the answer's MIME type, as the network log's Type column
  int Status = 0;
  std::string StatusText;
  std::int64_t BodySize = -1;     // bytes over the wire, -1 unknown
  std::int64_t ContentSize = -1;  // decoded, -1 unknown
  // From the start: the answer's first byte and the end, microseconds; -1 unknown.
  std::int64_t ResponseAfterUs = -1;
  std::int64_t EndAfterUs = -1;
  std::string RedirectTo;
  TRecordOutcome Outcome = TRecordOutcome::Done;
  std::string Message;  // the engine's text for a failure
  // "Name: value" lines, credentials already replaced (engine/header_lines.h).
  std::string RequestHeaders;
  std::string ResponseHeaders;
};

enum class TRecordState {
  Starting,   // the file is being opened
  Recording,
  Paused,     // the disk is full (or the file is held by another writer): retried
  Unavailable // the file could not be opened at all
};

struct TRecordStatus {
  TRecordState State = TRecordState::Starting;
  // For the record's window; empty when there is nothing to say.
  std::string Message;
};

struct TRecordSearch {
  std::string Words;  // matched against addresses, hosts and titles (prefixes)
  std::string Host;   // the visit's host, or a subdomain of it; empty: any
  std::optional<std::int64_t> FromUs;  // visits started at or after
  std::optional<std::int64_t> ToUs;    // visits started before
  std::size_t Limit = 500;
};
// "word word host:example.com": the host: term taken out of the words.
TRecordSearch ParseRecordSearch(const std::string& aText);

// A visit of another site that requested a host, with how often.
struct TRecordHostVisit {
  TRecordVisit Visit;
  std::int64_t Requests = 0;
};

// A third-party host a site's pages requested.
struct TRecordTalkedTo {
  std::string Host;
  std::int64_t Requests = 0;
  std::int64_t Visits = 0;
  std::int64_t Blocked = 0;
};

struct TRecordOptions {
  std::string FileName;  // <profile>/record.sqlite
  std::chrono::milliseconds BatchInterval{250};
  std::chrono::hours MaxAge{24 * 30};
  std::int64_t MaxBytes = std::int64_t{256} << 20;
  // How often the age and size are enforced besides at the start.
  std::chrono::milliseconds RetentionInterval{std::chrono::minutes(10)};
  // How soon a batch refused (disk full, file busy) is tried again.
  std::chrono::milliseconds RetryInterval{std::chrono::seconds(2)};
  // Writes waiting while paused; past this the oldest requests are dropped.
  std::size_t MaxPending = 200000;
  // An SQLite VFS by name (tests inject failures through one); empty: the default.
  std::string Vfs;
  // Called on the writer thread whenever the state or message changes.
  std::function<void(const TRecordStatus&)> OnStatus;
};

// The site (registrable domain, "example.co.uk") of a host; the host itself
// for an address, localhost or a public suffix.
std::string RecordSiteOf(const std::string& aHost);

class TRecordStore {
 public:
  // Opens (or creates) the file on the writer thread; the calls below may be
  // made at once and wait for it where they must.
  explicit TRecordStore(TRecordOptions aOptions);
  ~TRecordStore();  // writes what is queued, then closes
  TRecordStore(const TRecordStore&) = delete;
  TRecordStore& operator=(const TRecordStore&) = delete;

  // --- writing: queued, never blocks on the disk --------------------------------
  // A token for a visit about to begin; rows refer to the visit by it.
  std::uint64_t NewVisitToken();
  void BeginVisit(std::uint64_t aToken, const TRecordVisit& aVisit);
  struct TVisitChange {
    std::optional<std::string> FinalAddress;  // host and site follow it
    std::optional<std::string> Title;
    std::optional<int> Status;
    std::optional<std::string> CertificateSha256;
  };
  void UpdateVisit(std::uint64_t aToken, TVisitChange aChange);
  void AddRequest(std::uint64_t aToken, TRecordRequest aRequest);
  void ClearAll();
  // Every visit of aHost's site.
  void ClearSite(const std::string& aHost);
  // Age and size now, in the background.
  void EnforceRetention();
  // Waits until everything queued so far is committed (or refused); false on
  // refusal or timeout.
  bool Flush(std::chrono::milliseconds aTimeout = std::chrono::seconds(10));

  TRecordStatus Status() const;
  // Messages of faults met at opening (the file moved aside), once each.
  std::vector<std::string> TakeMessages();
  const std::string& FileName() const { return FOptions.FileName; }

  // --- reading: on the reading connection, the caller's thread ---------------
  std::vector<TRecordVisit> Search(const TRecordSearch& aSearch) const;
  std::optional<TRecordVisit> Visit(std::int64_t aId) const;
  std::vector<TRecordRequest> Requests(std::int64_t aVisit) const;
  // Visits of sites other than aHost's whose pages requested aHost, newest first.
  std::vector<TRecordHostVisit> SitesThatTalkedTo(const std::string& aHost, std::size_t aLimit = 500) const;
  // Third-party hosts the pages of aHost's site requested, most requested first.
  std::vector<TRecordTalkedTo> WhatSiteTalkedTo(const std::string& aHost) const;
  struct TTotals {
    std::int64_t Visits = 0;
    std::int64_t Requests = 0;
    std::int64_t FileBytes = 0;  // the file and its write-ahead log
  };
  TTotals Totals() const;

 private:
  struct TBegin {
    std::uint64_t Token;
    TRecordVisit Visit;
  };
  struct TUpdate {
    std::uint64_t Token;
    TVisitChange Change;
  };
  struct TAdd {
    std::uint64_t Token;
    TRecordRequest Request;
  };
  struct TClear {
    std::string Site;  // empty: everything
  };
  struct TRetention {};
  struct TFlushMark {
    std::uint64_t Number;
  };
  using TOp = std::variant<TBegin, TUpdate, TAdd, TClear, TRetention, TFlushMark>;

  void Push(TOp aOp, bool aUrgent);
  void Run();
  bool OpenFile();
  bool OpenConnections(std::string& aError, bool& aUnreadable, bool& aNewer);
  void CloseConnections();
  void MoveAside(const std::string& aWhy);
  // False (and the batch kept) when SQLite refused it.
  bool WriteBatch(std::vector<TOp>& aBatch, int& aError);
  void Apply(TOp& aOp, std::vector<std::uint64_t>& aNewTokens);
  void Retain();
  void SetStatus(TRecordState aState, const std::string& aMessage);
  std::int64_t UsedBytes();
  void WaitOpen() const;

  TRecordOptions FOptions;
  std::atomic<std::uint64_t> FNextToken{1};

  mutable std::mutex FMutex;  // the queue, the status, the messages
  std::condition_variable FWake;
  mutable std::condition_variable FDone;
  std::deque<TOp> FQueue;
  bool FUrgent = false;
  bool FStop = false;
  bool FOpened = false;  // the writer's open ended (well or not)
  std::uint64_t FNextFlush = 1;
  std::uint64_t FFlushedThrough = 0;
  bool FLastBatchFailed = false;
  TRecordStatus FStatus;
  std::vector<std::string> FMessages;

  // The writer thread's own.
  sqlite3* FWriter = nullptr;
  std::unordered_map<std::uint64_t, std::int64_t> FVisitIds;
  std::deque<std::uint64_t> FVisitOrder;
  std::size_t FAddedSinceRetention = 0;

  mutable std::mutex FReadMutex;
  sqlite3* FReader = nullptr;

  std::thread FThread;
};
