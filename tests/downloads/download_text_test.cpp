// The progress text, the end-time estimate and the choice of a file name.
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>

#include <glib/gstdio.h>
#include <unistd.h>

#include "common/download_text.h"
#include "engine/webkit/downloads/download_file_names.h"

namespace {

// Builds the moment from local clock fields, so a text formatted in local time shows the same hour
// in whatever zone the test runs. Months count from 0, so 11 is December.
std::time_t LocalTime(int aHour, int aMinute, int aSecond) {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = 15;
  tm.tm_hour = aHour;
  tm.tm_min = aMinute;
  tm.tm_sec = aSecond;
  // Lets mktime work out summer time. The 0 left by tm{} would claim standard time and shift the
  // hour where December is in summer time.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

class DownloadTextTest : public ::testing::Test {
 protected:
  // The C locale's long time format is 24-hour "%H:%M:%S".
  void SetUp() override { std::setlocale(LC_TIME, "C"); }
};

TEST_F(DownloadTextTest, ProgressTexts) {
  const std::time_t end = LocalTime(14, 35, 7);
  struct Case {
    std::int64_t Received, Total;
    const char* Progress;
  };
  // A positive total gives a percentage; zero or a negative one gives the bytes received. 1 of 8
  // is 12.5 and goes to 12, 3 of 8 is 37.5 and goes to 38, and 199 of 200 is 99.5, so it reads
  // 100% before the end. The last case needs more than 32 bits.
  const Case cases[] = {
      {1, 4, "25%"},       {1, 3, "33%"},         {2, 3, "67%"},     {1, 8, "12%"},   // halves to even
      {3, 8, "38%"},       {199, 200, "100%"},    {3, 2, "150%"},    // above 100 shown as computed
      {750, 0, "750 bytes"}, {0, 0, "0 bytes"},   {5, -1, "5 bytes"}, {0, 10, "0%"},
      {10, 10, "100%"},    {4000000000LL, 8000000000LL, "50%"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DownloadProgressText(c.Received, c.Total, end),
              std::string("Downloading... ") + c.Progress + " - Estimated end time : 14:35:07")
        << c.Received << " of " << c.Total;
}

TEST_F(DownloadTextTest, TheTimeOfDayOnlyEvenOnALaterDay) {
  // Three days and five seconds after midnight: the days must leave no trace in the text.
  EXPECT_EQ(FormatLongTime(LocalTime(0, 0, 0) + 3 * 24 * 3600 + 5), "00:00:05");
}

TEST(RoundHalfToEvenTest, HalvesGoToTheEvenNeighbour) {
  // The halves are exact in binary, so these are true ties; 12.4999 and 12.5001 simply go to the
  // nearest number.
  const std::pair<double, std::int64_t> cases[] = {{12.5, 12}, {37.5, 38}, {0.5, 0}, {1.5, 2}, {2.5, 2},
                                                   {99.5, 100}, {12.4999, 12}, {12.5001, 13}, {-2.5, -2}};
  for (auto [value, expected] : cases) EXPECT_EQ(RoundHalfToEven(value), expected) << value;
}

TEST(EstimateEndTimeTest, FromElapsedTimeAndProgress) {
  const std::time_t now = 1'000'000;
  // 75 parts remain at 25 per 10 s, so 10 * 75 / 25 = 30.
  EXPECT_EQ(EstimateEndTime(10.0, 25, 100, now), now + 30);  // a quarter in 10 s: 30 s to go
  EXPECT_EQ(EstimateEndTime(2.0, 100, 100, now), now);
  // More received than announced must not put the end in the past.
  EXPECT_EQ(EstimateEndTime(2.0, 150, 100, now), now);
  EXPECT_EQ(EstimateEndTime(10.0, 0, 100, now), std::nullopt);   // nothing received yet
  EXPECT_EQ(EstimateEndTime(10.0, 50, 0, now), std::nullopt);    // size unknown
  // About 1e21 seconds remain, more than a 64-bit time can hold, so the range has to be checked
  // before converting.
  EXPECT_EQ(EstimateEndTime(1e9, 1, 1'000'000'000'000LL, now), std::nullopt);  // beyond any use
}

TEST(SafeFileNameTest, ServerNamesBecomePlainFileNames) {
  // Both kinds of slash separate folders, and just the last part is kept. Leading dots and
  // trailing dots and spaces go, control characters become underscores, and a name with nothing
  // left becomes "download".
  const std::pair<const char*, const char*> cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../etc/passwd", "passwd"},
      {"/abs/path/x.txt", "x.txt"},
      {"..\\..\\windows\\evil.exe", "evil.exe"},
      {".bashrc", "bashrc"},
      {"...hidden . ", "hidden"},
      {"..", "download"},
      {"", "download"},
      {"dir/", "download"},
      {"a\nb\tc.txt", "a_b_c.txt"},
      {"na\xffme.bin", "na\xef\xbf\xbdme.bin"},  // invalid UTF-8 made valid
  };
  for (auto [suggested, expected] : cases) EXPECT_EQ(SafeFileName(suggested), expected) << suggested;
}

TEST(SafeFileNameTest, LongNamesAreCutKeepingTheExtensionAndWholeCharacters) {
  std::string longName;
  for (int i = 0; i < 150; ++i) longName += "\xc3\xa9";  // 300 bytes of two-byte characters
  // 304 bytes in all. With four kept for ".tar", at most 196 are left, or 98 two-byte characters;
  // a cut inside one would fail the UTF-8 check.
  const std::string safe = SafeFileName(longName + ".tar");
  EXPECT_LE(safe.size(), 200u);
  EXPECT_EQ(safe.substr(safe.size() - 4), ".tar");
  EXPECT_TRUE(g_utf8_validate(safe.c_str(), static_cast<gssize>(safe.size()), nullptr));
}

class UniqueFilePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_autofree char* made = g_dir_make_tmp("quillet-names-XXXXXX", nullptr);
    FFolder = made;
  }
  void TearDown() override {
    // Any file a test creates must be named here, since g_rmdir removes an empty folder only.
    // Names that were not created just fail to unlink.
    for (const char* name : {"a.txt", "a (1).txt", "a (2).txt", "link.txt", "noext", "noext (1)"}) {
      g_autofree char* p = g_build_filename(FFolder.c_str(), name, nullptr);
      g_unlink(p);
    }
    g_rmdir(FFolder.c_str());
  }
  std::string Path(const char* aName) const {
    g_autofree char* p = g_build_filename(FFolder.c_str(), aName, nullptr);
    return p;
  }
  // The temporary stream closes at the end of the statement, so the file is on disk when the next
  // line runs.
  void Touch(const char* aName) const { std::ofstream(Path(aName)) << "keep"; }
  std::string FFolder;
};

TEST_F(UniqueFilePathTest, NeverAnExistingOrReservedPath) {
  EXPECT_EQ(UniqueFilePath(FFolder, "a.txt"), Path("a.txt"));
  Touch("a.txt");
  EXPECT_EQ(UniqueFilePath(FFolder, "a.txt"), Path("a (1).txt"));
  Touch("a (1).txt");
  // "a (2).txt" is not on disk, merely reserved by the caller, yet it is passed over like the two
  // existing files, giving 3.
  EXPECT_EQ(UniqueFilePath(FFolder, "a.txt", {Path("a (2).txt")}), FFolder + "/a (3).txt");
  Touch("noext");
  EXPECT_EQ(UniqueFilePath(FFolder, "noext"), Path("noext (1)"));
}

TEST_F(UniqueFilePathTest, ADanglingLinkCountsAsTaken) {
  // A check that follows links would find no target and call the name free.
  ASSERT_EQ(symlink("/nonexistent/target", Path("link.txt").c_str()), 0);
  EXPECT_EQ(UniqueFilePath(FFolder, "link.txt"), Path("link (1).txt"));
}

}  // namespace
