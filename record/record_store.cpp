/*
 * Keeps visits and their requests in an SQLite file, written by one background thread and read by
 * any caller. The public writing methods only queue operations; Run gathers them into batches,
 * WriteBatch applies each batch in one transaction, and Retain deletes old visits. FMutex guards
 * the queue, the status and the flush numbers, while FReadMutex guards the second connection,
 * which the queries use. Callers name a visit by a token, which Apply turns into a row id, so a
 * visit must be begun before it is updated or given requests. Queries wait until the first opening
 * has ended, well or not.
 */
#include "record/record_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <utility>

#include <glib.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>
#include <sqlite3.h>

#include "common/debug_log.h"

namespace {

// The search tables hold an index but no text of their own, reading it from visits and requests by
// row id; the triggers keep them in step. A 'delete' entry must carry the old values exactly, or
// the index goes wrong. The update trigger names its columns, so that the counters raised for each
// new request do not index the visit again. Deleting a request does not lower the counters, since
// here requests leave only along with their visits.
constexpr const char* kSchema = R"sql(
CREATE TABLE visits(
  id INTEGER PRIMARY KEY,
  started_us INTEGER NOT NULL,
  window INTEGER NOT NULL,
  address TEXT NOT NULL,
  final_address TEXT NOT NULL,
  title TEXT NOT NULL DEFAULT '',
  status INTEGER NOT NULL DEFAULT 0,
  host TEXT NOT NULL DEFAULT '',
  site TEXT NOT NULL DEFAULT '',
  certificate_sha256 TEXT,
  request_count INTEGER NOT NULL DEFAULT 0,
  blocked_count INTEGER NOT NULL DEFAULT 0);
CREATE INDEX visits_started ON visits(started_us);
CREATE INDEX visits_host ON visits(host);
CREATE INDEX visits_site ON visits(site);
CREATE TABLE requests(
  id INTEGER PRIMARY KEY,
  visit INTEGER NOT NULL REFERENCES visits(id) ON DELETE CASCADE,
  started_us INTEGER NOT NULL,
  method TEXT NOT NULL,
  address TEXT NOT NULL,
  host TEXT NOT NULL,
  third_party INTEGER NOT NULL,
  main_resource INTEGER NOT NULL,
  type TEXT NOT NULL,
  status INTEGER NOT NULL,
  status_text TEXT NOT NULL,
  body_size INTEGER NOT NULL,
  content_size INTEGER NOT NULL,
  response_after_us INTEGER NOT NULL,
  end_after_us INTEGER NOT NULL,
  redirect_to TEXT NOT NULL,
  outcome TEXT NOT NULL,
  message TEXT NOT NULL,
  request_headers TEXT NOT NULL,
  response_headers TEXT NOT NULL);
CREATE INDEX requests_visit ON requests(visit);
CREATE INDEX requests_host ON requests(host, visit);
CREATE VIRTUAL TABLE visits_search USING fts5(title, address, final_address, host,
  content='visits', content_rowid='id');
CREATE VIRTUAL TABLE requests_search USING fts5(address, host, content='requests', content_rowid='id');
CREATE TRIGGER visits_search_insert AFTER INSERT ON visits BEGIN
  INSERT INTO visits_search(rowid, title, address, final_address, host)
    VALUES (new.id, new.title, new.address, new.final_address, new.host);
END;
CREATE TRIGGER visits_search_delete AFTER DELETE ON visits BEGIN
  INSERT INTO visits_search(visits_search, rowid, title, address, final_address, host)
    VALUES ('delete', old.id, old.title, old.address, old.final_address, old.host);
END;
CREATE TRIGGER visits_search_update AFTER UPDATE OF title, address, final_address, host ON visits BEGIN
  INSERT INTO visits_search(visits_search, rowid, title, address, final_address, host)
    VALUES ('delete', old.id, old.title, old.address, old.final_address, old.host);
  INSERT INTO visits_search(rowid, title, address, final_address, host)
    VALUES (new.id, new.title, new.address, new.final_address, new.host);
END;
CREATE TRIGGER requests_insert AFTER INSERT ON requests BEGIN
  INSERT INTO requests_search(rowid, address, host) VALUES (new.id, new.address, new.host);
  UPDATE visits SET request_count = request_count + 1,
    blocked_count = blocked_count + (new.outcome IN ('content-filtered', 'blocked-media'))
    WHERE id = new.visit;
END;
CREATE TRIGGER requests_delete AFTER DELETE ON requests BEGIN
  INSERT INTO requests_search(requests_search, rowid, address, host) VALUES ('delete', old.id, old.address, old.host);
END;
)sql";

// ReadVisit takes these by position, so the order must change in both places. The table must be
// named v in the query; r3 is kept for the inner count of distinct third-party hosts.
constexpr const char* kVisitColumns =
    "v.id, v.started_us, v.window, v.address, v.final_address, v.title, v.status, v.host, v.site, "
    "coalesce(v.certificate_sha256, ''), v.request_count, v.blocked_count, "
    "(SELECT count(DISTINCT r3.host) FROM requests r3 WHERE r3.visit = v.id AND r3.third_party)";

// Requests reads these by position, from 0 for id to 19 for response_headers.
constexpr const char* kRequestColumns =
    "id, visit, started_us, method, address, host, third_party, main_resource, type, status, status_text, "
    "body_size, content_size, response_after_us, end_after_us, redirect_to, outcome, message, request_headers, "
    "response_headers";

// Carries SQLite's result code along with the text, because OpenConnections and Run choose what to
// do next by the code.
struct TSqliteError : std::runtime_error {
  TSqliteError(int aCode, const std::string& aText) : std::runtime_error(aText), Code(aCode) {}
  int Code;
};

// One prepared statement, finalized with its owner.
class TStatement {
 public:
  // Throwing here skips the destructor, which loses nothing: after a failed prepare there is no
  // statement to finalize.
  TStatement(sqlite3* aDb, const std::string& aSql) : FDb(aDb) {
    const int rc = sqlite3_prepare_v2(aDb, aSql.c_str(), -1, &FStmt, nullptr);
    if (rc != SQLITE_OK) throw TSqliteError(rc, sqlite3_errmsg(aDb));
  }
  ~TStatement() { sqlite3_finalize(FStmt); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  TStatement& Bind(int aIndex, std::int64_t aValue) {
    sqlite3_bind_int64(FStmt, aIndex, aValue);
    return *this;
  }
  TStatement& Bind(int aIndex, const std::string& aValue) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary such as RecordSiteOf's
    // result may be bound and be gone before the step.
    sqlite3_bind_text(FStmt, aIndex, aValue.data(), static_cast<int>(aValue.size()), SQLITE_TRANSIENT);
    return *this;
  }
  TStatement& BindNull(int aIndex) {
    sqlite3_bind_null(FStmt, aIndex);
    return *this;
  }
  // True while there is a row; throws on an error.
  bool Step() {
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw TSqliteError(rc, sqlite3_errmsg(FDb));
  }
  // The statement's result code, for a step whose failure is expected.
  int StepCode() { return sqlite3_step(FStmt); }
  std::int64_t Int(int aColumn) const { return sqlite3_column_int64(FStmt, aColumn); }
  std::string Text(int aColumn) const {
    const auto* text = sqlite3_column_text(FStmt, aColumn);
    // The length comes from SQLite, so text with a zero byte inside stays whole. NULL reads as
    // empty.
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(FStmt, aColumn)) : "";
  }

 private:
  sqlite3* FDb;
  sqlite3_stmt* FStmt = nullptr;
};

void Exec(sqlite3* aDb, const char* aSql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(aDb, aSql, nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    // The message belongs to SQLite and is copied before it is freed; when there is none, the
    // code's general text serves.
    std::string text = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw TSqliteError(rc, text);
  }
}

std::int64_t PragmaInt(sqlite3* aDb, const char* aPragma) {
  TStatement statement(aDb, std::string("PRAGMA ") + aPragma);
  return statement.Step() ? statement.Int(0) : 0;
}

std::int64_t NowUs() { return g_get_real_time(); }

std::int64_t FileSize(const std::string& aName) {
  struct stat info {};
  return stat(aName.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
}

// Gives the host in lower case, as the queries fold theirs, and without the brackets of an IPv6
// address: "[::1]" becomes "::1". An address that does not parse, or has no host, gives an empty
// string.
std::string HostOf(const std::string& aAddress) {
  GUri* uri = g_uri_parse(aAddress.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return "";
  const char* host = g_uri_get_host(uri);
  std::string text = host ? host : "";
  g_uri_unref(uri);
  if (text.size() > 1 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  for (char& c : text) c = g_ascii_tolower(c);
  return text;
}

// Reads thirteen columns starting at aFirst. SitesThatTalkedTo puts its own count right after
// them, at column 13.
TRecordVisit ReadVisit(const TStatement& aRow, int aFirst = 0) {
  TRecordVisit visit;
  visit.Id = aRow.Int(aFirst + 0);
  visit.StartedUs = aRow.Int(aFirst + 1);
  visit.Window = aRow.Int(aFirst + 2);
  visit.Address = aRow.Text(aFirst + 3);
  visit.FinalAddress = aRow.Text(aFirst + 4);
  visit.Title = aRow.Text(aFirst + 5);
  visit.Status = static_cast<int>(aRow.Int(aFirst + 6));
  visit.Host = aRow.Text(aFirst + 7);
  visit.Site = aRow.Text(aFirst + 8);
  visit.CertificateSha256 = aRow.Text(aFirst + 9);
  visit.RequestCount = aRow.Int(aFirst + 10);
  visit.BlockedCount = aRow.Int(aFirst + 11);
  visit.ThirdPartyHosts = aRow.Int(aFirst + 12);
  return visit;
}

// Each word a prefix, all of them required: what a search box is expected to do.
std::string MatchExpression(const std::string& aWords) {
  // Each word is quoted, with quotes inside it doubled, so that the search syntax's own signs and
  // operators count as plain text. The words red and blue become "red"* "blue"*, and the blank
  // between them means "and". Blank input gives an empty expression, which Search must leave out
  // rather than pass to MATCH.
  std::string expression;
  gchar** words = g_strsplit_set(aWords.c_str(), " \t\r\n", -1);
  for (gchar** word = words; *word; ++word) {
    std::string text;
    for (const char* c = *word; *c; ++c) {
      if (*c == '"') text += "\"\"";
      else text += *c;
    }
    if (text.empty()) continue;
    if (!expression.empty()) expression += ' ';
    expression += '"' + text + "\"*";
  }
  g_strfreev(words);
  return expression;
}

// The name lies in the record's own folder, so that moving the file there is a plain rename. Two
// moves within the same second are told apart by a number, the second ending in "-2"; the last
// return serves when 999 names are taken.
std::string DatedName(const std::string& aFileName, const std::string& aWhy) {
  g_autofree char* dir = g_path_get_dirname(aFileName.c_str());
  g_autoptr(GDateTime) now = g_date_time_new_now_local();
  g_autofree char* stamp = g_date_time_format(now, "%Y-%m-%d-%H%M%S");
  for (int n = 1; n < 1000; ++n) {
    // Appended step by step: GCC 12 takes a literal put before a temporary
    // for an overlapping copy (-Wrestrict) at -O2.
    std::string name = std::string(dir) + "/record-" + aWhy + "-" + stamp;
    if (n > 1) {
      name += '-';
      name += std::to_string(n);
    }
    name += ".sqlite";
    if (!g_file_test(name.c_str(), G_FILE_TEST_EXISTS)) return name;
  }
  return std::string(dir) + "/record-" + aWhy + "-" + stamp + "-last.sqlite";
}

}  // namespace

// These words are stored in the database, and the insert trigger and WhatSiteTalkedTo compare
// against two of them. Changing one would leave the rows already written unrecognized.
const char* RecordOutcomeName(TRecordOutcome aOutcome) {
  switch (aOutcome) {
    case TRecordOutcome::Done:
      return "done";
    case TRecordOutcome::Failed:
      return "failed";
    case TRecordOutcome::Cancelled:
      return "cancelled";
    case TRecordOutcome::CertificateError:
      return "certificate-error";
    case TRecordOutcome::ContentFiltered:
      return "content-filtered";
    case TRecordOutcome::BlockedMedia:
      return "blocked-media";
  }
  return "done";
}

std::optional<TRecordOutcome> RecordOutcomeFromName(const std::string& aName) {
  // Compares against RecordOutcomeName itself, so the two directions cannot differ. A new outcome
  // must join this list, or its rows will be read back as Done.
  for (auto outcome : {TRecordOutcome::Done, TRecordOutcome::Failed, TRecordOutcome::Cancelled,
                       TRecordOutcome::CertificateError, TRecordOutcome::ContentFiltered, TRecordOutcome::BlockedMedia})
    if (aName == RecordOutcomeName(outcome)) return outcome;
  return std::nullopt;
}

std::string RecordSiteOf(const std::string& aHost) {
  if (aHost.empty()) return "";
  GError* error = nullptr;
  const char* base = soup_tld_get_base_domain(aHost.c_str(), &error);
  if (base) return base;
  const bool unknownSuffix = error && error->domain == SOUP_TLD_ERROR && error->code == SOUP_TLD_ERROR_NO_BASE_DOMAIN;
  g_clear_error(&error);
  // A name under a suffix the list does not know (".example", ".test",
  // ".internal"): the list's own default rule, one label before the last.
  const std::size_t last = aHost.rfind('.');
  // "a.b.test" has its last dot at 3 and the one before at 1, so the site is "b.test". Names with
  // one dot or none, and hosts refused for another reason, such as an IP address, are their own
  // site.
  if (!unknownSuffix || last == std::string::npos || last == 0) return aHost;
  const std::size_t before = aHost.rfind('.', last - 1);
  return before == std::string::npos ? aHost : aHost.substr(before + 1);
}

// Splits typed text at blanks: "Host:B.test red blue" gives the host "b.test" and the words "red
// blue". A later host: term replaces an earlier one, and a bare "host:" leaves the host empty,
// which Search takes as no condition.
TRecordSearch ParseRecordSearch(const std::string& aText) {
  TRecordSearch search;
  gchar** terms = g_strsplit_set(aText.c_str(), " \t\r\n", -1);
  for (gchar** term = terms; *term; ++term) {
    const std::string text = *term;
    if (text.empty()) continue;
    if (g_ascii_strncasecmp(text.c_str(), "host:", 5) == 0) {
      search.Host = text.substr(5);
      for (char& c : search.Host) c = g_ascii_tolower(c);
      continue;
    }
    if (!search.Words.empty()) search.Words += ' ';
    search.Words += text;
  }
  g_strfreev(terms);
  return search;
}

TRecordStore::TRecordStore(TRecordOptions aOptions) : FOptions(std::move(aOptions)) {
  // Started in the body, when the members are all constructed, because Run uses them at once.
  FThread = std::thread([this] { Run(); });
}

// Run makes one more pass after FStop is set, so what was queued before is still tried. The
// connections are closed after the join, as the thread uses the writer until then.
TRecordStore::~TRecordStore() {
  {
    std::lock_guard lock(FMutex);
    FStop = true;
  }
  FWake.notify_all();
  FThread.join();
  CloseConnections();
}

// Gives a caller a name for the visit at once, before the thread has made its row.
std::uint64_t TRecordStore::NewVisitToken() { return FNextToken++; }

// Urgent work ends the gathering of a batch, and also the wait between retries while recording is
// paused.
void TRecordStore::Push(TOp aOp, bool aUrgent) {
  {
    std::lock_guard lock(FMutex);
    FQueue.push_back(std::move(aOp));
    if (aUrgent) FUrgent = true;
  }
  FWake.notify_all();
}

void TRecordStore::BeginVisit(std::uint64_t aToken, const TRecordVisit& aVisit) { Push(TBegin{aToken, aVisit}, false); }

void TRecordStore::UpdateVisit(std::uint64_t aToken, TVisitChange aChange) {
  Push(TUpdate{aToken, std::move(aChange)}, false);
}

void TRecordStore::AddRequest(std::uint64_t aToken, TRecordRequest aRequest) {
  Push(TAdd{aToken, std::move(aRequest)}, false);
}

void TRecordStore::ClearAll() { Push(TClear{}, true); }

void TRecordStore::ClearSite(const std::string& aHost) {
  const std::string site = RecordSiteOf(aHost);
  // An empty site must not be queued: a TClear without a site deletes the whole record.
  if (!site.empty()) Push(TClear{site}, true);
}

void TRecordStore::EnforceRetention() { Push(TRetention{}, true); }

// The mark goes through the queue behind everything pushed before it, and its number is taken
// under the same lock, so numbers rise in queue order. The result is false when the time runs out,
// and also when the batch holding the mark was not written, as while recording is paused or no
// file is open.
bool TRecordStore::Flush(std::chrono::milliseconds aTimeout) {
  std::unique_lock lock(FMutex);
  const std::uint64_t number = FNextFlush++;
  FQueue.push_back(TFlushMark{number});
  FUrgent = true;
  FWake.notify_all();
  if (!FDone.wait_for(lock, aTimeout, [&] { return FFlushedThrough >= number; })) return false;
  return !FLastBatchFailed;
}

TRecordStatus TRecordStore::Status() const {
  std::lock_guard lock(FMutex);
  return FStatus;
}

std::vector<std::string> TRecordStore::TakeMessages() {
  WaitOpen();
  std::lock_guard lock(FMutex);
  return std::exchange(FMessages, {});
}

// Runs on the writing thread, and calls OnStatus after letting go of FMutex so that the callback
// may ask for Status. During the opening it must not call a query or TakeMessages: those wait for
// FOpened, which this same thread sets only later. An unchanged state and message are not
// announced again.
void TRecordStore::SetStatus(TRecordState aState, const std::string& aMessage) {
  TRecordStatus status{aState, aMessage};
  {
    std::lock_guard lock(FMutex);
    if (FStatus.State == aState && FStatus.Message == aMessage) return;
    FStatus = status;
  }
  if (FOptions.OnStatus) FOptions.OnStatus(status);
}

void TRecordStore::WaitOpen() const {
  std::unique_lock lock(FMutex);
  // Ends after a failed opening too; the queries then find no reader and return empty results.
  FDone.wait(lock, [&] { return FOpened; });
}

// --- opening ----------------------------------------------------------------

bool TRecordStore::OpenConnections(std::string& aError, bool& aUnreadable, bool& aNewer) {
  // Opens both connections, the writer first. On false both are closed and the flags tell the
  // caller what to do: aNewer or aUnreadable means the file should be moved aside, neither means
  // it stays where it is, with the reason in aError.
  aUnreadable = aNewer = false;
  // Made by hand first, so that it (and the log and index SQLite makes
  // beside it with its mode) is the user's alone from the start.
  const int fd = open(FOptions.FileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    aError = "The record's file " + FOptions.FileName + " could not be opened: " + g_strerror(errno);
    return false;
  }
  // The mode given to open applies only to a file it creates; this narrows one that was already
  // there.
  fchmod(fd, 0600);
  close(fd);
  const char* vfs = FOptions.Vfs.empty() ? nullptr : FOptions.Vfs.c_str();
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(FOptions.FileName.c_str(), &FWriter, flags, vfs) != SQLITE_OK) {
    // SQLite hands out a connection even when opening fails, which holds the message and must
    // still be closed.
    aError = FWriter ? sqlite3_errmsg(FWriter) : "out of memory";
    CloseConnections();
    return false;
  }
  // Plain codes only: the comparisons with SQLITE_CONSTRAINT, SQLITE_IOERR and the others would
  // miss the extended forms.
  sqlite3_extended_result_codes(FWriter, 0);
  try {
    sqlite3_busy_timeout(FWriter, 5000);
    // The first read of the file: one that is not a database fails here.
    const std::int64_t tables = [&] {
      TStatement count(FWriter, "SELECT count(*) FROM sqlite_master");
      count.Step();
      return count.Int(0);
    }();
    std::int64_t version = PragmaInt(FWriter, "user_version");
    // Looked at before the first write, so that a newer file is moved aside as it was found.
    if (version > RecordSchemaVersion) {
      aNewer = true;
      CloseConnections();
      return false;
    }
    // This mode has to be chosen before the first table exists; without it the later
    // incremental_vacuum calls would free nothing.
    if (tables == 0) Exec(FWriter, "PRAGMA auto_vacuum = INCREMENTAL");
    {
      // With a write-ahead log the reader can go on while the writer has a transaction open.
      TStatement wal(FWriter, "PRAGMA journal_mode = WAL");
      wal.Step();
    }
    // SQLite leaves foreign keys off unless asked, for each connection. Deleting a visit relies on
    // them to take its requests along, and Apply relies on them to refuse requests whose visit is
    // gone.
    Exec(FWriter, "PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON");
    // Another process may be making the schema at the same moment: the
    // write lock decides who does, the other finds it made.
    Exec(FWriter, "BEGIN IMMEDIATE");
    // Read again under the lock, since the first reading may be out of date by now.
    version = PragmaInt(FWriter, "user_version");
    if (version == 0) {
      Exec(FWriter, kSchema);
      Exec(FWriter, ("PRAGMA user_version = " + std::to_string(RecordSchemaVersion)).c_str());
    } else if (version > RecordSchemaVersion) {
      Exec(FWriter, "ROLLBACK");
      aNewer = true;
      CloseConnections();
      return false;
    }
    Exec(FWriter, "COMMIT");
    // A check of the structure (not of every page): a file damaged inside
    // is found here rather than at the first write.
    TStatement check(FWriter, "PRAGMA quick_check(1)");
    if (check.Step() && check.Text(0) != "ok") throw TSqliteError(SQLITE_CORRUPT, check.Text(0));
  } catch (const TSqliteError& e) {
    aUnreadable = e.Code == SQLITE_NOTADB || e.Code == SQLITE_CORRUPT;
    aError = e.what();
    CloseConnections();
    return false;
  }
  // CloseConnections takes this mutex too, so the failure below closes the reader by itself
  // instead of calling it.
  std::lock_guard lock(FReadMutex);
  if (sqlite3_open_v2(FOptions.FileName.c_str(), &FReader, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, vfs) !=
      SQLITE_OK) {
    aError = FReader ? sqlite3_errmsg(FReader) : "out of memory";
    sqlite3_close_v2(FReader);
    FReader = nullptr;
    return true;  // written, if not read
  }
  sqlite3_busy_timeout(FReader, 5000);
  // The connection is opened for writing, but this makes it refuse statements that would change
  // the record.
  sqlite3_exec(FReader, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
  return true;
}

void TRecordStore::CloseConnections() {
  if (FWriter) sqlite3_close_v2(FWriter);
  FWriter = nullptr;
  std::lock_guard lock(FReadMutex);
  if (FReader) sqlite3_close_v2(FReader);
  FReader = nullptr;
}

// Both connections must be closed first. The log moves along with the file because it may hold
// commits not yet copied into it, while the shared-memory index can be rebuilt and is deleted. The
// message is kept for TakeMessages and also shown in the status.
void TRecordStore::MoveAside(const std::string& aWhy) {
  const std::string aside = DatedName(FOptions.FileName, aWhy);
  std::string message;
  if (g_rename(FOptions.FileName.c_str(), aside.c_str()) == 0) {
    g_rename((FOptions.FileName + "-wal").c_str(), (aside + "-wal").c_str());
    g_unlink((FOptions.FileName + "-shm").c_str());
    g_autofree char* base = g_path_get_basename(aside.c_str());
    message = aWhy == "newer" ? "The record was written by a newer version of Quillet. It was moved aside as "
                              : "The record could not be read. It was moved aside as ";
    message += std::string(base) + " and a new record has started.";
  } else {
    message = "The record could not be read, nor moved aside: " + std::string(g_strerror(errno));
  }
  QuilletDebugOutput("record: " + std::string(message.c_str()));
  {
    std::lock_guard lock(FMutex);
    FMessages.push_back(message);
  }
  SetStatus(TRecordState::Starting, message);
}

bool TRecordStore::OpenFile() {
  std::string error;
  bool unreadable = false, newer = false;
  bool open = OpenConnections(error, unreadable, newer);
  // One second try, on the fresh file. If the rename failed, the same file is met again and the
  // record becomes unavailable. A file that failed for another reason, such as missing rights, is
  // left in place.
  if (!open && (unreadable || newer)) {
    MoveAside(newer ? "newer" : "corrupt");
    open = OpenConnections(error, unreadable, newer);
  }
  if (!open) {
    QuilletDebugOutput("record: not opened: " + std::string(error.c_str()));
    SetStatus(TRecordState::Unavailable, "The record could not be opened: " + error);
  } else {
    std::string message;
    {
      std::lock_guard lock(FMutex);
      // The status goes on showing that the old file was moved aside, now together with the state
      // Recording.
      if (!FMessages.empty()) message = FMessages.back();
    }
    SetStatus(TRecordState::Recording, message);
  }
  {
    std::lock_guard lock(FMutex);
    FOpened = true;
  }
  FDone.notify_all();
  return open;
}

// --- writing ----------------------------------------------------------------

void TRecordStore::Apply(TOp& aOp, std::vector<std::uint64_t>& aNewTokens) {
  // Works inside WriteBatch's transaction. An operation whose token is not known is dropped
  // without an error. Flush marks and retention requests match no branch here; Run deals with
  // them.
  if (auto* begin = std::get_if<TBegin>(&aOp)) {
    const TRecordVisit& v = begin->Visit;
    // The host comes from where the visit ended, when that is known, and the site from the host,
    // so the two agree unless the caller gave them.
    const std::string host = v.Host.empty() ? HostOf(v.FinalAddress.empty() ? v.Address : v.FinalAddress) : v.Host;
    TStatement insert(FWriter,
                      "INSERT INTO visits(started_us, window, address, final_address, title, status, host, site, "
                      "certificate_sha256) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    insert.Bind(1, v.StartedUs).Bind(2, v.Window).Bind(3, v.Address);
    insert.Bind(4, v.FinalAddress.empty() ? v.Address : v.FinalAddress).Bind(5, v.Title);
    insert.Bind(6, std::int64_t{v.Status}).Bind(7, host).Bind(8, v.Site.empty() ? RecordSiteOf(host) : v.Site);
    if (v.CertificateSha256.empty())
      insert.BindNull(9);
    else
      insert.Bind(9, v.CertificateSha256);
    insert.Step();
    FVisitIds[begin->Token] = sqlite3_last_insert_rowid(FWriter);
    FVisitOrder.push_back(begin->Token);
    aNewTokens.push_back(begin->Token);
    // The tokens of long-gone pages: a request of theirs that ends this
    // late is not recorded.
    while (FVisitOrder.size() > 4096) {
      // At the 4097th token the oldest is forgotten, which keeps the map from growing for as long
      // as the program runs.
      FVisitIds.erase(FVisitOrder.front());
      FVisitOrder.pop_front();
    }
    return;
  }
  if (auto* update = std::get_if<TUpdate>(&aOp)) {
    auto it = FVisitIds.find(update->Token);
    if (it == FVisitIds.end()) return;
    const TVisitChange& c = update->Change;
    if (c.FinalAddress) {
      // A redirect may end on another host, so host and site follow the final address; searches
      // and ClearSite go by them.
      const std::string host = HostOf(*c.FinalAddress);
      TStatement set(FWriter, "UPDATE visits SET final_address = ?1, host = ?2, site = ?3 WHERE id = ?4");
      set.Bind(1, *c.FinalAddress).Bind(2, host).Bind(3, RecordSiteOf(host)).Bind(4, it->second).Step();
    }
    if (c.Title) TStatement(FWriter, "UPDATE visits SET title = ?1 WHERE id = ?2").Bind(1, *c.Title).Bind(2, it->second).Step();
    if (c.Status)
      TStatement(FWriter, "UPDATE visits SET status = ?1 WHERE id = ?2")
          .Bind(1, std::int64_t{*c.Status})
          .Bind(2, it->second)
          .Step();
    // An empty value becomes NULL, as in the insert above.
    if (c.CertificateSha256)
      TStatement(FWriter, "UPDATE visits SET certificate_sha256 = nullif(?1, '') WHERE id = ?2")
          .Bind(1, *c.CertificateSha256)
          .Bind(2, it->second)
          .Step();
    return;
  }
  if (auto* add = std::get_if<TAdd>(&aOp)) {
    auto it = FVisitIds.find(add->Token);
    if (it == FVisitIds.end()) return;
    const TRecordRequest& r = add->Request;
    TStatement insert(FWriter,
                      "INSERT INTO requests(visit, started_us, method, address, host, third_party, main_resource, "
                      "type, status, status_text, body_size, content_size, response_after_us, end_after_us, "
                      "redirect_to, outcome, message, request_headers, response_headers) VALUES (?1, ?2, ?3, ?4, ?5, "
                      "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)");
    insert.Bind(1, it->second).Bind(2, r.StartedUs).Bind(3, r.Method).Bind(4, r.Address);
    insert.Bind(5, r.Host.empty() ? HostOf(r.Address) : r.Host).Bind(6, std::int64_t{r.ThirdParty});
    insert.Bind(7, std::int64_t{r.MainResource}).Bind(8, r.Type).Bind(9, std::int64_t{r.Status});
    insert.Bind(10, r.StatusText).Bind(11, r.BodySize).Bind(12, r.ContentSize).Bind(13, r.ResponseAfterUs);
    insert.Bind(14, r.EndAfterUs).Bind(15, r.RedirectTo).Bind(16, std::string(RecordOutcomeName(r.Outcome)));
    insert.Bind(17, r.Message).Bind(18, r.RequestHeaders).Bind(19, r.ResponseHeaders);
    // A visit cleared meanwhile refuses its late requests; the rest of the batch stands.
    const int rc = insert.StepCode();
    // A failed constraint undoes this one statement and leaves the transaction open, which is why
    // the code is looked at here instead of letting Step throw.
    if (rc == SQLITE_CONSTRAINT) return;
    if (rc != SQLITE_DONE) throw TSqliteError(rc, sqlite3_errmsg(FWriter));
    ++FAddedSinceRetention;
    return;
  }
  if (auto* clear = std::get_if<TClear>(&aOp)) {
    if (clear->Site.empty()) {
      // The tokens go as well, so pages still open add nothing more to the record until a new
      // visit begins.
      Exec(FWriter, "DELETE FROM requests; DELETE FROM visits");
      FVisitIds.clear();
      FVisitOrder.clear();
    } else {
      TStatement(FWriter, "DELETE FROM visits WHERE site = ?1").Bind(1, clear->Site).Step();
    }
    return;
  }
}

// The batch is written whole or not at all, so Run can offer the same operations again after a
// failure. BEGIN IMMEDIATE takes the write lock at the start, so a file held by another process is
// noticed before anything is applied.
bool TRecordStore::WriteBatch(std::vector<TOp>& aBatch, int& aError) {
  std::vector<std::uint64_t> newTokens;
  aError = SQLITE_OK;
  try {
    Exec(FWriter, "BEGIN IMMEDIATE");
    try {
      for (auto& op : aBatch) Apply(op, newTokens);
      Exec(FWriter, "COMMIT");
    } catch (...) {
      // The result is ignored on purpose: SQLite may have rolled back by itself already, and a
      // second error thrown here would hide the first.
      sqlite3_exec(FWriter, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  } catch (const TSqliteError& e) {
    aError = e.Code;
    // Their rows were rolled back, so the ids mean nothing now. A retry applies the same TBegin
    // again and enters the new id.
    for (auto token : newTokens) FVisitIds.erase(token);
    // The order list keeps the dropped tokens; erasing a missing key is harmless.
    QuilletDebugOutput("record: a batch of " + std::to_string(aBatch.size()) + " was refused: " + std::string(e.what()));
    return false;
  }
  return true;
}

// Free pages are left out, because deleting rows frees pages without making the file smaller. With
// 1000 pages of 4096 bytes and 200 free, 3276800 bytes are in use.
std::int64_t TRecordStore::UsedBytes() {
  return (PragmaInt(FWriter, "page_count") - PragmaInt(FWriter, "freelist_count")) * PragmaInt(FWriter, "page_size");
}

// Deletes by age first, then by size, and the requests go with their visits. An error ends the
// round, keeps what was already deleted, and leaves the rest to the next one. Runs on the writing
// thread, outside a batch's transaction.
void TRecordStore::Retain() {
  bool deleted = false;
  try {
    const std::int64_t cutoff =
        NowUs() - std::chrono::duration_cast<std::chrono::microseconds>(FOptions.MaxAge).count();
    // In slices, each its own transaction, so that a page's writes are not
    // held up behind a large clean-up.
    for (int slice = 0; slice < 100000; ++slice) {
      TStatement old(FWriter,
                     "DELETE FROM visits WHERE id IN (SELECT id FROM visits WHERE started_us < ?1 "
                     "ORDER BY started_us LIMIT 200)");
      old.Bind(1, cutoff).Step();
      // A slice that deletes nothing means that no visit is older than the cutoff. A visit exactly
      // at the cutoff stays.
      if (sqlite3_changes(FWriter) == 0) break;
      deleted = true;
    }
    std::int64_t used = UsedBytes();
    for (int round = 0; round < 64 && used > FOptions.MaxBytes; ++round) {
      const std::int64_t visits = [&] {
        TStatement count(FWriter, "SELECT count(*) FROM visits");
        count.Step();
        return count.Int(0);
      }();
      if (visits == 0) break;
      // The share of the visits by which the file is over, a little more:
      // the oldest go first.
      const double over = static_cast<double>(used - FOptions.MaxBytes) / static_cast<double>(used);
      // With 600 MB used and 500 allowed, a sixth is over; of 1000 visits that is 183 after the
      // extra tenth, plus 1, so 184 go. The 1 makes each round delete something even when the
      // share rounds to 0. Visits differ in size, so the use is measured again and up to 64 rounds
      // are made.
      const std::int64_t count = std::clamp<std::int64_t>(static_cast<std::int64_t>(visits * over * 1.1) + 1, 1, visits);
      TStatement oldest(FWriter,
                        "DELETE FROM visits WHERE id IN (SELECT id FROM visits ORDER BY started_us, id LIMIT ?1)");
      oldest.Bind(1, count).Step();
      deleted = true;
      // The search indexes keep deleted rows' entries until merged.
      Exec(FWriter,
           "INSERT INTO visits_search(visits_search) VALUES ('optimize'); "
           "INSERT INTO requests_search(requests_search) VALUES ('optimize')");
      used = UsedBytes();
    }
    if (deleted) {
      // Hands the freed pages back to the file system, then copies the log into the file and cuts
      // it to nothing, since the log takes up disk space too.
      Exec(FWriter, "PRAGMA incremental_vacuum");
      sqlite3_wal_checkpoint_v2(FWriter, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }
  } catch (const TSqliteError& e) {
    QuilletDebugOutput("record: retention stopped: " + std::string(e.what()));
  }
  FAddedSinceRetention = 0;
}

// The writing thread's loop: wait, take the whole queue, write it, look after retention, answer
// Flush. The batch outlives a pass only while recording is paused; in the other cases it is empty
// again at the end, whether written or dropped. The waiting is done under FMutex and the database
// work outside it, so callers can go on queueing during a slow write.
void TRecordStore::Run() {
  const bool open = OpenFile();
  using TClock = std::chrono::steady_clock;
  if (open) Retain();
  auto nextRetention = TClock::now() + FOptions.RetentionInterval;
  auto retryAt = TClock::time_point::max();
  std::vector<TOp> batch;
  bool paused = false;
  for (;;) {
    bool stopping = false;
    {
      std::unique_lock lock(FMutex);
      if (batch.empty()) {
        // Without a file there is nothing to retain, so the thread sleeps until work or the stop
        // arrives.
        const auto wake = open ? nextRetention : TClock::time_point::max();
        FWake.wait_until(lock, wake, [&] { return FStop || !FQueue.empty(); });
        // The batch gathers for BatchInterval after its first write, unless
        // someone waits for it.
        if (!FQueue.empty() && !FStop && !FUrgent) {
          const auto until = TClock::now() + FOptions.BatchInterval;
          FWake.wait_until(lock, until, [&] { return FStop || FUrgent || FQueue.size() >= 20000; });
        }
      } else {
        // A batch is left over from a failed write. New operations do not end this wait; they
        // gather in the queue and are added behind the old ones, so the order holds.
        FWake.wait_until(lock, retryAt, [&] { return FStop || FUrgent; });
      }
      while (!FQueue.empty()) {
        batch.push_back(std::move(FQueue.front()));
        FQueue.pop_front();
      }
      FUrgent = false;
      // Read under the same lock that emptied the queue, so nothing queued before the stop is
      // missed.
      stopping = FStop;
    }
    bool ok = false;
    bool retention = false, cleared = false;
    std::uint64_t lastMark = 0;
    // Noted before writing, because a written batch is cleared. A retried batch still holds its
    // marks and requests, so they are seen again.
    for (const auto& op : batch) {
      if (std::holds_alternative<TRetention>(op)) retention = true;
      if (std::holds_alternative<TClear>(op)) cleared = true;
      if (const auto* mark = std::get_if<TFlushMark>(&op)) lastMark = std::max(lastMark, mark->Number);
    }
    int error = SQLITE_OK;
    if (!batch.empty() && FWriter) ok = WriteBatch(batch, error);
    // Without a writer the operations are dropped, so memory does not fill up with what cannot be
    // stored.
    if (ok || !FWriter) {
      batch.clear();
      if (paused && ok) {
        paused = false;
        SetStatus(TRecordState::Recording, "Recording has resumed.");
      }
    } else if (!batch.empty()) {
      // These conditions may pass by themselves, so the batch is kept and tried again after
      // RetryInterval, or sooner when something urgent is queued.
      if (error == SQLITE_FULL || error == SQLITE_BUSY || error == SQLITE_LOCKED || error == SQLITE_IOERR) {
        paused = true;
        SetStatus(TRecordState::Paused, error == SQLITE_FULL
                                            ? "The disk is full: recording is paused until there is space again."
                                        : error == SQLITE_IOERR
                                            ? "The record's file could not be written: recording is paused."
                                            : "The record is held by another Quillet: recording is paused.");
        retryAt = TClock::now() + FOptions.RetryInterval;
        // What waits is bounded: the oldest requests go first.
        std::size_t over = batch.size() > FOptions.MaxPending ? batch.size() - FOptions.MaxPending : 0;
        for (auto it = batch.begin(); over > 0 && it != batch.end();) {
          if (std::holds_alternative<TAdd>(*it)) {
            it = batch.erase(it);
            --over;
          } else {
            ++it;
          }
        }
      } else if (error == SQLITE_CORRUPT || error == SQLITE_NOTADB) {
        // Damaged while in use: set aside like a damaged file at the start.
        CloseConnections();
        // The ids belong to the file being set aside and could name other visits in the new one.
        // Pages open at this moment therefore record nothing more until their next visit.
        FVisitIds.clear();
        FVisitOrder.clear();
        MoveAside("corrupt");
        std::string why;
        bool unreadable = false, newer = false;
        if (OpenConnections(why, unreadable, newer))
          SetStatus(TRecordState::Recording, Status().Message);
        else
          SetStatus(TRecordState::Unavailable, "The record could not be opened: " + why);
        batch.clear();
      } else {
        // A refusal that trying again will not change.
        batch.clear();
      }
    }
    // After a clear the space is given back at once instead of at the next retention.
    if (cleared && ok && FWriter) {
      sqlite3_exec(FWriter, "PRAGMA incremental_vacuum", nullptr, nullptr, nullptr);
      sqlite3_wal_checkpoint_v2(FWriter, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }
    // Due on request, by the clock, or after 20000 added requests, so a busy session cannot
    // outgrow the limit for a whole interval. It waits while paused, when its own writes would
    // likely fail too.
    if (FWriter && !paused &&
        (retention || TClock::now() >= nextRetention || FAddedSinceRetention >= 20000)) {
      Retain();
      nextRetention = TClock::now() + FOptions.RetentionInterval;
    }
    // After the retention, so that a Flush after EnforceRetention waits for it.
    if (lastMark) {
      {
        std::lock_guard lock(FMutex);
        FFlushedThrough = std::max(FFlushedThrough, lastMark);
        // The mark is answered after a failure as well, so Flush returns false at once instead of
        // waiting for its timeout.
        FLastBatchFailed = !ok;
      }
      FDone.notify_all();
    }
    // A paused batch has had its last try in this pass; if that failed, it is lost with the store.
    if (stopping) break;
  }
}

// --- reading ----------------------------------------------------------------

std::vector<TRecordVisit> TRecordStore::Search(const TRecordSearch& aSearch) const {
  // The wait comes before FReadMutex is taken, as in the other queries: the opening needs that
  // mutex to set up the reader, so waiting while holding it would block both sides. FReader is
  // tested under the mutex because the writing thread replaces it when a damaged file is set
  // aside. The parameters are numbered, so a condition left out does not shift the others.
  WaitOpen();
  std::vector<TRecordVisit> visits;
  std::lock_guard lock(FReadMutex);
  if (!FReader) return visits;
  std::string sql = std::string("SELECT ") + kVisitColumns + " FROM visits v WHERE 1";
  const std::string match = MatchExpression(aSearch.Words);
  // A visit is found by its own title and addresses or by those of one of its requests. All the
  // words must occur in the same row: one in the title and another only in a request's address do
  // not make a match.
  if (!match.empty())
    sql += " AND (v.id IN (SELECT rowid FROM visits_search WHERE visits_search MATCH ?1)"
           " OR v.id IN (SELECT r.visit FROM requests r WHERE r.id IN"
           " (SELECT rowid FROM requests_search WHERE requests_search MATCH ?1)))";
  // The dot before the name lets subdomains in without taking names that merely end alike:
  // "b.test" finds "a.b.test" but not "ab.test".
  if (!aSearch.Host.empty()) sql += " AND (v.host = ?2 OR v.host LIKE '%.' || ?2 ESCAPE '\\')";
  // The start is included and the end is not, so adjoining ranges never show a visit twice.
  if (aSearch.FromUs) sql += " AND v.started_us >= ?3";
  if (aSearch.ToUs) sql += " AND v.started_us < ?4";
  sql += " ORDER BY v.started_us DESC, v.id DESC LIMIT ?5";
  try {
    TStatement query(FReader, sql);
    if (!match.empty()) query.Bind(1, match);
    if (!aSearch.Host.empty()) {
      std::string host;
      for (char c : aSearch.Host) {
        if (c == '%' || c == '_' || c == '\\') host += '\\';
        host += g_ascii_tolower(c);
      }
      query.Bind(2, host);
    }
    if (aSearch.FromUs) query.Bind(3, *aSearch.FromUs);
    if (aSearch.ToUs) query.Bind(4, *aSearch.ToUs);
    query.Bind(5, static_cast<std::int64_t>(aSearch.Limit));
    while (query.Step()) visits.push_back(ReadVisit(query));
  } catch (const TSqliteError& e) {
    QuilletDebugOutput("record: search failed: " + std::string(e.what()));
  }
  return visits;
}

// No such visit, no reader and a failed query all give nullopt; the last is also logged.
std::optional<TRecordVisit> TRecordStore::Visit(std::int64_t aId) const {
  WaitOpen();
  std::lock_guard lock(FReadMutex);
  if (!FReader) return std::nullopt;
  try {
    TStatement query(FReader, std::string("SELECT ") + kVisitColumns + " FROM visits v WHERE v.id = ?1");
    query.Bind(1, aId);
    if (query.Step()) return ReadVisit(query);
  } catch (const TSqliteError& e) {
    QuilletDebugOutput("record: visit not read: " + std::string(e.what()));
  }
  return std::nullopt;
}

// Ordered by start time, then by id for requests that started in the same microsecond. If the
// query fails midway, the rows read so far are returned.
std::vector<TRecordRequest> TRecordStore::Requests(std::int64_t aVisit) const {
  WaitOpen();
  std::vector<TRecordRequest> requests;
  std::lock_guard lock(FReadMutex);
  if (!FReader) return requests;
  try {
    TStatement query(FReader,
                     std::string("SELECT ") + kRequestColumns + " FROM requests WHERE visit = ?1 ORDER BY started_us, id");
    query.Bind(1, aVisit);
    while (query.Step()) {
      TRecordRequest r;
      r.Id = query.Int(0);
      r.Visit = query.Int(1);
      r.StartedUs = query.Int(2);
      r.Method = query.Text(3);
      r.Address = query.Text(4);
      r.Host = query.Text(5);
      r.ThirdParty = query.Int(6) != 0;
      r.MainResource = query.Int(7) != 0;
      r.Type = query.Text(8);
      r.Status = static_cast<int>(query.Int(9));
      r.StatusText = query.Text(10);
      r.BodySize = query.Int(11);
      r.ContentSize = query.Int(12);
      r.ResponseAfterUs = query.Int(13);
      r.EndAfterUs = query.Int(14);
      r.RedirectTo = query.Text(15);
      // A word this code does not know is shown as Done, so one odd row does not spoil the list.
      r.Outcome = RecordOutcomeFromName(query.Text(16)).value_or(TRecordOutcome::Done);
      r.Message = query.Text(17);
      r.RequestHeaders = query.Text(18);
      r.ResponseHeaders = query.Text(19);
      requests.push_back(std::move(r));
    }
  } catch (const TSqliteError& e) {
    QuilletDebugOutput("record: requests not read: " + std::string(e.what()));
  }
  return requests;
}

// The host must match exactly, without its subdomains, and visits to its own site are left out, so
// only pages of other sites appear. Grouping by visit gives one row for each, newest first, with
// the number of its requests to that host.
std::vector<TRecordHostVisit> TRecordStore::SitesThatTalkedTo(const std::string& aHost, std::size_t aLimit) const {
  WaitOpen();
  std::vector<TRecordHostVisit> visits;
  std::lock_guard lock(FReadMutex);
  if (!FReader) return visits;
  try {
    TStatement query(FReader, std::string("SELECT ") + kVisitColumns +
                                  ", count(*) FROM requests r JOIN visits v ON v.id = r.visit"
                                  " WHERE r.host = ?1 AND v.site <> ?2 GROUP BY v.id"
                                  " ORDER BY v.started_us DESC, v.id DESC LIMIT ?3");
    std::string host = aHost;
    for (char& c : host) c = g_ascii_tolower(c);
    query.Bind(1, host).Bind(2, RecordSiteOf(host)).Bind(3, static_cast<std::int64_t>(aLimit));
    while (query.Step()) visits.push_back({ReadVisit(query), query.Int(13)});
  } catch (const TSqliteError& e) {
    QuilletDebugOutput("record: host report failed: " + std::string(e.what()));
  }
  return visits;
}

// The reverse view: for the site that aHost belongs to, each third-party host with its requests,
// the distinct visits that made them and how many were blocked. The comparison in the sum counts
// as 1 or 0. The busiest hosts come first, equal ones by name.
std::vector<TRecordTalkedTo> TRecordStore::WhatSiteTalkedTo(const std::string& aHost) const {
  WaitOpen();
  std::vector<TRecordTalkedTo> hosts;
  std::lock_guard lock(FReadMutex);
  if (!FReader) return hosts;
  try {
    TStatement query(FReader,
                     "SELECT r.host, count(*), count(DISTINCT r.visit),"
                     " sum(r.outcome IN ('content-filtered', 'blocked-media'))"
                     " FROM requests r JOIN visits v ON v.id = r.visit"
                     " WHERE v.site = ?1 AND r.third_party GROUP BY r.host ORDER BY 2 DESC, 1");
    std::string host = aHost;
    for (char& c : host) c = g_ascii_tolower(c);
    query.Bind(1, RecordSiteOf(host));
    while (query.Step()) hosts.push_back({query.Text(0), query.Int(1), query.Int(2), query.Int(3)});
  } catch (const TSqliteError& e) {
    QuilletDebugOutput("record: site report failed: " + std::string(e.what()));
  }
  return hosts;
}

TRecordStore::TTotals TRecordStore::Totals() const {
  WaitOpen();
  TTotals totals;
  // The log is added because recent writes may still lie there; a missing file counts as 0. The
  // sizes are returned even when there is no reader to count the rows.
  totals.FileBytes = FileSize(FOptions.FileName) + FileSize(FOptions.FileName + "-wal");
  std::lock_guard lock(FReadMutex);
  if (!FReader) return totals;
  try {
    TStatement query(FReader, "SELECT (SELECT count(*) FROM visits), (SELECT count(*) FROM requests)");
    if (query.Step()) {
      totals.Visits = query.Int(0);
      totals.Requests = query.Int(1);
    }
  } catch (const TSqliteError& e) {
    QuilletDebugOutput("record: totals not read: " + std::string(e.what()));
  }
  return totals;
}
