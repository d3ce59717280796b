// Blocking images and media, response capture, certificate errors, login.
#include <limits>

#include <gio/gio.h>
#include <glibmm/main.h>

#include "dialogs/certificate_frm.h"
#include "dialogs/text_viewer_frm.h"
#include "mainwindow/quillet_frm.h"

#include "engine/header_lines.h"
#include "common/text_file.h"

namespace {

// The new bytes go to a temporary file beside the target, which is renamed
// over it only once complete: a failed save leaves an existing file whole.
// (GIO's replace would overwrite the file in place when its folder takes no
// new file, and a failure then would leave it cut short.)
void WriteFileReplacing(const std::string& aFileName, const std::vector<std::uint8_t>& aBytes) {
  TextFile::SaveBytes(aFileName, std::string_view(reinterpret_cast<const char*>(aBytes.data()), aBytes.size()));
}

}  // namespace

void TQuilletFrm::Blockimages1Click() {
  FBlockImages = !FBlockImages;
  // Nothing reloads: the engine applies the new answer to later requests.
  WVBrowser1.RefreshWebResourceRequestedFilters();
}

void TQuilletFrm::WVBrowser1WebResourceRequested(TCoreWebView2WebResourceRequestedEventArgs& aArgs) {
  if (!FBlockImages) return;
  aArgs.SetBlocked(true);
}

void TQuilletFrm::WVBrowser1WebResourceResponseReceived(TCoreWebView2WebResourceResponseReceivedEventArgs& aArgs) {
  if (!FGetHeaders) return;
  FHeaders.clear();
  FGetHeaders = false;
  auto response = aArgs.Response();
  if (!response) return;
  // The body is asked for before the headers are read; it arrives later.
  response->GetContent(0);
  for (const auto& header : response->Headers()) FHeaders.push_back(FormatHeaderLine(header));
}

void TQuilletFrm::WVBrowser1WebResourceResponseViewGetContentCompleted(HRESULT aErrorCode, IStreamPtr aStream,
                                                                       std::int32_t) {
  if (FAILED(aErrorCode) || !aStream) return;
  aStream->SetPosition(0);
  const std::int64_t size = aStream->GetSize();
  // One read of a signed 32-bit count: a larger body is not captured.
  if (size <= 0 || size > std::numeric_limits<std::int32_t>::max()) return;
  // The previous body goes first, so a large capture never holds two bodies
  // besides the engine's copy.
  if (FResourceContents.capacity() < static_cast<std::size_t>(size)) std::vector<std::uint8_t>().swap(FResourceContents);
  FResourceContents.resize(static_cast<std::size_t>(size));
  const std::int32_t read = aStream->Read(FResourceContents.data(), static_cast<std::int32_t>(size));
  FResourceContents.resize(static_cast<std::size_t>(std::max(read, 0)));
}

void TQuilletFrm::Saveresourceas1Click() {
  if (FResourceContents.empty()) return;
  try {
    SaveDialog1.Filter = "HTML files (*.html)|*.html";
    SaveDialog1.DefaultExt = "html";
    SaveDialog1.Execute([this](bool aAccepted) {
      if (!aAccepted || SaveDialog1.FileName.empty()) return;
      try {
        WriteFileReplacing(SaveDialog1.FileName, FResourceContents);
      } catch (const std::exception& e) {
        FServices.OutputDebugString(std::string("TQuilletFrm.Saveresourceas1Click error: ") + e.what());
      }
    });
  } catch (const std::exception& e) {
    FServices.OutputDebugString(std::string("TQuilletFrm.Saveresourceas1Click error: ") + e.what());
  }
}

void TQuilletFrm::ShowHTTPheaders1Click() {
  FTextViewer.SetCaption("Headers");
  FTextViewer.SetLines(FHeaders);
  FTextViewer.ShowAndRaise();
}

void TQuilletFrm::WVBrowser1ServerCertificateErrorDetected(TCoreWebView2ServerCertificateErrorDetectedEventArgs&) {
  // The action stays the default: the engine's error page, or the request cancelled.
  SetStatusPanel0("Server certificate error detected");
}

void TQuilletFrm::WVBrowser1BasicAuthenticationRequested(
    std::shared_ptr<TCoreWebView2BasicAuthenticationRequestedEventArgs> aArgs) {
  FUserAuthFrm = FUserAuthQueue.Add(std::move(aArgs));
  // The message PWV_SHOWUSERAUTH: the dialog is shown once this event has returned.
  Glib::signal_idle().connect_once(sigc::mem_fun(*this, &TQuilletFrm::ShowUserAuthMsg));
}

// Each posted message shows the oldest dialog not shown yet, so overlapping
// challenges each get their own dialog, once, in the order they came.
void TQuilletFrm::ShowUserAuthMsg() { FUserAuthQueue.ShowNext(); }

void TQuilletFrm::Pagecertificate1Click() {
  if (!FCertificateFrm) {
    FCertificateFrm = std::make_unique<TCertificateFrm>(WVBrowser1, FServices, FPageFileDialogs.Certificate);
    FCertificateFrm->set_transient_for(*this);
  }
  FCertificateFrm->ShowAndRaise();
}
