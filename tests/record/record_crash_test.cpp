// A process killed with SIGKILL while it records: the file it leaves opens,
// and every request that ended more than a second before the kill is in it.
#include <csignal>
#include <cstdio>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include <glib.h>

#include "record/record_store.h"
#include "tests/record/record_test_support.h"
#include "tests/support/child_run.h"

namespace {

constexpr const char* kChildFile = "QUILLET_RECORD_CHILD_FILE";

// The child: a page whose requests keep ending, each told on stdout once
// handed to the record, until it is killed (or a minute has gone).
TEST(RecordCrashChild, RecordsUntilKilled) {
  const char* file = g_getenv(kChildFile);
  if (!file) GTEST_SKIP() << "run by RecordCrash only";
  TRecordOptions options;
  options.FileName = file;
  TRecordStore store(options);
  const std::uint64_t visit = store.NewVisitToken();
  store.BeginVisit(visit, MakeVisit("https://page.example/", g_get_real_time(), "many requests"));
  const std::int64_t until = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
  for (int i = 0; g_get_monotonic_time() < until; ++i) {
    const std::int64_t ended = g_get_real_time();
    store.AddRequest(visit, MakeRequest("https://page.example/r" + std::to_string(i), ended));
    std::printf("%d %lld\n", i, static_cast<long long>(ended));
    std::fflush(stdout);
    // A page's pace of requests, not a wait for anything.
    g_usleep(2000);
  }
}

TEST(RecordCrash, AKilledWriterLosesAtMostTheLastSecond) {
  TTempProfile profile;
  g_autoptr(GSubprocess) child =
      StartTestInChild("RecordCrashChild.RecordsUntilKilled", {{kChildFile, profile.File()}});
  ASSERT_NE(child, nullptr);
  g_autoptr(GDataInputStream) lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(child));
  std::vector<std::pair<int, std::int64_t>> ended;
  std::int64_t killedAt = 0;
  // Until the child has been recording for three seconds (bounded by its own minute).
  for (;;) {
    g_autofree char* line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
    if (!line) break;
    int number = 0;
    long long when = 0;
    if (std::sscanf(line, "%d %lld", &number, &when) != 2) continue;
    ended.emplace_back(number, when);
    if (when - ended.front().second >= 3 * G_USEC_PER_SEC) {
      killedAt = g_get_real_time();
      g_subprocess_send_signal(child, SIGKILL);
      break;
    }
  }
  ASSERT_NE(killedAt, 0) << "the child ended before it was killed, after " << ended.size() << " requests";
  ASSERT_TRUE(g_subprocess_wait(child, nullptr, nullptr));
  ASSERT_TRUE(g_subprocess_get_if_signaled(child));
  EXPECT_EQ(g_subprocess_get_term_sig(child), SIGKILL);

  const std::string out = PythonSqlite(profile.File(),
                                       "print(db.execute('PRAGMA integrity_check').fetchone()[0])\n"
                                       "for (a,) in db.execute('SELECT address FROM requests'): print(a)\n");
  std::istringstream rows(out);
  std::string check;
  std::getline(rows, check);
  ASSERT_EQ(check, "ok") << out.substr(0, 500);
  std::set<std::string> stored;
  for (std::string row; std::getline(rows, row);) stored.insert(row);
  std::size_t due = 0, missing = 0;
  for (const auto& [number, when] : ended) {
    if (when >= killedAt - G_USEC_PER_SEC) continue;
    ++due;
    if (!stored.count("https://page.example/r" + std::to_string(number))) ++missing;
  }
  EXPECT_GT(due, 100u);
  EXPECT_EQ(missing, 0u) << "of " << due << " requests that ended more than a second before the kill";
}

}  // namespace
