#include "common/download_text.h"

#include <cfenv>
#include <cmath>
#include <cstdint>

std::int64_t RoundHalfToEven(double aValue) {
  // nearbyint follows the rounding mode; ties-to-even is only its default.
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double rounded = std::nearbyint(aValue);
  std::fesetround(mode);
  // Counts from the engine are not to be trusted: a percentage past the
  // 64-bit range (or not a number) must not become undefined behaviour.
  if (std::isnan(rounded)) return 0;
  if (rounded >= 9223372036854775807.0) return INT64_MAX;
  if (rounded <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<std::int64_t>(rounded);
}

std::string FormatLongTime(std::time_t aTime) {
  std::tm local{};
  localtime_r(&aTime, &local);
  char buffer[128];
  const std::size_t n = std::strftime(buffer, sizeof buffer, "%X", &local);
  return std::string(buffer, n);
}

std::string DownloadProgressText(std::int64_t aReceived, std::int64_t aTotal, std::time_t aEndTime) {
  // Appended piece by piece into the one string: no temporary is ever
  // prepended to or copied into itself.
  std::string text = "Downloading... ";
  if (aTotal > 0) {
    const double percent = static_cast<double>(aReceived) / static_cast<double>(aTotal) * 100;
    text.append(std::to_string(RoundHalfToEven(percent))).append("%");
  } else {
    text.append(std::to_string(aReceived)).append(" bytes");
  }
  text.append(" - Estimated end time : ").append(FormatLongTime(aEndTime));
  return text;
}

std::optional<std::time_t> EstimateEndTime(double aElapsedSeconds, std::int64_t aReceived, std::int64_t aTotal,
                                           std::time_t aNow) {
  if (aTotal <= 0 || aReceived <= 0 || aElapsedSeconds < 0) return std::nullopt;
  if (aReceived >= aTotal) return aNow;
  const double remaining = aElapsedSeconds * static_cast<double>(aTotal - aReceived) / static_cast<double>(aReceived);
  // A rate that would end beyond a year is no estimate anyone can use.
  if (!std::isfinite(remaining) || remaining > 366.0 * 24 * 3600) return std::nullopt;
  return aNow + static_cast<std::time_t>(std::llround(remaining));
}
