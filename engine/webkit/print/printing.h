// Printing on WebKitGTK: the silent print to the default printer, the print
// dialog, and PDF to a file or a stream, with the header and footer the
// engine does not draw. Every job renders through the engine's "Print to
// File" printer into a private folder that goes with the job.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/webkit/glib/gobject_ptr.h"
#include "engine/webkit/print/print_preview_dialog.h"
#include "engine/webkit/webkit_host.h"

class TPrintJob;
class TDialogPrintJob;

class TWebKitPrint final : public TWebKitPart {
 public:
  explicit TWebKitPrint(TWebKitHost& aHost);
  ~TWebKitPrint() override;

  bool Print();
  bool ShowPrintUI();
  bool PrintToPdf(const std::string& aResultFilePath);
  bool PrintToPdfStream();
  bool SilentPrintRunning() const { return FSilentPrintRunning; }
  // The print dialog while it is open (for tests and the benchmark).
  TPrintPreviewDialog* PrintDialog() const { return FDialog.get(); }

 private:
  friend class TPrintJob;
  // The job is this part's until it ends; its files go before the window
  // hears of the outcome.
  void Ended(TPrintJob* aJob);
  void DialogClosed(TPrintPreviewDialog::TChoice aChoice);

  TWebKitHost& FHost;
  bool FSilentPrintRunning = false;
  std::vector<std::shared_ptr<TPrintJob>> FJobs;
  std::unique_ptr<TPrintPreviewDialog> FDialog;
  std::vector<std::unique_ptr<TDialogPrintJob>> FDialogJobs;
  GSourceHolder FSources;  // after the jobs: removed before them
};
