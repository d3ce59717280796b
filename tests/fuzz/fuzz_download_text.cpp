// The download progress text and the end-time estimate, for any counts.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/download_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
  if (aSize < 32) return 0;
  std::int64_t received, total, now;
  double elapsed;
  std::memcpy(&received, aData, 8);
  std::memcpy(&total, aData + 8, 8);
  std::memcpy(&elapsed, aData + 16, 8);
  std::memcpy(&now, aData + 24, 8);
  now %= 4102444800;  // up to the year 2100: beyond that, no clock of this program goes
  std::string text = DownloadProgressText(received, total, static_cast<std::time_t>(now));
  if (text.rfind("Downloading... ", 0) != 0) std::abort();
  if (text.find(" - Estimated end time : ") == std::string::npos) std::abort();
  if (total <= 0 && text.find(" bytes - ") == std::string::npos) std::abort();
  if (total > 0 && text.find("% - ") == std::string::npos) std::abort();
  auto end = EstimateEndTime(elapsed, received, total, static_cast<std::time_t>(now));
  if (end && std::isfinite(elapsed) && elapsed >= 0 && *end < now) std::abort();  // never in the past
  if (std::isfinite(elapsed) && std::fabs(elapsed) < 1e15) {
    std::int64_t r = RoundHalfToEven(elapsed);
    if (std::fabs(static_cast<double>(r) - elapsed) > 0.5) std::abort();
  }
  return 0;
}
