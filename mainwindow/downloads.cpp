// Download tracking: one download at a time, its progress in status panel 0.
#include <ctime>
#include <limits>

#include "common/download_text.h"
#include "mainwindow/quillet_frm.h"

std::int32_t TQuilletFrm::GetNextDownloadID() {
  // The counter never wraps: past the last id no download is tracked again
  // (0 is never a download's id).
  if (FDownloadIDGen == std::numeric_limits<std::int32_t>::max()) return 0;
  return ++FDownloadIDGen;
}

void TQuilletFrm::UpdateDownloadInfo(std::int32_t aDownloadID) {
  if (!FDownloadOperation || FDownloadOperation->DownloadID() != aDownloadID) return;
  // While no end can be estimated yet (size unknown, nothing received), the
  // time shown is the time of the update itself.
  const std::time_t end = FDownloadOperation->EstimatedEndTime().value_or(std::time(nullptr));
  SetStatusPanel0(DownloadProgressText(FDownloadOperation->BytesReceived(),
                                       FDownloadOperation->TotalBytesToReceive(), end));
}

void TQuilletFrm::WVBrowser1DownloadStarting(TCoreWebView2DownloadStartingEventArgs& aArgs) {
  auto operation = aArgs.DownloadOperation();
  if (!operation || FDownloadOperation) return;
  const std::int32_t id = GetNextDownloadID();
  if (id == 0) {
    FServices.OutputDebugString("TQuilletFrm.WVBrowser1DownloadStarting error: download id overflow");
    return;
  }
  FDownloadOperation = std::make_unique<TCoreWebView2DownloadOperation>(std::move(operation), id);
  FDownloadOperation->AddAllBrowserEvents(WVBrowser1);
  aArgs.Handled = true;
}

// Every download of the session, whichever window it came from.
void TQuilletFrm::Downloads1Click() { WVBrowser1.OpenDownloadsWindow(); }

void TQuilletFrm::WVBrowser1BytesReceivedChanged(std::int32_t aDownloadID) { UpdateDownloadInfo(aDownloadID); }

void TQuilletFrm::WVBrowser1DownloadStateChanged(std::int32_t aDownloadID) {
  if (!FDownloadOperation || FDownloadOperation->DownloadID() != aDownloadID) return;
  const char* text = nullptr;
  switch (FDownloadOperation->State()) {
    case COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS:
      UpdateDownloadInfo(aDownloadID);
      return;
    case COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED:
      text = "Download was interrupted";
      break;
    case COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED:
      text = "Download complete!";
      break;
    default:
      return;
  }
  SetStatusPanel0(text);
  // Released from inside this notification: field first, then the wrapper.
  auto released = std::move(FDownloadOperation);
  FDownloadOperation = nullptr;
  released.reset();
}
