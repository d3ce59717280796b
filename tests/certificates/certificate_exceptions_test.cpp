// The exception store on its own: what it keeps, where, and that any damage
// to its file trusts nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "certificates/certificate.h"
#include "certificates/certificate_exceptions.h"
#include "tests/support/test_files.h"

namespace {

// A pin is a SHA-256 digest in hex, 32 bytes written as 64 digits.
const std::string kPinA = std::string(64, 'a');
const std::string kPinB = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class CertificateExceptionsTest : public ::testing::Test {
 protected:
  // Makes a new store on the same file without loading it. A second call stands for the next run
  // of the program, which sees old exceptions only after Load.
  TCertificateExceptions Store() {
    return TCertificateExceptions(File, [this](const std::string& aLine) { DebugLines.push_back(aLine); });
  }
  TScratchFolder Folder{"quillet-exceptions"};
  // Built from Folder, so it has to be declared after it: members are initialised in order of
  // declaration.
  std::string File = Folder / TCertificateExceptions::FileBaseName;
  std::vector<std::string> DebugLines;
};

TEST_F(CertificateExceptionsTest, RememberedExceptionsAreReadBackAndRunOnesAreNot) {
  {
    auto store = Store();
    ASSERT_TRUE(store.Trust("127.0.0.1", kPinA, true));
    // The last argument says whether the exception is written to the file or holds for this run
    // only. Both kinds count alike while the store lives.
    ASSERT_TRUE(store.Trust("nas.example", kPinB, false));
    EXPECT_TRUE(store.Trusts("127.0.0.1", kPinA));
    EXPECT_TRUE(store.Trusts("nas.example", kPinB));
  }
  auto next = Store();
  next.Load();
  EXPECT_TRUE(next.Trusts("127.0.0.1", kPinA));
  EXPECT_TRUE(next.Remembered("127.0.0.1", kPinA));
  EXPECT_FALSE(next.Trusts("nas.example", kPinB)) << "a run's trust is not kept";
  EXPECT_TRUE(DebugLines.empty());

  // The struct keyword is needed because a function has the same name.
  struct stat st {};
  ASSERT_EQ(stat(File.c_str(), &st), 0);
  // The mask drops the file type and leaves the permissions: reading and writing for the owner,
  // nothing for anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CertificateExceptionsTest, OnlyTheExactHostAndCertificateMatch) {
  auto store = Store();
  ASSERT_TRUE(store.Trust("Router.Example", kPinA, false));
  // Spelling does not matter; anything else does.
  EXPECT_TRUE(store.Trusts("router.example", kPinA));
  // Once the colons are dropped and the letters lowered this is kPinA, so a fingerprint copied in
  // the usual display form matches.
  EXPECT_TRUE(store.Trusts("ROUTER.EXAMPLE", "AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:"
                                             "AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA"));
  EXPECT_FALSE(store.Trusts("router.example", kPinB));
  EXPECT_FALSE(store.Trusts("other.example", kPinA));
  EXPECT_FALSE(store.Trusts("www.router.example", kPinA));
  // One entry comes back under the lower-case name, although the host was given with capitals.
  EXPECT_EQ(store.TrustedFor("router.example"), std::set<std::string>{kPinA});

  // The brackets that an address needs around an IPv6 host are dropped, so both spellings name one
  // host.
  ASSERT_TRUE(store.Trust("[::1]", kPinB, false));
  EXPECT_TRUE(store.Trusts("::1", kPinB));
}

TEST_F(CertificateExceptionsTest, MalformedRequestsTrustNothing) {
  auto store = Store();
  // The file holds one host and pin per line, parted by a space, so a host with a space or line
  // break could pass for other entries. The pins are one digit short, of the right length but not
  // hex, and empty.
  for (const auto& [host, pin] : std::vector<std::pair<std::string, std::string>>{
           {"", kPinA}, {"host with space", kPinA}, {"evil\nhost", kPinA}, {"h.example", kPinA.substr(1)},
           {"h.example", "zz" + kPinA.substr(2)}, {"h.example", ""}}) {
    EXPECT_FALSE(store.Trust(host, pin, true)) << host << " " << pin;
  }
  EXPECT_TRUE(store.Empty());
  // The requests asked to be remembered, yet a refused one must not even create the file.
  EXPECT_FALSE(g_file_test(File.c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(CertificateExceptionsTest, AnyDamageToTheFileTrustsNothing) {
  {
    auto store = Store();
    ASSERT_TRUE(store.Trust("127.0.0.1", kPinA, true));
    ASSERT_TRUE(store.Trust("nas.example", kPinB, true));
  }
  const std::string good = ReadFile(File);
  std::string otherPin = good;
  // The new pin is as long as the old one and just as well formed, so only the check line can give
  // the change away.
  otherPin.replace(otherPin.find(kPinA), 64, kPinB);
  std::string extraLine = good + "evil.example sha256:" + kPinA + "\n";
  std::string noCheck = good.substr(0, good.find("check "));
  // Five characters off the end damage the check line itself and leave the entries whole.
  std::string truncated = good.substr(0, good.size() - 5);
  std::string flipped = good;
  // Turns "nas" into "nbs", still a valid host name, so the line alone looks right.
  flipped[flipped.find("nas") + 1] = 'b';
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"empty", ""},
      {"garbage", "\x01\x02 not a file of ours \xff\n"},
      {"a pin changed", otherPin},
      {"a line added after the check", extraLine},
      {"no check line", noCheck},
      {"cut short", truncated},
      {"one byte changed", flipped},
  };
  for (const auto& [what, content] : damaged) {
    WriteFile(File, content);
    DebugLines.clear();
    auto store = Store();
    store.Load();
    EXPECT_TRUE(store.Empty()) << what;
    EXPECT_FALSE(store.Trusts("127.0.0.1", kPinA)) << what;
    EXPECT_FALSE(store.Trusts("nas.example", kPinB)) << what;
    ASSERT_EQ(DebugLines.size(), 1u) << what;
    EXPECT_NE(DebugLines[0].find("ignored"), std::string::npos) << what << ": " << DebugLines[0];
    EXPECT_NE(store.LoadProblem().find("could not be read"), std::string::npos) << what << ": " << store.LoadProblem();
    // The next remembered exception writes the file whole again.
    ASSERT_TRUE(store.Trust("nas.example", kPinB, true)) << what;
    auto next = Store();
    next.Load();
    EXPECT_EQ(next.LoadProblem(), "") << what;
    EXPECT_TRUE(next.Trusts("nas.example", kPinB)) << what;
    EXPECT_FALSE(next.Trusts("127.0.0.1", kPinA)) << what;
  }
  // A folder in the file's place: told, and a save says it cannot.
  g_remove(File.c_str());
  // The path has to be free first, as a folder cannot be made over an existing file.
  ASSERT_EQ(g_mkdir(File.c_str(), 0700), 0);
  DebugLines.clear();
  auto store = Store();
  store.Load();
  EXPECT_TRUE(store.Empty());
  EXPECT_NE(store.LoadProblem().find("could not be read"), std::string::npos) << store.LoadProblem();
  EXPECT_FALSE(store.Trust("nas.example", kPinB, true));
  EXPECT_NE(DebugLines.back().find("not saved"), std::string::npos) << DebugLines.back();
}

// Two processes on one profile: each save merges its own changes into what
// the other wrote, under the lock beside the file.
TEST_F(CertificateExceptionsTest, TwoWritersOnOneFileKeepEachOthersExceptions) {
  const std::string kPinC = std::string(64, 'c');
  {
    auto first = Store();
    ASSERT_TRUE(first.Trust("old.example", kPinC, true));
  }
  // Both stores load before either saves, so the second does not know of the first one's
  // exception. If it wrote only what it had loaded, one.example would be lost.
  auto one = Store();
  auto two = Store();
  one.Load();
  two.Load();
  ASSERT_TRUE(one.Trust("one.example", kPinA, true));
  ASSERT_TRUE(two.Trust("two.example", kPinB, true));
  EXPECT_TRUE(two.Remembered("one.example", kPinA)) << "the merged file is the writer's own from then on";
  auto after = Store();
  after.Load();
  EXPECT_TRUE(after.Trusts("old.example", kPinC));
  EXPECT_TRUE(after.Trusts("one.example", kPinA));
  EXPECT_TRUE(after.Trusts("two.example", kPinB));
  EXPECT_TRUE(DebugLines.empty());
}

TEST_F(CertificateExceptionsTest, ARecomputedCheckStillNeedsWellFormedLines) {
  TCertificateExceptions::TEntries entries;
  std::string why;
  // Content whose check matches, as anyone can compute it, but a bad line.
  std::string body = "quillet-certificate-exceptions 1\nbad host sha256:" + kPinA + "\n";
  // The length -1 means up to the terminating null. The text is allocated by GLib and freed at the
  // end of the scope.
  g_autofree char* sum = g_compute_checksum_for_string(G_CHECKSUM_SHA256, body.c_str(), -1);
  // The check is right, but "bad host" contains a space, so the line is refused and no entry is
  // handed out.
  EXPECT_FALSE(TCertificateExceptions::Parse(body + "check sha256:" + sum + "\n", entries, why));
  EXPECT_TRUE(entries.empty());
  // And a well formed one is taken.
  TCertificateExceptions::TEntries one{{"127.0.0.1", kPinA}};
  EXPECT_TRUE(TCertificateExceptions::Parse(TCertificateExceptions::Serialize(one), entries, why)) << why;
  EXPECT_EQ(entries, one);
}

TEST_F(CertificateExceptionsTest, ForgetDropsEveryExceptionAndTheFile) {
  auto store = Store();
  ASSERT_TRUE(store.Trust("127.0.0.1", kPinA, true));
  // One exception from the file and one for the run only: Forget has to drop both, not just what
  // it removes from disk.
  ASSERT_TRUE(store.Trust("nas.example", kPinB, false));
  EXPECT_TRUE(store.Forget());
  EXPECT_TRUE(store.Empty());
  EXPECT_FALSE(g_file_test(File.c_str(), G_FILE_TEST_EXISTS));
  auto next = Store();
  next.Load();
  EXPECT_TRUE(next.Empty());
  EXPECT_TRUE(DebugLines.empty()) << "no file is no fault";
}

TEST_F(CertificateExceptionsTest, AFileThatCannotBeWrittenKeepsTheRunsTrustAndSaysSo) {
  // The parent folder does not exist, so the save fails. False from Trust means only that it was
  // not saved; the exception still holds for this run.
  TCertificateExceptions store(Folder / "missing-folder/exceptions",
                               [this](const std::string& aLine) { DebugLines.push_back(aLine); });
  EXPECT_FALSE(store.Trust("127.0.0.1", kPinA, true));
  EXPECT_TRUE(store.Trusts("127.0.0.1", kPinA));
  ASSERT_EQ(DebugLines.size(), 1u);
  EXPECT_NE(DebugLines[0].find("not saved"), std::string::npos);
}

TEST(CertificateWords, ProblemsAndValidityInWords) {
  EXPECT_TRUE(CertificateProblemTexts(0).empty());
  const auto texts = CertificateProblemTexts(CERTIFICATE_PROBLEM_UNKNOWN_ISSUER | CERTIFICATE_PROBLEM_EXPIRED);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("issuer is unknown"), std::string::npos);
  EXPECT_NE(texts[1].find("expired"), std::string::npos);
  // 0x7f has its seven lowest bits set, and each gives one text.
  EXPECT_EQ(CertificateProblemTexts(0x7f).size(), 7u);

  TCertificateInfo info;
  info.NotBefore = 1000;
  info.NotAfter = 2000;
  // Both ends belong to the valid time: 1000 and 2000 give no words, while one second outside on
  // either side does.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {999, "not yet valid"}, {1000, ""}, {2000, ""}, {2001, "expired"}};
  for (const auto& [now, words] : cases) EXPECT_EQ(CertificateValidityWords(info, now), words) << now;
}

}  // namespace
