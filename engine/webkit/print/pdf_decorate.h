// The header and footer the engine does not print: every page of a PDF the
// engine made is copied onto a new PDF, with the title and date at the top and
// the address and "n/N" at the bottom, as real (searchable) text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TPdfDecoration {
  std::string Title;
  std::string Date;
  std::string Address;
};

// Room the page content leaves free at the top and bottom for the header and
// footer, in millimetres; the engine prints with these margins.
constexpr double kHeaderFooterMarginMm = 15.0;

// Reads aSourceFile and writes the decorated document into aOut. False with
// aError set when the source cannot be read or the result cannot be drawn.
bool DecoratePdf(const std::string& aSourceFile, const TPdfDecoration& aDecoration, std::vector<std::uint8_t>& aOut,
                 std::string& aError);

// The date as the header shows it: the locale's date and the time of day.
std::string HeaderDateNow();
