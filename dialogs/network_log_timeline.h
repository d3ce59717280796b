// The geometry of the "Timeline" column: one time axis for the rows shown,
// from the earliest start to the latest end (now, for a request still under
// way), and each row's bar on it split where its answer came. The column's
// cells draw from it and nothing else, so what they draw can be read back.
#pragma once
#include <cstdint>
#include <string>

#include "netlog/network_log.h"

// Horizontal positions in the cell, from 0 to its width.
struct TTimelineBar {
  double Start = 0;
  double Answer = 0;  // waiting ends and receiving begins; End while no answer came
  double End = 0;
  bool InFlight = false;  // End is now, not the request's end
  bool operator==(const TTimelineBar&) const = default;
};

class TNetworkLogTimeline {
 public:
  // Starts again with no rows; Add each shown row, then Close with the time
  // that stands for the end of a request still under way.
  void Reset();
  void Add(const TNetworkLogEntry& aEntry);
  void Close(std::int64_t aNowUs);

  bool Empty() const { return FFirstUs > FLastUs; }
  std::int64_t FirstUs() const { return FFirstUs; }
  std::int64_t LastUs() const { return FLastUs; }
  // Any row still waiting or receiving: the axis grows with the clock.
  bool AnyInFlight() const { return FInFlight; }

  TTimelineBar BarOf(const TNetworkLogEntry& aEntry, double aWidth) const;
  // "start 12 ms, wait 30 ms, receive 5 ms", times from the axis's start.
  std::string Describe(const TNetworkLogEntry& aEntry) const;

 private:
  std::int64_t EndOf(const TNetworkLogEntry& aEntry) const;

  std::int64_t FFirstUs = INT64_MAX;
  std::int64_t FLastUs = INT64_MIN;
  std::int64_t FNowUs = 0;
  bool FInFlight = false;
};
