// The pages of the print dialog's preview, made the way the print itself is:
// the engine prints the page with the dialog's settings and page setup, only
// through its "Print to File" printer into a private folder. The PDF is read
// into memory and its folder removed as soon as the engine has written it, so
// nothing of the preview stays on disk. Pages are drawn from that PDF on a
// worker thread: the dialog never waits for the engine or for Poppler.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>
#include <gtk/gtkunixprint.h>
#include <webkit/webkit.h>

#include "engine/webkit/glib/gobject_ptr.h"

class TPrintPreview {
 public:
  enum class TState { Preparing, Ready, Failed };

  explicit TPrintPreview(WebKitWebView* aView);
  ~TPrintPreview();
  TPrintPreview(const TPrintPreview&) = delete;
  TPrintPreview& operator=(const TPrintPreview&) = delete;

  // Makes the preview for these settings, unless the one shown or being made
  // is for the same pages already (the printer, its output file and the
  // number of copies change nothing on a page). A change while the engine is
  // printing waits for it, so that the last settings always win.
  void Update(GtkPrintSettings* aSettings, GtkPageSetup* aPageSetup);

  WebKitWebView* View() const { return FView; }
  TState State() const { return FState; }
  // Why the preview could not be made (State() == Failed).
  const std::string& Error() const { return FError; }
  // The document shown; 0 pages until one is ready.
  int PageCount() const { return static_cast<int>(FPageSizes.size()); }
  // In points, as the engine made the page (0-based index).
  std::pair<double, double> PageSize(int aPage) const { return FPageSizes.at(static_cast<std::size_t>(aPage)); }
  // The engine's PDF of the preview shown (null until one is ready).
  GBytes* Pdf() const { return FPdf.get(); }

  // Asks for aPage drawn at aWidth x aHeight pixels; OnChanged follows once
  // it is there. Only the latest request counts.
  void RequestRaster(int aPage, int aWidth, int aHeight);
  // The last page drawn, whatever its size; null when it is not aPage.
  cairo_surface_t* Raster(int aPage) const { return aPage == FRasterPage ? FRaster.get() : nullptr; }
  bool RasterPending() const { return FRasterWanted.Page >= 0; }
  // Whether the engine prints a preview now (or waits to).
  bool Rendering() const { return FRender || FWaitingForEngine; }

  // The engine operation still printing a preview, if any: the view's next
  // print must not start before it has ended.
  WebKitPrintOperation* RunningOperation() const;

  // State, document or raster changed. Runs from inside the preview's own
  // work: it must not destroy the preview (post that to the main loop).
  std::function<void()> OnChanged;

 private:
  struct TRender;
  struct TSurfaceFree {
    void operator()(cairo_surface_t* aSurface) const { cairo_surface_destroy(aSurface); }
  };
  struct TRasterRequest {
    int Page = -1, Width = 0, Height = 0;
  };

  void StartRender();
  void Rendered(TRender& aRender);
  void Fail(const std::string& aError);
  void RunWorker();
  void Changed() {
    if (OnChanged) OnChanged();
  }

  WebKitWebView* FView;
  std::string FKey;  // of the settings shown or being made
  GRef<GtkPrintSettings> FSettings;
  GRef<GtkPageSetup> FPageSetup;
  std::unique_ptr<TRender> FRender;  // the engine at work, if it is
  bool FRenderAgain = false;         // the settings changed meanwhile

  TState FState = TState::Preparing;
  std::string FError;
  int FGeneration = 0;  // of the document: work for an older one is dropped
  std::shared_ptr<GBytes> FPdf;
  GRef<GObject> FDocument;  // the PopplerDocument, used by one worker at a time
  std::vector<std::pair<double, double>> FPageSizes;

  bool FWorkerBusy = false;
  TRasterRequest FRasterWanted;
  std::unique_ptr<cairo_surface_t, TSurfaceFree> FRaster;
  int FRasterPage = -1;

  std::shared_ptr<TPrintPreview*> FAlive;  // what the worker's completions look at
  GSignalConnection FWaitForEngine;
  bool FWaitingForEngine = false;
  GSourceHolder FSources;
};

// The engine takes one print of a view at a time: one started while another
// runs ends at once without its pages. The print running on aView, if any,
// as marked by MarkViewPrinting (until its "finished").
WebKitPrintOperation* ViewPrinting(WebKitWebView* aView);
void MarkViewPrinting(WebKitWebView* aView, WebKitPrintOperation* aOperation);

// The settings the engine prints the preview with: aSettings on the "Print to
// File" printer into aPdfFile as PDF, one copy.
GRef<GtkPrintSettings> PreviewPrintSettings(GtkPrintSettings* aSettings, const std::string& aPdfFile);
