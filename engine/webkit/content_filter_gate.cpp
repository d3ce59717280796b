/*
 * Holds page loads back until the rules are in, and looks up hosts that go unfiltered.
 */
#include "engine/webkit/content_filter_gate.h"

bool TContentFilterGate::Allows(const std::string& aHost) const {
  if (aHost.empty() || FAllowed.empty()) return false;
  g_autofree gchar* host = g_ascii_strdown(aHost.c_str(), -1);
  // "Example.COM." is looked up as "example.com".
  std::string key = host;
  while (!key.empty() && key.back() == '.') key.pop_back();
  return FAllowed.count(key) > 0;
}

void TContentFilterGate::Expect() { FWaiting = true; }

void TContentFilterGate::Ready(TContentRule aFilter) {
  FFilter = std::move(aFilter);
  FWaiting = false;
  // Taken out first, so that a callback that waits anew joins the next round; OnChanged lets views
  // choose their filter before loads go on.
  auto waiters = std::move(FWaiters);
  FWaiters.clear();
  OnChanged.emit();
  for (auto& weak : waiters)
    if (auto then = weak.lock()) (*then)();
}

TContentFilterGate::TToken TContentFilterGate::WhenReady(std::function<void()> aThen) {
  auto token = std::make_shared<std::function<void()>>(std::move(aThen));
  if (!FWaiting) {
    (*token)();
    return nullptr;
  }
  FWaiters.push_back(token);
  return token;
}
