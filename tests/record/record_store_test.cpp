// The record's store: its file, its batches, its retention, its faults and
// its queries, read back through the store and through an independent reader.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <sqlite3.h>

#include "record/record_store.h"
#include "tests/record/failing_vfs.h"
#include "tests/record/record_test_support.h"

namespace {

// The 64-bit first factor keeps the product from overflowing an int: a day is 86,400,000,000
// microseconds.
constexpr std::int64_t kDayUs = std::int64_t{24} * 3600 * 1000000;

std::int64_t Now() { return g_get_real_time(); }

unsigned ModeOf(const std::string& aFile) {
  struct stat info {};
  // The normal path is masked to 0777 and cannot give this value, so a missing file fails a
  // comparison with 0600 instead of passing by chance.
  if (stat(aFile.c_str(), &info) != 0) return 07777;
  return info.st_mode & 0777;
}

std::int64_t SizeOf(const std::string& aFile) {
  struct stat info {};
  return stat(aFile.c_str(), &info) == 0 ? info.st_size : -1;
}

// A visit with aRequests requests, written through aStore.
std::uint64_t AddVisit(TRecordStore& aStore, const std::string& aAddress, std::int64_t aStartedUs,
                       const std::string& aTitle, const std::vector<TRecordRequest>& aRequests) {
  // The token ties the requests to their visit, so BeginVisit comes before the first AddRequest.
  // Nothing here waits for the file; callers flush before they read.
  const std::uint64_t token = aStore.NewVisitToken();
  aStore.BeginVisit(token, MakeVisit(aAddress, aStartedUs, aTitle));
  for (const auto& request : aRequests) aStore.AddRequest(token, request);
  return token;
}

std::vector<std::string> Titles(const std::vector<TRecordVisit>& aVisits) {
  std::vector<std::string> titles;
  for (const auto& visit : aVisits) titles.push_back(visit.Title);
  return titles;
}

TEST(RecordStore, CreatesTheSchemaInWalModeReadableByTheUserOnly) {
  TTempProfile profile;
  TRecordStore store(StoreOptions(profile));
  AddVisit(store, "https://example.com/", Now(), "Example", {MakeRequest("https://example.com/", Now())});
  ASSERT_TRUE(store.Flush(std::chrono::minutes(2)));
  EXPECT_EQ(store.Status().State, TRecordState::Recording);
  EXPECT_TRUE(store.TakeMessages().empty());

  // Read while the store is still open, because SQLite removes the -wal and -shm files when the
  // last connection closes and their modes are checked below. The '_search_' filter drops the
  // full-text index's internal tables, such as requests_search_data, but keeps requests_search
  // itself.
  const std::string out = PythonSqlite(profile.File(),
                                       "print(db.execute('PRAGMA user_version').fetchone()[0])\n"
                                       "print(db.execute('PRAGMA journal_mode').fetchone()[0])\n"
                                       "names = [r[0] for r in db.execute(\"SELECT name FROM sqlite_master WHERE "
                                       "type IN ('table') ORDER BY name\")]\n"
                                       "print(' '.join(n for n in names if '_search_' not in n))\n"
                                       "cols = [r[1] for r in db.execute('PRAGMA table_info(requests)')]\n"
                                       "print(' '.join(cols))\n");
  EXPECT_EQ(out,
            "1\nwal\nrequests requests_search visits visits_search\n"
            "id visit started_us method address host third_party main_resource type status status_text body_size "
            "content_size response_after_us end_after_us redirect_to outcome message request_headers "
            "response_headers\n");
  // The side files hold recorded data or its index too, so they need the same 0600 as the
  // database, which is the empty suffix.
  for (const std::string suffix : {"", "-wal", "-shm"}) {
    EXPECT_EQ(ModeOf(profile.File() + suffix), 0600u) << suffix;
  }
}

TEST(RecordStore, ABatchIsInTheFileForAnotherReaderWithinASecond) {
  TTempProfile profile;
  TRecordStore store(StoreOptions(profile));
  ASSERT_TRUE(store.Flush(std::chrono::minutes(2)));  // the file exists and is made
  sqlite3* reader = nullptr;
  // Opened before the visit is added, so a connection that already exists has to see the new
  // batch.
  ASSERT_EQ(sqlite3_open_v2(profile.File().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  const auto written = std::chrono::steady_clock::now();
  AddVisit(store, "https://example.com/", Now(), "Example",
           {MakeRequest("https://example.com/", Now()), MakeRequest("https://example.com/a.css", Now())});
  // No Flush: the writer's own batch must bring it.
  int count = 0;
  const auto deadline = written + std::chrono::seconds(5);
  // The loop waits up to five seconds though the limit is one, which tells late from never: a
  // batch after 1.5 seconds still gives a count of 2 and fails just the time check.
  while (count < 2 && std::chrono::steady_clock::now() < deadline) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(reader, "SELECT count(*) FROM requests", -1, &statement, nullptr);
    // If preparing or stepping fails, count keeps its old value and the next round tries again.
    if (statement && sqlite3_step(statement) == SQLITE_ROW) count = sqlite3_column_int(statement, 0);
    // Ends the read transaction; a statement left open would hold the reader to its old snapshot
    // and the new rows would not appear. Finalizing null does nothing.
    sqlite3_finalize(statement);
    if (count < 2) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto seen = std::chrono::steady_clock::now() - written;
  sqlite3_close(reader);
  EXPECT_EQ(count, 2);
  EXPECT_LT(seen, std::chrono::milliseconds(1000));
}

// Three visits a day apart, with 5, 3 and 1 requests. tracker.test is a third party in the first
// two and the page itself in the last, which is what the host reports have to tell apart.
class RecordQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::int64_t now = Now();
    News = now - 3 * kDayUs;
    Shop = now - 2 * kDayUs;
    Tracker = now - kDayUs;
    AddVisit(Store, "https://news.example/", News, "Morning news",
             {MakeRequest("https://news.example/", News), MakeRequest("https://cdn.news.example/app.js", News),
              MakeRequest("https://tracker.test/pixel.gif", News, true),
              MakeRequest("https://ads.test/banner", News, true, TRecordOutcome::ContentFiltered),
              MakeRequest("https://tracker.test/again.gif", News, true)});
    AddVisit(Store, "https://shop.example.co.uk/", Shop, "Shop",
             {MakeRequest("https://shop.example.co.uk/", Shop),
              MakeRequest("https://static.shop.example.co.uk/a.png", Shop, false, TRecordOutcome::BlockedMedia),
              MakeRequest("https://tracker.test/p", Shop, true)});
    AddVisit(Store, "https://tracker.test/", Tracker, "Tracker home",
             {MakeRequest("https://tracker.test/", Tracker)});
    ASSERT_TRUE(Store.Flush(std::chrono::minutes(2)));
  }
  TTempProfile Profile;
  // Built from Profile, which therefore has to be declared before it.
  TRecordStore Store{StoreOptions(Profile)};
  // Kept as exact start times, so the date cases can put a bound precisely on a visit.
  std::int64_t News = 0, Shop = 0, Tracker = 0;
};

TEST_F(RecordQueries, VisitsComeNewestFirstWithTheirCounts) {
  const auto visits = Store.Search({});
  // The reverse of the order in which SetUp added them.
  ASSERT_EQ(Titles(visits), (std::vector<std::string>{"Tracker home", "Shop", "Morning news"}));
  const TRecordVisit& news = visits[2];
  EXPECT_EQ(news.StartedUs, News);
  EXPECT_EQ(news.Host, "news.example");
  EXPECT_EQ(news.Site, "news.example");
  EXPECT_EQ(news.RequestCount, 5);
  // The content-filtered banner. The Shop visit's blocked image counts in the same way, so both
  // kinds of blocking go into one number.
  EXPECT_EQ(news.BlockedCount, 1);
  EXPECT_EQ(news.ThirdPartyHosts, 2);  // tracker.test twice, ads.test
  // co.uk is a public suffix, so the site of shop.example.co.uk is example.co.uk and not co.uk.
  EXPECT_EQ(visits[1].Site, "example.co.uk");
  EXPECT_EQ(visits[1].BlockedCount, 1);
  const auto requests = Store.Requests(news.Id);
  ASSERT_EQ(requests.size(), 5u);
  // All five requests start at the same microsecond, so index 3 holds only if ties keep the order
  // in which they were added.
  EXPECT_EQ(requests[3].Address, "https://ads.test/banner");
  EXPECT_EQ(requests[3].Host, "ads.test");
  EXPECT_EQ(requests[3].Outcome, TRecordOutcome::ContentFiltered);
  EXPECT_TRUE(requests[3].ThirdParty);
  EXPECT_EQ(requests[0].RequestHeaders, "Accept: */*\n");
}

TEST_F(RecordQueries, SearchMatchesWordsHostsAndDates) {
  struct TCase {
    std::string Text;
    std::optional<std::int64_t> From, To;
    std::vector<std::string> Titles;
  };
  // The lower date bound is included and the upper is not: from Shop on finds Shop, up to Shop
  // does not, and Shop to Tracker leaves Shop alone. "tracker" finds the first two visits through
  // their requests' addresses. The unclosed quote must give an empty result, not upset the
  // full-text query.
  const std::vector<TCase> cases = {
      {"morning", {}, {}, {"Morning news"}},
      {"MORN", {}, {}, {"Morning news"}},                       // a prefix, any case
      {"pixel", {}, {}, {"Morning news"}},                      // a request's address
      {"tracker", {}, {}, {"Tracker home", "Shop", "Morning news"}},
      {"tracker host:tracker.test", {}, {}, {"Tracker home"}},
      {"host:example.co.uk", {}, {}, {"Shop"}},                 // subdomains of the host too
      {"host:xample.co.uk", {}, {}, {}},                        // but not the end of a name
      {"shop morning", {}, {}, {}},                             // every word
      {"\"quoted", {}, {}, {}},
      {"", Shop, {}, {"Tracker home", "Shop"}},
      {"", {}, Shop, {"Morning news"}},
      {"tracker", Shop, Tracker, {"Shop"}},
  };
  for (const auto& c : cases) {
    TRecordSearch search = ParseRecordSearch(c.Text);
    // The dates are not part of the typed text, so they are set after parsing.
    search.FromUs = c.From;
    search.ToUs = c.To;
    EXPECT_EQ(Titles(Store.Search(search)), c.Titles) << c.Text;
  }
}

TEST_F(RecordQueries, HostReports) {
  // One row for each visit, newest first, with its requests to that host: one from Shop, and
  // pixel.gif and again.gif from Morning news.
  const auto talked = Store.SitesThatTalkedTo("tracker.test");
  ASSERT_EQ(talked.size(), 2u);  // not the tracker's own page
  EXPECT_EQ(talked[0].Visit.Title, "Shop");
  EXPECT_EQ(talked[0].Requests, 1);
  EXPECT_EQ(talked[1].Visit.Title, "Morning news");
  EXPECT_EQ(talked[1].Requests, 2);

  // The host is reduced to its site, news.example. Its own hosts, such as cdn.news.example, are
  // left out, and tracker.test with two requests comes before ads.test with one.
  const auto hosts = Store.WhatSiteTalkedTo("cdn.news.example");  // any host of the site
  ASSERT_EQ(hosts.size(), 2u);
  EXPECT_EQ(hosts[0].Host, "tracker.test");
  EXPECT_EQ(hosts[0].Requests, 2);
  // Counts visits, not requests: both requests to tracker.test came from the same visit.
  EXPECT_EQ(hosts[0].Visits, 1);
  EXPECT_EQ(hosts[0].Blocked, 0);
  EXPECT_EQ(hosts[1].Host, "ads.test");
  EXPECT_EQ(hosts[1].Blocked, 1);
}

TEST_F(RecordQueries, ClearOneSiteThenEverything) {
  Store.ClearSite("www.news.example");
  ASSERT_TRUE(Store.Flush(std::chrono::minutes(2)));
  EXPECT_EQ(Titles(Store.Search({})), (std::vector<std::string>{"Tracker home", "Shop"}));
  EXPECT_TRUE(Store.Search(ParseRecordSearch("pixel")).empty());  // its requests' index entries went too
  // Nine requests were recorded and the news visit held five, which leaves four.
  EXPECT_EQ(Store.Totals().Requests, 4);
  Store.ClearAll();
  ASSERT_TRUE(Store.Flush(std::chrono::minutes(2)));
  const auto totals = Store.Totals();
  EXPECT_EQ(totals.Visits, 0);
  EXPECT_EQ(totals.Requests, 0);
  // Asks the index table itself, since entries left behind there would not show in the totals.
  EXPECT_EQ(PythonSqlite(Profile.File(),
                         "print(db.execute(\"SELECT count(*) FROM requests_search WHERE requests_search MATCH "
                         "'tracker'\").fetchone()[0])\n"),
            "0\n");
}

TEST(RecordStore, RetentionByAgeDropsTheOldestVisitsAndTheirRequests) {
  TTempProfile profile;
  TRecordOptions options = StoreOptions(profile);
  // The limit of 30 days lies between the visits of 40 and 29 days ago.
  options.MaxAge = std::chrono::hours(24 * 30);
  TRecordStore store(options);
  const std::int64_t now = Now();
  // The request is dated now although its visit is 40 days old, so it goes only if retention
  // follows the visit's start and takes the requests along.
  AddVisit(store, "https://old.example/", now - 40 * kDayUs, "old", {MakeRequest("https://old.example/x", now)});
  AddVisit(store, "https://edge.example/", now - 29 * kDayUs, "edge", {MakeRequest("https://edge.example/", now)});
  AddVisit(store, "https://new.example/", now, "new", {MakeRequest("https://new.example/", now)});
  store.EnforceRetention();
  ASSERT_TRUE(store.Flush(std::chrono::minutes(2)));
  EXPECT_EQ(Titles(store.Search({})), (std::vector<std::string>{"new", "edge"}));
  EXPECT_EQ(store.Totals().Requests, 2);
  EXPECT_TRUE(store.Search(ParseRecordSearch("old")).empty());
}

TEST(RecordStore, RetentionBySizeKeepsTheNewestVisitsUnderTheCap) {
  TTempProfile profile;
  TRecordOptions options = StoreOptions(profile);
  // The cap is 524,288 bytes. The filler headers alone come to 40 * 50 * 1000 = 2,000,000 bytes,
  // well over the doubled cap asserted below.
  options.MaxBytes = 512 * 1024;
  // A long interval, so that the retention under test is the one asked for below, after the size
  // has been measured.
  options.RetentionInterval = std::chrono::hours(1);
  TRecordStore store(options);
  const std::int64_t start = Now() - kDayUs;
  const std::string headers = "X-Filler: " + std::string(1000, 'x') + "\n";
  for (int v = 0; v < 40; ++v) {
    std::vector<TRecordRequest> requests;
    for (int r = 0; r < 50; ++r) {
      // Visits start one second apart, v * 1,000,000 microseconds, which makes "visit 39" the
      // newest.
      TRecordRequest request = MakeRequest("https://site" + std::to_string(v) + ".example/r" + std::to_string(r),
                                           start + v * 1000000);
      request.ResponseHeaders = headers;
      requests.push_back(request);
    }
    AddVisit(store, "https://site" + std::to_string(v) + ".example/", start + v * 1000000, "visit " + std::to_string(v),
             requests);
  }
  ASSERT_TRUE(store.Flush(std::chrono::minutes(2)));
  // In WAL mode new pages can still be in the -wal file, so both count. Without this excess the
  // retention would have nothing to do and the checks below would prove nothing.
  ASSERT_GT(SizeOf(profile.File()) + SizeOf(profile.File() + "-wal"), 2 * options.MaxBytes);
  store.EnforceRetention();
  ASSERT_TRUE(store.Flush(std::chrono::minutes(2)));

  // The file itself has to shrink. Deleting rows is not enough for that, as SQLite keeps the freed
  // pages in the file until they are vacuumed away.
  EXPECT_LE(SizeOf(profile.File()), options.MaxBytes);
  const auto visits = store.Search({});
  ASSERT_FALSE(visits.empty());
  ASSERT_LT(visits.size(), 40u);
  // What stays is the newest, without a gap.
  for (std::size_t i = 0; i < visits.size(); ++i) EXPECT_EQ(visits[i].Title, "visit " + std::to_string(39 - i));
  EXPECT_EQ(PythonSqlite(profile.File(), "print(db.execute('PRAGMA integrity_check').fetchone()[0])\n"), "ok\n");
}

TEST(RecordStore, ACorruptFileIsMovedAsideAndARecordStartsAfresh) {
  TTempProfile profile;
  // Lacks the header that SQLite expects at the start of a database, so it cannot be opened as
  // one.
  const std::string garbage(8192, 'Q');
  ASSERT_TRUE(g_file_set_contents(profile.File().c_str(), garbage.data(), garbage.size(), nullptr));
  TRecordStore store(StoreOptions(profile));
  // Taken without a Flush, so the message has to be available as soon as the store has been made.
  const auto messages = store.TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  const auto aside = profile.Matching("record-corrupt-");
  ASSERT_EQ(aside.size(), 1u);
  // The message must name the file that was set aside, so that the user can find it.
  EXPECT_NE(messages[0].find(aside[0]), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("a new record has started"), std::string::npos) << messages[0];
  g_autofree char* kept = nullptr;
  gsize length = 0;
  ASSERT_TRUE(g_file_get_contents((profile.Dir() + "/" + aside[0]).c_str(), &kept, &length, nullptr));
  // Compared over the full length, so the old content must survive the move byte for byte.
  EXPECT_EQ(std::string(kept, length), garbage);

  EXPECT_EQ(store.Status().State, TRecordState::Recording);
  // The status still shows the message after TakeMessages has handed it out.
  EXPECT_EQ(store.Status().Message, messages[0]);
  AddVisit(store, "https://example.com/", Now(), "fresh", {MakeRequest("https://example.com/", Now())});
  ASSERT_TRUE(store.Flush(std::chrono::minutes(2)));
  EXPECT_EQ(Titles(store.Search({})), std::vector<std::string>{"fresh"});
}

TEST(RecordStore, AFileOfANewerVersionIsMovedAsideUntouched) {
  TTempProfile profile;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(profile.File().c_str(), &db), SQLITE_OK);
  // Version 7 is above the 1 this store writes. The visits table has the store's own table name
  // but a different column, so any attempt to use or convert it would show.
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE visits(future); INSERT INTO visits VALUES ('kept'); PRAGMA user_version = 7",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Closed first, so no other connection holds the file when the store moves it.
  sqlite3_close(db);

  TRecordStore store(StoreOptions(profile));
  const auto messages = store.TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("newer version"), std::string::npos) << messages[0];
  const auto aside = profile.Matching("record-newer-");
  ASSERT_EQ(aside.size(), 1u);
  // Both the version and the row are read from the moved file, which shows that it was not altered
  // on the way.
  EXPECT_EQ(PythonSqlite(profile.Dir() + "/" + aside[0],
                         "print(db.execute('PRAGMA user_version').fetchone()[0], "
                         "db.execute('SELECT future FROM visits').fetchone()[0])\n"),
            "7 kept\n");
  // A visit without requests is accepted as well.
  AddVisit(store, "https://example.com/", Now(), "fresh", {});
  ASSERT_TRUE(store.Flush(std::chrono::minutes(2)));
  EXPECT_EQ(PythonSqlite(profile.File(), "print(db.execute('PRAGMA user_version').fetchone()[0])\n"), "1\n");
}

TEST(RecordStore, AFullDiskPausesRecordingAndLosesNothingWhenSpaceIsBack) {
  // Has to come before the store opens its file, since options.Vfs finds the VFS by name.
  RegisterFailingVfs();
  TTempProfile profile;
  TRecordOptions options = StoreOptions(profile);
  options.Vfs = FailingVfsName;
  // The status callback may run on another thread than the test's. The mutex and the list are
  // declared before the store because the callback refers to both, and so they outlive it.
  std::mutex mutex;
  std::vector<TRecordStatus> told;
  options.OnStatus = [&](const TRecordStatus& aStatus) {
    std::lock_guard lock(mutex);
    told.push_back(aStatus);
  };
  TRecordStore store(options);
  AddVisit(store, "https://before.example/", Now(), "before", {MakeRequest("https://before.example/", Now())});
  // Gets the schema and a first visit into the file, so the full disk meets an ordinary batch and
  // not the creation of the database.
  ASSERT_TRUE(store.Flush(std::chrono::minutes(2)));

  SetDiskFull(true);
  AddVisit(store, "https://during.example/", Now(), "during",
           {MakeRequest("https://during.example/", Now()), MakeRequest("https://during.example/b", Now())});
  // False says the batch is not in the file. It must not be dropped: "during" is expected back
  // below.
  EXPECT_FALSE(store.Flush(std::chrono::minutes(2)));
  EXPECT_EQ(store.Status().State, TRecordState::Paused);
  EXPECT_EQ(store.Status().Message, "The disk is full: recording is paused until there is space again.");
  // Added while recording is paused, so it has to wait in memory along with the batch that failed.
  AddVisit(store, "https://later.example/", Now(), "later", {MakeRequest("https://later.example/", Now())});
  EXPECT_FALSE(store.Flush(std::chrono::minutes(2)));

  SetDiskFull(false);
  // No separate call resumes recording; a flush that can write again is enough.
  ASSERT_TRUE(store.Flush(std::chrono::minutes(2)));
  EXPECT_EQ(store.Status().State, TRecordState::Recording);
  EXPECT_EQ(store.Status().Message, "Recording has resumed.");
  EXPECT_EQ(Titles(store.Search({})), (std::vector<std::string>{"later", "during", "before"}));
  // 1 + 2 + 1 requests: a lost batch would give fewer, and one written twice would give more.
  EXPECT_EQ(store.Totals().Requests, 4);
  // Declared after the store, so the lock is released before the store is destroyed, and a status
  // told at that point cannot wait on it forever.
  std::lock_guard lock(mutex);
  ASSERT_GE(told.size(), 3u);
  // Just the last two are fixed, the pause and then the recovery; what was told before them is
  // left open.
  EXPECT_EQ(told[told.size() - 2].State, TRecordState::Paused);
  EXPECT_EQ(told.back().State, TRecordState::Recording);
}

TEST(RecordStore, TwoStoresOnOneFileWriteTogetherWithoutDamage) {
  TTempProfile profile;
  TRecordStore first(StoreOptions(profile));
  TRecordStore second(StoreOptions(profile));
  // Writes 20 visits of 50 requests, 1,000 in all for each store.
  auto write = [](TRecordStore& aStore, const std::string& aName) {
    for (int v = 0; v < 20; ++v) {
      std::vector<TRecordRequest> requests;
      for (int r = 0; r < 50; ++r)
        requests.push_back(MakeRequest("https://" + aName + ".example/" + std::to_string(r), Now()));
      AddVisit(aStore, "https://" + aName + ".example/", Now(), aName, requests);
      // Flushes at visits 0, 5, 10 and 15 and leaves the others to the store's own batches, so the
      // two writers meet in the file at varying moments. The result is ignored here; the flushes
      // after the joins are the ones checked.
      if (v % 5 == 0) aStore.Flush(std::chrono::minutes(2));
    }
  };
  // Each thread has its own store, so the database file is the one thing they compete for.
  std::thread one([&] { write(first, "first"); });
  std::thread two([&] { write(second, "second"); });
  one.join();
  two.join();
  ASSERT_TRUE(first.Flush(std::chrono::minutes(2)));
  ASSERT_TRUE(second.Flush(std::chrono::minutes(2)));
  // The visits' stored request counts must add up to the number of request rows, 2 * 20 * 50 =
  // 2,000. A batch lost or repeated under contention would break one of these numbers, and the
  // index must hold all 20 visits of the second store.
  EXPECT_EQ(PythonSqlite(profile.File(),
                         "print(db.execute('PRAGMA integrity_check').fetchone()[0])\n"
                         "print(db.execute('SELECT count(*), sum(request_count) FROM visits').fetchone())\n"
                         "print(db.execute('SELECT count(*) FROM requests').fetchone()[0])\n"
                         "print(db.execute(\"SELECT count(*) FROM visits_search WHERE visits_search MATCH "
                         "'second'\").fetchone()[0])\n"),
            "ok\n(40, 2000)\n2000\n20\n");
  // Each reads what the other wrote.
  EXPECT_EQ(first.Search(ParseRecordSearch("host:second.example")).size(), 20u);
}

}  // namespace
