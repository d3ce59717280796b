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

#include "engine/webkit/content_rule_store.h"

class TContentFilterGate {
 public:
  // The rules are coming: loads wait until Ready or Off.
  void Expect();
  // The rules are in (aFilter), or could not be made (null): loads go on.
  void Ready(TContentRule aFilter);
  void Off() { Ready(nullptr); }
  bool Waiting() const { return FWaiting; }
  WebKitUserContentFilter* Filter() const { return FFilter.get(); }

  // Hosts whose pages are not filtered ("Allow on this site"); a view asks
  // for each page it shows, by the page's own host.
  void SetAllowedHosts(std::set<std::string> aHosts) {
    FAllowed = std::move(aHosts);
    OnChanged.emit();
  }
  bool Allows(const std::string& aHost) const;
  // The rules for a page of aHost: none when the host is allowed.
  WebKitUserContentFilter* FilterFor(const std::string& aHost) const { return Allows(aHost) ? nullptr : Filter(); }

  // aThen runs at once when nothing is awaited, else when it arrives, but
  // only while the returned token is held: dropping it cancels the wait.
  using TToken = std::shared_ptr<std::function<void()>>;
  TToken WhenReady(std::function<void()> aThen);

  // The rules or the allowed hosts changed: each view chooses again for the
  // page it shows, so that its next requests follow.
  sigc::signal<void()> OnChanged;

 private:
  bool FWaiting = false;
  TContentRule FFilter;
  std::set<std::string> FAllowed;
  std::vector<std::weak_ptr<std::function<void()>>> FWaiters;
};
