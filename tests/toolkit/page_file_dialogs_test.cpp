// The save and open dialogs of the windows Quillet adds keep state of their
// own: the page save's last name never turns up in the certificate's or the
// network log's save (nor theirs in the page save), each offers a name made
// from the page with its own extension, in the folder it was last used in.
// The window's shared dialogs keep their last-acceptance behaviour. Over the
// scripted engine and toolkit.
#include <gtest/gtest.h>

#include "common/page_file_name.h"
#include "dialogs/certificate_frm.h"
#include "dialogs/network_log_frm.h"
#include "tests/support/test_files.h"
#include "tests/support/window_fixture.h"

namespace {

TEST(PageFileNameTest, TheHostOrElseTheTitleWithTheKindsExtension) {
  struct TCase {
    const char* Address;
    const char* Title;
    const char* Extension;
    const char* Name;
  };
  const TCase cases[] = {
      {"https://docs.python.org/3/tutorial/", "The Python Tutorial", "har", "docs.python.org.har"},
      {"http://LocalHost:8741/x", "", "pem", "localhost.pem"},
      {"http://[::1]:80/", "", "har", "__1.har"},
      {"file:///tmp/saved.html", "Saved: a/b \"page\"?", "har", "Saved_ a_b _page__.har"},
      {"about:blank", "  \tTabs\tand  spaces ", "har", "Tabs and  spaces.har"},
      {"about:blank", "...hidden", "har", "hidden.har"},
      {"about:blank", "Ünïcode — title", "pem", "Ünïcode — title.pem"},
      {"about:blank", "", "pem", "page.pem"},
      {"", "///", "har", "___.har"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PageFileName(c.Address, c.Title, c.Extension), c.Name) << c.Address << " / " << c.Title;
  // A long title is cut at a character, well within a file name's 255 bytes.
  std::string title;
  for (int i = 0; i < 200; ++i) title += "é";
  const std::string name = PageFileName("about:blank", title, "har");
  EXPECT_LE(name.size(), 130u);
  EXPECT_TRUE(g_utf8_validate(name.c_str(), -1, nullptr));
  EXPECT_EQ(name.substr(name.size() - 4), ".har");
}

TEST(FileDialogTest, ASuggestedNameStandsInTheFolderOfTheLastAcceptedFile) {
  TScriptedServices services;
  TSaveDialog dialog(services, true);
  std::string suggestion = "first.har";
  dialog.SuggestName = [&] { return suggestion; };
  services.AcceptFile("/home/me/logs/mine");
  dialog.DefaultExt = "har";
  dialog.Execute([](bool) {});
  EXPECT_EQ(services.FileDialogs.back().FileName, "first.har");
  EXPECT_EQ(dialog.FileName, "/home/me/logs/mine.har");

  suggestion = "second.har";
  services.CancelFile();
  dialog.Execute([](bool) {});
  EXPECT_EQ(services.FileDialogs.back().FileName, "/home/me/logs/second.har");
  EXPECT_EQ(dialog.FileName, "/home/me/logs/mine.har") << "a cancel changes nothing";

  suggestion = "";  // nothing to suggest: the last name stands
  services.CancelFile();
  dialog.Execute([](bool) {});
  EXPECT_EQ(services.FileDialogs.back().FileName, "/home/me/logs/mine.har");
}

class PageFileDialogsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    MakeReadyWindow();
    ShowPage("https://docs.python.org/3/tutorial/", "The Python Tutorial");
    TPageCertificate certificate;
    certificate.State = TPageCertificate::TState::Secure;
    certificate.Uri = "https://docs.python.org/3/tutorial/";
    certificate.Host = "docs.python.org";
    TCertificateInfo leaf;
    leaf.Subject = "CN=docs.python.org";
    leaf.Pem = "-----BEGIN CERTIFICATE-----\nAA==\n-----END CERTIFICATE-----\n";
    certificate.Chain = {leaf};
    Browser.Certificate = certificate;
  }
  void ShowPage(const std::string& aAddress, const std::string& aTitle) {
    Browser.SourceText = aAddress;
    Browser.TitleText = aTitle;
    Browser.OnSourceChanged.emit();
  }
  // The page save ("Save to file..."), accepted as aFileName with the HTML entry.
  void SavePage(const std::string& aFileName) {
    Services.AcceptFile(aFileName, 1);
    Window->ClickMenuItem("SaveToFileMi");
  }
  void SaveCertificate(const std::string& aFileName) {
    Window->ClickMenuItem("Pagecertificate1");
    Services.AcceptFile(aFileName);
    Window->CertificateFrm()->SaveClick(false);
  }
  void SaveHar(const std::string& aFileName) {
    Window->ClickMenuItem("Networklog1");
    Services.AcceptFile(aFileName);
    Window->NetworkLogFrm()->SaveAsHarClick();
  }
  const TFileDialogRequest& LastRequest() const { return Services.FileDialogs.back(); }

  TScratchFolder Folder{"quillet-dialogs"};
};

TEST_F(PageFileDialogsTest, EachAddedSaveOffersThePagesNameWithItsOwnExtension) {
  SavePage(Folder / "page.html");
  SaveCertificate(Folder / "docs.python.org.pem");
  EXPECT_EQ(LastRequest().FileName, "docs.python.org.pem") << "not the page save's page.html";
  ASSERT_EQ(LastRequest().Filters.size(), 1u);
  EXPECT_EQ(LastRequest().Filters[0].Pattern, "*.pem");
  EXPECT_TRUE(Folder.Holds("docs.python.org.pem"));

  SaveHar(Folder / "docs.python.org.har");
  EXPECT_EQ(LastRequest().FileName, "docs.python.org.har") << "neither page.html nor the certificate's name";
  EXPECT_EQ(LastRequest().Filters[0].Pattern, "*.har");
  EXPECT_TRUE(Folder.Holds("docs.python.org.har"));

  // Another page: each offers its name again, in the folder it last saved to.
  ShowPage("http://127.0.0.1:8741/", "Local");
  SaveCertificate(Folder / "x.pem");
  EXPECT_EQ(LastRequest().FileName, Folder / "127.0.0.1.pem");
  SaveHar(Folder / "y.har");
  EXPECT_EQ(LastRequest().FileName, Folder / "127.0.0.1.har");
}

TEST_F(PageFileDialogsTest, TheWindowsOwnSavesKeepTheirLastAcceptance) {
  SavePage(Folder / "page.html");
  SaveCertificate(Folder / "cert.pem");
  SaveHar(Folder / "log.har");
  // The page save and the PDF save share the window's dialog: the name last
  // accepted there stands, whatever the added windows saved in between.
  Services.CancelFile();
  Window->ClickMenuItem("SaveToFileMi");
  EXPECT_EQ(LastRequest().FileName, Folder / "page.html");
  Services.AcceptFile(Folder / "doc.pdf");
  Window->ClickMenuItem("Print2");
  EXPECT_EQ(LastRequest().FileName, Folder / "page.html");
  EXPECT_EQ(Window->SaveDialog1.FileName, Folder / "doc.pdf");
  EXPECT_EQ(Window->SaveDialog1.DefaultExt, "pdf");
  EXPECT_EQ(Window->PageFileDialogs().Certificate.FileName, Folder / "cert.pem");
  EXPECT_EQ(Window->PageFileDialogs().NetworkLog.FileName, Folder / "log.har");
  EXPECT_EQ(Window->PageFileDialogs().NetworkLog.DefaultExt, "har");
}

TEST_F(PageFileDialogsTest, AnotherKindGetsADialogOfItsOwnForTheRun) {
  auto& record = Window->PageFileDialogs().SaveDialogFor("recorded session", "har");
  EXPECT_EQ(&record, &Window->PageFileDialogs().SaveDialogFor("recorded session", "har"));
  EXPECT_NE(&record, &Window->PageFileDialogs().NetworkLog);
  SaveHar(Folder / "log.har");
  Services.CancelFile();
  record.Filter = "HAR files (*.har)|*.har";
  record.Execute([](bool) {});
  EXPECT_EQ(LastRequest().FileName, "docs.python.org.har") << "not the network log's name";
}

}  // namespace
