// A page saved as MHTML opens again as the page whatever its file is named:
// with the save dialog's capitalised "*.MHTML", with no extension (the page
// save sets no default extension, so a name typed bare stays bare), or with
// another kind's extension left over from an earlier save. The engine goes by
// the name, and by the content only where the name says nothing; Quillet
// tells it an archive by its content. On the real engine and a local server.
#include <gtest/gtest.h>

#include "tests/support/output_fixture.h"

namespace {

class MhtmlLoadEngineTest : public OutputEngineTest {
 protected:
  void SetUp() override {
    OutputEngineTest::SetUp();
    Server.RouteContent("/page", "text/html; charset=utf-8",
                        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Saved page</title></head>"
                        "<body><p id=\"p\">served text</p></body></html>");
  }
  // Saves the page shown with "Save to file..." as MHTML under aName.
  void SaveMhtml(const std::string& aName) {
    Services.AcceptFile(Path(aName), 3);
    Window->SaveToFileMiClick();
    ASSERT_TRUE(WaitUntil([&] { return Exists(aName); })) << aName;
  }
  // Opens aName with "Load from file..." and its MHTML entry; the text the page shows.
  std::string LoadMhtml(const std::string& aName) {
    Services.AcceptFile(Path(aName), 4);
    const std::size_t before = Completed;
    Window->LoadFromFileMiClick();
    if (!WaitForCompletionOf("file://" + Path(aName), before)) return "(no completion of " + aName + ")";
    return EvalJs("document.body ? document.body.innerText : ''");
  }
};

TEST_F(MhtmlLoadEngineTest, ASavedArchiveOpensAsThePageWhateverItsExtension) {
  Load(Server.Url("/page"));
  SaveMhtml("saved.MHTML");
  const std::string archive = ReadFile(Path("saved.MHTML"));
  ASSERT_NE(archive.find("multipart/related"), std::string::npos);
  for (const char* name : {"saved.MHTML", "copy.MHT", "copy.Mhtml", "copy-without-extension", "copy.html", "copy.txt"}) {
    if (std::string(name) != "saved.MHTML") WriteFile(Path(name), archive);
    const std::string text = LoadMhtml(name);
    EXPECT_EQ(text, "served text") << name;
    EXPECT_EQ(text.find("MIME-Version"), std::string::npos) << name << " shows the raw archive";
    EXPECT_EQ(EvalJs("document.title"), "Saved page") << name;
  }
}

}  // namespace
