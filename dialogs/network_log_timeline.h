// The geometry of the "Timeline" column: one time axis for the rows shown,
// from the earliest start to the latest end (now, for a request still under
// way), and each row's bar on it split where its answer came. The column's
// cells draw from it and nothing else, so what they draw can be read back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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
  // As Add of rows that together start at aFirstUs and reach aLastUs.
  void AddSpan(std::int64_t aFirstUs, std::int64_t aLastUs);

  bool Empty() const { return FFirstUs > FLastUs; }
  std::int64_t FirstUs() const { return FFirstUs; }
  std::int64_t LastUs() const { return FLastUs; }
  // Any row still waiting or receiving: the axis grows with the clock.
  bool AnyInFlight() const { return FInFlight; }

  TTimelineBar BarOf(const TNetworkLogEntry& aEntry, double aWidth) const;
  // As BarOf, each edge on the nearest edge of a device pixel (aScale of
  // them to a unit): what a cell really draws, so that it needs drawing again
  // only when this changes, not whenever the axis moves by a fraction.
  TTimelineBar PixelBarOf(const TNetworkLogEntry& aEntry, double aWidth, int aScale) const;
  // "start 12 ms, wait 30 ms, receive 5 ms", times from the axis's start.
  std::string Describe(const TNetworkLogEntry& aEntry) const;

 private:
  std::int64_t EndOf(const TNetworkLogEntry& aEntry) const;

  std::int64_t FFirstUs = INT64_MAX;
  std::int64_t FLastUs = INT64_MIN;
  std::int64_t FNowUs = 0;
  bool FInFlight = false;
};

// The axis's ends kept up as rows come and go, so that a busy page with ten
// thousand rows does not cost a look at every row each time the list moves:
// the starts of the rows and the ends of the finished ones in order (eight
// bytes a row each), and the rows still under way. A finished row's times
// never change.
class TNetworkLogTimelineIndex {
 public:
  void Clear();
  // aGone were given before; neither list needs any order.
  void Update(const std::vector<TNetworkLogEntryPtr>& aGone, const std::vector<TNetworkLogEntryPtr>& aAdded);
  // The axis of the rows given, as Reset, Add of each and Close(aNowUs) make it.
  void Fill(TNetworkLogTimeline& aAxis, std::int64_t aNowUs);
  std::size_t Size() const { return FStarts.size(); }

 private:
  static std::int64_t LastOf(const TNetworkLogEntry& aEntry);
  // Rows under way that finished since join the finished ones.
  void Settle();

  std::vector<std::int64_t> FStarts;       // in order
  std::vector<std::int64_t> FFinishedEnds;  // in order
  std::vector<TNetworkLogEntryPtr> FOpen;
};
