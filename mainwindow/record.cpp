// The record's window: one per main window, made when first asked for; it
// opens visits in new main windows through the program.
#include <glib.h>

#include "dialogs/record_frm.h"
#include "mainwindow/quillet_frm.h"
#include "record/record_settings.h"

void TQuilletFrm::Record1Click() {
  if (!FRecorder) {
    FServices.ShowMessage("The record is not available.");
    return;
  }
  if (!FRecordFrm) {
    char* folder = g_path_get_dirname(FRecorder->Store().FileName().c_str());
    const std::string settings = RecordSettingsFile(folder);
    g_free(folder);
    auto open = [this](const std::string& aAddress) {
      if (FWindows) FWindows->OpenWindow(aAddress);
    };
    FRecordFrm = std::make_unique<TRecordFrm>(*FRecorder, FServices, SaveDialog1, open, settings);
    FRecordFrm->set_transient_for(*this);
  }
  FRecordFrm->ShowAndRaise();
}
