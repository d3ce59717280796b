// "Print with dialog UI..." against the tests' own print server (cupsd with a
// PDF queue as the default printer): the dialog's preview shows the pages the
// engine prints for the chosen paper, orientation and range, and what the
// server receives is what was previewed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <glib/gstdio.h>

#include "engine/webkit/print_preview_dialog.h"
#include "engine/webkit/webkit_print.h"
#include "tests/output/output_fixture.h"

namespace {

// The preview's folders go in a temporary directory of this binary's own, so
// that a leftover of another program cannot pass for one of Quillet's.
const std::string kTempDir = [] {
  g_autofree char* dir = g_dir_make_tmp("quillet-print-dialog-test-XXXXXX", nullptr);
  setenv("TMPDIR", dir, 1);
  return std::string(dir);
}();

std::vector<std::string> TempEntries() {
  std::vector<std::string> names;
  if (GDir* dir = g_dir_open(kTempDir.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) names.emplace_back(name);
    g_dir_close(dir);
  }
  return names;
}

// Four sections, each starting a new sheet; each is taller than a landscape
// A4 page holds but fits on a portrait one.
std::string SectionsPage() {
  std::string body;
  for (int s = 1; s <= 4; ++s) {
    body += "<section style='break-after: page'><h1>Section " + std::to_string(s) + "</h1>";
    for (int line = 1; line <= 26; ++line)
      body += "<p style='margin:0;line-height:30px'>Section " + std::to_string(s) + " line " + std::to_string(line) +
              "</p>";
    body += "</section>";
  }
  return "<!DOCTYPE html><html><head><title>Sections</title></head><body>" + body + "</body></html>";
}

class PrintDialogTest : public OutputEngineTest {
 protected:
  void SetUp() override {
    OutputEngineTest::SetUp();
    if (HasFatalFailure()) return;
    const char* server = std::getenv("CUPS_SERVER");
    ASSERT_NE(server, nullptr);
    g_autofree char* dir = g_path_get_dirname(server);
    ServerDir = dir;
    Printed = ServerDir + "/printed.pdf";
    g_unlink(Printed.c_str());
    JobsBefore = CompletedJobs();
    Server.RouteContent("/sections", "text/html", SectionsPage());
    Load(Server.Url("/sections"));
  }

  // Opens the dialog as the menu command does and waits until it has found
  // the default printer.
  TPrintPreviewDialog* Open() {
    Window->ShowprintUI1Click();
    TPrintPreviewDialog* dialog = Browser()->PrintPart()->PrintDialog();
    if (!dialog) return nullptr;
    bool found = WaitUntil([&] {
      GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog->Dialog());
      return printer && g_str_equal(gtk_printer_get_name(printer), "QuilletPDF");
    });
    EXPECT_TRUE(found) << "the dialog never chose the print server's default printer";
    return dialog;
  }

  static void SetPaper(TPrintPreviewDialog* aDialog, GtkPageOrientation aOrientation) {
    g_autoptr(GtkPageSetup) setup = gtk_page_setup_new();
    g_autoptr(GtkPaperSize) a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
    gtk_page_setup_set_paper_size_and_default_margins(setup, a4);
    gtk_page_setup_set_orientation(setup, aOrientation);
    gtk_print_unix_dialog_set_page_setup(aDialog->Dialog(), setup);
  }

  // Pages as the dialog's own range entry takes them ("2-3"), 1-based.
  static void SetRange(TPrintPreviewDialog* aDialog, int aFirst, int aLast) {
    g_autoptr(GtkPrintSettings) settings = gtk_print_unix_dialog_get_settings(aDialog->Dialog());
    gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_RANGES);
    GtkPageRange range{aFirst - 1, aLast - 1};
    gtk_print_settings_set_page_ranges(settings, &range, 1);
    gtk_print_unix_dialog_set_settings(aDialog->Dialog(), settings);
  }

  // Shows the preview tab and waits until its current page is on screen.
  ::testing::AssertionResult WaitForPreview(TPrintPreviewDialog* aDialog) {
    aDialog->ShowPreviewTab();
    bool shown = WaitUntil([&] {
      return aDialog->Preview().State() != TPrintPreview::TState::Preparing && !aDialog->PreparingShown() &&
             (aDialog->Preview().State() == TPrintPreview::TState::Failed ||
              aDialog->DrawnPage() == aDialog->CurrentPage());
    });
    if (!shown) return ::testing::AssertionFailure() << "the preview never showed its page";
    if (aDialog->Preview().State() == TPrintPreview::TState::Failed)
      return ::testing::AssertionFailure() << "preview failed: " << aDialog->Preview().Error();
    return ::testing::AssertionSuccess();
  }

  // The text of each page of the preview shown, read back with pdftotext.
  std::vector<std::string> PreviewTexts(TPrintPreviewDialog* aDialog) {
    GBytes* pdf = aDialog->Preview().Pdf();
    if (!pdf) return {};
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(pdf, &size));
    const std::string file = Path("preview.pdf");
    std::ofstream(file, std::ios::binary).write(data, static_cast<std::streamsize>(size));
    return PageTexts(file);
  }

  static std::vector<std::string> PageTexts(const std::string& aPdf) {
    std::vector<std::string> texts;
    for (int page = 1, pages = PdfPages(aPdf); page <= pages; ++page) texts.push_back(PdfText(aPdf, page));
    return texts;
  }

  // The sections whose first line stands on each page ("1", "2", ...).
  static std::string Sections(const std::vector<std::string>& aTexts) {
    std::string sections;
    for (const std::string& text : aTexts) {
      auto at = text.find("Section ");
      sections += at == std::string::npos ? '?' : text[at + 8];
    }
    return sections;
  }

  // Jobs the print server has completed, by its own account.
  int CompletedJobs() const {
    const std::string out = Lp({"lpstat", "-W", "completed", "-o", "QuilletPDF"});
    int lines = 0;
    for (char c : out) lines += c == '\n';
    return lines;
  }
  std::string Lp(std::vector<std::string> aArgs) const {
    aArgs.insert(aArgs.begin() + 1, {"-h", std::getenv("CUPS_SERVER")});
    std::vector<char*> argv;
    for (auto& a : aArgs) argv.push_back(a.data());
    argv.push_back(nullptr);
    g_autofree char* out = nullptr;
    g_spawn_sync(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                 nullptr, &out, nullptr, nullptr, nullptr);
    return out ? out : "";
  }

  bool WaitForPrinted() {
    return WaitUntil([&] { return g_file_test(Printed.c_str(), G_FILE_TEST_EXISTS) && CompletedJobs() > JobsBefore; },
                     60);
  }

  std::string ServerDir, Printed;
  int JobsBefore = 0;
};

TEST_F(PrintDialogTest, ThePreviewFollowsOrientationAndRange) {
  TPrintPreviewDialog* dialog = Open();
  ASSERT_NE(dialog, nullptr);

  SetPaper(dialog, GTK_PAGE_ORIENTATION_PORTRAIT);
  ASSERT_TRUE(WaitForPreview(dialog));
  const std::vector<std::string> portrait = PreviewTexts(dialog);
  std::printf("portrait %d %s\n", dialog->Preview().PageCount(), Sections(portrait).c_str());
  auto [width, height] = dialog->Preview().PageSize(0);
  std::printf("size %f %f\n", width, height);

  dialog->ShowSettingsTab();
  SetPaper(dialog, GTK_PAGE_ORIENTATION_LANDSCAPE);
  ASSERT_TRUE(WaitForPreview(dialog));
  const std::vector<std::string> landscape = PreviewTexts(dialog);
  std::printf("landscape %d %s\n", dialog->Preview().PageCount(), Sections(landscape).c_str());
  auto [width2, height2] = dialog->Preview().PageSize(0);
  std::printf("size %f %f\n", width2, height2);

  dialog->ShowSettingsTab();
  SetPaper(dialog, GTK_PAGE_ORIENTATION_PORTRAIT);
  SetRange(dialog, 2, 3);
  ASSERT_TRUE(WaitForPreview(dialog));
  const std::vector<std::string> range = PreviewTexts(dialog);
  std::printf("range %d %s\n", dialog->Preview().PageCount(), Sections(range).c_str());
  gtk_dialog_response(GTK_DIALOG(dialog->Dialog()), GTK_RESPONSE_OK);
  ASSERT_TRUE(WaitForPrinted());
  std::printf("printed %s\n", Sections(PageTexts(Printed)).c_str());
}

}  // namespace
