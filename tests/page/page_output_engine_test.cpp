// Page output end to end: the window's commands on the real engine and a
// local server, in a UTF-8 locale.
#include <gtest/gtest.h>

#include <functional>

#include <algorithm>

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include "tests/support/output_fixture.h"

namespace {

// Runs the window's save, load, print, snapshot and favicon commands on pages from a local server
// and checks the files they write, the dialogs they open and the messages they give. File dialogs
// are answered by Services: a test queues a path or a cancel first, then clicks, then waits for
// the file, message or completion, as most commands finish later. Html and SolidPng build what the
// server sends, and ReadPicture reads images back for comparison. Counts such as Completed are
// taken before a command, so that an earlier event cannot end the wait.
std::string Html(const std::string& aTitle, const std::string& aBody, const std::string& aHead = "") {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + aTitle + "</title>" + aHead +
         "</head><body>" + aBody + "</body></html>";
}

// A PNG of one colour, as a server would send an icon.
std::string SolidPng(int aSize, guint32 aRgba) {
  // Four bytes a pixel with no padding between rows: an icon of size 16 takes 1024 bytes.
  std::vector<guint8> pixels(static_cast<std::size_t>(aSize * aSize * 4));
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    // Red is in the top byte and alpha in the lowest, so 0xFF0000FF becomes FF 00 00 FF, opaque
    // red.
    pixels[i] = aRgba >> 24;
    pixels[i + 1] = (aRgba >> 16) & 0xFF;
    pixels[i + 2] = (aRgba >> 8) & 0xFF;
    pixels[i + 3] = aRgba & 0xFF;
  }
  g_autoptr(GBytes) bytes = g_bytes_new(pixels.data(), pixels.size());
  g_autoptr(GdkTexture) texture =
      gdk_memory_texture_new(aSize, aSize, GDK_MEMORY_R8G8B8A8, bytes, static_cast<gsize>(aSize * 4));
  g_autoptr(GBytes) png = gdk_texture_save_to_png_bytes(texture);
  gsize size = 0;
  auto* data = static_cast<const char*>(g_bytes_get_data(png, &size));
  // Copied out, because the PNG bytes are released when the function returns.
  return std::string(data, size);
}

// Width, height and the first pixel (RGBA) of a PNG file; width -1 when it is none.
struct TPicture {
  // The default of -1 matches no real size, so a missing or broken file fails a test's comparison.
  int Width = -1, Height = -1;
  guint32 FirstPixel = 0;
};
TPicture ReadPicture(const std::string& aPath) {
  TPicture picture;
  g_autoptr(GdkTexture) texture = gdk_texture_new_from_filename(aPath.c_str(), nullptr);
  if (!texture) return picture;
  picture.Width = gdk_texture_get_width(texture);
  picture.Height = gdk_texture_get_height(texture);
  std::vector<guint8> pixels(static_cast<std::size_t>(picture.Width * picture.Height * 4));
  // Downloads as B8G8R8A8 premultiplied (cairo's layout on little-endian).
  gdk_texture_download(texture, pixels.data(), static_cast<gsize>(picture.Width * 4));
  // Puts the bytes back into the order SolidPng takes: opaque red arrives as 00 00 FF FF and
  // becomes 0xFF0000FF. Since the colours are premultiplied, this gives back the original value
  // only for opaque pixels.
  picture.FirstPixel = (guint32(pixels[2]) << 24) | (guint32(pixels[1]) << 16) | (guint32(pixels[0]) << 8) | pixels[3];
  return picture;
}

class PageOutputEngineTest : public OutputEngineTest {
 protected:
  void SetUp() override {
    OutputEngineTest::SetUp();
    Server.RouteContent("/page", "text/html; charset=utf-8",
                        Html("Page", "<p id=\"p\">served text</p>"));
    std::string paragraphs;
    // Enough paragraphs to need several sheets, which the header and footer test depends on.
    for (int i = 1; i <= 120; ++i) paragraphs += "<p>Paragraph number " + std::to_string(i) + " of a long page.</p>";
    Server.RouteContent("/long", "text/html; charset=utf-8", Html("Long page", paragraphs));
    Server.RouteContent("/icon.png", "image/png", SolidPng(16, 0xFF0000FF));
    Server.RouteContent("/with-icon", "text/html; charset=utf-8",
                        Html("Icon", "<p>icon</p>", "<link rel=\"icon\" type=\"image/png\" href=\"/icon.png\">"));
    // Keeps pages that name no icon without one, should the engine ask for the usual default
    // address.
    Server.RouteContent("/favicon.ico", "text/plain", "none", 404);
  }
};

// --- save page content --------------------------------------------------------

TEST_F(PageOutputEngineTest, SavedHtmlIsTheLiveMarkupWithCrLfLines) {
  Load(Server.Url("/page"));
  // Changes the page after loading, so that the saved file can be told from what the server sent.
  // The line break put in is a bare LF.
  EvalJs("document.getElementById('p').textContent = 'changed\\nby script'; 1");
  // The number picks the dialog's file type. When saving, 1 is HTML, 2 text and 3 MHTML; when
  // loading, 1 is HTML, 2 text, 3 PDF and 4 MHTML.
  Services.AcceptFile(Path("page.html"), 1);
  Window->SaveToFileMiClick();
  ASSERT_TRUE(WaitUntil([&] { return Exists("page.html"); }));
  std::string file = ReadFile(Path("page.html"));
  // The file opens with the UTF-8 mark and the html element; the served doctype is not part of the
  // saved markup.
  EXPECT_EQ(file.rfind("\xEF\xBB\xBF<html><head>", 0), 0u) << file;
  EXPECT_NE(file.find("<p id=\"p\">changed\r\nby script</p>"), std::string::npos) << file;
  EXPECT_EQ(file.find("served text"), std::string::npos);
  // The last nine bytes: seven for the tag, two for the line end.
  EXPECT_EQ(file.substr(file.size() - 9), "</html>\r\n");
}

TEST_F(PageOutputEngineTest, SavedTextEndsEveryKindOfLineWithCrLf) {
  Load(Server.Url("/page"));
  // A lone CR, a lone LF and a CR LF pair: each must come out as one CR LF, with the pair not
  // doubled.
  EvalJs("document.body.textContent = 'cr\\rlf\\ncrlf\\r\\nend\\n'; 1");
  Services.AcceptFile(Path("page.txt"), 2);
  Window->SaveToFileMiClick();
  ASSERT_TRUE(WaitUntil([&] { return Exists("page.txt"); }));
  // The literal is split after the mark because the "c" of "cr" would otherwise be read as another
  // digit of the hex escape.
  EXPECT_EQ(ReadFile(Path("page.txt")), "\xEF\xBB\xBF" "cr\r\nlf\r\ncrlf\r\nend\r\n");
}

TEST_F(PageOutputEngineTest, EmptyTextWritesNoFileAndAFailingScriptNoEvent) {
  Load(Server.Url("/page"));
  EvalJs("document.body.textContent = ''; 1");
  int events = 0;
  // Stays connected for the whole test, so it also counts any event from the second, failing
  // request.
  Browser()->OnRetrieveTextCompleted.connect([&](bool aResult, const std::string&) {
    ++events;
    EXPECT_FALSE(aResult);
  });
  Services.AcceptFile(Path("empty.txt"), 2);
  Window->SaveToFileMiClick();
  ASSERT_TRUE(WaitUntil([&] { return events == 1; }));
  EXPECT_FALSE(Exists("empty.txt"));

  // Without a body the text script throws: nothing comes back at all.
  EvalJs("document.documentElement.removeChild(document.body); 1");
  bool html = false;
  Browser()->OnRetrieveHTMLCompleted.connect([&](bool, const std::string&) { html = true; });
  ASSERT_TRUE(Browser()->RetrieveText());
  ASSERT_TRUE(Browser()->RetrieveHTML());  // queued behind it: once it is back, the text request has ended
  ASSERT_TRUE(WaitUntil([&] { return html; }));
  // Still the one event from the empty text; the script that threw added none.
  EXPECT_EQ(events, 1);
}

TEST_F(PageOutputEngineTest, MhtmlIsSavedAndOpensAgainByItsAddress) {
  Load(Server.Url("/page"));
  Services.AcceptFile(Path("page.mhtml"), 3);
  Window->SaveToFileMiClick();
  ASSERT_TRUE(WaitUntil([&] { return Exists("page.mhtml"); }));
  std::string file = ReadFile(Path("page.mhtml"));
  EXPECT_NE(file.find("multipart/related"), std::string::npos);
  EXPECT_NE(file.find("served text"), std::string::npos);
  // Two CR LF pairs in a row read "\r\n\r\n" and hold no "\n\n", so a match means bare line feeds.
  EXPECT_EQ(file.find("\n\n"), std::string::npos) << "every line break is CR LF";

  Services.AcceptFile(Path("page.mhtml"), 4);
  std::size_t before = Completed;
  Window->LoadFromFileMiClick();
  ASSERT_TRUE(WaitForCompletionOf("file://" + Path("page.mhtml"), before));
  EXPECT_EQ(EvalJs("document.getElementById('p').textContent"), "served text");
}

// --- load files ----------------------------------------------------------------

TEST_F(PageOutputEngineTest, HtmlFilesAreDecodedByTheirMark) {
  const std::string markup = Html("T", "<p id=\"x\">caf\u00e9 \u4e2d</p>");
  auto utf16 = [&](bool aBigEndian) {
    g_autofree gunichar2* units = g_utf8_to_utf16(markup.c_str(), -1, nullptr, nullptr, nullptr);
    // The mark in the byte order of the text that follows: FE FF for big-endian, FF FE for
    // little-endian.
    std::string bytes = aBigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (gunichar2* u = units; *u; ++u) {
      char hi = static_cast<char>(*u >> 8), lo = static_cast<char>(*u & 0xFF);
      // Splitting by value works on a host of either byte order: U+4E2D gives 4E 2D or 2D 4E. The
      // braces make a string of exactly two characters, so the zero bytes of plain letters are
      // kept.
      bytes += aBigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return bytes;
  };
  struct Case {
    const char* Name;
    std::string Bytes;
  };
  Load(Server.Url("/page"));
  for (const Case& c : std::vector<Case>{{"utf-8 with mark", "\xEF\xBB\xBF" + markup},
                                          {"utf-8 without mark in a utf-8 locale", markup},
                                          {"utf-16 le", utf16(false)},
                                          {"utf-16 be", utf16(true)}}) {
    WriteFile(Path("in.html"), c.Bytes);
    std::size_t before = Completed;
    Services.AcceptFile(Path("in.html"), 1);
    Window->LoadFromFileMiClick();
    // The markup is shown under about:blank, the same address in each pass, so only the count
    // taken before tells this load from the last.
    ASSERT_TRUE(WaitForCompletionOf("about:blank", before)) << c.Name;
    EXPECT_EQ(EvalJs("document.getElementById('x').textContent"), "caf\u00e9 \u4e2d") << c.Name;
  }
}

TEST_F(PageOutputEngineTest, InvalidUtf8AfterTheMarkKeepsThePage) {
  Load(Server.Url("/page"));
  // C3 opens a two-byte sequence, but 28 cannot continue one, so the text after the mark is not
  // valid UTF-8.
  WriteFile(Path("bad.html"), "\xEF\xBB\xBF<p>ok\xC3\x28</p>");
  Services.AcceptFile(Path("bad.html"), 1);
  Window->LoadFromFileMiClick();
  // Checked straight after the click without a wait: the file is refused within the command,
  // before a load is started.
  ASSERT_EQ(Services.DebugLines.size(), 1u);
  EXPECT_EQ(Services.DebugLines[0].rfind("TQuilletFrm.LoadFromFileAsString error: ", 0), 0u);
  EXPECT_FALSE(webkit_web_view_is_loading(Browser()->View()));
  EXPECT_EQ(Browser()->Source(), Server.Url("/page"));
  EXPECT_EQ(EvalJs("document.getElementById('p').textContent"), "served text");
}

TEST_F(PageOutputEngineTest, PdfAndTextFilesOpenByTheirEscapedAddress) {
  Load(Server.Url("/page"));
  // The PDF opened below is made here first, under a name with a space and a "#".
  Services.AcceptFile(Path("a #1.pdf"));
  Window->Print2Click();
  ASSERT_TRUE(WaitForMessages(1));
  struct Case {
    std::string Name;
    int Index;
    std::string Uri;
  };
  WriteFile(Path("notes 100%.txt"), "plain text\n");
  // Unescaped, "#" would start a fragment and "%" an escape. So the space becomes %20, "#" becomes
  // %23 and "%" becomes %25.
  for (const Case& c : std::vector<Case>{{"a #1.pdf", 3, "file://" + Path("a%20%231.pdf")},
                                          {"notes 100%.txt", 2, "file://" + Path("notes%20100%25.txt")}}) {
    std::size_t before = Completed;
    Services.AcceptFile(Path(c.Name), c.Index);
    Window->LoadFromFileMiClick();
    ASSERT_TRUE(WaitForCompletionOf(c.Uri, before)) << c.Name;
  }
  // Reads the page left by the last case, so the text file has to stay last in the list.
  EXPECT_EQ(EvalJs("document.body.textContent.trim()"), "plain text");
}

// --- PDF ---------------------------------------------------------------------------

TEST_F(PageOutputEngineTest, PdfFileCarriesHeaderAndFooterOnEveryPage) {
  Load(Server.Url("/long"));
  // Given without an extension; the file is expected as long.pdf.
  Services.AcceptFile(Path("long"));
  Window->Print2Click();
  ASSERT_TRUE(WaitForMessages(1));
  EXPECT_EQ(Services.Messages[0], "The PDF file was generated successfully");
  const std::string pdf = Path("long.pdf");
  int pages = PdfPages(pdf);
  ASSERT_GE(pages, 2) << "the page should need several sheets";
  for (int page = 1; page <= pages; ++page) {
    std::string text = PdfText(pdf, page);
    EXPECT_NE(text.find("Tituloooooo"), std::string::npos) << "page " << page << ":\n" << text;
    // The footer counts as "1/4", "2/4" and so on, with the total found in the file itself.
    EXPECT_NE(text.find(std::to_string(page) + "/" + std::to_string(pages)), std::string::npos) << "page " << page;
    EXPECT_NE(text.find(Server.Url("/long")), std::string::npos) << "page " << page;
  }
  // The last paragraph is there, so the text was not cut off at a page's end.
  EXPECT_NE(PdfText(pdf).find("Paragraph number 120 of a long page."), std::string::npos);
}

TEST_F(PageOutputEngineTest, WithoutHeaderAndFooterThePdfHasNone) {
  Load(Server.Url("/page"));
  // Set before the command, which prints with the browser's settings.
  Browser()->CoreWebView2PrintSettings()->ShouldPrintHeaderAndFooter = false;
  Services.AcceptFile(Path("plain.pdf"));
  Window->Print2Click();
  ASSERT_TRUE(WaitForMessages(1));
  EXPECT_EQ(Services.Messages[0], "The PDF file was generated successfully");
  std::string text = PdfText(Path("plain.pdf"));
  EXPECT_NE(text.find("served text"), std::string::npos);
  EXPECT_EQ(text.find("Tituloooooo"), std::string::npos);
}

TEST_F(PageOutputEngineTest, PdfIntoAFolderThatIsNotThereFails) {
  Load(Server.Url("/page"));
  // The folder is not created for the user; the command reports the failure instead.
  Services.AcceptFile(Path("missing/x.pdf"));
  Window->Print2Click();
  ASSERT_TRUE(WaitForMessages(1));
  EXPECT_EQ(Services.Messages[0], "There was a problem generating the PDF file.");
}

TEST_F(PageOutputEngineTest, PdfStreamIsSavedByteForByteAfterItArrived) {
  Load(Server.Url("/long"));
  std::string engineBytes;
  Browser()->OnPrintToPdfStreamCompleted.connect([&](HRESULT aCode, IStreamPtr aStream) {
    ASSERT_EQ(aCode, S_OK);
    ASSERT_TRUE(aStream);
    engineBytes.resize(static_cast<std::size_t>(aStream->GetSize()));
    // Reading moves the stream's position, so it is set to the start first. The comparison with
    // the saved file below also shows that the window writes the whole stream although this
    // handler reads it too.
    aStream->SetPosition(0);
    aStream->Read(engineBytes.data(), static_cast<std::int32_t>(engineBytes.size()));
  });
  Services.AcceptFile(Path("stream"));
  Window->PrinttoPDFtostream1Click();
  // The click returns before the PDF exists, and the dialog must wait for it.
  EXPECT_TRUE(Services.FileDialogs.empty()) << "no dialog before the PDF is there";
  ASSERT_TRUE(WaitUntil([&] { return !engineBytes.empty(); }));
  ASSERT_EQ(Services.FileDialogs.size(), 1u);
  EXPECT_EQ(Services.FileDialogs[0].Filters[0].Pattern, "*.pdf");
  EXPECT_EQ(ReadFile(Path("stream.pdf")), engineBytes);
  EXPECT_EQ(engineBytes.rfind("%PDF-", 0), 0u);
  EXPECT_NE(PdfText(Path("stream.pdf"), 1).find("Tituloooooo"), std::string::npos);
  EXPECT_TRUE(Services.Messages.empty());
}

TEST_F(PageOutputEngineTest, CancellingTheDialogOfAStreamSaveWritesNothing) {
  Load(Server.Url("/with-icon"));
  // Without an icon the favicon command opens no dialog, and the wait in the loop would fail.
  ASSERT_TRUE(WaitUntil([&] { return webkit_web_view_get_favicon(Browser()->View()) != nullptr; }));
  // A name left in the dialog from before: a cancel that was ignored would write a file under it.
  Window->SaveDialog1.FileName = Path("would-be");
  const std::function<void()> clicks[] = {[&] { Window->PrinttoPDFtostream1Click(); },
                                          [&] { Window->Downloadfavicon1Click(); }};
  for (const auto& click : clicks) {
    // The dialogs add up over both commands, so each pass waits for one more than before.
    std::size_t dialogs = Services.FileDialogs.size();
    Services.CancelFile();
    click();
    ASSERT_TRUE(WaitUntil([&] { return Services.FileDialogs.size() > dialogs; }));
  }
  EXPECT_EQ(FileCount(), 0);
  EXPECT_TRUE(Services.Messages.empty());
}

// --- silent print and the print dialog -----------------------------------------------

TEST_F(PageOutputEngineTest, SilentPrintWithoutAPrinterSaysSoAndRefusesASecondJob) {
  Load(Server.Url("/page"));
  // This binary's print system has no server, so no default printer
  // (print_silent_test prints for real).
  const std::string outcome =
      "The printer was not found or the printer status is not available, offline or error state.";
  // Two clicks with no wait between them, so the second comes while the first job is still under
  // way.
  Window->Print1Click();
  Window->Print1Click();
  ASSERT_TRUE(WaitForMessages(2));
  // The refusal and the first job's outcome come in either order.
  std::vector<std::string> messages = Services.Messages;
  // Sorting both lists makes the comparison independent of the order of arrival.
  std::sort(messages.begin(), messages.end());
  std::vector<std::string> expected = {"Print operation is failed as printing job already in progress.", outcome};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(messages, expected);
  // Once the first has ended, printing is possible again.
  Window->Print1Click();
  ASSERT_TRUE(WaitForMessages(3));
  EXPECT_EQ(Services.Messages[2], outcome);
}

TEST_F(PageOutputEngineTest, PrintDialogOpensOverTheWindowAndReportsNothing) {
  Load(Server.Url("/page"));
  // The engine's dialog runs a loop of its own until it closes, so the test
  // answers it from a source that runs inside that loop.
  struct TWatch {
    GtkWindow* Parent = nullptr;
    bool Seen = false, TransientForWindow = false;
  } watch;
  watch.Parent = GTK_WINDOW(Window->gobj());
  guint source = g_timeout_add(
      50,
      [](gpointer aWatch) -> gboolean {
        auto* w = static_cast<TWatch*>(aWatch);
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
          g_autoptr(GObject) item = G_OBJECT(g_list_model_get_item(toplevels, i));
          // Other windows, and a print dialog that is not shown yet, are passed over until a later
          // tick.
          if (!GTK_IS_PRINT_UNIX_DIALOG(item) || !gtk_widget_get_visible(GTK_WIDGET(item))) continue;
          w->Seen = true;
          w->TransientForWindow = gtk_window_get_transient_for(GTK_WINDOW(item)) == w->Parent;
          // Cancelling closes the dialog without printing, which ends its loop and lets the click
          // below return.
          gtk_dialog_response(GTK_DIALOG(item), GTK_RESPONSE_CANCEL);
          return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
      },
      &watch);
  Window->ShowprintUI1Click();
  bool seen = WaitUntil([&] { return watch.Seen; });
  // A source that has seen the dialog has already removed itself. One that has not must go,
  // because it points at the local watch.
  if (!seen) g_source_remove(source);
  ASSERT_TRUE(seen) << "no print dialog";
  EXPECT_TRUE(watch.TransientForWindow);
  EXPECT_TRUE(Services.Messages.empty());
}

// --- snapshot and favicon -----------------------------------------------------------------

TEST_F(PageOutputEngineTest, SnapshotIsAPngOfTheViewsSizeWrittenOverTheOldFile) {
  Load(Server.Url("/page"));
  // Far more bytes than the test expects to be left, so a file that was only partly overwritten
  // would show.
  WriteFile(Path("shot.png"), std::string(100000, 'x'));
  // A value other than S_OK that marks "no answer yet"; the handler replaces it.
  HRESULT result = 1;
  Browser()->OnCapturePreviewCompleted.connect([&](HRESULT aCode) { result = aCode; });
  Services.AcceptFile(Path("shot.png"));
  Window->Takesnapshot1Click();
  EXPECT_LT(ReadFile(Path("shot.png")).size(), 100000u) << "the old content goes at once";
  ASSERT_TRUE(WaitUntil([&] { return result != 1; }));
  EXPECT_EQ(result, S_OK);
  GtkWidget* view = GTK_WIDGET(Browser()->View());
  const int scale = gtk_widget_get_scale_factor(view);
  TPicture picture = ReadPicture(Path("shot.png"));
  // The picture is in device pixels: a view 800 wide at scale 2 gives 1600.
  EXPECT_EQ(picture.Width, gtk_widget_get_width(view) * scale);
  EXPECT_EQ(picture.Height, gtk_widget_get_height(view) * scale);
  EXPECT_TRUE(Services.Messages.empty());
}

TEST_F(PageOutputEngineTest, FaviconIsSavedAsThePngOfTheServedIcon) {
  Load(Server.Url("/with-icon"));
  ASSERT_TRUE(WaitUntil([&] { return webkit_web_view_get_favicon(Browser()->View()) != nullptr; }));
  Services.AcceptFile(Path("icon"));
  Window->Downloadfavicon1Click();
  EXPECT_TRUE(Services.FileDialogs.empty()) << "the dialog comes after the icon";
  ASSERT_TRUE(WaitUntil([&] { return Exists("icon.png"); }));
  // The eight bytes that open every PNG file.
  EXPECT_EQ(ReadFile(Path("icon.png")).substr(0, 8), "\x89PNG\r\n\x1A\n");
  TPicture picture = ReadPicture(Path("icon.png"));
  EXPECT_EQ(picture.Width, 16);
  EXPECT_EQ(picture.Height, 16);
  // Opaque red, as served: the icon was neither recoloured nor swapped for another.
  EXPECT_EQ(picture.FirstPixel, 0xFF0000FFu);
  EXPECT_EQ(Services.FileDialogs[0].Filters[0].Pattern, "*.png");
  EXPECT_TRUE(Services.Messages.empty());
}

TEST_F(PageOutputEngineTest, APageWithoutIconGivesNoDialog) {
  Load(Server.Url("/page"));
  bool answered = false;
  // -1 also stands for a missing stream, so the 0 expected below means that a stream came and was
  // empty.
  std::int64_t size = -1;
  Browser()->OnGetFaviconCompleted.connect([&](HRESULT aCode, IStreamPtr aStream) {
    answered = true;
    EXPECT_EQ(aCode, S_OK);
    size = aStream ? aStream->GetSize() : -1;
  });
  Window->Downloadfavicon1Click();
  ASSERT_TRUE(WaitUntil([&] { return answered; }));
  EXPECT_EQ(size, 0);
  // The answer is a success with no data, and the window takes it as nothing to save: no dialog
  // and no message.
  EXPECT_TRUE(Services.FileDialogs.empty());
  EXPECT_TRUE(Services.Messages.empty());
}

}  // namespace
