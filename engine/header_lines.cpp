/*
 * Joins a header's name and value into one line, turning each CR or LF into a blank.
 */
#include "engine/header_lines.h"

namespace {

std::string OneLine(const std::string& aText) {
  std::string text = aText;
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

}  // namespace

std::string FormatHeaderLine(const TCoreWebView2HttpHeader& aHeader) {
  return OneLine(aHeader.Name) + ": " + OneLine(aHeader.Value);
}
