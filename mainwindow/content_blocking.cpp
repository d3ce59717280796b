#include "dialogs/content_blocking_frm.h"
#include "engine/content_blocking.h"
#include "mainwindow/quillet_frm.h"

namespace {
constexpr const char* kPreparing = "Preparing content filters...";
}  // namespace

void TQuilletFrm::BindContentBlocking() {
  if (!FContentBlocking) return;
  FBlockingChanged = FContentBlocking->OnChanged.connect(sigc::mem_fun(*this, &TQuilletFrm::ContentBlockingChanged));
  ContentBlockingChanged();
}

// While the rules are being made (at start, where pages wait for them, or
// after a change, seconds while pages load), the status bar says so until
// they are in. The last panel holds it: the first one belongs to the
// navigation's and downloads' texts, which would hide it at once.
void TQuilletFrm::ContentBlockingChanged() {
  StatusPanels[3]->set_text(FContentBlocking->Preparing() ? kPreparing : "");
  for (const std::string& notice : FContentBlocking->TakeNotices()) FServices.ShowMessage(notice);
}

void TQuilletFrm::Contentblocking1Click() {
  if (!FContentBlocking) {
    FServices.ShowMessage("Content blocking is not available.");
    return;
  }
  if (!FContentBlockingFrm) {
    FContentBlockingFrm = std::make_unique<TContentBlockingFrm>(WVBrowser1, *FContentBlocking, FServices,
                                                                FPageFileDialogs.FilterList);
    FContentBlockingFrm->set_transient_for(*this);
  }
  FContentBlockingFrm->ShowAndRaise();
}
