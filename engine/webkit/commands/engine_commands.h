// Engine commands on WebKitGTK: the offline switch, clearing website data,
// the inspector and the task manager (shown by the platform delegate).
#pragma once
#include <memory>
#include <string>

#include <webkit/webkit.h>

#include "engine/webkit/commands/content_rule_store.h"
#include "engine/webkit/webkit_host.h"

class TWebKitCommands final : public TWebKitPart {
 public:
  explicit TWebKitCommands(TWebKitHost& aHost);
  ~TWebKitCommands() override;

  // Every load of the view fails as if the network were down while on: a
  // content rule blocks each network address, and the page is told it is
  // offline (navigator.onLine and the offline/online events).
  void SetOffline(bool aOffline);
  // True while the blocking rule is in the view's content manager.
  bool OfflineRuleActive() const { return FRuleActive; }
  void ClearWebsiteData(WebKitWebsiteDataTypes aTypes, bool aReport);
  bool ShowInspector();
  // False without a platform delegate to show it.
  bool ShowTaskManager();

 private:
  void CompileRule();
  void ApplyRule();
  void TellPage(bool aOffline);

  TWebKitHost& FHost;
  TContentRuleStore FStore{"quillet-rules-XXXXXX"};
  TContentRule FRule;
  bool FCompiling = false;
  // A boxed type with references of its own, not a GObject.
  std::unique_ptr<WebKitUserScript, void (*)(WebKitUserScript*)> FOfflineScript{nullptr, webkit_user_script_unref};
  bool FRuleActive = false;
};
