// Content blocking as the pages see it: once the filter lists' rules are on
// their way, no page load starts before they are in, so that nothing
// unblocked slips through at start-up. The window stays responsive: a load
// waits as a callback, not in a loop.
#pragma once
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sigc++/sigc++.h>
#include <webkit/webkit.h>

#include "engine/webkit/commands/content_rule_store.h"

class TContentFilterGate {
 public:
  // The rules are coming: loads wait until Ready or Off.
  void Expect();
  // The rules are in (aFilter), or could not be made (null): loads go on.
  // aSpared: allowed hosts whose pages the rules themselves leave alone
  // (their last rule); the engine then chooses page by page, so that a link
  // between an allowed site and another is filtered right from its
  // document's request, element hiding included.
  void Ready(TContentRule aFilter, std::set<std::string> aSpared = {});
  void Off() { Ready(nullptr); }
  // New rules could not be made: loads go on with the rules in use.
  void KeepRules();
  bool Waiting() const { return FWaiting; }
  WebKitUserContentFilter* Filter() const { return FFilter.get(); }

  // Hosts whose pages are not filtered ("Allow on this site"); a view asks
  // for each page it shows, by the page's own host.
  void SetAllowedHosts(std::set<std::string> aHosts) {
    FAllowed = std::move(aHosts);
    OnChanged.emit();
  }
  bool Allows(const std::string& aHost) const;
  bool Spares(const std::string& aHost) const;
  // The rules for a page of aHost: none when the host is allowed and the
  // rules do not spare it yet. A host they spare that is no longer allowed
  // keeps them until they are made again (loads the program starts wait).
  WebKitUserContentFilter* FilterFor(const std::string& aHost) const {
    return Allows(aHost) && !Spares(aHost) ? nullptr : Filter();
  }
  // New rules are being made for changed allowed hosts.
  void Remaking() { FRemaking = true; }

  // aThen runs at once when nothing is awaited, else when it arrives, but
  // only while the returned token is held: dropping it cancels the wait.
  // A page of aHost also waits for rules that no longer spare it.
  using TToken = std::shared_ptr<std::function<void()>>;
  TToken WhenReady(std::function<void()> aThen, const std::string& aHost = {});

  // The rules or the allowed hosts changed: each view chooses again for the
  // page it shows, so that its next requests follow.
  sigc::signal<void()> OnChanged;

 private:
  static std::string Key(const std::string& aHost);
  bool FWaiting = false, FRemaking = false;
  TContentRule FFilter;
  std::set<std::string> FAllowed, FSpared;
  std::vector<std::weak_ptr<std::function<void()>>> FWaiters;
};
