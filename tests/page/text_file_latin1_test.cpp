// The text file format in a Latin-1 locale (generated for the test run): no
// mark is written, characters Latin-1 lacks become "?", unmarked files are
// read as Latin-1 and marked ones by their mark.
#include <gtest/gtest.h>

#include "common/text_file.h"

namespace {

TEST(TextFileLatin1, TheLocaleIsLatin1) {
  auto cp = TextFile::LocaleCodePage();
  EXPECT_FALSE(cp.IsUtf8);
  EXPECT_EQ(cp.Charset, "ISO-8859-1") << "the test locale was not generated";
}

TEST(TextFileLatin1, WritingConvertsWithoutMarkAndSubstitutesMissingCharacters) {
  struct Case {
    std::string Text, Bytes;
  };
  for (const Case& c : std::vector<Case>{
           {"caf\u00e9\n", "caf\xE9\r\n"},
           {"\u4e2d\u6587 ok", "?? ok\r\n"},
           {"\u20ac5\r\u00fc", "?5\r\n\xFC\r\n"},  // the euro sign is not in Latin-1
           {"", ""},
       })
    EXPECT_EQ(TextFile::Encode(c.Text), c.Bytes) << c.Text;
}

TEST(TextFileLatin1, ReadingUnmarkedFilesAsLatin1AndMarkedOnesByTheirMark) {
  EXPECT_EQ(TextFile::Decode("caf\xE9\n"), "caf\u00e9\r\n");
  // UTF-8 without its mark is read as Latin-1: each byte becomes a character.
  EXPECT_EQ(TextFile::Decode("caf\xC3\xA9"), "caf\u00c3\u00a9\r\n");
  EXPECT_EQ(TextFile::Decode("\xEF\xBB\xBF" "caf\xC3\xA9"), "caf\u00e9\r\n");
  EXPECT_THROW(TextFile::Decode("\xEF\xBB\xBF" "caf\xE9"), ETextFileError);
}

}  // namespace
