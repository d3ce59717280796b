// Page output end to end in a Latin-1 locale: text the locale's character set
// lacks is written with the conversion's substitutes, and unmarked HTML files
// are read as Latin-1.
#include <gtest/gtest.h>

#include "common/text_file.h"
#include "tests/support/output_fixture.h"

namespace {

class PageOutputLatin1Test : public OutputEngineTest {};

TEST_F(PageOutputLatin1Test, SavedTextIsLatin1WithSubstitutes) {
  ASSERT_EQ(TextFile::LocaleCodePage().Charset, "ISO-8859-1") << "the test locale was not generated";
  Server.RouteContent("/mixed", "text/html; charset=utf-8",
                      "<!DOCTYPE html><html><body>caf\u00e9 \u4e2d\u6587\nzwei</body></html>");
  Load(Server.Url("/mixed"));
  Services.AcceptFile(Path("mixed.txt"), 2);
  Window->SaveToFileMiClick();
  ASSERT_TRUE(WaitUntil([&] { return Exists("mixed.txt"); }));
  EXPECT_EQ(ReadFile(Path("mixed.txt")), "caf\xE9 ??\r\nzwei\r\n");
}

TEST_F(PageOutputLatin1Test, AnUnmarkedUtf8FileIsReadAsLatin1) {
  Server.RouteContent("/page", "text/html", "<p>before</p>");
  Load(Server.Url("/page"));
  WriteFile(Path("in.html"), "<p id=\"x\">caf\xC3\xA9</p>");
  std::size_t before = Completed;
  Services.AcceptFile(Path("in.html"), 1);
  Window->LoadFromFileMiClick();
  ASSERT_TRUE(WaitForCompletionOf("about:blank", before));
  EXPECT_EQ(EvalJs("document.getElementById('x').textContent"), "caf\u00c3\u00a9");
}

}  // namespace
