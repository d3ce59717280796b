// Page output on WebKitGTK. Not built yet: every operation is refused.
#include "engine/webkit/webkit_output.h"

#include "engine/webkit/webkit_browser.h"

bool TWebKitBrowser::RetrieveHTML() { return false; }
bool TWebKitBrowser::RetrieveText() { return false; }
bool TWebKitBrowser::RetrieveMHTML() { return false; }
bool TWebKitBrowser::Print() { return false; }
bool TWebKitBrowser::ShowPrintUI(bool) { return false; }
bool TWebKitBrowser::PrintToPdf(const std::string&) { return false; }
bool TWebKitBrowser::PrintToPdfStream() { return false; }
bool TWebKitBrowser::CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStreamPtr) { return false; }
bool TWebKitBrowser::GetFavicon(COREWEBVIEW2_FAVICON_IMAGE_FORMAT) { return false; }
