// The file dialogs of Quillet's own commands, apart from the window's shared
// save and open dialogs: each keeps its own folder, name and filter from one
// use to the next, so a certificate's name never turns up in the network
// log's save, and each save offers a name made from the page shown (its host,
// or its title) with its own extension.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "engine/wv_browser.h"
#include "toolkit/services.h"

class TPageFileDialogs {
 public:
  TPageFileDialogs(TToolkitServices& aServices, TWVBrowser& aBrowser);
  TPageFileDialogs(const TPageFileDialogs&) = delete;
  TPageFileDialogs& operator=(const TPageFileDialogs&) = delete;

  TSaveDialog Certificate;  // the certificate window's PEM files
  TSaveDialog NetworkLog;   // the network log's HAR files
  TOpenDialog FilterList;   // the content-blocking window's filter lists

  // The save dialog of another kind of Quillet's own (a recorded session's
  // HAR, say), named by aKind and offering aExtension: made at its first use
  // and the same one for the rest of the run.
  TSaveDialog& SaveDialogFor(const std::string& aKind, const std::string& aExtension);

 private:
  void OfferPageName(TSaveDialog& aDialog, std::string aExtension);

  TToolkitServices& FServices;
  TWVBrowser& FBrowser;
  std::map<std::string, std::unique_ptr<TSaveDialog>> FOtherKinds;
};
