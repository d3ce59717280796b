// What "Print" in the print dialog does: the printer gets the very PDF the
// preview showed, made by the engine for the settings chosen (made now if the
// preview was not yet up to date), with the printer's own settings (copies,
// sides, tray...) and without what the engine already applied to the pages
// (range, scale, pages per sheet, order). Printing the engine's view straight
// to a printer sent blank pages in landscape; its PDF does not.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/webkit/print/print_preview.h"
#include "engine/webkit/print/print_preview_dialog.h"

class TDialogPrintJob {
 public:
  // aEnded runs once, from the main loop, when the job was handed over to
  // the printer or failed; the job may be destroyed inside.
  TDialogPrintJob(std::unique_ptr<TPrintPreview> aPreview, TPrintPreviewDialog::TChoice aChoice, std::string aTitle,
                  std::function<void(TDialogPrintJob*)> aEnded);
  ~TDialogPrintJob();
  TDialogPrintJob(const TDialogPrintJob&) = delete;
  TDialogPrintJob& operator=(const TDialogPrintJob&) = delete;

  void Start();

 private:
  void PreviewChanged();
  void Send();
  void EnginePrint();
  void End(const std::string& aError);

  std::unique_ptr<TPrintPreview> FPreview;
  TPrintPreviewDialog::TChoice FChoice;
  std::string FTitle;
  std::function<void(TDialogPrintJob*)> FEnded;
  bool FSent = false;
  int FFd = -1;  // the document as the printer reads it
  std::shared_ptr<TDialogPrintJob*> FAlive;
  GSourceHolder FSources;
};

// The dialog's settings for a printer that gets the engine's PDF: the page
// range, page set, order, scale and pages per sheet are in the PDF already.
GRef<GtkPrintSettings> PrinterSettingsForPdf(GtkPrintSettings* aSettings);
