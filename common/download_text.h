// The words and numbers a tracked download shows in the status bar.
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

// Nearest integer; a value exactly halfway goes to the even neighbour.
std::int64_t RoundHalfToEven(double aValue);

// aTime as a time of day in the long time format of the user's locale.
std::string FormatLongTime(std::time_t aTime);

// "Downloading... 42% - Estimated end time : 14:35:07", or the byte count in
// place of the percentage when aTotal is not above zero.
std::string DownloadProgressText(std::int64_t aReceived, std::int64_t aTotal, std::time_t aEndTime);

// When a download that has run aElapsedSeconds and received aReceived of
// aTotal bytes should end at its average rate so far; nullopt while that
// cannot be told (unknown size, nothing received yet).
std::optional<std::time_t> EstimateEndTime(double aElapsedSeconds, std::int64_t aReceived, std::int64_t aTotal,
                                           std::time_t aNow);
