/*
 * Turns request times in microseconds into one shared axis, bars in cell units and a text of
 * durations. An axis is filled in sequence: Reset, then Add or AddSpan, then Close, after which
 * BarOf, PixelBarOf and Describe can read it. The index keeps sorted starts and finished ends
 * between changes, so Fill can take the finished rows' extent from the vectors' ends and visit
 * just the rows under way. Update keeps those vectors in step with the list, and Fill settles
 * newly finished rows first.
 */
#include "dialogs/network_log_timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// The inverted limits make Empty() true and let the first time added win both min and max.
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

// Comes after the rows are added, since FInFlight decides whether the axis stretches to now.
// FNowUs is kept because EndOf uses it as the end of unfinished rows.
void TNetworkLogTimeline::Close(std::int64_t aNowUs) {
  FNowUs = aNowUs;
  if (FInFlight && !Empty()) FLastUs = std::max(FLastUs, aNowUs);
}

void TNetworkLogTimeline::AddSpan(std::int64_t aFirstUs, std::int64_t aLastUs) {
  FFirstUs = std::min(FFirstUs, aFirstUs);
  FLastUs = std::max(FLastUs, std::max(aLastUs, aFirstUs));
}

// Never earlier than the start, even if the clock was read before the request began; BarOf and
// Describe need that for their clamp bounds.
std::int64_t TNetworkLogTimeline::EndOf(const TNetworkLogEntry& aEntry) const {
  if (!aEntry.Finished()) return std::max(FNowUs, aEntry.StartUs);
  return std::max(aEntry.EndUs, aEntry.StartUs);
}

TTimelineBar TNetworkLogTimeline::BarOf(const TNetworkLogEntry& aEntry, double aWidth) const {
  TTimelineBar bar;
  if (Empty()) return bar;
  // A single instant still gets an axis one millisecond long.
  const double span = static_cast<double>(std::max<std::int64_t>(FLastUs - FFirstUs, 1000));
  // With an axis from 1,000,000 to 3,000,000 and a width of 200, a time of 1,500,000 lands at 50.
  // Times off the axis stick to its nearer edge.
  auto at = [&](std::int64_t aUs) {
    return std::clamp(static_cast<double>(aUs - FFirstUs) / span, 0.0, 1.0) * aWidth;
  };
  const std::int64_t end = EndOf(aEntry);
  bar.Start = at(aEntry.StartUs);
  bar.End = at(end);
  // A negative ResponseUs means no answer yet, so the whole bar is waiting. An answer later than
  // the last Close is held at end.
  bar.Answer = aEntry.ResponseUs >= 0 ? at(std::clamp(aEntry.ResponseUs, aEntry.StartUs, end)) : bar.End;
  bar.InFlight = !aEntry.Finished();
  return bar;
}

TTimelineBar TNetworkLogTimeline::PixelBarOf(const TNetworkLogEntry& aEntry, double aWidth, int aScale) const {
  TTimelineBar bar = BarOf(aEntry, aWidth);
  // Rounding keeps the edges in order: a bar never turns inside out.
  const double scale = std::max(aScale, 1);
  // At scale 2 an edge at 10.3 becomes 20.6 device pixels, rounds to 21 and ends up at 10.5.
  for (double* edge : {&bar.Start, &bar.Answer, &bar.End}) *edge = std::round(*edge * scale) / scale;
  return bar;
}

std::string TNetworkLogTimeline::Describe(const TNetworkLogEntry& aEntry) const {
  // Each figure is rounded by itself, so they need not add up: 1.4 ms of waiting and 1.4 ms of
  // receiving show as 1 and 1.
  auto ms = [](std::int64_t aUs) { return static_cast<long long>(std::llround(static_cast<double>(aUs) / 1000.0)); };
  const std::int64_t end = EndOf(aEntry);
  const std::int64_t answer = aEntry.ResponseUs >= 0 ? std::clamp(aEntry.ResponseUs, aEntry.StartUs, end) : end;
  char text[128];
  std::snprintf(text, sizeof text, "start %lld ms, wait %lld ms, receive %lld ms%s",
                Empty() ? 0LL : ms(aEntry.StartUs - FFirstUs), ms(answer - aEntry.StartUs), ms(end - answer),
                aEntry.Finished() ? "" : " (under way)");
  return text;
}

namespace {

// Both in order; takes out of aValues one of each of aGone.
void RemoveSorted(std::vector<std::int64_t>& aValues, const std::vector<std::int64_t>& aGone) {
  if (aGone.empty()) return;
  auto out = aValues.begin();
  auto gone = aGone.begin();
  // One pass over both lists. Taking 3 4 from 1 3 3 5 leaves 1 3 5: one 3 matches, the other
  // stays, and the 4 that matches nothing is skipped.
  for (auto in = aValues.begin(); in != aValues.end(); ++in) {
    while (gone != aGone.end() && *gone < *in) ++gone;
    if (gone != aGone.end() && *gone == *in) {
      ++gone;
      continue;
    }
    *out++ = *in;
  }
  aValues.erase(out, aValues.end());
}

void MergeSorted(std::vector<std::int64_t>& aValues, std::vector<std::int64_t>& aNew) {
  if (aNew.empty()) return;
  std::sort(aNew.begin(), aNew.end());
  // The old size marks where the new values begin; the two sorted halves meet there.
  const auto middle = static_cast<std::ptrdiff_t>(aValues.size());
  aValues.insert(aValues.end(), aNew.begin(), aNew.end());
  // Usually all younger than every row kept: nothing to merge.
  if (middle > 0 && aValues[static_cast<std::size_t>(middle) - 1] > aValues[static_cast<std::size_t>(middle)])
    std::inplace_merge(aValues.begin(), aValues.begin() + middle, aValues.end());
}

}  // namespace

// Reaches as far as Add would stretch the axis for a finished row, so Fill gives the same result
// from the index.
std::int64_t TNetworkLogTimelineIndex::LastOf(const TNetworkLogEntry& aEntry) {
  return std::max({aEntry.StartUs, aEntry.EndUs, aEntry.ResponseUs});
}

void TNetworkLogTimelineIndex::Clear() {
  FStarts = {};
  FFinishedEnds = {};
  FOpen = {};
}

void TNetworkLogTimelineIndex::Update(const std::vector<TNetworkLogEntryPtr>& aGone,
                                      const std::vector<TNetworkLogEntryPtr>& aAdded) {
  std::vector<std::int64_t> starts, ends;
  for (const auto& entry : aGone) {
    starts.push_back(entry->StartUs);
    // Still counted as under way if it was when last seen, even when it
    // finished since: its end is not among the finished ones yet.
    auto open = std::find(FOpen.begin(), FOpen.end(), entry);
    // The last open row fills the gap, as FOpen needs no order.
    if (open != FOpen.end()) {
      *open = std::move(FOpen.back());
      FOpen.pop_back();
    } else {
      ends.push_back(LastOf(*entry));
    }
  }
  // RemoveSorted walks both lists forward once and would miss values if these were unsorted.
  std::sort(starts.begin(), starts.end());
  std::sort(ends.begin(), ends.end());
  RemoveSorted(FStarts, starts);
  RemoveSorted(FFinishedEnds, ends);
  starts.clear();
  ends.clear();
  for (const auto& entry : aAdded) {
    starts.push_back(entry->StartUs);
    if (entry->Finished())
      ends.push_back(LastOf(*entry));
    else
      FOpen.push_back(entry);
  }
  MergeSorted(FStarts, starts);
  MergeSorted(FFinishedEnds, ends);
}

// Moves each finished row's end into FFinishedEnds exactly once, by dropping the row from FOpen in
// the same step.
void TNetworkLogTimelineIndex::Settle() {
  std::vector<std::int64_t> ends;
  std::erase_if(FOpen, [&](const TNetworkLogEntryPtr& aEntry) {
    if (!aEntry->Finished()) return false;
    ends.push_back(LastOf(*aEntry));
    return true;
  });
  MergeSorted(FFinishedEnds, ends);
}

void TNetworkLogTimelineIndex::Fill(TNetworkLogTimeline& aAxis, std::int64_t aNowUs) {
  Settle();
  aAxis.Reset();
  // FStarts covers open rows too, so its front is the earliest start of all. With no finished row
  // the span is that single instant, and the open rows extend it.
  if (!FStarts.empty()) aAxis.AddSpan(FStarts.front(), FFinishedEnds.empty() ? FStarts.front() : FFinishedEnds.back());
  for (const auto& entry : FOpen) aAxis.Add(*entry);
  aAxis.Close(aNowUs);
}
