// Process report and engine commands. Not built yet.
#include "mainwindow/quillet_frm.h"

void TQuilletFrm::Browserprocesses1Click() {}
void TQuilletFrm::Inczoom1Click() {}
void TQuilletFrm::Deczoom1Click() {}
void TQuilletFrm::Resetzoom1Click() {}
void TQuilletFrm::Muted1Click() {}
void TQuilletFrm::Offline1Click() {}
void TQuilletFrm::Ignorecertificateerrors1Click() {}
void TQuilletFrm::Changeuseragentstring1Click() {}
void TQuilletFrm::Clearcache1Click() {}
void TQuilletFrm::Cleatallstorage1Click() {}
void TQuilletFrm::WVBrowser1ClearBrowsingDataCompleted(HRESULT) {}
void TQuilletFrm::DevTools1Click() {}
void TQuilletFrm::Opentaskmanager1Click() {}
void TQuilletFrm::Availablebrowserversion1Click() {}
