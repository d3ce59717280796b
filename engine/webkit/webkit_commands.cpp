// Engine commands and processes on WebKitGTK. Not built yet: every command is refused.
#include "engine/webkit/webkit_commands.h"

#include "engine/webkit/webkit_browser.h"

bool TWebKitBrowser::IsMuted() const { return false; }
void TWebKitBrowser::SetUserAgent(const std::string&) {}
std::string TWebKitBrowser::UserAgent() const { return {}; }
bool TWebKitBrowser::ClearCache() { return false; }
bool TWebKitBrowser::ClearBrowsingDataAll() { return false; }
bool TWebKitBrowser::OpenDevToolsWindow() { return false; }
bool TWebKitBrowser::OpenTaskManagerWindow() { return false; }
std::vector<TCoreWebView2ProcessInfo> TWebKitBrowser::GetProcessInfos() const { return {}; }
bool TWebKitBrowser::SetZoomFactor(double) { return false; }
bool TWebKitBrowser::SetIsMuted(bool) { return false; }
void TWebKitBrowser::ApplyOffline(bool) {}
