// How many objects of a kind are alive right now. The wrappers the engine
// hands to the window and the dialogs the window makes derive from this, so
// a long run can show that nothing is left behind once its work is done.
// One relaxed atomic add per construction: nothing on any hot path.
#pragma once
#include <atomic>

template <class T>
class TLiveObjects {
 public:
  static long Alive() { return FAlive.load(std::memory_order_relaxed); }

 protected:
  TLiveObjects() noexcept { FAlive.fetch_add(1, std::memory_order_relaxed); }
  TLiveObjects(const TLiveObjects&) noexcept { FAlive.fetch_add(1, std::memory_order_relaxed); }
  TLiveObjects& operator=(const TLiveObjects&) noexcept = default;
  ~TLiveObjects() { FAlive.fetch_sub(1, std::memory_order_relaxed); }

 private:
  static inline std::atomic<long> FAlive{0};
};
