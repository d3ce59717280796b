// Saving and loading page content, printing and PDF, snapshot and favicon.
#include <cstdint>
#include <exception>
#include <limits>

#include <glib.h>
#include <glib/gstdio.h>

#include "common/text_file.h"
#include "mainwindow/quillet_frm.h"
#include "mainwindow/stream_save.h"

namespace {

constexpr const char* kSaveContentFilter =
    "HTML files (*.html)|*.html|Text files (*.txt)|*.txt|MHTML files (*.mhtml)|*.MHTML";
constexpr const char* kLoadContentFilter =
    "HTML files (*.html)|*.html|Text files (*.txt)|*.txt|PDF files (*.pdf)|*.pdf|MHTML files (*.mhtml)|*.mhtml";
constexpr const char* kPdfFilter = "PDF files (*.pdf)|*.pdf";
constexpr const char* kPngFilter = "PNG files (*.png)|*.png";

// A file, or a link to one; folders do not count.
bool FileExists(const std::string& aFileName) {
  return g_file_test(aFileName.c_str(), G_FILE_TEST_IS_REGULAR);
}

// Whether the file's text cannot fit in aMaxBytes of UTF-8 whatever its
// encoding: decoding never gives fewer than half the bytes, less the mark
// (two bytes of UTF-16 make at least one of UTF-8; no other encoding shrinks
// that much). Such a file would be read and decoded only to be refused, and
// that is what costs: a 1 GiB file of NULs held the main thread 55 s and took
// 7 GB, as every NUL becomes a three-byte replacement character.
bool TooBigForMarkup(const std::string& aFileName, std::size_t aMaxBytes) {
  if (aMaxBytes > std::numeric_limits<std::size_t>::max() / 4) return false;
  GStatBuf st;
  return g_stat(aFileName.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) > 2 * aMaxBytes + 3;
}

}  // namespace

// --- saving and loading page content -------------------------------------------

void TQuilletFrm::SaveToFileMiClick() {
  SaveDialog1.Filter = kSaveContentFilter;
  SaveDialog1.Execute([this](bool aAccepted) {
    if (!aAccepted) return;
    // The file name stays in the dialog until the content arrives.
    switch (SaveDialog1.FilterIndex) {
      case 1: WVBrowser1.RetrieveHTML(); break;
      case 2: WVBrowser1.RetrieveText(); break;
      case 3: WVBrowser1.RetrieveMHTML(); break;
      default: break;
    }
  });
}

void TQuilletFrm::WVBrowser1RetrieveHTMLCompleted(bool aResult, const std::string& aHTML) {
  if (aResult) SaveAsTextFile(SaveDialog1.FileName, aHTML);
}

void TQuilletFrm::WVBrowser1RetrieveTextCompleted(bool aResult, const std::string& aText) {
  if (aResult) SaveAsTextFile(SaveDialog1.FileName, aText);
}

void TQuilletFrm::WVBrowser1RetrieveMHTMLCompleted(bool aResult, const std::string& aMHTML) {
  if (aResult) SaveAsTextFile(SaveDialog1.FileName, aMHTML);
}

void TQuilletFrm::SaveAsTextFile(const std::string& aFileName, const std::string& aFileContents) {
  if (aFileName.empty()) return;
  try {
    TextFile::Save(aFileName, aFileContents);
  } catch (const std::exception& e) {
    FServices.OutputDebugString(std::string("TQuilletFrm.SaveAsTextFile error: ") + e.what());
  }
}

void TQuilletFrm::LoadFromFileMiClick() {
  OpenDialog1.Filter = kLoadContentFilter;
  OpenDialog1.Execute([this](bool aAccepted) {
    if (!aAccepted) return;
    switch (OpenDialog1.FilterIndex) {
      case 1: LoadFromFileAsString(OpenDialog1.FileName); break;
      case 2:
      case 3:
      case 4: LoadFromFileAsFileURI(OpenDialog1.FileName); break;
      default: break;
    }
  });
}

void TQuilletFrm::LoadFromFileAsString(const std::string& aFileName) {
  if (aFileName.empty() || !FileExists(aFileName)) return;
  // Refused unread, as the engine would refuse it once decoded: the page stays.
  if (TooBigForMarkup(aFileName, WVBrowser1.MaxNavigateToStringBytes())) return;
  try {
    WVBrowser1.NavigateToString(TextFile::Load(aFileName));
  } catch (const std::exception& e) {
    FServices.OutputDebugString(std::string("TQuilletFrm.LoadFromFileAsString error: ") + e.what());
  }
}

void TQuilletFrm::LoadFromFileAsFileURI(const std::string& aFileName) {
  if (aFileName.empty() || !FileExists(aFileName)) return;
  // A path pasted after "file:///" would be read as an address: "#", "?" and
  // "%" in a name would change what loads. The file's own URI names it exactly.
  std::string uri = TextFile::FileNameToUri(aFileName);
  if (!uri.empty()) WVBrowser1.Navigate(uri);
}

// --- printing and PDF ------------------------------------------------------------

void TQuilletFrm::Print1Click() { WVBrowser1.Print(); }

void TQuilletFrm::ShowprintUI1Click() { WVBrowser1.ShowPrintUI(false); }

void TQuilletFrm::Print2Click() {
  SaveDialog1.Filter = kPdfFilter;
  SaveDialog1.DefaultExt = "pdf";
  SaveDialog1.Execute([this](bool aAccepted) {
    if (!aAccepted || SaveDialog1.FileName.empty()) return;
    WVBrowser1.PrintToPdf(SaveDialog1.FileName);
  });
}

void TQuilletFrm::PrinttoPDFtostream1Click() { WVBrowser1.PrintToPdfStream(); }

void TQuilletFrm::WVBrowser1PrintCompleted(HRESULT aErrorCode, COREWEBVIEW2_PRINT_STATUS aPrintStatus) {
  if (aErrorCode == E_ABORT) {
    FServices.ShowMessage("Print operation is failed as printing job already in progress.");
  } else if (aErrorCode == E_INVALIDARG) {
    FServices.ShowMessage("Invalid settings for the specified printer.");
  } else if (aErrorCode == S_OK) {
    switch (aPrintStatus) {
      case COREWEBVIEW2_PRINT_STATUS_SUCCEEDED:
        FServices.ShowMessage("Print operation succeeded.");
        break;
      case COREWEBVIEW2_PRINT_STATUS_PRINTER_UNAVAILABLE:
        FServices.ShowMessage(
            "The printer was not found or the printer status is not available, offline or error state.");
        break;
      case COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR:
        FServices.ShowMessage("Print operation is failed.");
        break;
      default:
        break;
    }
  } else {
    FServices.ShowMessage("Print operation is failed.");
  }
}

void TQuilletFrm::WVBrowser1PrintToPdfCompleted(HRESULT, bool aIsSuccessful) {
  FServices.ShowMessage(aIsSuccessful ? "The PDF file was generated successfully"
                                      : "There was a problem generating the PDF file.");
}

void TQuilletFrm::WVBrowser1PrintToPdfStreamCompleted(HRESULT aErrorCode, IStreamPtr aPdfStream) {
  StreamSave(SaveDialog1, FServices, aErrorCode, std::move(aPdfStream),
             {kPdfFilter, "pdf", "There was an error printing to PDF"});
}

// --- snapshot and favicon --------------------------------------------------------

void TQuilletFrm::Takesnapshot1Click() {
  SaveDialog1.Filter = kPngFilter;
  SaveDialog1.DefaultExt = "png";
  SaveDialog1.Execute([this](bool aAccepted) {
    if (!aAccepted || SaveDialog1.FileName.empty()) return;
    IStreamPtr stream;
    try {
      stream = std::make_shared<TFileStream>(SaveDialog1.FileName);
    } catch (const std::exception& e) {
      // What the toolkit's default error handling would show; no capture starts.
      FServices.ShowMessage(e.what());
      return;
    }
    WVBrowser1.CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG, stream);
    // From here only the engine holds the file; it closes when the engine lets go.
    stream.reset();
  });
}

void TQuilletFrm::WVBrowser1CapturePreviewCompleted(HRESULT aErrorCode) {
  if (FAILED(aErrorCode)) FServices.ShowMessage("There was an error taking the snapshot");
}

void TQuilletFrm::Downloadfavicon1Click() { WVBrowser1.GetFavicon(COREWEBVIEW2_FAVICON_IMAGE_FORMAT_PNG); }

void TQuilletFrm::WVBrowser1GetFaviconCompleted(HRESULT aErrorCode, IStreamPtr aFaviconStream) {
  StreamSave(SaveDialog1, FServices, aErrorCode, std::move(aFaviconStream),
             {kPngFilter, "png", "There was an error downloading the favicon"});
}
