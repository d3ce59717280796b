// "Print with dialog UI..." against the tests' own print server (cupsd with a
// PDF queue as the default printer): the dialog's preview shows the pages the
// engine prints for the chosen paper, orientation and range, and what the
// server receives is what was previewed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <glib/gstdio.h>

#include "engine/webkit/print/print_preview_dialog.h"
#include "engine/webkit/print/printing.h"
#include "tests/support/output_fixture.h"
#include "tests/support/log_capture.h"

namespace {

const auto* const kLogCapture = ::testing::AddGlobalTestEnvironment(new TLogCapture);

// The preview's folders go in a temporary directory of this binary's own, so
// that a leftover of another program cannot pass for one of Quillet's.
// (GLib reads TMPDIR once, on first use, so this runs before main. The path
// lives in a plain array: the folder is removed at exit, after the strings.)
char gTempDir[] = "/tmp/quillet-print-dialog-test-XXXXXX";
const std::string kTempDir = [] {
  if (!g_mkdtemp(gTempDir)) return std::string();
  setenv("TMPDIR", gTempDir, 1);
  std::atexit([] { g_rmdir(gTempDir); });  // empty by then, unless a test failed
  return std::string(gTempDir);
}();

// The preview's folders in the temporary directory (the fixture keeps
// scratch folders of its own there).
std::vector<std::string> TempEntries() {
  std::vector<std::string> names;
  if (GDir* dir = g_dir_open(kTempDir.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir))
      if (g_str_has_prefix(name, "quillet-preview-")) names.emplace_back(name);
    g_dir_close(dir);
  }
  return names;
}

// Four sections, each starting a new sheet; each is taller than a landscape
// A4 page holds but fits on a portrait one: 4 pages upright, 8 across.
std::string SectionsPage() {
  std::string body;
  for (int s = 1; s <= 4; ++s) {
    body += std::string("<section") + (s > 1 ? " style='break-before: page'" : "") + "><h1>Section " +
            std::to_string(s) + "</h1>";
    for (int line = 1; line <= 26; ++line)
      body += "<p style='margin:0;line-height:30px'>Section " + std::to_string(s) + " line " + std::to_string(line) +
              "</p>";
    body += "</section>";
  }
  return "<!DOCTYPE html><html><head><title>Sections</title></head><body>" + body + "</body></html>";
}

void SetPaper(TPrintPreviewDialog* aDialog, GtkPageOrientation aOrientation) {
  g_autoptr(GtkPageSetup) setup = gtk_page_setup_new();
  g_autoptr(GtkPaperSize) a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
  gtk_page_setup_set_paper_size_and_default_margins(setup, a4);
  gtk_page_setup_set_orientation(setup, aOrientation);
  gtk_print_unix_dialog_set_page_setup(aDialog->Dialog(), setup);
}

// Pages as the dialog's own range entry takes them ("2-3"), 1-based.
void SetRange(TPrintPreviewDialog* aDialog, int aFirst, int aLast) {
  g_autoptr(GtkPrintSettings) settings = gtk_print_unix_dialog_get_settings(aDialog->Dialog());
  gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_RANGES);
  GtkPageRange range{aFirst - 1, aLast - 1};
  gtk_print_settings_set_page_ranges(settings, &range, 1);
  gtk_print_unix_dialog_set_settings(aDialog->Dialog(), settings);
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
    // The dialog sets itself up for the printer in several steps (details,
    // paper sizes, status); by the time the first preview is made it has
    // settled, and settings set now stay as set.
    EXPECT_TRUE(WaitUntil([&] { return dialog->Preview().State() != TPrintPreview::TState::Preparing; }))
        << "no first preview";
    return dialog;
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

  // pdfinfo's line for one page's size.
  static std::string PageSizeLine(int aPage, double aWidth, double aHeight) {
    g_autofree char* line = g_strdup_printf("Page %4d size:  %g x %g pts (A4)", aPage, aWidth, aHeight);
    return line;
  }
  // pdfinfo's account of the document and of each of its pages.
  static std::string PdfInfo(const std::string& aPdf) {
    char* argv[] = {const_cast<char*>("pdfinfo"), const_cast<char*>("-f"), const_cast<char*>("1"),
                    const_cast<char*>("-l"), const_cast<char*>("1000"), const_cast<char*>(aPdf.c_str()), nullptr};
    g_autofree char* out = nullptr;
    g_spawn_sync(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
                 &out, nullptr, nullptr, nullptr);
    return out ? out : "";
  }

  bool WaitForPrinted() {
    return WaitUntil([&] { return g_file_test(Printed.c_str(), G_FILE_TEST_EXISTS) && CompletedJobs() > JobsBefore; },
                     60);
  }

  // Chooses GTK's own file printer, writing aFormat ("pdf", "ps") to aUri,
  // and waits until the dialog has taken it.
  void ChooseFilePrinter(TPrintPreviewDialog* aDialog, const char* aUri, const char* aFormat) {
    const char* filePrinter = g_dgettext("gtk40", "Print to File");
    g_autoptr(GtkPrintSettings) settings = gtk_print_unix_dialog_get_settings(aDialog->Dialog());
    gtk_print_settings_set_printer(settings, filePrinter);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, aUri);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, aFormat);
    gtk_print_unix_dialog_set_settings(aDialog->Dialog(), settings);
    ASSERT_TRUE(WaitUntil([&] {
      GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(aDialog->Dialog());
      return printer && g_str_equal(gtk_printer_get_name(printer), filePrinter);
    })) << "the dialog never took the file printer";
  }

  std::string ServerDir, Printed;
  int JobsBefore = 0;
};

struct TPreviewCase {
  const char* Name;
  GtkPageOrientation Orientation;
  int First, Last;  // a page range, 1-based; 0: all pages
  const char* Sections;  // the section each page begins with
  double Width, Height;  // of each page, in points
};

const TPreviewCase kCases[] = {
    {"portrait A4", GTK_PAGE_ORIENTATION_PORTRAIT, 0, 0, "1234", 595, 842},
    {"landscape A4", GTK_PAGE_ORIENTATION_LANDSCAPE, 0, 0, "11223344", 842, 595},
    {"pages 2-3", GTK_PAGE_ORIENTATION_PORTRAIT, 2, 3, "23", 595, 842},
};

// Sets the case up in the dialog's settings tab.
void Choose(TPrintPreviewDialog* aDialog, const TPreviewCase& aCase) {
  aDialog->ShowSettingsTab();
  SetPaper(aDialog, aCase.Orientation);
  if (aCase.First > 0) SetRange(aDialog, aCase.First, aCase.Last);
}

// The page range the dialog holds now, as its entry shows it ("" for all pages).
std::string DialogRange(TPrintPreviewDialog* aDialog) {
  g_autoptr(GtkPrintSettings) settings = gtk_print_unix_dialog_get_settings(aDialog->Dialog());
  if (gtk_print_settings_get_print_pages(settings) != GTK_PRINT_PAGES_RANGES) return "";
  const char* ranges = gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_PAGE_RANGES);
  return ranges ? ranges : "";
}

TEST_F(PrintDialogTest, ThePreviewShowsThePagesForTheChosenPaperOrientationAndRange) {
  TPrintPreviewDialog* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  // One dialog through all cases: each change is previewed anew. The range
  // comes last, as the dialog keeps it.
  for (const TPreviewCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    Choose(dialog, c);
    dialog->ShowPreviewTab();
    // Until the engine has printed the new settings, the old pages are not
    // shown (the first case may be what the dialog opened with).
    if (&c != &kCases[0]) {
      EXPECT_TRUE(dialog->PreparingShown());
      EXPECT_EQ(dialog->PageLabel(), "");
    }
    ASSERT_TRUE(WaitForPreview(dialog));
    const int pages = static_cast<int>(std::string(c.Sections).size());
    ASSERT_EQ(dialog->Preview().PageCount(), pages);
    EXPECT_EQ(Sections(PreviewTexts(dialog)), c.Sections);
    EXPECT_EQ(dialog->PageLabel(), "Page 1 of " + std::to_string(pages));
    for (int page = 0; page < pages; ++page) {
      auto [width, height] = dialog->Preview().PageSize(page);
      EXPECT_NEAR(width, c.Width, 1) << "page " << page + 1;
      EXPECT_NEAR(height, c.Height, 1) << "page " << page + 1;
    }
  }
}

TEST_F(PrintDialogTest, PagingAndZoomShowEachPageAtTheChosenSize) {
  TPrintPreviewDialog* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  SetPaper(dialog, GTK_PAGE_ORIENTATION_PORTRAIT);
  ASSERT_TRUE(WaitForPreview(dialog));
  ASSERT_EQ(dialog->Preview().PageCount(), 4);
  const auto fitted = dialog->DrawnSize();

  dialog->PreviousPage();  // nothing before the first
  EXPECT_EQ(dialog->CurrentPage(), 0);
  for (int page = 1; page < 4; ++page) {
    dialog->NextPage();
    ASSERT_TRUE(WaitForPreview(dialog));
    EXPECT_EQ(dialog->PageLabel(), "Page " + std::to_string(page + 1) + " of 4");
    EXPECT_EQ(dialog->DrawnSize(), fitted) << "page " << page + 1;
  }
  dialog->NextPage();  // nothing after the last
  EXPECT_EQ(dialog->CurrentPage(), 3);
  dialog->PreviousPage();
  ASSERT_TRUE(WaitForPreview(dialog));
  EXPECT_EQ(dialog->PageLabel(), "Page 3 of 4");

  // 100 %: an A4 page of 595 x 842 points at 96 pixels an inch.
  dialog->SetFitToWindow(false);
  ASSERT_TRUE(WaitUntil([&] { return dialog->DrawnSize() == std::make_pair(793, 1123); }))
      << dialog->DrawnSize().first << " x " << dialog->DrawnSize().second;
  // Fitted, the whole page stands in the tab.
  dialog->SetFitToWindow(true);
  ASSERT_TRUE(WaitUntil([&] { return dialog->DrawnSize() == fitted; }));
  EXPECT_LT(fitted.second, 1123);
  EXPECT_NEAR(double(fitted.first) / fitted.second, 595.0 / 842.0, 0.01);
}

TEST_F(PrintDialogTest, PrintingSendsThePreviewedPages) {
  for (const TPreviewCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    g_unlink(Printed.c_str());
    JobsBefore = CompletedJobs();
    TPrintPreviewDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Choose(dialog, c);
    dialog->ShowPreviewTab();
    ASSERT_TRUE(WaitForPreview(dialog));
    const std::vector<std::string> previewed = PreviewTexts(dialog);
    ASSERT_EQ(Sections(previewed), c.Sections) << "the dialog's range now: \"" << DialogRange(dialog) << "\"";

    gtk_dialog_response(GTK_DIALOG(dialog->Dialog()), GTK_RESPONSE_OK);
    ASSERT_TRUE(WaitForPrinted()) << "the print server received nothing";
    EXPECT_EQ(CompletedJobs(), JobsBefore + 1);
    EXPECT_EQ(PageTexts(Printed), previewed);
    const std::string info = PdfInfo(Printed);
    for (int page = 1; page <= int(previewed.size()); ++page)
      EXPECT_NE(info.find(PageSizeLine(page, c.Width, c.Height)), std::string::npos) << info;
    EXPECT_EQ(Browser()->PrintPart()->PrintDialog(), nullptr);
    EXPECT_EQ(TempEntries(), std::vector<std::string>{});
    EXPECT_TRUE(Services.Messages.empty());
  }
}

TEST_F(PrintDialogTest, CancelSendsNoJobAndLeavesNothingOnDisk) {
  TPrintPreviewDialog* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(WaitForPreview(dialog));
  gtk_dialog_response(GTK_DIALOG(dialog->Dialog()), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(WaitUntil([&] { return Browser()->PrintPart()->PrintDialog() == nullptr; }));
  EXPECT_EQ(TempEntries(), std::vector<std::string>{});

  // Cancelled while the engine still prints its preview: nothing comes of it either.
  dialog = Open();
  ASSERT_NE(dialog, nullptr);
  SetPaper(dialog, GTK_PAGE_ORIENTATION_LANDSCAPE);
  dialog->ShowPreviewTab();
  ASSERT_NE(dialog->Preview().RunningOperation(), nullptr);
  EXPECT_EQ(TempEntries().size(), 1u) << "the engine prints the preview into a folder of its own";
  gtk_dialog_response(GTK_DIALOG(dialog->Dialog()), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(WaitUntil([&] { return Browser()->PrintPart()->PrintDialog() == nullptr; }));
  EXPECT_EQ(TempEntries(), std::vector<std::string>{});

  // A print made afterwards is the only job the server sees.
  dialog = Open();
  ASSERT_NE(dialog, nullptr);
  SetRange(dialog, 3, 3);
  ASSERT_TRUE(WaitForPreview(dialog));
  gtk_dialog_response(GTK_DIALOG(dialog->Dialog()), GTK_RESPONSE_OK);
  ASSERT_TRUE(WaitForPrinted());
  EXPECT_EQ(CompletedJobs(), JobsBefore + 1);
  EXPECT_EQ(Sections(PageTexts(Printed)), "3");
  EXPECT_EQ(TempEntries(), std::vector<std::string>{});
  EXPECT_TRUE(Services.Messages.empty());
}

TEST_F(PrintDialogTest, PrintChosenBeforeThePreviewIsReadyPrintsAllTheSame) {
  TPrintPreviewDialog* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  SetPaper(dialog, GTK_PAGE_ORIENTATION_LANDSCAPE);
  dialog->ShowPreviewTab();
  ASSERT_NE(dialog->Preview().RunningOperation(), nullptr);
  gtk_dialog_response(GTK_DIALOG(dialog->Dialog()), GTK_RESPONSE_OK);
  ASSERT_TRUE(WaitForPrinted());
  EXPECT_EQ(CompletedJobs(), JobsBefore + 1);
  EXPECT_EQ(Sections(PageTexts(Printed)), "11223344");
  EXPECT_EQ(TempEntries(), std::vector<std::string>{});
}

TEST_F(PrintDialogTest, TheWindowClosedWithTheDialogOpenTakesTheDialogAndThePreviewAlong) {
  TPrintPreviewDialog* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  GtkWidget* dialogWidget = GTK_WIDGET(dialog->Dialog());
  g_object_add_weak_pointer(G_OBJECT(dialogWidget), reinterpret_cast<gpointer*>(&dialogWidget));
  SetPaper(dialog, GTK_PAGE_ORIENTATION_LANDSCAPE);
  dialog->ShowPreviewTab();
  ASSERT_NE(dialog->Preview().RunningOperation(), nullptr);
  EXPECT_EQ(TempEntries().size(), 1u);
  delete Window;  // the main window goes while the engine prints the preview
  Window = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return Browser()->PrintPart()->PrintDialog() == nullptr; }));
  FBrowser.reset();
  ASSERT_TRUE(WaitUntil([&] { return dialogWidget == nullptr; })) << "the dialog outlived the browser";
  EXPECT_EQ(TempEntries(), std::vector<std::string>{});
  EXPECT_EQ(CompletedJobs(), JobsBefore);
}

// The engine (Skia) prints only PDF: the dialog offers no other format, and
// a file chosen for PostScript is written as the PDF that was previewed.
TEST_F(PrintDialogTest, TheFilePrinterWritesThePreviewedPdfWhateverFormatWasAsked) {
  TPrintPreviewDialog* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  const std::string file = Path("printed.ps");
  g_autofree char* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  ASSERT_NO_FATAL_FAILURE(ChooseFilePrinter(dialog, uri, "ps"));
  {
    g_autoptr(GtkPrintSettings) chosen = gtk_print_unix_dialog_get_settings(dialog->Dialog());
    // With one format to make, the file printer offers no choice (and names none).
    const char* format = gtk_print_settings_get(chosen, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT);
    EXPECT_TRUE(!format || g_str_equal(format, "pdf")) << format;
  }
  ASSERT_TRUE(WaitForPreview(dialog));
  const std::vector<std::string> previewed = PreviewTexts(dialog);
  gtk_dialog_response(GTK_DIALOG(dialog->Dialog()), GTK_RESPONSE_OK);
  ASSERT_TRUE(WaitUntil([&] { return Browser()->PrintPart()->PrintDialog() == nullptr && !PdfInfo(file).empty(); }, 60))
      << "no PDF written";
  ASSERT_TRUE(WaitUntil([&] { return PdfPages(file) == static_cast<int>(previewed.size()); }, 60));
  EXPECT_EQ(Sections(PageTexts(file)), Sections(previewed));
  EXPECT_EQ(CompletedJobs(), JobsBefore) << "nothing went to the print server";
  EXPECT_TRUE(Services.Messages.empty());
}

// A print that fails is told as the engine's own dialog told it: in the
// debug log, not to the user.
TEST_F(PrintDialogTest, APrintThatFailsIsLoggedAndShownToNobody) {
  TPrintPreviewDialog* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  const std::string file = Path("no-such-folder") + "/printed.pdf";
  g_autofree char* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  ASSERT_NO_FATAL_FAILURE(ChooseFilePrinter(dialog, uri, "pdf"));
  auto failuresLogged = [] {
    const std::string log = TLogCapture::Everything();
    std::size_t count = 0;
    for (auto at = log.find("Print with dialog: "); at != std::string::npos; at = log.find("Print with dialog: ", at + 1))
      ++count;
    return count;
  };
  const std::size_t before = failuresLogged();
  gtk_dialog_response(GTK_DIALOG(dialog->Dialog()), GTK_RESPONSE_OK);
  ASSERT_TRUE(WaitUntil([&] { return failuresLogged() > before; }, 60)) << "the failure was not logged";
  EXPECT_FALSE(g_file_test(file.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(CompletedJobs(), JobsBefore);
  EXPECT_TRUE(Services.Messages.empty());
  EXPECT_EQ(Browser()->PrintPart()->PrintDialog(), nullptr);
}

}  // namespace
