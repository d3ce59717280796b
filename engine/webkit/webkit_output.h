// Page output on WebKitGTK: markup, text and MHTML of the page, printing and
// PDF (with the header and footer the engine does not draw), snapshot and icon.
// Every asynchronous step checks the browser's cancellable before it touches
// the browser, so work still under way when the browser goes is dropped.
#pragma once
#include <string>

#include "engine/enums.h"
#include "engine/stream.h"

class TWebKitBrowser;
struct TPrintJob;

class TWebKitOutput {
 public:
  explicit TWebKitOutput(TWebKitBrowser& aBrowser) : FBrowser(aBrowser) {}
  ~TWebKitOutput();
  TWebKitOutput(const TWebKitOutput&) = delete;
  TWebKitOutput& operator=(const TWebKitOutput&) = delete;

  bool RetrieveScript(const char* aScript, bool aText);
  bool RetrieveMHTML();
  bool Print();
  bool ShowPrintUI();
  bool PrintToPdf(const std::string& aResultFilePath);
  bool PrintToPdfStream();
  bool CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT aFormat, IStreamPtr aStream);
  bool GetFavicon(COREWEBVIEW2_FAVICON_IMAGE_FORMAT aFormat);

  bool SilentPrintRunning() const { return FSilentPrintRunning; }

 private:
  friend struct TPrintJob;
  bool StartPdfJob(TPrintJob* aJob);

  TWebKitBrowser& FBrowser;
  bool FSilentPrintRunning = false;
};
