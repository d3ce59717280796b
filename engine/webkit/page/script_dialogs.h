// The page's script dialogs, shown by the window (TScriptDialogQuestion). A
// page that loops on alert(), confirm() or prompt() must not keep the user
// on it: a load the user asks for takes the open dialog back, answers the
// page's further dialogs at once until it is left, and, should the page's
// script still keep its process from starting the load, ends that process
// and loads the address again in a new one. From the page's second dialog on
// the user may stop its dialogs himself.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <webkit/webkit.h>

#include "engine/webkit/glib/gobject_ptr.h"
#include "engine/webkit/webkit_host.h"

class TWebKitDialogQuestion;

class TWebKitScriptDialogs final : public TWebKitPart {
 public:
  explicit TWebKitScriptDialogs(TWebKitHost& aHost);
  ~TWebKitScriptDialogs() override;
  TWebKitScriptDialogs(const TWebKitScriptDialogs&) = delete;
  TWebKitScriptDialogs& operator=(const TWebKitScriptDialogs&) = delete;

  void UserLoadAsked() override;
  void MainLoadStarted() override;
  void MainLoadCommitted() override;
  bool EndedWebProcess() override;

  // How long a load the user asked for may wait for a page whose dialogs were
  // stopped before its process is ended. The engine itself tells nothing: a
  // page looping on dialogs answered at once keeps its process busy, the
  // asked load never starts, and the view stayed "responsive" past this.
  static constexpr guint kStuckPageWaitMs = 3000;

 private:
  friend class TWebKitDialogQuestion;
  static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer);
  void StopDialogs() { FStopped = true; }
  void EndStuckPage();

  TWebKitHost& FHost;
  std::vector<GSignalConnection> FSignals;
  std::weak_ptr<TWebKitDialogQuestion> FOpen;
  int FShown = 0;         // dialogs the page shown has shown
  bool FStopped = false;  // its further dialogs are answered unseen
  bool FLeaving = false;  // a load the user asked for has not started yet
  bool FEndingProcess = false;
  std::string FAskedUri;  // loaded again once the stuck page's process has ended
  GSourceHolder FLeaveWait;
};
