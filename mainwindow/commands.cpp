// Process report and engine commands.
#include "dialogs/text_viewer_frm.h"
#include "processes/process_info.h"
#include "mainwindow/quillet_frm.h"

namespace {

constexpr const char* kDefaultUserAgent =
    "Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:95.0) Gecko/20100101 Firefox/95.0";

}  // namespace

// A snapshot taken at the click; open the report again for fresh figures. Before the browser
// exists the process list is empty, and so is the report.
void TQuilletFrm::Browserprocesses1Click() {
  std::vector<std::string> lines;
  for (const auto& info : WVBrowser1.GetProcessInfos())
    lines.push_back(ProcessReportLine(info, ResidentBytes(info.ProcessId)));
  FTextViewer.SetCaption("Process info");
  FTextViewer.SetLines(lines);
  FTextViewer.ShowAndRaise();
}

void TQuilletFrm::Inczoom1Click() {
  // The result is not needed, as the level is shown again whether or not the step moved. In
  // ZoomStepValues the default step 6 is 100 and step 7 is 110.
  WVBrowser1.IncZoomStep();
  ShowZoomLevel();
}
void TQuilletFrm::Deczoom1Click() {
  WVBrowser1.DecZoomStep();
  ShowZoomLevel();
}
void TQuilletFrm::Resetzoom1Click() {
  WVBrowser1.ResetZoom();
  ShowZoomLevel();
}
void TQuilletFrm::Muted1Click() { WVBrowser1.ToggleMuteState(); }
// Toggles from the browser's stored value, so the window keeps no copy that could drift from it.
void TQuilletFrm::Offline1Click() { WVBrowser1.SetOffline(!WVBrowser1.Offline()); }

void TQuilletFrm::Ignorecertificateerrors1Click() {
  WVBrowser1.SetIgnoreCertificateErrors(!WVBrowser1.IgnoreCertificateErrors());
}

void TQuilletFrm::Changeuseragentstring1Click() {
  // Cancel and the close box leave the user agent alone; an emptied box
  // changes nothing either.
  FServices.InputQuery("Change the user agent string", "New user agent :", kDefaultUserAgent,
                       [this](std::optional<std::string> aAnswer) {
                         // No value means cancelled, an empty string an emptied box. The callback
                         // uses this window, which must still exist when the answer comes.
                         if (aAnswer && !aAnswer->empty()) WVBrowser1.SetUserAgent(*aAnswer);
                       });
}

void TQuilletFrm::Clearcache1Click() { WVBrowser1.ClearCache(); }
// Only starts the clearing; the user hears the outcome from WVBrowser1ClearBrowsingDataCompleted.
void TQuilletFrm::Cleatallstorage1Click() { WVBrowser1.ClearBrowsingDataAll(); }

void TQuilletFrm::WVBrowser1ClearBrowsingDataCompleted(HRESULT aErrorCode) {
  FServices.ShowMessage(FAILED(aErrorCode) ? "There was an error clearing the browser data"
                                           : "Browser data cleared successfully!");
}

void TQuilletFrm::DevTools1Click() { WVBrowser1.OpenDevToolsWindow(); }
void TQuilletFrm::Opentaskmanager1Click() { WVBrowser1.OpenTaskManagerWindow(); }

void TQuilletFrm::Availablebrowserversion1Click() {
  // The version is empty until the loader is initialized, and the message then ends after the
  // colon.
  FServices.ShowMessage("Available browser version : " + FLoader.AvailableBrowserVersion());
}
