/*
 * Prints a web view silently, saves it as PDF, or opens the print dialog for it. TWebKitPrint
 * keeps each silent print or PDF output in FJobs as a TPrintJob, which has the engine write a PDF
 * into a private folder and passes the result on to a file, a stream or the default printer. Its
 * Finish takes the job out of FJobs and then raises the matching completion event on the browser.
 * The dialog goes another way: when it closes with a choice, its preview and that choice move into
 * a TDialogPrintJob.
 */
#include "engine/webkit/print/printing.h"

#include <algorithm>

#include <gtk/gtkunixprint.h>

#include "common/debug_log.h"
#include "common/text_file.h"
#include "engine/webkit/print/dialog_print_job.h"
#include "engine/webkit/print/pdf_decorate.h"
#include "engine/webkit/glib/temp_folder.h"
#include "engine/wv_browser.h"

// One print or PDF job: render, decorate, then write or send to the printer.
// Each step ends by starting the next or by Finish. The engine's and GTK's
// callbacks hold the job weakly: a job dropped with its part is never touched.
class TPrintJob : public std::enable_shared_from_this<TPrintJob> {
 public:
  // Decides where Rendered sends the PDF and which event Finish raises. Only Silent looks for a
  // printer before it renders.
  enum class TKind { Silent, PdfFile, PdfStream };
  TPrintJob(TWebKitPrint& aOwner, TKind aKind) : Owner(aOwner), Kind(aKind) {}

  bool StartRender();
  void FindDefaultPrinter();

  TWebKitPrint& Owner;
  const TKind Kind;
  std::string Target;  // the PDF file's path

 private:
  using TWeak = std::weak_ptr<TPrintJob>;
  // GTK's callbacks carry a weak pointer on the heap as their user data. This is its destroy
  // notify, so it is freed whether or not the job still exists.
  static void FreeWeak(gpointer aWeak) { delete static_cast<TWeak*>(aWeak); }
  static std::shared_ptr<TPrintJob> Lock(gpointer aWeak) { return static_cast<TWeak*>(aWeak)->lock(); }

  void PrinterFound();
  void Rendered();
  void SendToPrinter(const std::string& aFile);
  // Ends the job: it is gone when this returns.
  void Finish(HRESULT aErrorCode, COREWEBVIEW2_PRINT_STATUS aStatus, std::vector<std::uint8_t>* aBytes);

  bool Decorate = false;
  TPdfDecoration Decoration;
  std::string JobTitle;
  TTempFolder Folder;
  std::string RawFile, DecoratedFile;
  GRef<WebKitPrintOperation> Operation;
  std::vector<GSignalConnection> OperationSignals;
  GRef<GtkPageSetup> PageSetup;
  GRef<GtkPrinter> Printer;  // the silent print's
  // Set by "failed" and read in Rendered: the engine emits "finished" after "failed" too, so both
  // outcomes take the same path.
  bool RenderFailed = false;
  std::string Error;
  // Declared last and so destroyed first: the posted steps hold a bare job pointer and must be
  // dropped before the members they use.
  GSourceHolder Sources;
};

// Renders the page into the job's folder through the engine's "Print to File"
// printer, with room for the header and footer when they are on.
bool TPrintJob::StartRender() {
  TWVBrowser& browser = Owner.FHost.Browser();
  auto* settingsObject = browser.CoreWebView2PrintSettings();
  // The one failure told by the return value, with nothing started. Once the engine prints, the
  // outcome arrives through its signals.
  if (!Folder.Make("quillet-print-XXXXXX")) return false;
  RawFile = Folder.Path() + "/page.pdf";
  JobTitle = browser.DocumentTitle().empty() ? browser.Source() : browser.DocumentTitle();
  Decorate = settingsObject->ShouldPrintHeaderAndFooter;
  // Unlike JobTitle this does not fall back to the address, which has a field of its own in the
  // decoration.
  Decoration.Title = settingsObject->HeaderTitle.empty() ? browser.DocumentTitle() : settingsObject->HeaderTitle;
  Decoration.Date = HeaderDateNow();
  Decoration.Address = browser.Source();

  g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
  // GTK translates the name of its file printer, so the name is looked up in GTK's own text
  // domain; a fixed English name would not match in other languages.
  gtk_print_settings_set_printer(settings, g_dgettext("gtk40", "Print to File"));
  g_autofree char* uri = g_filename_to_uri(RawFile.c_str(), nullptr, nullptr);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  PageSetup = GRef<GtkPageSetup>::Adopt(gtk_page_setup_new());
  if (Decorate) {
    gtk_page_setup_set_top_margin(PageSetup.get(), kHeaderFooterMarginMm, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(PageSetup.get(), kHeaderFooterMarginMm, GTK_UNIT_MM);
  }
  Operation = GRef<WebKitPrintOperation>::Adopt(webkit_print_operation_new(Owner.FHost.View()));
  webkit_print_operation_set_print_settings(Operation.get(), settings);
  webkit_print_operation_set_page_setup(Operation.get(), PageSetup.get());
  OperationSignals.emplace_back(Operation.get(), "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* aError,
                                                                          gpointer aSelf) {
                                  auto* job = static_cast<TPrintJob*>(aSelf);
                                  job->RenderFailed = true;
                                  job->Error = aError ? aError->message : "printing failed";
                                }),
                                this);
  OperationSignals.emplace_back(Operation.get(), "finished", G_CALLBACK(+[](WebKitPrintOperation*, gpointer aSelf) {
                                  auto* job = static_cast<TPrintJob*>(aSelf);
                                  // Leave the engine's signal before the job (and its
                                  // reference to the operation) can go away.
                                  job->Sources.Post([job] { job->Rendered(); }, 0, G_PRIORITY_DEFAULT_IDLE);
                                }),
                                this);
  // Returns before the PDF is written. As "finished" only posts Rendered, that step cannot run
  // before the caller has stored the job in FJobs.
  webkit_print_operation_print(Operation.get());
  return true;
}

// Walks the printers until the default one turns up; TRUE stops the listing, FALSE goes on. The
// destroy notify runs at the end either way, so PrinterFound is reached with Printer still null if
// there is no default. The job must already be in FJobs, since the callbacks only hold it weakly.
void TPrintJob::FindDefaultPrinter() {
  gtk_enumerate_printers(
      [](GtkPrinter* aPrinter, gpointer aWeak) -> gboolean {
        auto job = Lock(aWeak);
        if (!job) return TRUE;
        if (!gtk_printer_is_default(aPrinter)) return FALSE;
        job->Printer = GRef<GtkPrinter>::Ref(aPrinter);
        return TRUE;
      },
      new TWeak(weak_from_this()),
      [](gpointer aWeak) {
        // Called when the listing has ended; never go on from inside it.
        if (auto job = Lock(aWeak)) job->Sources.Post([job = job.get()] { job->PrinterFound(); }, 0, G_PRIORITY_DEFAULT_IDLE);
        FreeWeak(aWeak);
      },
      FALSE);
}

void TPrintJob::PrinterFound() {
  // Checked before rendering, so that the engine does no work for a printer that cannot take the
  // job.
  if (!Printer || gtk_printer_is_paused(Printer.get()) || !gtk_printer_is_accepting_jobs(Printer.get())) {
    Error = Printer ? "the default printer takes no jobs now" : "no default printer";
    return Finish(S_OK, COREWEBVIEW2_PRINT_STATUS_PRINTER_UNAVAILABLE, nullptr);
  }
  if (!StartRender()) {
    Error = "no temporary folder for the printed page";
    Finish(S_OK, COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR, nullptr);
  }
}

// Runs from the main loop, outside the engine's signals, so it can drop their connections and end
// the job.
void TPrintJob::Rendered() {
  OperationSignals.clear();
  std::vector<std::uint8_t> bytes;
  // An operation can finish without an error and still leave no file, so the file itself is the
  // proof of success.
  if (!RenderFailed && !g_file_test(RawFile.c_str(), G_FILE_TEST_IS_REGULAR)) {
    RenderFailed = true;
    Error = "the engine wrote no PDF";
  }
  if (!RenderFailed) {
    if (Decorate) {
      RenderFailed = !DecoratePdf(RawFile, Decoration, bytes, Error);
    } else {
      try {
        std::string raw = TextFile::ReadAll(RawFile);
        bytes.assign(raw.begin(), raw.end());
      } catch (const std::exception& e) {
        RenderFailed = true;
        Error = e.what();
      }
    }
  }
  // A silent print reports its failures as a print status, the PDF outputs as an error code.
  if (RenderFailed) return Finish(Kind == TKind::Silent ? S_OK : E_FAIL, COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR, nullptr);

  switch (Kind) {
    case TKind::PdfStream:
      return Finish(S_OK, COREWEBVIEW2_PRINT_STATUS_SUCCEEDED, &bytes);
    case TKind::PdfFile: {
      GErrorHolder error;
      // GLib writes a temporary file and renames it over the target, so a failed write does not
      // leave a half-written PDF under that name.
      if (!g_file_set_contents(Target.c_str(), reinterpret_cast<const char*>(bytes.data()),
                               static_cast<gssize>(bytes.size()), error.out())) {
        Error = error.message();
        return Finish(E_FAIL, COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR, nullptr);
      }
      return Finish(S_OK, COREWEBVIEW2_PRINT_STATUS_SUCCEEDED, nullptr);
    }
    case TKind::Silent: {
      if (!Decorate) return SendToPrinter(RawFile);
      // GTK's print job is given a file, so the decorated bytes have to go back to disk. They go
      // into the job's folder and are removed with it.
      DecoratedFile = Folder.Path() + "/decorated.pdf";
      GErrorHolder error;
      if (!g_file_set_contents(DecoratedFile.c_str(), reinterpret_cast<const char*>(bytes.data()),
                               static_cast<gssize>(bytes.size()), error.out())) {
        Error = error.message();
        return Finish(S_OK, COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR, nullptr);
      }
      return SendToPrinter(DecoratedFile);
    }
  }
}

// aFile lies in the job's folder, so the job stays in FJobs until GTK reports that the file was
// sent. Ending it earlier would take the file away from under GTK.
void TPrintJob::SendToPrinter(const std::string& aFile) {
  if (!gtk_printer_accepts_pdf(Printer.get())) {
    Error = "the printer takes no PDF";
    return Finish(S_OK, COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR, nullptr);
  }
  g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, gtk_printer_get_name(Printer.get()));
  // GTK's job keeps itself alive until it has been sent.
  g_autoptr(GtkPrintJob) job = gtk_print_job_new(JobTitle.c_str(), Printer.get(), settings, PageSetup.get());
  GErrorHolder error;
  if (!gtk_print_job_set_source_file(job, aFile.c_str(), error.out())) {
    Error = error.message();
    return Finish(S_OK, COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR, nullptr);
  }
  gtk_print_job_send(
      job,
      [](GtkPrintJob*, gpointer aWeak, const GError* aError) {
        // This reference keeps the job alive until the callback returns, although Finish takes it
        // out of FJobs.
        auto self = Lock(aWeak);
        if (!self) return;
        if (aError) self->Error = aError->message;
        self->Finish(S_OK, aError ? COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR : COREWEBVIEW2_PRINT_STATUS_SUCCEEDED,
                     nullptr);
      },
      new TWeak(weak_from_this()), &FreeWeak);
}

void TPrintJob::Finish(HRESULT aErrorCode, COREWEBVIEW2_PRINT_STATUS aStatus, std::vector<std::uint8_t>* aBytes) {
  if (!Error.empty()) QuilletDebugOutput("Print job: " + Error);
  // Whatever is needed after Ended is copied to locals first, because that call can delete this
  // object. Callers must likewise touch no member once Finish returns. The stream is filled only
  // for a successful PdfStream and stays null otherwise.
  TWebKitPrint& owner = Owner;
  const TKind kind = Kind;
  IStreamPtr stream;
  if (kind == TKind::PdfStream && SUCCEEDED(aErrorCode) && aBytes)
    stream = std::make_shared<TMemoryStream>(std::move(*aBytes));
  owner.Ended(this);  // the job and its files are gone from here on
  TWVBrowser& browser = owner.FHost.Browser();
  switch (kind) {
    case TKind::Silent:
      // Cleared before the event, so that a handler can start the next silent print from inside
      // it.
      owner.FSilentPrintRunning = false;
      browser.OnPrintCompleted.emit(aErrorCode, aStatus);
      break;
    case TKind::PdfFile:
      browser.OnPrintToPdfCompleted.emit(aErrorCode, SUCCEEDED(aErrorCode));
      break;
    case TKind::PdfStream:
      browser.OnPrintToPdfStreamCompleted.emit(aErrorCode, stream);
      break;
  }
}

// --- the part -------------------------------------------------------------------------

TWebKitPrint::TWebKitPrint(TWebKitHost& aHost) : FHost(aHost) {}

TWebKitPrint::~TWebKitPrint() = default;

void TWebKitPrint::Ended(TPrintJob* aJob) {
  std::erase_if(FJobs, [aJob](const auto& aOwned) { return aOwned.get() == aJob; });
}

// False means that nothing was started and no event follows; the job and its folder go when the
// local pointer does.
bool TWebKitPrint::PrintToPdf(const std::string& aResultFilePath) {
  if (!FHost.View() || aResultFilePath.empty() || !FHost.Browser().CoreWebView2PrintSettings()) return false;
  auto job = std::make_shared<TPrintJob>(*this, TPrintJob::TKind::PdfFile);
  job->Target = aResultFilePath;
  if (!job->StartRender()) return false;
  FJobs.push_back(std::move(job));
  return true;
}

bool TWebKitPrint::PrintToPdfStream() {
  if (!FHost.View() || !FHost.Browser().CoreWebView2PrintSettings()) return false;
  auto job = std::make_shared<TPrintJob>(*this, TPrintJob::TKind::PdfStream);
  if (!job->StartRender()) return false;
  FJobs.push_back(std::move(job));
  return true;
}

bool TWebKitPrint::Print() {
  if (!FHost.View() || !FHost.Browser().CoreWebView2PrintSettings()) return false;
  // One silent print runs at a time. A second request still returns true and gets its E_ABORT from
  // the main loop, so the caller does not see the event before this call has returned.
  if (FSilentPrintRunning) {
    FSources.Post([this] { FHost.Browser().OnPrintCompleted.emit(E_ABORT, COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR); },
                  0, G_PRIORITY_DEFAULT_IDLE);
    return true;
  }
  FSilentPrintRunning = true;
  // Stored before the search starts: the listing's callbacks hold the job weakly and would find
  // nothing if FJobs did not own it.
  FJobs.push_back(std::make_shared<TPrintJob>(*this, TPrintJob::TKind::Silent));
  FJobs.back()->FindDefaultPrinter();
  return true;
}

bool TWebKitPrint::ShowPrintUI() {
  if (!FHost.View()) return false;
  // There is one dialog per view part; asking again brings the open one to the front.
  if (FDialog) {
    FDialog->Present();
    return true;
  }
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(FHost.View()));
  GtkWindow* parent = root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
  FDialog = std::make_unique<TPrintPreviewDialog>(
      FHost.View(), parent, [this](TPrintPreviewDialog::TChoice aChoice) { DialogClosed(std::move(aChoice)); });
  FDialog->Present();
  return true;
}

void TWebKitPrint::DialogClosed(TPrintPreviewDialog::TChoice aChoice) {
  // The preview is taken out before the reset, which would destroy it along with the dialog.
  // aChoice was passed by value and survives the reset.
  std::unique_ptr<TPrintPreview> preview = FDialog->TakePreview();
  FDialog.reset();
  if (!aChoice.Settings || !aChoice.PageSetup) return;  // and the preview, its files with it
  TWVBrowser& browser = FHost.Browser();
  std::string title = browser.DocumentTitle().empty() ? browser.Source() : browser.DocumentTitle();
  auto job = std::make_unique<TDialogPrintJob>(std::move(preview), std::move(aChoice), std::move(title),
                                               [this](TDialogPrintJob* aJob) {
                                                 std::erase_if(FDialogJobs, [aJob](const auto& aOwned) {
                                                   return aOwned.get() == aJob;
                                                 });
                                               });
  // The plain pointer is needed because the job moves into the list. It is stored before Start so
  // that the done callback finds it there to erase, however early it comes.
  TDialogPrintJob* started = job.get();
  FDialogJobs.push_back(std::move(job));
  started->Start();
}
