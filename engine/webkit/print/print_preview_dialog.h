// The print dialog: GTK's own (printer, copies, page ranges, paper size and
// orientation, the printer's own options) with a "Preview" tab that shows the
// pages as the engine prints them for the settings chosen: every page, in
// order, paged through one at a time and zoomed to the window or to 100 %.
// The preview is made in the background from the moment the dialog opens,
// and again whenever the tab is shown after a setting changed.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtkunixprint.h>
#include <webkit/webkit.h>

#include "engine/webkit/glib/gobject_ptr.h"
#include "engine/webkit/print/print_preview.h"

class TPrintPreviewDialog {
 public:
  // What the user chose to print with; all null when they cancelled or the
  // dialog went with its parent.
  struct TChoice {
    GRef<GtkPrintSettings> Settings;
    GRef<GtkPageSetup> PageSetup;
    GRef<GtkPrinter> Printer;
  };
  // Called once, from the main loop, when the dialog has closed. The dialog
  // object may be destroyed inside.
  using TClosed = std::function<void(TChoice)>;

  TPrintPreviewDialog(WebKitWebView* aView, GtkWindow* aParent, TClosed aClosed);
  ~TPrintPreviewDialog();
  TPrintPreviewDialog(const TPrintPreviewDialog&) = delete;
  TPrintPreviewDialog& operator=(const TPrintPreviewDialog&) = delete;

  void Present();
  GtkPrintUnixDialog* Dialog() const { return FDialog; }
  TPrintPreview& Preview() { return *FPreview; }
  // The preview goes with whoever prints it: it is what will be printed.
  std::unique_ptr<TPrintPreview> TakePreview();

  // What the preview tab's controls do, for tests and the benchmark; the
  // buttons and keys call the same.
  void ShowPreviewTab();
  void ShowSettingsTab();  // the first of GTK's tabs
  void NextPage();
  void PreviousPage();
  void SetFitToWindow(bool aFit);
  bool FitToWindow() const { return FFit; }
  int CurrentPage() const { return FPage; }  // 0-based
  std::string PageLabel() const;
  // Whether "Preparing preview..." stands over the page.
  bool PreparingShown() const;
  // The current page as drawn on screen last: its number (-1: none yet) and
  // size in pixels.
  int DrawnPage() const { return FDrawnPage; }
  std::pair<int, int> DrawnSize() const { return FDrawnSize; }
  // Told after each drawing of a page on screen.
  std::function<void()> OnPageDrawn;

 private:
  static void OnResponse(GtkDialog*, int aResponse, gpointer aSelf);
  static void Draw(GtkDrawingArea*, cairo_t* aCr, int aWidth, int aHeight, gpointer aSelf);
  GtkWidget* MakePreviewTab();
  void Refresh();
  void RefreshSoon();
  void PreviewChanged();
  void Close(TChoice aChoice);

  TClosed FClosed;
  std::unique_ptr<TPrintPreview> FPreview;
  GtkPrintUnixDialog* FDialog = nullptr;  // null once GTK has let it go
  GRef<GtkWindowGroup> FGroup;
  bool FDestroyed = false;
  bool FClosing = false;
  std::vector<GSignalConnection> FSignals;
  GtkWidget* FTab = nullptr;
  GtkWidget* FArea = nullptr;
  GtkWidget* FPageLabel = nullptr;
  GtkWidget* FPrevious = nullptr;
  GtkWidget* FNext = nullptr;
  GtkWidget* FFitButton = nullptr;
  GtkWidget* FActualButton = nullptr;
  GtkWidget* FPreparing = nullptr;
  GtkWidget* FFailure = nullptr;
  int FPage = 0;
  bool FFit = true;
  int FDrawnPage = -1;
  std::pair<int, int> FDrawnSize{0, 0};
  GSourceHolder FSources;  // last: removed before anything they use
};
