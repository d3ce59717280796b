// The silent print end to end: the tests' own print server (cupsd with a PDF
// queue as the default printer) receives the page with its header and footer.
#include <gtest/gtest.h>

#include <cstdlib>

#include <glib/gstdio.h>

#include "tests/support/output_fixture.h"

namespace {

// Needs CUPS_SERVER to hold a path, because the printed file is looked for in the same directory:
// /tmp/x/cups.sock gives /tmp/x/printed.pdf.
class SilentPrintTest : public OutputEngineTest {
 protected:
  void SetUp() override {
    OutputEngineTest::SetUp();
    const char* server = std::getenv("CUPS_SERVER");
    ASSERT_NE(server, nullptr);
    g_autofree char* dir = g_path_get_dirname(server);
    Printed = std::string(dir) + "/printed.pdf";
    // A PDF left by an earlier run would end the wait for the file at once. The result is ignored,
    // since usually there is nothing to remove.
    g_unlink(Printed.c_str());
    std::string paragraphs;
    // Long enough to need a second page; on one page, a header printed just once would pass as one
    // on every page.
    for (int i = 1; i <= 120; ++i) paragraphs += "<p>Printed paragraph " + std::to_string(i) + ".</p>";
    Server.RouteContent("/long", "text/html", "<html><head><title>Long</title></head><body>" + paragraphs +
                                                  "</body></html>");
  }
  std::string Printed;
};

TEST_F(SilentPrintTest, ThePageReachesTheDefaultPrinterWithHeaderAndFooterOnEveryPage) {
  Load(Server.Url("/long"));
  Window->Print1Click();
  ASSERT_TRUE(WaitForMessages(1));
  EXPECT_EQ(Services.Messages, std::vector<std::string>{"Print operation succeeded."});
  ASSERT_TRUE(WaitUntil([&] { return g_file_test(Printed.c_str(), G_FILE_TEST_EXISTS); }))
      << "the print server never wrote " << Printed;
  int pages = PdfPages(Printed);
  ASSERT_GE(pages, 2);
  for (int page = 1; page <= pages; ++page) {
    std::string text = PdfText(Printed, page);
    EXPECT_NE(text.find("Tituloooooo"), std::string::npos) << "page " << page;
    // The total comes from the PDF itself, so page 2 of 4 must carry "2/4".
    EXPECT_NE(text.find(std::to_string(page) + "/" + std::to_string(pages)), std::string::npos) << "page " << page;
    EXPECT_NE(text.find(Server.Url("/long")), std::string::npos) << "page " << page;
  }
  // The last paragraph shows that the end of the document was not cut off.
  EXPECT_NE(PdfText(Printed).find("Printed paragraph 120."), std::string::npos);
}

}  // namespace
