/*
 * Turns headers into single lines of text and masks the values of those that carry credentials,
 * matching their names without regard to ASCII case.
 */
#include "engine/header_lines.h"

#include <glib.h>

namespace {

std::string OneLine(const std::string& aText) {
  std::string text = aText;
  // Each break character gets its own blank, so a CR LF pair becomes two.
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

}  // namespace

std::string FormatHeaderLine(const TCoreWebView2HttpHeader& aHeader) {
  return OneLine(aHeader.Name) + ": " + OneLine(aHeader.Value);
}

bool IsCredentialHeader(const std::string& aName) {
  for (const char* name : {"Cookie", "Set-Cookie", "Authorization", "Proxy-Authorization"})
    if (g_ascii_strcasecmp(aName.c_str(), name) == 0) return true;
  return false;
}

TCoreWebView2HttpHeader RedactedHeader(const TCoreWebView2HttpHeader& aHeader) {
  if (!IsCredentialHeader(aHeader.Name)) return aHeader;
  return {aHeader.Name, RedactedHeaderValue};
}
