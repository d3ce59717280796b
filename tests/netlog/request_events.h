// Request events as the engine raises them, at fixed times: a request starts
// at 1.0 s (wall clock 2025-12-16T04:40:00.123Z), its answer comes at 1.25 s,
// its load ends at 1.5 s.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/network_events.h"

inline TNetworkRequestStarted StartedEvent(std::uint64_t aId, const std::string& aUrl, bool aNavigation = false,
                                           const std::string& aMethod = "GET") {
  TNetworkRequestStarted e;
  e.Id = aId;
  e.Url = aUrl;
  e.Method = aMethod;
  e.StartsNavigation = aNavigation;
  e.IsMainResource = aNavigation;
  e.WallClockUs = 1765860000123456;
  e.MonotonicUs = 1000000;
  return e;
}

inline TNetworkResponseArrived AnswerEvent(std::uint64_t aId, int aStatus, const std::string& aMime,
                                           std::vector<TCoreWebView2HttpHeader> aHeaders = {}) {
  TNetworkResponseArrived e;
  e.Id = aId;
  e.Status = aStatus;
  e.MimeType = aMime;
  e.Headers = std::move(aHeaders);
  e.MonotonicUs = 1250000;
  return e;
}

inline TNetworkRequestFinished EndEvent(std::uint64_t aId, TRequestOutcome aOutcome = TRequestOutcome::Completed,
                                        std::int64_t aSize = 0, std::string aBody = {}) {
  TNetworkRequestFinished e;
  e.Id = aId;
  e.Outcome = aOutcome;
  e.BodySize = aSize;
  if (!aBody.empty()) e.Body = std::make_shared<const std::string>(std::move(aBody));
  e.MonotonicUs = 1500000;
  return e;
}
