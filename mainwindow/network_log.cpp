// The request log: recorded from the window's start whether or not its own
// window is open, so opening it shows what already happened.
#include "dialogs/network_log_frm.h"
#include "netlog/network_log.h"
#include "mainwindow/quillet_frm.h"

void TQuilletFrm::BindNetworkLog() {
  FNetworkLog = std::make_unique<TNetworkLog>();
  FNetworkLog->Attach(WVBrowser1);
}

void TQuilletFrm::Networklog1Click() {
  if (!FNetworkLogFrm) FNetworkLogFrm = std::make_unique<TNetworkLogFrm>(*FNetworkLog, FServices,
                                                                   FPageFileDialogs.NetworkLog);
  FNetworkLogFrm->ShowAndRaise();
}
