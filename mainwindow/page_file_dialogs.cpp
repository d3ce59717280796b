/*
 * Gives each kind of file its own dialog and hooks a name suggestion into the save dialogs;
 * FilterList, which only opens files, gets none.
 */
#include "mainwindow/page_file_dialogs.h"

#include "common/page_file_name.h"

TPageFileDialogs::TPageFileDialogs(TToolkitServices& aServices, TWVBrowser& aBrowser)
    : Certificate(aServices, true),
      NetworkLog(aServices, true),
      FilterList(aServices, false),
      FServices(aServices),
      FBrowser(aBrowser) {
  OfferPageName(Certificate, "pem");
  OfferPageName(NetworkLog, "har");
}

void TPageFileDialogs::OfferPageName(TSaveDialog& aDialog, std::string aExtension) {
  // The browser outlives the window and so these dialogs.
  aDialog.SuggestName = [this, aExtension = std::move(aExtension)] {
    // Evaluated whenever a name is asked for, so it follows the page shown then.
    return PageFileName(FBrowser.Source(), FBrowser.DocumentTitle(), aExtension);
  };
}

TSaveDialog& TPageFileDialogs::SaveDialogFor(const std::string& aKind, const std::string& aExtension) {
  // A new kind yields a null entry, filled below; aExtension counts only on that first call.
  auto& dialog = FOtherKinds[aKind];
  if (!dialog) {
    dialog = std::make_unique<TSaveDialog>(FServices, true);
    OfferPageName(*dialog, aExtension);
  }
  return *dialog;
}
