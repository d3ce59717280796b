#include "engine/webkit/print/dialog_print_job.h"

#include <sys/mman.h>
#include <unistd.h>

#include "common/debug_log.h"

GRef<GtkPrintSettings> PrinterSettingsForPdf(GtkPrintSettings* aSettings) {
  auto settings = GRef<GtkPrintSettings>::Adopt(gtk_print_settings_copy(aSettings));
  gtk_print_settings_set_print_pages(settings.get(), GTK_PRINT_PAGES_ALL);
  gtk_print_settings_unset(settings.get(), GTK_PRINT_SETTINGS_PAGE_RANGES);
  gtk_print_settings_set_page_set(settings.get(), GTK_PAGE_SET_ALL);
  gtk_print_settings_set_reverse(settings.get(), FALSE);
  gtk_print_settings_set_scale(settings.get(), 100.0);
  gtk_print_settings_set_number_up(settings.get(), 1);
  return settings;
}

TDialogPrintJob::TDialogPrintJob(std::unique_ptr<TPrintPreview> aPreview, TPrintPreviewDialog::TChoice aChoice,
                                 std::string aTitle, std::function<void(TDialogPrintJob*)> aEnded)
    : FPreview(std::move(aPreview)),
      FChoice(std::move(aChoice)),
      FTitle(std::move(aTitle)),
      FEnded(std::move(aEnded)),
      FAlive(std::make_shared<TDialogPrintJob*>(this)) {}

TDialogPrintJob::~TDialogPrintJob() {
  if (FPreview) FPreview->OnChanged = nullptr;
  if (FFd >= 0) close(FFd);
}

void TDialogPrintJob::Start() {
  FPreview->OnChanged = [this] { PreviewChanged(); };
  // Nothing to do when the preview shown was made for these settings.
  FPreview->Update(FChoice.Settings.get(), FChoice.PageSetup.get());
  FSources.Post([this] { PreviewChanged(); });
}

void TDialogPrintJob::PreviewChanged() {
  if (FSent) return;
  switch (FPreview->State()) {
    case TPrintPreview::TState::Preparing: return;
    case TPrintPreview::TState::Failed: return End("the engine made no pages: " + FPreview->Error());
    case TPrintPreview::TState::Ready:
      // Sending lets go of the preview, which is still inside its own
      // notification here.
      FSent = true;
      FSources.Post([this] { Send(); });
      return;
  }
}

void TDialogPrintJob::Send() {
  GtkPrinter* printer = FChoice.Printer.get();
  if (!printer) return End("no printer chosen");
  const char* format = gtk_print_settings_get(FChoice.Settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT);
  if (!gtk_printer_accepts_pdf(printer) || g_strcmp0(format, "ps") == 0) return EnginePrint();
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(FPreview->Pdf(), &size));
  // The document lives in memory only, as the preview did.
  FFd = memfd_create("quillet-print", MFD_CLOEXEC);
  if (FFd < 0) return End(std::string("no memory file: ") + g_strerror(errno));
  gsize written = 0;
  while (written < size) {
    ssize_t n = write(FFd, data + written, size - written);
    if (n <= 0) return End("the document could not be written");
    written += static_cast<gsize>(n);
  }
  lseek(FFd, 0, SEEK_SET);
  auto settings = PrinterSettingsForPdf(FChoice.Settings.get());
  // GTK's job keeps itself alive until it has been sent.
  g_autoptr(GtkPrintJob) job = gtk_print_job_new(FTitle.c_str(), printer, settings.get(), FChoice.PageSetup.get());
  GErrorHolder error;
  if (!gtk_print_job_set_source_fd(job, FFd, error.out())) return End(error.message());
  // The job reads the document from the descriptor until it has been sent,
  // whether or not this object still exists: the descriptor goes with the
  // job's callback data, which GTK frees after that.
  struct TSend {
    std::weak_ptr<TDialogPrintJob*> Alive;
    int Fd;
  };
  auto* send = new TSend{FAlive, std::exchange(FFd, -1)};
  // The preview's memory is not needed any more.
  FPreview.reset();
  gtk_print_job_send(
      job,
      [](GtkPrintJob*, gpointer aSend, const GError* aError) {
        if (auto self = static_cast<TSend*>(aSend)->Alive.lock()) (*self)->End(aError ? aError->message : "");
      },
      send,
      [](gpointer aSend) {
        auto* sent = static_cast<TSend*>(aSend);
        close(sent->Fd);
        delete sent;
      });
}

// PostScript only the engine can make: it prints the page once more itself.
void TDialogPrintJob::EnginePrint() {
  WebKitPrintOperation* operation = webkit_print_operation_new(FPreview->View());
  webkit_print_operation_set_print_settings(operation, FChoice.Settings.get());
  webkit_print_operation_set_page_setup(operation, FChoice.PageSetup.get());
  // The operation holds its own reference until it ends, whatever becomes of the browser.
  g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* aError, gpointer) {
                     QuilletDebugOutput(std::string("Print with dialog: ") + (aError ? aError->message : "failed"));
                   }),
                   nullptr);
  g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* aOp, gpointer) {
                     g_idle_add_once([](gpointer aOp) { g_object_unref(aOp); }, aOp);
                   }),
                   nullptr);
  MarkViewPrinting(FPreview->View(), operation);
  webkit_print_operation_print(operation);
  End("");
}

void TDialogPrintJob::End(const std::string& aError) {
  FSent = true;
  // Reported as the engine's own dialog did: not to the user.
  if (!aError.empty()) QuilletDebugOutput("Print with dialog: " + aError);
  FSources.Clear();
  FSources.Post([this] {
    auto ended = std::move(FEnded);
    ended(this);
  });
}
