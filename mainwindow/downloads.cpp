// Download tracking. Not built yet.
#include "mainwindow/quillet_frm.h"

std::int32_t TQuilletFrm::GetNextDownloadID() { return ++FDownloadIDGen; }
void TQuilletFrm::UpdateDownloadInfo(std::int32_t) {}
void TQuilletFrm::WVBrowser1DownloadStarting(TCoreWebView2DownloadStartingEventArgs&) {}
void TQuilletFrm::WVBrowser1BytesReceivedChanged(std::int32_t) {}
void TQuilletFrm::WVBrowser1DownloadStateChanged(std::int32_t) {}
