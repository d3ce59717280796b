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

// While the rules are being made, a page asked for waits for them: the
// status bar says why nothing happens yet.
void TQuilletFrm::ContentBlockingChanged() {
  if (FContentBlocking->Preparing())
    SetStatusPanel0(kPreparing);
  else if (StatusPanel0() == kPreparing)
    SetStatusPanel0("");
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
