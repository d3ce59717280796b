/*
 * Holds the current filter and its host sets, and makes callers wait for rules: Expect starts the
 * waiting, Ready ends it and runs the stored callbacks.
 */
#include "engine/webkit/contentblock/load_gate.h"

// "Example.COM." and "example.com" give the same key.
std::string TContentFilterGate::Key(const std::string& aHost) {
  g_autofree gchar* host = g_ascii_strdown(aHost.c_str(), -1);
  std::string key = host;
  while (!key.empty() && key.back() == '.') key.pop_back();
  return key;
}

bool TContentFilterGate::Allows(const std::string& aHost) const {
  return !aHost.empty() && !FAllowed.empty() && FAllowed.count(Key(aHost)) > 0;
}

bool TContentFilterGate::Spares(const std::string& aHost) const {
  return FFilter && !aHost.empty() && !FSpared.empty() && FSpared.count(Key(aHost)) > 0;
}

void TContentFilterGate::Expect() { FWaiting = true; }

void TContentFilterGate::Ready(TContentRule aFilter, std::set<std::string> aSpared) {
  FFilter = std::move(aFilter);
  FSpared = std::move(aSpared);
  FWaiting = false;
  FRemaking = false;
  // Moved out first, so a callback that calls WhenReady again does not change the list being
  // walked.
  auto waiters = std::move(FWaiters);
  FWaiters.clear();
  OnChanged.emit();
  for (auto& weak : waiters)
    if (auto then = weak.lock()) (*then)();
}

void TContentFilterGate::KeepRules() {
  TContentRule kept(FFilter ? webkit_user_content_filter_ref(FFilter.get()) : nullptr);
  Ready(std::move(kept), FSpared);
}

// The gate keeps only a weak reference: dropping the token cancels the callback. Null means it has
// already run.
TContentFilterGate::TToken TContentFilterGate::WhenReady(std::function<void()> aThen, const std::string& aHost) {
  auto token = std::make_shared<std::function<void()>>(std::move(aThen));
  const bool stale = FRemaking && Spares(aHost) && !Allows(aHost);
  if (!FWaiting && !stale) {
    (*token)();
    return nullptr;
  }
  FWaiters.push_back(token);
  return token;
}
