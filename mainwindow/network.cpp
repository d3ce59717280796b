// Blocking images and media, response capture, certificate errors, login.
// Not built yet: each command does nothing.
#include "mainwindow/quillet_frm.h"

void TQuilletFrm::Blockimages1Click() {}
void TQuilletFrm::WVBrowser1WebResourceRequested(TCoreWebView2WebResourceRequestedEventArgs&) {}
void TQuilletFrm::WVBrowser1WebResourceResponseReceived(TCoreWebView2WebResourceResponseReceivedEventArgs&) {}
void TQuilletFrm::WVBrowser1WebResourceResponseViewGetContentCompleted(HRESULT, IStreamPtr, std::int32_t) {}
void TQuilletFrm::Saveresourceas1Click() {}
void TQuilletFrm::ShowHTTPheaders1Click() {}
void TQuilletFrm::WVBrowser1ServerCertificateErrorDetected(TCoreWebView2ServerCertificateErrorDetectedEventArgs&) {}
void TQuilletFrm::WVBrowser1BasicAuthenticationRequested(
    std::shared_ptr<TCoreWebView2BasicAuthenticationRequestedEventArgs>) {}
void TQuilletFrm::ShowUserAuthMsg() {}
