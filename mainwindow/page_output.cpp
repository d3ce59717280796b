// Saving and loading page content, printing and PDF, snapshot and favicon.
// Not built yet: each command does nothing.
#include "mainwindow/quillet_frm.h"

void TQuilletFrm::SaveToFileMiClick() {}
void TQuilletFrm::WVBrowser1RetrieveHTMLCompleted(bool, const std::string&) {}
void TQuilletFrm::WVBrowser1RetrieveTextCompleted(bool, const std::string&) {}
void TQuilletFrm::WVBrowser1RetrieveMHTMLCompleted(bool, const std::string&) {}
void TQuilletFrm::SaveAsTextFile(const std::string&, const std::string&) {}
void TQuilletFrm::LoadFromFileMiClick() {}
void TQuilletFrm::LoadFromFileAsString(const std::string&) {}
void TQuilletFrm::LoadFromFileAsFileURI(const std::string&) {}
void TQuilletFrm::Print1Click() {}
void TQuilletFrm::ShowprintUI1Click() {}
void TQuilletFrm::Print2Click() {}
void TQuilletFrm::PrinttoPDFtostream1Click() {}
void TQuilletFrm::WVBrowser1PrintCompleted(HRESULT, COREWEBVIEW2_PRINT_STATUS) {}
void TQuilletFrm::WVBrowser1PrintToPdfCompleted(HRESULT, bool) {}
void TQuilletFrm::WVBrowser1PrintToPdfStreamCompleted(HRESULT, IStreamPtr) {}
void TQuilletFrm::Takesnapshot1Click() {}
void TQuilletFrm::WVBrowser1CapturePreviewCompleted(HRESULT) {}
void TQuilletFrm::Downloadfavicon1Click() {}
void TQuilletFrm::WVBrowser1GetFaviconCompleted(HRESULT, IStreamPtr) {}
void TQuilletFrm::StreamSave(HRESULT, IStreamPtr, const std::string&, const std::string&, const std::string&) {}
