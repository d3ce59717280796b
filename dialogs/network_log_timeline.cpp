#include "dialogs/network_log_timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

void TNetworkLogTimeline::Reset() {
  FFirstUs = INT64_MAX;
  FLastUs = INT64_MIN;
  FInFlight = false;
}

void TNetworkLogTimeline::Add(const TNetworkLogEntry& aEntry) {
  FFirstUs = std::min(FFirstUs, aEntry.StartUs);
  if (!aEntry.Finished())
    FInFlight = true;
  else
    FLastUs = std::max(FLastUs, std::max(aEntry.EndUs, aEntry.StartUs));
  FLastUs = std::max(FLastUs, std::max(aEntry.ResponseUs, aEntry.StartUs));
}

void TNetworkLogTimeline::Close(std::int64_t aNowUs) {
  FNowUs = aNowUs;
  if (FInFlight && !Empty()) FLastUs = std::max(FLastUs, aNowUs);
}

std::int64_t TNetworkLogTimeline::EndOf(const TNetworkLogEntry& aEntry) const {
  if (!aEntry.Finished()) return std::max(FNowUs, aEntry.StartUs);
  return std::max(aEntry.EndUs, aEntry.StartUs);
}

TTimelineBar TNetworkLogTimeline::BarOf(const TNetworkLogEntry& aEntry, double aWidth) const {
  TTimelineBar bar;
  if (Empty()) return bar;
  // A single instant still gets an axis one millisecond long.
  const double span = static_cast<double>(std::max<std::int64_t>(FLastUs - FFirstUs, 1000));
  auto at = [&](std::int64_t aUs) {
    return std::clamp(static_cast<double>(aUs - FFirstUs) / span, 0.0, 1.0) * aWidth;
  };
  const std::int64_t end = EndOf(aEntry);
  bar.Start = at(aEntry.StartUs);
  bar.End = at(end);
  bar.Answer = aEntry.ResponseUs >= 0 ? at(std::clamp(aEntry.ResponseUs, aEntry.StartUs, end)) : bar.End;
  bar.InFlight = !aEntry.Finished();
  return bar;
}

std::string TNetworkLogTimeline::Describe(const TNetworkLogEntry& aEntry) const {
  auto ms = [](std::int64_t aUs) { return static_cast<long long>(std::llround(static_cast<double>(aUs) / 1000.0)); };
  const std::int64_t end = EndOf(aEntry);
  const std::int64_t answer = aEntry.ResponseUs >= 0 ? std::clamp(aEntry.ResponseUs, aEntry.StartUs, end) : end;
  char text[128];
  std::snprintf(text, sizeof text, "start %lld ms, wait %lld ms, receive %lld ms%s",
                Empty() ? 0LL : ms(aEntry.StartUs - FFirstUs), ms(answer - aEntry.StartUs), ms(end - answer),
                aEntry.Finished() ? "" : " (under way)");
  return text;
}
