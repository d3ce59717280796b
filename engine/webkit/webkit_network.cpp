// Network inspection on WebKitGTK. Not built yet.
#include "engine/webkit/webkit_network.h"

#include "engine/webkit/webkit_browser.h"

void TWebKitBrowser::ApplyIgnoreCertificateErrors(bool) {}
