// The text file format in a UTF-8 locale: line ends, the UTF-8 mark, reading
// by mark, saving through a temporary file, file addresses.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <glib/gstdio.h>

#include "common/text_file.h"
#include "tests/support/test_files.h"

namespace {

// For tests that touch the disk. Those that only convert text use plain TEST and need no folder.
class TextFileTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works on paths built
  // from an empty folder name.
  void SetUp() override { ASSERT_FALSE(Folder.Path().empty()); }
  std::string Path(const std::string& aName) const { return Folder / aName; }
  TScratchFolder Folder{"quillet-text"};
};

// The expected marks and the reading of unmarked bytes below hold only in a UTF-8 locale, so this
// failure explains the others.
TEST(TextFileFormat, TheLocaleIsUtf8) {
  EXPECT_TRUE(TextFile::LocaleCodePage().IsUtf8) << TextFile::LocaleCodePage().Charset;
}

// LF, CR and CR LF each count as one break. In "a\r\r\nb" the first CR stands alone and the pair
// follows, giving two breaks, and "a\n\rb" also has two. A last line that is already ended gains
// nothing, and empty text stays empty.
TEST(TextFileFormat, LineBreaksBecomeCrLfAndTheLastLineIsEnded) {
  struct Case {
    const char* In;
    const char* Out;
  };
  for (Case c : {Case{"", ""}, Case{"a", "a\r\n"}, Case{"a\n", "a\r\n"}, Case{"a\r", "a\r\n"},
                 Case{"a\r\n", "a\r\n"}, Case{"a\nb\rc\r\nd", "a\r\nb\r\nc\r\nd\r\n"}, Case{"\n", "\r\n"},
                 Case{"a\n\n", "a\r\n\r\n"}, Case{"a\r\r\nb", "a\r\n\r\nb\r\n"}, Case{"a\n\rb", "a\r\n\r\nb\r\n"},
                 Case{"\r\n\r\n", "\r\n\r\n"}})
    EXPECT_EQ(TextFile::NormalizeLineBreaks(c.In), c.Out) << "input: " << testing::PrintToString(std::string(c.In));
}

TEST(TextFileFormat, Utf8LocaleWritesTheMarkAndUtf8AndNothingForEmptyText) {
  EXPECT_EQ(TextFile::Encode("caf\u00e9 \u4e2d\u6587\nx"), "\xEF\xBB\xBF" "caf\u00e9 \u4e2d\u6587\r\nx\r\n");
  EXPECT_EQ(TextFile::Encode(""), "");
}

TEST(TextFileFormat, ReadingDecodesByMarkInOrder) {
  struct Case {
    std::string Name, Bytes, Text;
  };
  // The UTF-16 cases contain zero bytes, so their lengths are given explicitly. The first has 16
  // bytes: 2 for the mark and 7 units of 2 bytes. The 5-byte case has one whole unit after its
  // mark, and the single byte left over is dropped.
  const std::vector<Case> cases = {
      {"utf-8 with mark", "\xEF\xBB\xBF" "caf\xC3\xA9\n", "caf\u00e9\r\n"},
      {"utf-8 without mark (locale charset)", "caf\xC3\xA9\r", "caf\u00e9\r\n"},
      {"utf-16 le", std::string("\xFF\xFE" "c\0a\0f\0\xE9\0\n\0-\0\x2d\x4e", 16), "caf\u00e9\r\n-\u4e2d\r\n"},
      {"utf-16 be", std::string("\xFE\xFF\0c\0a\0f\0\xE9\0\r\0\n", 14), "caf\u00e9\r\n"},
      {"utf-16 le, odd last byte dropped", std::string("\xFF\xFE" "a\0b", 5), "a\r\n"},
      {"mark only", "\xEF\xBB\xBF", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TextFile::Decode(c.Bytes), c.Text) << c.Name;
}

// The mark is a promise of UTF-8, so a broken sequence after it is an error. Without the mark the
// bad byte is replaced by U+FFFD and reading goes on.
TEST(TextFileFormat, InvalidUtf8AfterTheMarkFailsAndWithoutItIsRepaired) {
  EXPECT_THROW(TextFile::Decode("\xEF\xBB\xBF" "ok\xC3\x28"), ETextFileError);
  EXPECT_THROW(TextFile::Decode("\xEF\xBB\xBF\xFF"), ETextFileError);
  EXPECT_THROW(TextFile::Decode(std::string("\xFF\xFE\x00\xD8", 4)), ETextFileError);  // lone surrogate
  // A UTF-8 locale reads unmarked bytes as UTF-8 and never fails.
  EXPECT_EQ(TextFile::Decode("a\xFF" "b"), "a\uFFFD" "b\r\n");
}

TEST_F(TextFileTest, SaveReplacesAnExistingFileAndLeavesNoTemporaryFile) {
  // Longer than the new text, so any old bytes left behind would show up in the comparison.
  WriteFile(Path("page.txt"), "old content that is longer");
  // A replacement file would not have these permissions by itself; Save has to carry them over
  // from the old one.
  chmod(Path("page.txt").c_str(), 0640);
  TextFile::Save(Path("page.txt"), "new\nlines");
  EXPECT_EQ(ReadFile(Path("page.txt")), "\xEF\xBB\xBF" "new\r\nlines\r\n");
  struct stat st {};
  ASSERT_EQ(stat(Path("page.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(FolderNames(Folder.Path()), std::vector<std::string>{"page.txt"});
}

// Replacing the path itself would turn the link into an ordinary file and leave real.txt old. Both
// are checked: the target has the new text and the link is still a link.
TEST_F(TextFileTest, SaveThroughALinkWritesTheLinkedFile) {
  WriteFile(Path("real.txt"), "old");
  ASSERT_EQ(symlink(Path("real.txt").c_str(), Path("link.txt").c_str()), 0);
  TextFile::Save(Path("link.txt"), "x");
  EXPECT_EQ(ReadFile(Path("real.txt")), "\xEF\xBB\xBFx\r\n");
  EXPECT_TRUE(g_file_test(Path("link.txt").c_str(), G_FILE_TEST_IS_SYMLINK));
}

TEST_F(TextFileTest, AFailedSaveThrowsWithTheReasonAndKeepsTheOldFile) {
  WriteFile(Path("keep.txt"), "keep me");
  ASSERT_EQ(g_mkdir(Path("dir.txt").c_str(), 0700), 0);
  try {
    TextFile::Save(Path("dir.txt"), "text");  // a folder stands in the way
    // Reached only if Save returned without throwing.
    FAIL() << "no error";
  } catch (const ETextFileError& e) {
    EXPECT_NE(std::string(e.what()).find(Path("dir.txt")), std::string::npos) << e.what();
  }
  EXPECT_THROW(TextFile::Save(Path("missing/x.txt"), "text"), ETextFileError);
  // Here an ordinary file stands where a folder is needed. The attempt must fail without harming
  // that file.
  EXPECT_THROW(TextFile::Save(Path("keep.txt/x.txt"), "text"), ETextFileError);
  EXPECT_EQ(ReadFile(Path("keep.txt")), "keep me");
}

TEST_F(TextFileTest, LoadReadsAndDecodesAndFailsOnAMissingFile) {
  // The mark selects UTF-8 and is not part of the text returned.
  WriteFile(Path("in.html"), "\xEF\xBB\xBF<p>\xC3\xA9</p>\n<p>2</p>");
  EXPECT_EQ(TextFile::Load(Path("in.html")), "<p>\u00e9</p>\r\n<p>2</p>\r\n");
  EXPECT_THROW(TextFile::Load(Path("none.html")), ETextFileError);
}

// Slashes stay as separators, and a character outside ASCII is escaped byte by byte, so é becomes
// %C3%A9.
TEST(TextFileUri, PathsBecomeEscapedFileAddresses) {
  EXPECT_EQ(TextFile::FileNameToUri("/tmp/a b/#1 100%?.pdf"), "file:///tmp/a%20b/%231%20100%25%3F.pdf");
  EXPECT_EQ(TextFile::FileNameToUri("/tmp/caf\u00e9.txt"), "file:///tmp/caf%C3%A9.txt");
  g_autofree char* cwd = g_get_current_dir();
  // g_filename_to_uri accepts absolute paths only, so the current folder is put in front. The
  // expected address is computed because that folder depends on where the tests run.
  g_autofree char* expected = g_filename_to_uri((std::string(cwd) + "/rel.txt").c_str(), nullptr, nullptr);
  EXPECT_EQ(TextFile::FileNameToUri("rel.txt"), expected);
}

}  // namespace
