// Content blocking for the view's page: of the rules every page waits for
// (the loader's gate), the view's content manager holds those for the host
// of the page it shows or is about to show, or none where blocking is off
// for that host. They are chosen before each of the program's own loads goes,
// and again at the main document's response (after any redirect), before
// any sub-resource; and again whenever the rules or the allowed hosts change.
#pragma once
#include <functional>
#include <string>

#include <sigc++/sigc++.h>
#include <webkit/webkit.h>

#include "engine/webkit/commands/content_rule_store.h"
#include "engine/webkit/contentblock/load_gate.h"
#include "engine/webkit/webkit_host.h"

class TWebKitPageRules final : public TWebKitPart {
 public:
  TWebKitPageRules(TWebKitHost& aHost, TContentFilterGate& aGate);
  ~TWebKitPageRules() override;

  // Runs aLoad once the rules are in, chosen for aAddress's host (no host
  // for markup or an unknown address); a later call replaces a load still
  // waiting.
  void WhenReady(std::function<void()> aLoad, const std::string& aAddress);
  // True while the filter lists' rules apply to the view's page.
  bool Applied() const { return static_cast<bool>(FApplied); }

  void PolicyAsked(WebKitPolicyDecision* aDecision, WebKitPolicyDecisionType aType) override;

 private:
  void ChooseFor(const std::string& aAddress);
  void Apply();

  TWebKitHost& FHost;
  TContentFilterGate& FGate;
  TContentFilterGate::TToken FWait;
  TContentRule FApplied;
  sigc::connection FChanged;
  std::string FPageHost;
};
