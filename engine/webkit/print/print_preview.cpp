/*
 * Has the engine print a view into a temporary PDF, loads that PDF with Poppler and draws single
 * pages of it as images. Update starts a print when the settings matter to the pages, Rendered
 * takes the file's bytes and hands them to a worker thread, and RequestRaster asks for a page once
 * the document is loaded. Worker jobs touch only what they captured; the preview's own fields
 * change in the Done step on the main thread. FGeneration rises with each new document, which lets
 * late results of an older one be recognised and dropped.
 */
#include "engine/webkit/print/print_preview.h"

#include <algorithm>
#include <map>

#include "common/debug_log.h"
#include "engine/webkit/print/poppler_api.h"
#include "engine/webkit/glib/temp_folder.h"

namespace {

// Settings that change nothing on a printed page.
bool PageNeutral(const char* aKey) {
  // Leaving these out of the key spares a print: going from 1 copy to 5 gives the same key, and
  // Update returns at once.
  static const char* const kKeys[] = {GTK_PRINT_SETTINGS_PRINTER,          GTK_PRINT_SETTINGS_OUTPUT_URI,
                                      GTK_PRINT_SETTINGS_OUTPUT_DIR,       GTK_PRINT_SETTINGS_OUTPUT_BASENAME,
                                      GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, GTK_PRINT_SETTINGS_N_COPIES,
                                      GTK_PRINT_SETTINGS_COLLATE};
  return std::any_of(std::begin(kKeys), std::end(kKeys), [aKey](const char* k) { return g_str_equal(k, aKey); });
}

// What the pages depend on, as text, the same for equal settings.
std::string RenderKey(GtkPrintSettings* aSettings, GtkPageSetup* aPageSetup) {
  // The map sorts by name, so the order in which GTK hands out the settings cannot change the key:
  // b=2 and a=1 always become "a=1", then "b=2", each on its own line.
  std::map<std::string, std::string> values;
  gtk_print_settings_foreach(
      aSettings,
      [](const char* aKey, const char* aValue, gpointer aValues) {
        if (!PageNeutral(aKey)) (*static_cast<std::map<std::string, std::string>*>(aValues))[aKey] = aValue;
      },
      &values);
  std::string key;
  for (const auto& [name, value] : values) key += name + "=" + value + "\n";
  g_autoptr(GKeyFile) file = g_key_file_new();
  gtk_page_setup_to_key_file(aPageSetup, file, "page");
  g_autofree char* setup = g_key_file_to_data(file, nullptr, nullptr);
  return key + (setup ? setup : "");
}

// One piece of work on the worker thread and what the main thread does with
// its result; the result is dropped when the preview has gone meanwhile.
struct TWorkerJob {
  // Work runs on the worker thread and must not touch the preview, which may be destroyed
  // meanwhile. Results pass to Done through shared objects that both closures capture.
  std::function<void()> Work;
  std::function<void()> Done;
  std::weak_ptr<TPrintPreview*> Owner;
};

void RunOnWorker(TWorkerJob* aJob) {
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* aResult, gpointer) {
        auto* job = static_cast<TWorkerJob*>(g_task_get_task_data(G_TASK(aResult)));
        if (!job->Owner.expired()) job->Done();
      },
      nullptr);
  // The task owns the job, so everything the closures captured lives until the task itself is
  // freed, whether Done ran or not.
  g_task_set_task_data(task, aJob, [](gpointer aJob) { delete static_cast<TWorkerJob*>(aJob); });
  g_task_run_in_thread(task, [](GTask* aTask, gpointer, gpointer aJob, GCancellable*) {
    static_cast<TWorkerJob*>(aJob)->Work();
    g_task_return_boolean(aTask, TRUE);
  });
  // The running task holds its own reference until its callback has returned.
  g_object_unref(task);
}

constexpr const char* kPrintingKey = "quillet-printing";

}  // namespace

WebKitPrintOperation* ViewPrinting(WebKitWebView* aView) {
  return static_cast<WebKitPrintOperation*>(g_object_get_data(G_OBJECT(aView), kPrintingKey));
}

// Keeps the operation on the view as long as it runs, so that another print of the same view can
// find it and wait. The signal data holds the view weakly, so a running print does not keep the
// view alive.
void MarkViewPrinting(WebKitWebView* aView, WebKitPrintOperation* aOperation) {
  g_object_set_data_full(G_OBJECT(aView), kPrintingKey, g_object_ref(aOperation), g_object_unref);
  auto* view = g_new0(GWeakRef, 1);
  g_weak_ref_init(view, aView);
  g_signal_connect_data(
      aOperation, "finished", G_CALLBACK(+[](WebKitPrintOperation* aOp, gpointer aView) {
        auto view = GRef<GObject>::Adopt(static_cast<GObject*>(g_weak_ref_get(static_cast<GWeakRef*>(aView))));
        // A later print may have replaced the mark by now; only the operation that still owns it
        // takes it off.
        if (view && g_object_get_data(view.get(), kPrintingKey) == aOp) {
          // Not from inside the operation's own signal: the reference goes later.
          g_object_steal_data(view.get(), kPrintingKey);
          // Stealing the data skipped its destroy function, so the reference taken when marking is
          // released here.
          g_idle_add_once([](gpointer aOp) { g_object_unref(aOp); }, aOp);
        }
      }),
      view,
      [](gpointer aView, GClosure*) {
        g_weak_ref_clear(static_cast<GWeakRef*>(aView));
        g_free(aView);
      },
      GConnectFlags(0));
}

// Works on a copy: the settings passed in keep their own printer, output and number of copies.
GRef<GtkPrintSettings> PreviewPrintSettings(GtkPrintSettings* aSettings, const std::string& aPdfFile) {
  auto settings = GRef<GtkPrintSettings>::Adopt(gtk_print_settings_copy(aSettings));
  // The name is looked up in GTK's own translations, because its file printer goes by a translated
  // name.
  gtk_print_settings_set_printer(settings.get(), g_dgettext("gtk40", "Print to File"));
  g_autofree char* uri = g_filename_to_uri(aPdfFile.c_str(), nullptr, nullptr);
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  // The preview shows each page once; copies are the printer's business.
  gtk_print_settings_set_n_copies(settings.get(), 1);
  gtk_print_settings_set_collate(settings.get(), FALSE);
  return settings;
}

// One print of the preview by the engine, into a folder of its own.
struct TPrintPreview::TRender {
  // Members are destroyed in reverse order: the signal connections go before the operation, and
  // the folder last.
  TTempFolder Folder;
  std::string File;
  GRef<WebKitPrintOperation> Operation;
  std::vector<GSignalConnection> Signals;
  std::string Error;
  std::string Key;
};

TPrintPreview::TPrintPreview(WebKitWebView* aView) : FView(aView), FAlive(std::make_shared<TPrintPreview*>(this)) {}

// The folder of a print still running goes with its render: GTK's file printer
// creates its file on this thread, so it either finds no folder and fails, or
// writes into a file already unlinked.
TPrintPreview::~TPrintPreview() = default;

WebKitPrintOperation* TPrintPreview::RunningOperation() const { return FRender ? FRender->Operation.get() : nullptr; }

void TPrintPreview::Update(GtkPrintSettings* aSettings, GtkPageSetup* aPageSetup) {
  std::string key = RenderKey(aSettings, aPageSetup);
  // Equal settings need no new print, unless the last try failed and none is running: then the
  // same settings are tried again.
  if (key == FKey && (FRender || FState != TState::Failed)) return;
  FKey = std::move(key);
  FSettings = GRef<GtkPrintSettings>::Adopt(gtk_print_settings_copy(aSettings));
  FPageSetup = GRef<GtkPageSetup>::Adopt(gtk_page_setup_copy(aPageSetup));
  if (FState != TState::Preparing) {
    FState = TState::Preparing;
    Changed();
  }
  if (FRender) {
    FRenderAgain = true;  // the engine takes one print at a time
    return;
  }
  StartRender();
}

void TPrintPreview::StartRender() {
  FRenderAgain = false;
  if (WebKitPrintOperation* busy = ViewPrinting(FView)) {
    // A print of a closed dialog still runs: this one starts when it ends.
    FWaitForEngine = GSignalConnection(busy, "finished", G_CALLBACK(+[](WebKitPrintOperation*, gpointer aSelf) {
                                         // Starting again is posted, not done inside the signal:
                                         // the view may still carry the ending operation's mark,
                                         // and the connection dropped here is the one being run.
                                         auto* self = static_cast<TPrintPreview*>(aSelf);
                                         self->FSources.Post([self] {
                                           self->FWaitForEngine.disconnect();
                                           self->FWaitingForEngine = false;
                                           self->StartRender();
                                         });
                                       }),
                                       this);
    FWaitingForEngine = true;
    return;
  }
  auto render = std::make_unique<TRender>();
  // The key the print was started with; Rendered compares it with FKey to see whether the settings
  // have changed since.
  render->Key = FKey;
  if (!render->Folder.Make("quillet-preview-XXXXXX")) return Fail("no temporary folder for the preview");
  render->File = render->Folder.Path() + "/preview.pdf";
  auto settings = PreviewPrintSettings(FSettings.get(), render->File);
  render->Operation = GRef<WebKitPrintOperation>::Adopt(webkit_print_operation_new(FView));
  webkit_print_operation_set_print_settings(render->Operation.get(), settings.get());
  webkit_print_operation_set_page_setup(render->Operation.get(), FPageSetup.get());
  // A failure is only noted here; the engine emits "finished" after "failed", and Rendered deals
  // with both outcomes.
  render->Signals.emplace_back(render->Operation.get(), "failed",
                               G_CALLBACK(+[](WebKitPrintOperation*, GError* aError, gpointer aRender) {
                                 static_cast<TRender*>(aRender)->Error = aError ? aError->message : "printing failed";
                               }),
                               render.get());
  render->Signals.emplace_back(render->Operation.get(), "finished",
                               G_CALLBACK(+[](WebKitPrintOperation*, gpointer aSelf) {
                                 auto* self = static_cast<TPrintPreview*>(aSelf);
                                 self->Rendered(*self->FRender);
                               }),
                               this);
  // FRender must be set before printing starts, since the "finished" handler reads it. Marking the
  // view after connecting that handler makes Rendered run before the mark is taken off.
  FRender = std::move(render);
  MarkViewPrinting(FView, FRender->Operation.get());
  webkit_print_operation_print(FRender->Operation.get());
}

void TPrintPreview::Rendered(TRender& aRender) {
  aRender.Signals.clear();
  // Copied because aRender is the object FRender owns, and it is gone after the reset below. The
  // file is read into memory for the same reason.
  std::string error = aRender.Error;
  GBytes* bytes = nullptr;
  if (error.empty()) {
    GErrorHolder readError;
    gchar* data = nullptr;
    gsize size = 0;
    if (g_file_get_contents(aRender.File.c_str(), &data, &size, readError.out()))
      bytes = g_bytes_new_take(data, size);
    else
      error = readError.message();
  }
  const bool current = aRender.Key == FKey;
  // The engine lets go of the operation after this signal: drop ours later.
  auto* operation = static_cast<WebKitPrintOperation*>(g_object_ref(aRender.Operation.get()));
  g_idle_add_once([](gpointer aOperation) { g_object_unref(aOperation); }, operation);
  FRender.reset();  // its folder goes now
  // The view's marker goes in the engine's next handler of this signal.
  if (FRenderAgain || !current) {
    if (bytes) g_bytes_unref(bytes);
    // Posted so that the view's mark is gone by then. An Update in between may already have
    // started a print or begun to wait for one, hence the check.
    FSources.Post([this] {
      if (!FRender && !FWaitingForEngine) StartRender();
    });
    return;
  }

  // Reached only for the settings still wanted; the failure of an outdated print is not shown.
  if (!bytes) return Fail(error);

  // A new document: what was drawn of the old one is gone.
  ++FGeneration;
  // Shared with the worker job, which keeps the bytes alive even if the preview drops them while
  // the document loads.
  FPdf = std::shared_ptr<GBytes>(bytes, g_bytes_unref);
  FDocument.reset();
  FPageSizes.clear();
  FRaster.reset();
  FRasterPage = -1;
  auto document = std::make_shared<GRef<GObject>>();
  auto sizes = std::make_shared<std::vector<std::pair<double, double>>>();
  auto loadError = std::make_shared<std::string>();
  const int generation = FGeneration;
  FWorkerBusy = true;
  RunOnWorker(new TWorkerJob{
      [pdf = FPdf, document, sizes, loadError] {
        const TPoppler* poppler = Poppler(*loadError);
        if (!poppler) return;
        GErrorHolder error;
        auto doc = GRef<PopplerDocument>::Adopt(poppler->DocumentNewFromBytes(pdf.get(), nullptr, error.out()));
        if (!doc) {
          *loadError = error.message();
          return;
        }
        const int pages = poppler->DocumentGetNPages(doc.get());
        for (int i = 0; i < pages; ++i) {
          auto page = GRef<PopplerPage>::Adopt(poppler->DocumentGetPage(doc.get(), i));
          double width = 0, height = 0;
          // A page that cannot be had is still listed, as 0 by 0, so that positions in the list
          // stay equal to page numbers; the drawing job refuses such a size.
          if (page) poppler->PageGetSize(page.get(), &width, &height);
          sizes->emplace_back(width, height);
        }
        *document = GRef<GObject>::Ref(G_OBJECT(doc.get()));
      },
      [this, generation, document, sizes, loadError] {
        FWorkerBusy = false;
        // A newer document has arrived since, so this result is dropped without a change of state.
        if (generation != FGeneration) return RunWorker();
        if (!*document) return Fail(loadError->empty() ? "the preview cannot be read" : *loadError);
        FDocument = *document;
        FPageSizes = std::move(*sizes);
        FState = TState::Ready;
        FError.clear();
        Changed();
        RunWorker();
      },
      FAlive});
}

// Drops the document and the drawn page but keeps FKey; it is the Failed state that lets Update
// try the same settings again.
void TPrintPreview::Fail(const std::string& aError) {
  QuilletDebugOutput("Print preview: " + aError);
  FState = TState::Failed;
  FError = aError;
  FPageSizes.clear();
  FPdf.reset();
  FDocument.reset();
  FRaster.reset();
  FRasterPage = -1;
  Changed();
}

void TPrintPreview::RequestRaster(int aPage, int aWidth, int aHeight) {
  if (aPage < 0 || aPage >= PageCount() || aWidth <= 0 || aHeight <= 0) return;
  // The page is already drawn at this size, so a request still waiting for another page or size is
  // outdated and is cleared.
  if (aPage == FRasterPage && FRaster && cairo_image_surface_get_width(FRaster.get()) == aWidth &&
      cairo_image_surface_get_height(FRaster.get()) == aHeight) {
    FRasterWanted = {};
    return;
  }
  // Only the latest request is kept: if pages 3, 4 and 5 are asked for while the worker is busy,
  // only 5 is drawn afterwards.
  FRasterWanted = {aPage, aWidth, aHeight};
  RunWorker();
}

void TPrintPreview::RunWorker() {
  // A request that cannot start yet stays stored; the Done steps call this method again.
  if (FWorkerBusy || FRasterWanted.Page < 0 || !FDocument) return;
  const TRasterRequest request = std::exchange(FRasterWanted, {});
  const auto [pageWidth, pageHeight] = PageSize(request.Page);
  // Owns the drawn page until the main thread takes it, or drops it with the job.
  auto surface = std::shared_ptr<cairo_surface_t*>(new cairo_surface_t*(nullptr), [](cairo_surface_t** aSurface) {
    if (*aSurface) cairo_surface_destroy(*aSurface);
    delete aSurface;
  });
  const int generation = FGeneration;
  FWorkerBusy = true;
  RunOnWorker(new TWorkerJob{
      [document = FDocument, request, pageWidth, pageHeight, surface] {
        std::string error;
        const TPoppler* poppler = Poppler(error);
        if (!poppler) return;
        auto page = GRef<PopplerPage>::Adopt(
            poppler->DocumentGetPage(reinterpret_cast<PopplerDocument*>(document.get()), request.Page));
        if (!page || pageWidth <= 0 || pageHeight <= 0) return;
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, request.Width, request.Height);
        cairo_t* cr = cairo_create(image);
        // A PDF page need not paint its own background, so the paper is laid down in white first.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        // Maps points to pixels: a page 600 points wide asked for at 1200 pixels is drawn at scale
        // 2. Each axis has its own factor, so the page fills the image exactly.
        cairo_scale(cr, request.Width / pageWidth, request.Height / pageHeight);
        poppler->PageRenderForPrinting(page.get(), cr);
        cairo_destroy(cr);
        *surface = image;
      },
      [this, generation, request, surface] {
        FWorkerBusy = false;
        // Taking the surface out leaves null behind, so the shared holder's deleter does not free
        // it a second time.
        std::unique_ptr<cairo_surface_t, TSurfaceFree> image(std::exchange(*surface, nullptr));
        if (generation == FGeneration && image) {
          FRaster = std::move(image);
          FRasterPage = request.Page;
          Changed();
        }
        RunWorker();
      },
      FAlive});
}
