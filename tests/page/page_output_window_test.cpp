// The page output handlers over the scripted engine: which dialog, which
// request, which message, which file, in which order.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <glib/gstdio.h>

#include "tests/support/window_fixture.h"
#include "tests/support/test_files.h"

namespace {

// Copies every byte of the string, zero bytes included, so a stream can carry binary data and
// shares nothing with its source.
IStreamPtr BytesStream(const std::string& aBytes) {
  return std::make_shared<TMemoryStream>(std::vector<std::uint8_t>(aBytes.begin(), aBytes.end()));
}

// Gives each test a ready window over the scripted engine and its own scratch folder. Dialog
// answers, engine calls and messages are all recorded by the fixture, so a test scripts an answer,
// runs a handler and then reads the records.
class PageOutputTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    MakeReadyWindow();
  }
  std::string Path(const std::string& aName) const { return Scratch / aName; }
  bool Exists(const std::string& aName) const { return Scratch.Holds(aName); }
  int FileCount() const { return Scratch.EntryCount(); }
  TScratchFolder Scratch{"quillet-output"};
  // Declared after Scratch because members are initialised in declaration order and this reference
  // is taken from it.
  const std::string& Dir = Scratch.Path();
};

// --- save and load page content ------------------------------------------------

TEST_F(PageOutputTest, SaveToFileAsksForTheContentOfTheChosenFilterEntry) {
  // Filter indexes count from 1. Entries 1 to 3 each request one kind of content, while 0 and 4
  // lie outside the three filters: the dialog is still shown, but no request follows.
  struct Case {
    int Index;
    const char* Call;
  };
  for (Case c : {Case{1, "RetrieveHTML"}, Case{2, "RetrieveText"}, Case{3, "RetrieveMHTML"}, Case{4, nullptr},
                 Case{0, nullptr}}) {
    // The checks below compare the whole call list, so calls left from the previous round would
    // make them fail.
    Browser.ClearCalls();
    Services.AcceptFile(Path("page"), c.Index);
    Window->SaveToFileMiClick();
    ASSERT_FALSE(Services.FileDialogs.empty());
    EXPECT_TRUE(Services.FileDialogs.back().Save);
    if (c.Call) {
      EXPECT_EQ(Browser.Calls, std::vector<std::string>{c.Call}) << c.Index;
    } else {
      EXPECT_TRUE(Browser.Calls.empty()) << c.Index;
    }
  }
  const auto& filters = Services.FileDialogs.back().Filters;
  ASSERT_EQ(filters.size(), 3u);
  EXPECT_EQ(filters[0].Description, "HTML files (*.html)");
  EXPECT_EQ(filters[1].Pattern, "*.txt");
  EXPECT_EQ(filters[2].Pattern, "*.MHTML");
  // The scripted engine was asked for content but no completion was emitted, so choosing a name
  // must not have created the file.
  EXPECT_FALSE(Exists("page"));  // nothing is written before the content arrives
}

// The file name stays empty after a cancel, and an empty name is what makes a later content
// completion write nothing.
TEST_F(PageOutputTest, CancellingTheSaveDialogAsksTheEngineForNothing) {
  Services.CancelFile();
  Window->SaveToFileMiClick();
  EXPECT_TRUE(Browser.Calls.empty());
  EXPECT_EQ(Window->SaveDialog1.FileName, "");
}

// The request does not remember its file. The completion handler reads SaveDialog1.FileName when
// the content arrives, so changing the name in between redirects the write from first.html to
// second.html.
TEST_F(PageOutputTest, ContentArrivalWritesToTheFileNameTheDialogHoldsThen) {
  Services.AcceptFile(Path("first.html"), 1);
  Window->SaveToFileMiClick();
  // Another save accepted before the content arrived wins.
  Window->SaveDialog1.FileName = Path("second.html");
  // Emitting the signal plays the engine's part. The saved bytes gain the UTF-8 mark, CR LF line
  // breaks and an ending for the last line, which had none.
  Browser.OnRetrieveHTMLCompleted.emit(true, "<html>\n</html>");
  EXPECT_FALSE(Exists("first.html"));
  EXPECT_EQ(ReadFile(Path("second.html")), "\xEF\xBB\xBF<html>\r\n</html>\r\n");
}

TEST_F(PageOutputTest, EachCompletionWritesOnlyWhenItsFlagIsSet) {
  using Event = sigc::signal<void(bool, const std::string&)>;
  // The three signals share one signature, so pointers to them let the same checks run for HTML,
  // text and MHTML.
  for (Event* event : {&Browser.OnRetrieveHTMLCompleted, &Browser.OnRetrieveTextCompleted,
                       &Browser.OnRetrieveMHTMLCompleted}) {
    // Removes the file written in the previous round; otherwise the check after the false flag
    // would find it and fail.
    g_unlink(Path("out.txt").c_str());
    Window->SaveDialog1.FileName = Path("out.txt");
    event->emit(false, "");
    EXPECT_FALSE(Exists("out.txt"));
    event->emit(true, "body");
    // The literal is split after the mark because "b" is a hex digit and would otherwise be read
    // as part of the last escape.
    EXPECT_EQ(ReadFile(Path("out.txt")), "\xEF\xBB\xBF" "body\r\n");
  }
  Window->SaveDialog1.FileName = "";
  Browser.OnRetrieveTextCompleted.emit(true, "body");  // no name: nothing, no error
  EXPECT_TRUE(Services.DebugLines.empty());
  EXPECT_TRUE(Services.Messages.empty());
}

// A text save reports its failure as a debug line and shows no message, unlike the stream save,
// whose write failure is shown to the user.
TEST_F(PageOutputTest, AFailedTextSaveGoesToTheDebugOutputOnly) {
  Window->SaveAsTextFile(Path("no-such-folder/x.txt"), "text");
  ASSERT_EQ(Services.DebugLines.size(), 1u);
  // Calling rfind with position 0 tests for a prefix: it yields 0 only if the line starts with
  // this text.
  EXPECT_EQ(Services.DebugLines[0].rfind("TQuilletFrm.SaveAsTextFile error: ", 0), 0u) << Services.DebugLines[0];
  EXPECT_NE(Services.DebugLines[0].find("No such file or directory"), std::string::npos) << Services.DebugLines[0];
  EXPECT_TRUE(Services.Messages.empty());
}

// The file is named .txt but holds HTML, which shows that the extension plays no part. Index 1
// reads the file and passes its text to the engine, 2 to 4 navigate to its address, and 5, past
// the last filter, does nothing.
TEST_F(PageOutputTest, LoadFromFileChoosesByFilterIndexAlone) {
  // The single LF at the end comes back as CR LF for index 1, because that route goes through the
  // text decoding. The navigating routes pass only the address.
  WriteFile(Path("a.txt"), "<b>x</b>\n");
  std::string uri = "file://" + Path("a.txt");
  struct Case {
    int Index;
    std::string Call;
  };
  for (const Case& c : std::vector<Case>{{1, "NavigateToString:<b>x</b>\r\n"},
                                          {2, "Navigate:" + uri},
                                          {3, "Navigate:" + uri},
                                          {4, "Navigate:" + uri},
                                          {5, ""}}) {
    Browser.ClearCalls();
    Services.AcceptFile(Path("a.txt"), c.Index);
    Window->LoadFromFileMiClick();
    EXPECT_FALSE(Services.FileDialogs.back().Save);
    if (c.Call.empty())
      EXPECT_TRUE(Browser.Calls.empty()) << c.Index;
    else
      EXPECT_EQ(Browser.Calls, std::vector<std::string>{c.Call}) << c.Index;
  }
  const auto& filters = Services.FileDialogs.back().Filters;
  ASSERT_EQ(filters.size(), 4u);
  EXPECT_EQ(filters[2].Description, "PDF files (*.pdf)");
  EXPECT_EQ(filters[3].Pattern, "*.mhtml");
}

// A missing file, a folder and an empty name are turned away by both loaders without a debug line,
// so they count as nothing to do and not as errors. A cancelled dialog ends the same way.
TEST_F(PageOutputTest, LoadingAMissingFileOrAFolderDoesNothing) {
  for (const std::string& name : {Path("none.html"), Dir, std::string()}) {
    Window->LoadFromFileAsString(name);
    Window->LoadFromFileAsFileURI(name);
  }
  Services.CancelFile();
  Window->LoadFromFileMiClick();
  EXPECT_TRUE(Browser.Calls.empty());
  EXPECT_TRUE(Services.DebugLines.empty());
}

// Left as they are, "#" would start a fragment and "?" a query, cutting the path short, and "%"
// would start an escape. They become %23, %3F and %25, and the space becomes %20.
TEST_F(PageOutputTest, AFileUriEscapesWhatAnAddressWouldMisread) {
  WriteFile(Path("a #1 100%?.pdf"), "%PDF");
  Window->LoadFromFileAsFileURI(Path("a #1 100%?.pdf"));
  EXPECT_EQ(Browser.Calls, std::vector<std::string>{"Navigate:file://" + Path("a%20%231%20100%25%3F.pdf")});
}

// The byte C3 opens a two-byte character, but 28 cannot continue it. Decoding fails before the
// engine is called, so the current page stays and only a debug line is written.
TEST_F(PageOutputTest, InvalidUtf8AfterTheMarkLeavesThePageAndWritesDebugOutput) {
  WriteFile(Path("bad.html"), "\xEF\xBB\xBF<p>\xC3\x28</p>");
  Window->LoadFromFileAsString(Path("bad.html"));
  EXPECT_TRUE(Browser.Calls.empty());
  ASSERT_EQ(Services.DebugLines.size(), 1u);
  EXPECT_EQ(Services.DebugLines[0].rfind("TQuilletFrm.LoadFromFileAsString error: ", 0), 0u);
  EXPECT_TRUE(Services.Messages.empty());
}

// --- printing and PDF -----------------------------------------------------------

TEST_F(PageOutputTest, PrintCompletionMessagesInTheirDecisionOrder) {
  // An empty text in the table stands for "no message is shown".
  const std::string none = "";
  struct Case {
    HRESULT Code;
    int Status;
    std::string Message;
  };
  // The result code is looked at before the status: E_ABORT with status 1 still reports a job in
  // progress. The status counts only for S_OK, where values without a text, here 3 and -1, stay
  // silent. S_FALSE is reported as a failure although it is not an error code.
  const std::vector<Case> cases = {
      {E_ABORT, 0, "Print operation is failed as printing job already in progress."},
      {E_ABORT, 1, "Print operation is failed as printing job already in progress."},
      {E_INVALIDARG, 0, "Invalid settings for the specified printer."},
      {S_OK, 0, "Print operation succeeded."},
      {S_OK, 1, "The printer was not found or the printer status is not available, offline or error state."},
      {S_OK, 2, "Print operation is failed."},
      {S_OK, 3, none},
      {S_OK, -1, none},
      {E_FAIL, 0, "Print operation is failed."},
      {E_ACCESSDENIED, 1, "Print operation is failed."},
      {S_FALSE, 0, "Print operation is failed."},
  };
  for (const auto& c : cases) {
    Services.Messages.clear();
    Window->WVBrowser1PrintCompleted(c.Code, static_cast<COREWEBVIEW2_PRINT_STATUS>(c.Status));
    if (c.Message.empty())
      EXPECT_TRUE(Services.Messages.empty()) << c.Code << "/" << c.Status;
    else
      EXPECT_EQ(Services.Messages, std::vector<std::string>{c.Message}) << c.Code << "/" << c.Status;
  }
}

// Each round calls the handler with true and then false under the same code. The same two messages
// appear for S_OK and E_FAIL, so the code has no influence.
TEST_F(PageOutputTest, PdfFileMessagesFollowTheFlagOnly) {
  for (HRESULT code : {S_OK, E_FAIL}) {
    Services.Messages.clear();
    Window->WVBrowser1PrintToPdfCompleted(code, true);
    Window->WVBrowser1PrintToPdfCompleted(code, false);
    EXPECT_EQ(Services.Messages, (std::vector<std::string>{"The PDF file was generated successfully",
                                                           "There was a problem generating the PDF file."}));
  }
}

// The first three commands reach the engine without a dialog. Printing to a PDF file needs a path
// first, so a cancelled dialog must leave the engine uncalled.
TEST_F(PageOutputTest, PrintCommandsCallTheEngineAndPrintToPdfAsksForTheFileFirst) {
  Window->Print1Click();
  Window->ShowprintUI1Click();
  Window->PrinttoPDFtostream1Click();
  EXPECT_EQ(Browser.Calls, (std::vector<std::string>{"Print", "ShowPrintUI:browser", "PrintToPdfStream"}));
  EXPECT_TRUE(Services.FileDialogs.empty());

  Browser.ClearCalls();
  Services.CancelFile();
  Window->Print2Click();
  EXPECT_TRUE(Browser.Calls.empty());
  // The answer has no extension. The default one is added, so the engine receives out.pdf.
  Services.AcceptFile(Path("out"));
  Window->Print2Click();
  EXPECT_EQ(Browser.Calls, std::vector<std::string>{"PrintToPdf:" + Path("out.pdf")});
  ASSERT_EQ(Services.FileDialogs.back().Filters.size(), 1u);
  EXPECT_EQ(Services.FileDialogs.back().Filters[0].Description, "PDF files (*.pdf)");
  EXPECT_EQ(Window->SaveDialog1.DefaultExt, "pdf");
}

// The commands share one SaveDialog1, so what one leaves behind is what the next starts with. The
// name doc.pdf from the PDF command is offered by the page save, and the name page.txt and index 2
// from the page save are offered by the snapshot.
TEST_F(PageOutputTest, TheSaveDialogCarriesItsNameAndIndexFromOneCommandToTheNext) {
  Services.AcceptFile(Path("doc.pdf"));
  Window->Print2Click();
  Services.CancelFile();
  Window->SaveToFileMiClick();
  EXPECT_EQ(Services.FileDialogs.back().FileName, Path("doc.pdf"));
  EXPECT_EQ(Window->SaveDialog1.DefaultExt, "pdf");  // only the filter changed
  Services.AcceptFile(Path("page.txt"), 2);
  Window->SaveToFileMiClick();
  Services.CancelFile();
  Window->Takesnapshot1Click();
  EXPECT_EQ(Services.FileDialogs.back().FileName, Path("page.txt"));
  EXPECT_EQ(Services.FileDialogs.back().FilterIndex, 2);
}

// --- the stream save --------------------------------------------------------------

struct StreamSaveUse {
  const char* Name;
  // Runs one completion handler. The stream is passed by value, so the copies made for the call
  // are gone when it returns, which the reference count check below relies on.
  std::function<void(TQuilletFrm&, HRESULT, IStreamPtr)> Complete;
  // One text covers a failed code, a null stream and an oversized stream alike.
  const char* Failure;
  const char* Filter;
  // Held without the dot; the expected file name adds it.
  const char* Ext;
};

// The PDF and favicon handlers must save a stream in the same way, so the tests below run over
// this table. It is built on the first call and shared from then on.
const std::vector<StreamSaveUse>& StreamSaveUses() {
  static const std::vector<StreamSaveUse> uses = {
      {"pdf", [](TQuilletFrm& w, HRESULT c, IStreamPtr s) { w.WVBrowser1PrintToPdfStreamCompleted(c, s); },
       "There was an error printing to PDF", "PDF files (*.pdf)", "pdf"},
      {"favicon", [](TQuilletFrm& w, HRESULT c, IStreamPtr s) { w.WVBrowser1GetFaviconCompleted(c, s); },
       "There was an error downloading the favicon", "PNG files (*.png)", "png"},
  };
  return uses;
}

// Three separate causes must each give the message: an error code despite a good stream, success
// without a stream, and a stream that claims too many bytes.
TEST_F(PageOutputTest, StreamSaveFailuresShowTheirMessageAndNoDialog) {
  for (const auto& use : StreamSaveUses()) {
    Services.Messages.clear();
    use.Complete(*Window, E_FAIL, BytesStream("data"));
    use.Complete(*Window, S_OK, nullptr);
    // 1 << 31 is 2147483648, one more than a signed 32-bit integer can hold. The shift is done in
    // 64 bits because the result would not fit an int.
    auto huge = std::make_shared<TClaimedSizeStream>(std::int64_t{1} << 31);
    use.Complete(*Window, S_OK, huge);
    EXPECT_EQ(Services.Messages, std::vector<std::string>(3, use.Failure)) << use.Name;
    EXPECT_EQ(huge->Reads, 0) << "a stream of 2 GiB is refused before it is read";
    EXPECT_TRUE(Services.FileDialogs.empty()) << use.Name;
  }
}

// Success with zero bytes is neither saved nor reported, unlike a null stream, which counts as a
// failure.
TEST_F(PageOutputTest, StreamSaveOfAnEmptyStreamEndsSilently) {
  for (const auto& use : StreamSaveUses()) use.Complete(*Window, S_OK, BytesStream(""));
  EXPECT_TRUE(Services.FileDialogs.empty());
  EXPECT_TRUE(Services.Messages.empty());
}

TEST_F(PageOutputTest, StreamSaveReadsFirstThenAsksThenWritesTheBytesFromTheStart) {
  for (const auto& use : StreamSaveUses()) {
    // The explicit length carries the string past its zero byte, where a plain C string would end.
    std::string bytes("\x89PNG\0\x01\x02 data", 11);
    auto stream = BytesStream(bytes);
    stream->SetPosition(5);  // the whole stream is saved wherever it stood
    WriteFile(Path("old"), "a longer file that is replaced entirely");
    // No answer has been scripted, so the dialog stays pending and the state between reading and
    // writing can be examined.
    use.Complete(*Window, S_OK, stream);
    // The dialog is open; the stream has been read and let go already.
    ASSERT_TRUE(Services.PendingFileDialog) << use.Name;
    // Only the test's own pointer is left, so the pending dialog holds the bytes and not the
    // stream.
    EXPECT_EQ(stream.use_count(), 1) << use.Name;
    ASSERT_EQ(Services.FileDialogs.back().Filters.size(), 1u);
    EXPECT_EQ(Services.FileDialogs.back().Filters[0].Description, use.Filter);
    EXPECT_EQ(Window->SaveDialog1.DefaultExt, use.Ext);
    // The callback is moved out and the member cleared before it runs, because a moved-from
    // std::function has no guaranteed value and the next round tests this member again.
    auto done = std::move(Services.PendingFileDialog);
    Services.PendingFileDialog = nullptr;
    // Answers the dialog, which lets the save continue. The name lacks an extension, so the bytes
    // go to old.pdf or old.png and the file called plain "old" keeps its content.
    done(TFileDialogAnswer{Path("old"), 1});
    EXPECT_EQ(ReadFile(Path("old." + std::string(use.Ext))), bytes) << use.Name;
    EXPECT_EQ(ReadFile(Path("old")), "a longer file that is replaced entirely");
    EXPECT_TRUE(Services.Messages.empty()) << use.Name;
  }
}

TEST_F(PageOutputTest, StreamSaveCancelledWritesNothingAndAFailedWriteTellsWhy) {
  // A usable name is already in the dialog, so the empty folder proves that the cancel itself
  // stops the write.
  Window->SaveDialog1.FileName = Path("x.pdf");
  Services.CancelFile();
  Window->WVBrowser1PrintToPdfStreamCompleted(S_OK, BytesStream("%PDF-1.5"));
  EXPECT_EQ(FileCount(), 0);
  EXPECT_TRUE(Services.Messages.empty());

  Services.AcceptFile(Path("no-such-folder/x.pdf"));
  Window->WVBrowser1PrintToPdfStreamCompleted(S_OK, BytesStream("%PDF-1.5"));
  ASSERT_EQ(Services.Messages.size(), 1u);
  EXPECT_NE(Services.Messages[0].find("No such file or directory"), std::string::npos) << Services.Messages[0];
}

// --- snapshot and favicon -------------------------------------------------------------

TEST_F(PageOutputTest, SnapshotCreatesTheFileBeforeTheCaptureAndHandsItToTheEngine) {
  WriteFile(Path("shot.png"), "old picture");
  Services.AcceptFile(Path("shot.png"));
  Window->Takesnapshot1Click();
  EXPECT_EQ(Browser.Calls, std::vector<std::string>{"CapturePreview:0"});
  EXPECT_EQ(Services.FileDialogs.back().Filters[0].Pattern, "*.png");
  EXPECT_EQ(Window->SaveDialog1.DefaultExt, "png");
  EXPECT_EQ(ReadFile(Path("shot.png")), "");  // emptied at once
  ASSERT_TRUE(Browser.LastCaptureStream);
  // The window keeps no reference, so the stream lives exactly as long as the engine needs it.
  EXPECT_EQ(Browser.LastCaptureStream.use_count(), 1) << "only the engine holds the stream";
  Browser.LastCaptureStream->Write("PNG", 3);
  // Dropping the last reference destroys the stream, so the file is read back only once writing
  // has ended.
  Browser.LastCaptureStream.reset();
  EXPECT_EQ(ReadFile(Path("shot.png")), "PNG");
}

// The cancel is silent, so the single message expected below belongs to the file that could not be
// created, and it names the path.
TEST_F(PageOutputTest, SnapshotCancelledOrUncreatableStartsNoCapture) {
  Services.CancelFile();
  Window->Takesnapshot1Click();
  Services.AcceptFile(Path("no-such-folder/shot.png"));
  Window->Takesnapshot1Click();
  EXPECT_TRUE(Browser.Calls.empty());
  ASSERT_EQ(Services.Messages.size(), 1u);
  EXPECT_NE(Services.Messages[0].find("no-such-folder/shot.png"), std::string::npos) << Services.Messages[0];
}

// S_FALSE passes as success here, unlike in the print completion. The handler only reports: after
// a failure the partly written file is neither removed nor changed.
TEST_F(PageOutputTest, SnapshotOutcomeReportsFailuresOnlyAndLeavesTheFile) {
  WriteFile(Path("shot.png"), "partial");
  for (HRESULT code : {S_OK, S_FALSE}) Window->WVBrowser1CapturePreviewCompleted(code);
  EXPECT_TRUE(Services.Messages.empty());
  Window->WVBrowser1CapturePreviewCompleted(E_FAIL);
  EXPECT_EQ(Services.Messages, std::vector<std::string>{"There was an error taking the snapshot"});
  EXPECT_EQ(ReadFile(Path("shot.png")), "partial");
}

// Asking for the icon opens no dialog. The file name is asked for later, when the completion
// delivers a stream with content.
TEST_F(PageOutputTest, FaviconAsksTheEngineWithoutADialog) {
  Window->Downloadfavicon1Click();
  EXPECT_EQ(Browser.Calls, std::vector<std::string>{"GetFavicon:0"});
  EXPECT_TRUE(Services.FileDialogs.empty());
}

}  // namespace
