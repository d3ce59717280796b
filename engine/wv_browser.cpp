/*
 * Holds the browser's zoom, offline and certificate-error settings and passes changes to the
 * engine through virtual methods its subclass supplies. The rest ties one download's notifications
 * to the browser's events, by download id, until the wrapper goes.
 */
#include "engine/wv_browser.h"

// aStep indexes the table unchecked, so callers keep it within 0 to 15. Step 7 is 110 percent: 110
// / 100.0 gives the factor 1.1.
bool TWVBrowser::ApplyZoomStep(std::uint8_t aStep) {
  FZoomStep = aStep;
  return SetZoomFactor(ZoomStepValues[aStep] / 100.0);
}

bool TWVBrowser::IncZoomStep() {
  if (FZoomStep >= ZoomStepValues.size() - 1) return false;
  return ApplyZoomStep(FZoomStep + 1);
}

bool TWVBrowser::DecZoomStep() {
  if (FZoomStep == 0) return false;
  return ApplyZoomStep(FZoomStep - 1);
}

bool TWVBrowser::ResetZoom() { return ApplyZoomStep(DefaultZoomStep); }

void TWVBrowser::SetOffline(bool aValue) {
  // An unchanged value stops here, so the engine is called only on a real change.
  if (aValue == FOffline) return;
  FOffline = aValue;
  ApplyOffline(aValue);
}

void TWVBrowser::SetIgnoreCertificateErrors(bool aValue) {
  if (aValue == FIgnoreCertificateErrors) return;
  FIgnoreCertificateErrors = aValue;
  ApplyIgnoreCertificateErrors(aValue);
}

TCoreWebView2DownloadOperation::TCoreWebView2DownloadOperation(
    std::shared_ptr<ICoreWebView2DownloadOperation> aOperation, std::int32_t aDownloadID)
    : FOperation(std::move(aOperation)), FDownloadID(aDownloadID) {}

TCoreWebView2DownloadOperation::~TCoreWebView2DownloadOperation() {
  for (auto& c : FConnections) c.disconnect();
}

bool TCoreWebView2DownloadOperation::AddAllBrowserEvents(TWVBrowser& aBrowser) {
  auto notifier = std::dynamic_pointer_cast<ICoreWebView2DownloadNotifier>(FOperation);
  if (!notifier) return false;
  // The lambdas copy the id and the browser pointer instead of capturing this, because a handler
  // may free the wrapper while its notification is still running.
  const std::int32_t id = FDownloadID;
  TWVBrowser* browser = &aBrowser;
  FConnections.push_back(notifier->BytesReceivedChanged.connect([browser, id] { browser->OnBytesReceivedChanged.emit(id); }));
  FConnections.push_back(notifier->EstimatedEndTimeChanged.connect([browser, id] { browser->OnEstimatedEndTimeChanged.emit(id); }));
  FConnections.push_back(notifier->StateChanged.connect([browser, id] { browser->OnDownloadStateChanged.emit(id); }));
  return true;
}
