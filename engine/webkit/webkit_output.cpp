/*
 * Carries out the browser's output commands, most of which return at once and report later through
 * an event of TWebKitBrowser. Retrievals, snapshots and the icon travel as a heap-allocated
 * TRequest that the last callback frees. Printing and PDF travel as a TPrintJob: StartPdfJob has
 * the engine render into a temporary file, OnFinished queues Rendered, which adds the header and
 * footer and delivers the bytes or calls SendToPrinter, and Finish deletes the job and raises the
 * event. Both kinds hold their own reference to the browser's cancellable, and callbacks ask Alive
 * before they follow the browser pointer.
 */
#include "engine/webkit/webkit_output.h"

#include <glib/gstdio.h>
#include <gtk/gtkunixprint.h>

#include "engine/text_file.h"
#include "engine/webkit/pdf_decorate.h"
#include "engine/webkit/webkit_browser.h"

namespace {

// The line goes in as an argument of "%s", so a percent sign inside an error text is not read as a
// format.
void QuilletLog(const std::string& aLine) {
  g_log_structured("Quillet", G_LOG_LEVEL_DEBUG, "MESSAGE", "%s", aLine.c_str());
}

// GLib answers false for a null cancellable, so a null one counts as alive.
bool Alive(GCancellable* aCancellable) { return !g_cancellable_is_cancelled(aCancellable); }

// The image bytes of a texture in the engine enum's format; empty on failure.
std::vector<std::uint8_t> EncodeTexture(GdkTexture* aTexture, bool aJpeg) {
  std::vector<std::uint8_t> out;
  // PNG comes straight from GDK; JPEG takes the detour through a pixbuf below.
  if (!aJpeg) {
    g_autoptr(GBytes) png = gdk_texture_save_to_png_bytes(aTexture);
    if (!png) return out;
    gsize size = 0;
    auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(png, &size));
    out.assign(data, data + size);
    return out;
  }
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_get_from_texture(aTexture);
  gchar* buffer = nullptr;
  gsize size = 0;
  // The first null declines error details, the second ends the list of encoder options. The buffer
  // is allocated only on success, which is why it is freed inside this branch.
  if (pixbuf && gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, nullptr)) {
    out.assign(reinterpret_cast<std::uint8_t*>(buffer), reinterpret_cast<std::uint8_t*>(buffer) + size);
    g_free(buffer);
  }
  return out;
}

// Everything a started asynchronous request needs; it owns its references.
struct TRequest {
  // Not owned, and may dangle once the browser has gone: follow it only after Alive has returned
  // true.
  TWebKitBrowser* Browser;
  // A reference of its own, so that the question can still be asked after the browser has dropped
  // its cancellable.
  GRef<GCancellable> Cancellable;
  explicit TRequest(TWebKitBrowser& aBrowser)
      : Browser(&aBrowser), Cancellable(GRef<GCancellable>::Ref(aBrowser.Cancellable())) {}
  // The leading :: reaches the free function, which this member's name would otherwise hide.
  bool Alive() const { return ::Alive(Cancellable.get()); }
};

}  // namespace

// --- one print or PDF job ---------------------------------------------------------

struct TPrintJob {
  // Decides what Rendered does with the PDF and which event Finish raises.
  enum class TKind { Silent, PdfFile, PdfStream };

  TPrintJob(TWebKitOutput& aOwner, TWebKitBrowser& aBrowser, TKind aKind)
      : Owner(&aOwner), Browser(&aBrowser), Cancellable(GRef<GCancellable>::Ref(aBrowser.Cancellable())),
        Kind(aKind) {}
  // Handlers go first, so no signal can reach a freed job. The files go before the folder, because
  // g_rmdir removes only an empty one. Paths still empty belong to steps the job never reached.
  ~TPrintJob() {
    if (Operation) g_signal_handlers_disconnect_by_data(Operation.get(), this);
    for (const auto& file : {RawFile, DecoratedFile})
      if (!file.empty()) g_unlink(file.c_str());
    if (!TempDir.empty()) g_rmdir(TempDir.c_str());
  }
  bool Alive() const { return ::Alive(Cancellable.get()); }

  // Owner and Browser are borrowed and may be followed only while Alive is true.
  TWebKitOutput* Owner;
  TWebKitBrowser* Browser;
  GRef<GCancellable> Cancellable;
  TKind Kind;
  std::string Target;  // the PDF file's path
  // Copied from the print settings when the job starts, so a later change of the settings does not
  // alter a job under way.
  bool Decorate = false;
  TPdfDecoration Decoration;
  std::string JobTitle;
  // Each is filled in before or as soon as the thing it names exists; the destructor cleans up
  // whatever is not empty.
  std::string TempDir, RawFile, DecoratedFile;
  GRef<WebKitPrintOperation> Operation;
  // Used twice in a silent print: for rendering the page and again for the printer's job, so both
  // work with the same paper and margins.
  GRef<GtkPageSetup> PageSetup;
  // Stays null when the listing of printers finds no default one.
  GRef<GtkPrinter> Printer;  // the silent print's
  // Set by OnFailed and by Rendered itself; Rendered turns it into the outcome.
  bool RenderFailed = false;
  // Goes to the log only; the events carry just a code and a status.
  std::string Error;

  // Each step ends by calling the next or Finish, which deletes the job.
  void Finish(HRESULT aErrorCode, COREWEBVIEW2_PRINT_STATUS aStatus, std::vector<std::uint8_t>* aBytes);
  void Rendered();
  void SendToPrinter(const std::string& aFile);
  static void OnFailed(WebKitPrintOperation*, GError* aError, gpointer aSelf);
  static void OnFinished(WebKitPrintOperation*, gpointer aSelf);
};

// Ends the job for good: the caller must return straight away, since the job no longer exists
// afterwards. With the browser gone it only deletes, and neither the owner nor an event is
// touched.
void TPrintJob::Finish(HRESULT aErrorCode, COREWEBVIEW2_PRINT_STATUS aStatus, std::vector<std::uint8_t>* aBytes) {
  if (!Error.empty()) QuilletLog("Print job: " + Error);
  if (!Alive()) {
    delete this;
    return;
  }
  // Copied to locals because the job is deleted before the event is raised.
  TWebKitBrowser* browser = Browser;
  TWebKitOutput* owner = Owner;
  TKind kind = Kind;
  // Stays null for a failed stream job, so the event then carries E_FAIL and no stream.
  IStreamPtr stream;
  if (kind == TKind::PdfStream && SUCCEEDED(aErrorCode) && aBytes)
    stream = std::make_shared<TMemoryStream>(std::move(*aBytes));
  // The job's files go before the window hears of the outcome.
  delete this;
  switch (kind) {
    case TKind::Silent:
      // Cleared before the event, so a handler that calls Print again gets a new job and not the
      // E_ABORT answer.
      owner->FSilentPrintRunning = false;
      browser->OnPrintCompleted.emit(aErrorCode, aStatus);
      break;
    case TKind::PdfFile:
      browser->OnPrintToPdfCompleted.emit(aErrorCode, SUCCEEDED(aErrorCode));
      break;
    case TKind::PdfStream:
      browser->OnPrintToPdfStreamCompleted.emit(aErrorCode, stream);
      break;
  }
}

// Only notes the failure. WebKit emits "finished" after "failed" too, and the job ends along that
// one path.
void TPrintJob::OnFailed(WebKitPrintOperation*, GError* aError, gpointer aSelf) {
  auto* job = static_cast<TPrintJob*>(aSelf);
  job->RenderFailed = true;
  job->Error = aError ? aError->message : "printing failed";
}

void TPrintJob::OnFinished(WebKitPrintOperation*, gpointer aSelf) {
  auto* job = static_cast<TPrintJob*>(aSelf);
  // No further signal reaches the job from here on, so Rendered is queued once.
  g_signal_handlers_disconnect_by_data(job->Operation.get(), job);
  // Leave the engine's signal before the job (and its reference to the
  // operation) goes away.
  g_idle_add_once([](gpointer aJob) { static_cast<TPrintJob*>(aJob)->Rendered(); }, job);
}

void TPrintJob::Rendered() {
  // The browser may have gone between the signal and this idle call. Finish then drops the job,
  // and the code passed here is not reported.
  if (!Alive()) return Finish(E_ABORT, COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR, nullptr);
  std::vector<std::uint8_t> bytes;
  // An operation can finish without having reported a failure and still leave no file, so the file
  // itself is checked.
  if (!RenderFailed && !g_file_test(RawFile.c_str(), G_FILE_TEST_IS_REGULAR)) {
    RenderFailed = true;
    Error = "the engine wrote no PDF";
  }
  if (!RenderFailed) {
    if (Decorate) {
      // DecoratePdf reads the raw file and fills bytes with the finished PDF, or fills Error when
      // it returns false.
      RenderFailed = !DecoratePdf(RawFile, Decoration, bytes, Error);
    } else {
      // ReadAll can throw. An exception must not travel up into GLib's C main loop, so it becomes
      // a failed rendering here.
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
      // Finish moves the bytes into the stream, so they must not be used after this call.
      return Finish(S_OK, COREWEBVIEW2_PRINT_STATUS_SUCCEEDED, &bytes);
    case TKind::PdfFile: {
      GErrorHolder error;
      // GLib writes to a temporary file and renames it over the target, so a failed write does not
      // leave a half-written PDF under that name. The length is passed because a PDF may contain
      // zero bytes.
      if (!g_file_set_contents(Target.c_str(), reinterpret_cast<const char*>(bytes.data()),
                               static_cast<gssize>(bytes.size()), error.out())) {
        Error = error.message();
        return Finish(E_FAIL, COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR, nullptr);
      }
      return Finish(S_OK, COREWEBVIEW2_PRINT_STATUS_SUCCEEDED, nullptr);
    }
    case TKind::Silent: {
      // Without decoration the engine's own file is sent as it stands.
      if (!Decorate) return SendToPrinter(RawFile);
      // Set before the write, so the destructor also removes the file when a later step fails; a
      // file left behind would keep the folder from being removed.
      DecoratedFile = TempDir + "/decorated.pdf";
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

// Last step of a silent print. Failures end in S_OK with an error status, as elsewhere in this
// kind of job, and the file must stay on disk until the send callback runs, which holds because
// only Finish deletes the job.
void TPrintJob::SendToPrinter(const std::string& aFile) {
  if (!gtk_printer_accepts_pdf(Printer.get())) {
    Error = "the printer takes no PDF";
    return Finish(S_OK, COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR, nullptr);
  }
  g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, gtk_printer_get_name(Printer.get()));
  GtkPrintJob* job = gtk_print_job_new(JobTitle.c_str(), Printer.get(), settings, PageSetup.get());
  GErrorHolder error;
  if (!gtk_print_job_set_source_file(job, aFile.c_str(), error.out())) {
    Error = error.message();
    g_object_unref(job);
    return Finish(S_OK, COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR, nullptr);
  }
  // The sending is asynchronous, and its callback ends the TPrintJob through Finish, which also
  // copes with a browser that has gone in the meantime.
  gtk_print_job_send(
      job,
      [](GtkPrintJob*, gpointer aSelf, const GError* aError) {
        auto* self = static_cast<TPrintJob*>(aSelf);
        // The message belongs to GTK's error, so it is copied before Finish logs it.
        if (aError) self->Error = aError->message;
        self->Finish(S_OK, aError ? COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR : COREWEBVIEW2_PRINT_STATUS_SUCCEEDED,
                     nullptr);
      },
      this, nullptr);
  // The job keeps itself alive until it has been sent.
  g_object_unref(job);
}

// --- printing and PDF ----------------------------------------------------------------

TWebKitOutput::~TWebKitOutput() = default;

// Renders the page into a private temporary PDF through the engine's
// "Print to File" printer, with room for the header and footer when they are on.
bool TWebKitOutput::StartPdfJob(TPrintJob* aJob) {
  // The view and the print settings must exist; the commands test both before they create a job.
  // On false nothing was started and the caller still has to dispose of the job; on true the job
  // ends itself through its signals.
  auto* settingsObject = FBrowser.CoreWebView2PrintSettings();
  // GLib replaces the six X with a unique suffix and creates the folder for the current user only.
  g_autofree char* dir = g_dir_make_tmp("quillet-print-XXXXXX", nullptr);
  if (!dir) return false;
  aJob->TempDir = dir;
  aJob->RawFile = aJob->TempDir + "/page.pdf";
  // A page without a title is listed under its address in the print queue.
  aJob->JobTitle = FBrowser.DocumentTitle().empty() ? FBrowser.Source() : FBrowser.DocumentTitle();
  aJob->Decorate = settingsObject->ShouldPrintHeaderAndFooter;
  // A title from the print settings wins over the page's own.
  aJob->Decoration.Title = settingsObject->HeaderTitle.empty() ? FBrowser.DocumentTitle() : settingsObject->HeaderTitle;
  aJob->Decoration.Date = HeaderDateNow();
  aJob->Decoration.Address = FBrowser.Source();

  g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
  // The virtual printer is chosen by its displayed name, which GTK translates. Looking the name up
  // in GTK's own catalogue yields the same text in the user's language, where a fixed English name
  // could match nothing.
  gtk_print_settings_set_printer(settings, g_dgettext("gtk40", "Print to File"));
  // GTK expects a URI here, not a plain path.
  g_autofree char* uri = g_filename_to_uri(aJob->RawFile.c_str(), nullptr, nullptr);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  aJob->PageSetup = GRef<GtkPageSetup>::Adopt(gtk_page_setup_new());
  // Only top and bottom make room for the header and footer; the side margins keep GTK's defaults.
  if (aJob->Decorate) {
    gtk_page_setup_set_top_margin(aJob->PageSetup.get(), kHeaderFooterMarginMm, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(aJob->PageSetup.get(), kHeaderFooterMarginMm, GTK_UNIT_MM);
  }
  aJob->Operation = GRef<WebKitPrintOperation>::Adopt(webkit_print_operation_new(FBrowser.View()));
  webkit_print_operation_set_print_settings(aJob->Operation.get(), settings);
  webkit_print_operation_set_page_setup(aJob->Operation.get(), aJob->PageSetup.get());
  // Connected before printing starts, with the job as data, which is what lets the job disconnect
  // both handlers by that pointer.
  g_signal_connect(aJob->Operation.get(), "failed", G_CALLBACK(TPrintJob::OnFailed), aJob);
  g_signal_connect(aJob->Operation.get(), "finished", G_CALLBACK(TPrintJob::OnFinished), aJob);
  webkit_print_operation_print(aJob->Operation.get());
  return true;
}

// False means that nothing was started and no event will follow. True promises
// OnPrintToPdfCompleted, unless the browser goes first.
bool TWebKitOutput::PrintToPdf(const std::string& aResultFilePath) {
  if (!FBrowser.View() || aResultFilePath.empty() || !FBrowser.CoreWebView2PrintSettings()) return false;
  auto* job = new TPrintJob(*this, FBrowser, TPrintJob::TKind::PdfFile);
  job->Target = aResultFilePath;
  // From here the job belongs to its own callbacks and must not be touched.
  if (StartPdfJob(job)) return true;
  delete job;
  return false;
}

bool TWebKitOutput::PrintToPdfStream() {
  if (!FBrowser.View() || !FBrowser.CoreWebView2PrintSettings()) return false;
  auto* job = new TPrintJob(*this, FBrowser, TPrintJob::TKind::PdfStream);
  if (StartPdfJob(job)) return true;
  delete job;
  return false;
}

// One silent print runs at a time. A second call during the first also returns true, but its
// OnPrintCompleted brings E_ABORT; the first print goes on undisturbed.
bool TWebKitOutput::Print() {
  if (!FBrowser.View() || !FBrowser.CoreWebView2PrintSettings()) return false;
  if (FSilentPrintRunning) {
    auto* request = new TRequest(FBrowser);
    // Raised from the main loop, so the caller sees Print return before the event arrives.
    g_idle_add_once(
        [](gpointer aRequest) {
          std::unique_ptr<TRequest> r(static_cast<TRequest*>(aRequest));
          if (r->Alive()) r->Browser->OnPrintCompleted.emit(E_ABORT, COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR);
        },
        request);
    return true;
  }
  // Only Finish clears this, so every way out from here on has to go through it rather than delete
  // the job directly.
  FSilentPrintRunning = true;
  auto* job = new TPrintJob(*this, FBrowser, TPrintJob::TKind::Silent);
  // The first callback runs once per printer and returns TRUE to stop at the default one. GTK
  // calls the second when it has finished with the data, whether or not a printer was found. The
  // closing FALSE keeps it from waiting in a nested loop.
  gtk_enumerate_printers(
      [](GtkPrinter* aPrinter, gpointer aJob) -> gboolean {
        auto* j = static_cast<TPrintJob*>(aJob);
        if (!gtk_printer_is_default(aPrinter)) return FALSE;
        // The printer is only lent to the callback, so the job takes a reference.
        j->Printer = GRef<GtkPrinter>::Ref(aPrinter);
        return TRUE;
      },
      job,
      [](gpointer aJob) {
        // Called when the listing has ended; never go on from inside it.
        g_idle_add_once(
            [](gpointer aJob) {
              auto* j = static_cast<TPrintJob*>(aJob);
              if (!j->Alive()) return j->Finish(E_ABORT, COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR, nullptr);
              // The null test comes first because the other two need a printer. Both cases end as
              // PRINTER_UNAVAILABLE, and only the log tells them apart.
              if (!j->Printer || gtk_printer_is_paused(j->Printer.get()) ||
                  !gtk_printer_is_accepting_jobs(j->Printer.get())) {
                j->Error = j->Printer ? "the default printer takes no jobs now" : "no default printer";
                return j->Finish(S_OK, COREWEBVIEW2_PRINT_STATUS_PRINTER_UNAVAILABLE, nullptr);
              }
              if (!j->Owner->StartPdfJob(j)) {
                j->Error = "no temporary folder for the printed page";
                // Print returned true long ago, so this failure is told by event, unlike in the
                // PDF commands, which can still return false.
                j->Finish(S_OK, COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR, nullptr);
              }
            },
            aJob);
      },
      FALSE);
  return true;
}

bool TWebKitOutput::ShowPrintUI() {
  if (!FBrowser.View()) return false;
  // The engine's dialog runs its own loop until it closes; open it from the
  // main loop so the command returns at once, as the engine's command does.
  auto* request = new TRequest(FBrowser);
  g_idle_add_once(
      [](gpointer aRequest) {
        std::unique_ptr<TRequest> r(static_cast<TRequest*>(aRequest));
        // The view is asked for again, as it may have changed since the command returned.
        if (!r->Alive() || !r->Browser->View()) return;
        WebKitPrintOperation* operation = webkit_print_operation_new(r->Browser->View());
        GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(r->Browser->View()));
        // A view that is not placed in a window gives a dialog without a parent.
        GtkWindow* parent = root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
        // Other events are handled while this call waits, so the browser may be gone when it
        // returns. Below it only the operation is used, never the request's browser.
        WebKitPrintOperationResponse response = webkit_print_operation_run_dialog(operation, parent);
        if (response == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
          // Printing goes on after the dialog; the operation lives until it ends.
          g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* aOp, gpointer) {
                             // The reference is dropped from an idle call, so the operation is not
                             // destroyed in the middle of its own signal.
                             g_idle_add_once([](gpointer aOp) { g_object_unref(aOp); }, aOp);
                           }),
                           nullptr);
        } else {
          // Nothing will be printed, so no "finished" signal is left to wait for.
          g_object_unref(operation);
        }
      },
      request);
  return true;
}

// --- markup, text and MHTML ------------------------------------------------------------

bool TWebKitOutput::RetrieveScript(const char* aScript, bool aText) {
  // True means only that the script was started; a script that throws, such as one reading
  // document.body where there is none, brings no event.
  if (!FBrowser.View()) return false;
  struct TScriptRequest : TRequest {
    using TRequest::TRequest;
    // Selects between the text and the HTML event.
    bool Text = false;
  };
  auto* request = new TScriptRequest(FBrowser);
  request->Text = aText;
  // The length -1 marks a zero-terminated script, and the null world name runs it in the page's
  // own script world.
  webkit_web_view_evaluate_javascript(
      FBrowser.View(), aScript, -1, nullptr, nullptr, FBrowser.Cancellable(),
      [](GObject* aView, GAsyncResult* aResult, gpointer aRequest) {
        std::unique_ptr<TScriptRequest> r(static_cast<TScriptRequest*>(aRequest));
        GErrorHolder error;
        auto value = GRef<JSCValue>::Adopt(
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(aView), aResult, error.out()));
        // A script that threw, or a request cut short, completes nothing.
        if (!value || !r->Alive()) return;
        std::string text;
        // A result that is not a string leaves the text empty and is reported as (false, "").
        if (jsc_value_is_string(value.get())) {
          g_autofree char* s = jsc_value_to_string(value.get());
          text = s ? s : "";
        }
        auto& event = r->Text ? r->Browser->OnRetrieveTextCompleted : r->Browser->OnRetrieveHTMLCompleted;
        // Success means text that is not empty, so a page with an empty body also reports (false,
        // "").
        event.emit(!text.empty(), text);
      },
      request);
  return true;
}

// Works in two asynchronous steps that share one request: the engine delivers an input stream,
// which is then copied into memory. True means only that the first step was started.
bool TWebKitOutput::RetrieveMHTML() {
  if (!FBrowser.View()) return false;
  struct TMhtmlRequest : TRequest {
    using TRequest::TRequest;
    // Keeps the memory stream referenced for as long as the request lives.
    GRef<GOutputStream> Buffer;
  };
  auto* request = new TMhtmlRequest(FBrowser);
  webkit_web_view_save(
      FBrowser.View(), WEBKIT_SAVE_MODE_MHTML, FBrowser.Cancellable(),
      [](GObject* aView, GAsyncResult* aResult, gpointer aRequest) {
        // Held as a plain pointer because ownership passes on to the second step; the early exits
        // free it themselves.
        auto* r = static_cast<TMhtmlRequest*>(aRequest);
        GErrorHolder error;
        auto input = GRef<GInputStream>::Adopt(webkit_web_view_save_finish(WEBKIT_WEB_VIEW(aView), aResult, error.out()));
        if (!r->Alive()) {
          delete r;
          return;
        }
        // The request is freed when the block ends, after the event has been raised with its
        // browser.
        if (!input) {
          QuilletLog(std::string("MHTML: ") + error.message());
          std::unique_ptr<TMhtmlRequest> owned(r);
          r->Browser->OnRetrieveMHTMLCompleted.emit(false, "");
          return;
        }
        r->Buffer = GRef<GOutputStream>::Adopt(g_memory_output_stream_new_resizable());
        // Copies without blocking the main loop and closes both streams at the end.
        g_output_stream_splice_async(
            r->Buffer.get(), input.get(),
            GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
            G_PRIORITY_DEFAULT, r->Cancellable.get(),
            [](GObject* aBuffer, GAsyncResult* aResult, gpointer aRequest) {
              std::unique_ptr<TMhtmlRequest> r(static_cast<TMhtmlRequest*>(aRequest));
              GErrorHolder error;
              gssize n = g_output_stream_splice_finish(G_OUTPUT_STREAM(aBuffer), aResult, error.out());
              if (!r->Alive()) return;
              std::string data;
              if (n >= 0) {
                auto* memory = G_MEMORY_OUTPUT_STREAM(aBuffer);
                // The stream keeps its memory, so the bytes are copied out. The data size counts
                // what was written, not what was allocated.
                data.assign(static_cast<const char*>(g_memory_output_stream_get_data(memory)),
                            g_memory_output_stream_get_data_size(memory));
              } else {
                QuilletLog(std::string("MHTML: ") + error.message());
              }
              // An empty archive counts as a failure, just like a negative count from the copy.
              r->Browser->OnRetrieveMHTMLCompleted.emit(n >= 0 && !data.empty(), n >= 0 ? data : std::string());
            },
            r);
      },
      request);
  return true;
}

// --- snapshot and favicon -----------------------------------------------------------------

bool TWebKitOutput::CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT aFormat, IStreamPtr aStream) {
  // A false return starts nothing and raises no event. Otherwise the image is written to the
  // stream before OnCapturePreviewCompleted is raised.
  if (!FBrowser.View() || !aStream) return false;
  if (aFormat != COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG && aFormat != COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_JPEG)
    return false;
  struct TCaptureRequest : TRequest {
    using TRequest::TRequest;
    IStreamPtr Stream;
    bool Jpeg = false;
  };
  auto* request = new TCaptureRequest(FBrowser);
  request->Stream = std::move(aStream);
  request->Jpeg = aFormat == COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_JPEG;
  // Only the visible part of the page is captured, not its full height.
  webkit_web_view_get_snapshot(
      FBrowser.View(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, FBrowser.Cancellable(),
      [](GObject* aView, GAsyncResult* aResult, gpointer aRequest) {
        std::unique_ptr<TCaptureRequest> r(static_cast<TCaptureRequest*>(aRequest));
        GErrorHolder error;
        auto texture = GRef<GdkTexture>::Adopt(
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(aView), aResult, error.out()));
        // Stays E_FAIL unless the whole chain of snapshot, encoding and writing succeeds.
        HRESULT result = E_FAIL;
        if (texture) {
          std::vector<std::uint8_t> image = EncodeTexture(texture.get(), r->Jpeg);
          try {
            // Write takes a 32-bit count, so an image above 2147483647 bytes is reported as failed
            // rather than cut short by the cast.
            if (!image.empty() && image.size() <= static_cast<std::size_t>(INT32_MAX)) {
              r->Stream->Write(image.data(), static_cast<std::int32_t>(image.size()));
              result = S_OK;
            }
          } catch (const std::exception& e) {
            QuilletLog(std::string("Snapshot: ") + e.what());
          }
        } else {
          QuilletLog(std::string("Snapshot: ") + error.message());
        }
        // The engine lets go of the stream (closing a file under it) before it reports.
        r->Stream.reset();
        // Writing needs only the stream, so the browser is checked just before the one use of it.
        if (r->Alive()) r->Browser->OnCapturePreviewCompleted.emit(result);
      },
      request);
  return true;
}

bool TWebKitOutput::GetFavicon(COREWEBVIEW2_FAVICON_IMAGE_FORMAT aFormat) {
  // The event is promised only while the browser and its view still exist when the idle call runs.
  if (!FBrowser.View()) return false;
  if (aFormat != COREWEBVIEW2_FAVICON_IMAGE_FORMAT_PNG && aFormat != COREWEBVIEW2_FAVICON_IMAGE_FORMAT_JPEG)
    return false;
  struct TFaviconRequest : TRequest {
    using TRequest::TRequest;
    bool Jpeg = false;
  };
  auto* request = new TFaviconRequest(FBrowser);
  request->Jpeg = aFormat == COREWEBVIEW2_FAVICON_IMAGE_FORMAT_JPEG;
  // The icon is at hand already; it is reported from the main loop as the
  // engine's answer would be.
  g_idle_add_once(
      [](gpointer aRequest) {
        std::unique_ptr<TFaviconRequest> r(static_cast<TFaviconRequest*>(aRequest));
        if (!r->Alive() || !r->Browser->View()) return;
        // The texture still belongs to the view, so it is not released here.
        GdkTexture* icon = webkit_web_view_get_favicon(r->Browser->View());
        if (!icon) {
          // A page without an icon is no error: the answer is S_OK with an empty stream, whereas
          // an icon that cannot be encoded gives E_FAIL and no stream.
          r->Browser->OnGetFaviconCompleted.emit(S_OK, std::make_shared<TMemoryStream>());
          return;
        }
        std::vector<std::uint8_t> image = EncodeTexture(icon, r->Jpeg);
        if (image.empty()) {
          r->Browser->OnGetFaviconCompleted.emit(E_FAIL, nullptr);
          return;
        }
        r->Browser->OnGetFaviconCompleted.emit(S_OK, std::make_shared<TMemoryStream>(std::move(image)));
      },
      request);
  return true;
}

// --- the browser's commands ------------------------------------------------------------------

bool TWebKitBrowser::RetrieveHTML() {
  // All these commands return false while there is no FOutput. The markup is that of the live
  // document and does not include its doctype.
  return FOutput && FOutput->RetrieveScript("document.documentElement.outerHTML", false);
}
// textContent also includes hidden text and the contents of script and style elements in the body.
bool TWebKitBrowser::RetrieveText() { return FOutput && FOutput->RetrieveScript("document.body.textContent", true); }
bool TWebKitBrowser::RetrieveMHTML() { return FOutput && FOutput->RetrieveMHTML(); }
bool TWebKitBrowser::Print() { return FOutput && FOutput->Print(); }
// GTK's print dialog stands for both the browser's and the system's.
bool TWebKitBrowser::ShowPrintUI(bool) { return FOutput && FOutput->ShowPrintUI(); }
bool TWebKitBrowser::PrintToPdf(const std::string& aResultFilePath) {
  return FOutput && FOutput->PrintToPdf(aResultFilePath);
}
bool TWebKitBrowser::PrintToPdfStream() { return FOutput && FOutput->PrintToPdfStream(); }
bool TWebKitBrowser::CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT aFormat, IStreamPtr aStream) {
  // Moved on, so this call keeps no reference that would outlast the request's own release of the
  // stream.
  return FOutput && FOutput->CapturePreview(aFormat, std::move(aStream));
}
bool TWebKitBrowser::GetFavicon(COREWEBVIEW2_FAVICON_IMAGE_FORMAT aFormat) {
  return FOutput && FOutput->GetFavicon(aFormat);
}
