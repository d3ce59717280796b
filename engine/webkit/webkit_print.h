// Printing on WebKitGTK: the silent print to the default printer, the print
// dialog, and PDF to a file or a stream, with the header and footer the
// engine does not draw. Every job renders through the engine's "Print to
// File" printer into a private folder that goes with the job.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/webkit/gobject_ptr.h"
#include "engine/webkit/webkit_host.h"

#include <gtk/gtkunixprint.h>

class TPrintJob;
class TPrintPreviewDialog;

class TWebKitPrint final : public TWebKitPart {
 public:
  explicit TWebKitPrint(TWebKitHost& aHost);
  ~TWebKitPrint() override;
  TWebKitPrint(const TWebKitPrint&) = delete;
  TWebKitPrint& operator=(const TWebKitPrint&) = delete;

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
  void DialogClosed(GRef<GtkPrintSettings> aSettings, GRef<GtkPageSetup> aPageSetup);
  void PrintFromDialog(GRef<GtkPrintSettings> aSettings, GRef<GtkPageSetup> aPageSetup);

  TWebKitHost& FHost;
  bool FSilentPrintRunning = false;
  std::vector<std::shared_ptr<TPrintJob>> FJobs;
  std::unique_ptr<TPrintPreviewDialog> FDialog;
  // A print chosen in the dialog while the engine still printed its preview:
  // the engine takes one print of a view at a time.
  struct TWaitingPrint {
    GRef<WebKitPrintOperation> Preview;
    GSignalConnection Finished;
    GRef<GtkPrintSettings> Settings;
    GRef<GtkPageSetup> PageSetup;
  };
  std::vector<std::unique_ptr<TWaitingPrint>> FWaiting;
  GSourceHolder FSources;  // after the jobs: removed before them
};
