#include "engine/webkit/content_filter_gate.h"

void TContentFilterGate::Expect() { FWaiting = true; }

void TContentFilterGate::Ready(TContentRule aFilter) {
  FFilter = std::move(aFilter);
  FWaiting = false;
  auto waiters = std::move(FWaiters);
  FWaiters.clear();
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
