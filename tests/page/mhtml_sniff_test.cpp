// Which file starts tell an MHTML archive: one table of file starts.
#include <gtest/gtest.h>

#include "common/mhtml_file.h"
#include "tests/support/test_files.h"

namespace {

// Checks how an MHTML archive is recognised, first from the start of its content, then from a file
// address whose content is read. The table pairs each start with the expected answer. MIME-Version
// and a full multipart/related type must both stand in the header block that opens the file, so a
// blank line between them, a leading space or a line of other text rules it out. One byte order
// mark is passed over, a second is not.
TEST(MhtmlSniffTest, AnArchiveIsToldByItsMimeHeader) {
  const std::pair<const char*, bool> cases[] = {
      // As the engine writes it.
      {"From: <Saved by WebKit>\r\nSubject: Page\r\nDate: Mon, 4 Jan 2027 19:00:00 +0000\r\nMIME-Version: 1.0\r\n"
       "Content-Type: multipart/related;\r\n\ttype=\"text/html\";\r\n\tboundary=\"----=_NextPart_000\"\r\n\r\n"
       "------=_NextPart_000\r\n",
       true},
      // Other writers: LF line ends, other case and order, the type on one line.
      {"content-type: Multipart/Related; boundary=x\nmime-version: 1.0\n\n--x\n", true},
      {"MIME-Version:1.0\r\nContent-Type:multipart/related;boundary=\"b\"\r\n\r\n", true},
      {"MIME-Version: 1.0\r\nContent-Type:  \tmultipart/related\r\n", true},
      // No archives.
      {"MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=x\r\n\r\n", false},
      {"Content-Type: multipart/related; boundary=x\r\n\r\n", false},
      {"MIME-Version: 1.0\r\n\r\nContent-Type: multipart/related\r\n", false},
      {"MIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n", false},
      {"<!DOCTYPE html><html><body>MIME-Version: 1.0 Content-Type: multipart/related</body></html>\n", false},
      {"Notes\r\nMIME-Version: 1.0\r\nContent-Type: multipart/related\r\n", false},
      {" MIME-Version: 1.0\r\nContent-Type: multipart/related\r\n", false},
      {"MIME-Version: 1.0\r\nContent-Type: multipart/rel", false},
      {"", false},
      // Written as a text file with its byte order mark.
      {"\xEF\xBB\xBFMIME-Version: 1.0\r\nContent-Type: multipart/related\r\n\r\n", true},
      {"\xEF\xBB\xBF\xEF\xBB\xBFMIME-Version: 1.0\r\nContent-Type: multipart/related\r\n\r\n", false},
  };
  // The head is printed on a mismatch, which tells the failing row.
  for (auto [head, archive] : cases) EXPECT_EQ(LooksLikeMhtml(head), archive) << head;
}

TEST(MhtmlSniffTest, OnlyAFileAddressOfAnArchiveGivesItsPath) {
  TScratchFolder folder("quillet-mhtml");
  WriteFile(folder / "a.MHTML", "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=x\r\n\r\n--x--\r\n");
  // Named like an archive but holding HTML: the path comes back only when the content agrees, and
  // is empty otherwise.
  WriteFile(folder / "b.MHTML", "<html>not one</html>\n");
  EXPECT_EQ(MhtmlArchivePath("file://" + folder.Path() + "/a.MHTML"), folder / "a.MHTML");
  // The scheme counts in any case.
  EXPECT_EQ(MhtmlArchivePath("FILE://" + folder.Path() + "/a.MHTML"), folder / "a.MHTML");
  EXPECT_EQ(MhtmlArchivePath("file://" + folder.Path() + "/b.MHTML"), "");
  // A missing file gives the same empty answer as one that is no archive, not an error.
  EXPECT_EQ(MhtmlArchivePath("file://" + folder.Path() + "/missing.mhtml"), "");
  EXPECT_EQ(MhtmlArchivePath("file://" + folder.Path()), "") << "a folder";
  EXPECT_EQ(MhtmlArchivePath("http://127.0.0.1:9/a.MHTML"), "");
  EXPECT_FALSE(IsMhtmlFile(folder / "missing"));
}

}  // namespace
