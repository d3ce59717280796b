// Engine commands on WebKitGTK: the offline switch, clearing website data,
// the inspector and the task manager window.
#pragma once
#include <memory>
#include <string>

#include <webkit/webkit.h>

#include "engine/webkit/gobject_ptr.h"

class TWebKitBrowser;
class TTaskManagerWindow;

class TWebKitCommands {
 public:
  explicit TWebKitCommands(TWebKitBrowser& aBrowser);
  ~TWebKitCommands();

  // Every load of the view fails as if the network were down while on: a
  // content rule blocks each network address, and the page is told it is
  // offline (navigator.onLine and the offline/online events).
  void SetOffline(bool aOffline);
  // True while the blocking rule is in the view's content manager.
  bool OfflineRuleActive() const { return FRuleActive; }
  void ClearWebsiteData(WebKitWebsiteDataTypes aTypes, bool aReport);
  bool ShowInspector();
  void ShowTaskManager();
  TTaskManagerWindow* TaskManager() const { return FTaskManager.get(); }

 private:
  void CompileRule();
  void ApplyRule();
  void TellPage(bool aOffline);

  TWebKitBrowser& FBrowser;
  std::string FStoreFolder;
  GRef<WebKitUserContentFilterStore> FStore;
  // Both are boxed types with references of their own, not GObjects.
  std::unique_ptr<WebKitUserContentFilter, void (*)(WebKitUserContentFilter*)> FRule{
      nullptr, webkit_user_content_filter_unref};
  std::unique_ptr<WebKitUserScript, void (*)(WebKitUserScript*)> FOfflineScript{nullptr, webkit_user_script_unref};
  bool FRuleActive = false;
  std::unique_ptr<TTaskManagerWindow> FTaskManager;
};
