#include "netlog/curl_command.h"

#include <glib.h>

#include "netlog/har_writer.h"

namespace {

bool IsPrintable(const std::string& aText) {
  for (unsigned char c : aText)
    if (c == 0) return false;
  return true;
}

// printf's format for exactly these bytes: octal escapes for anything a
// shell argument cannot carry (NUL), for the escape and format marks, and
// for a leading dash that printf would take for an option.
std::string PrintfFormat(const std::string& aBytes) {
  std::string format;
  for (unsigned char c : aBytes) {
    if (c == 0 || c == '\\' || c == '%' || c < 0x20 || c >= 0x7f || (c == '-' && format.empty())) {
      char octal[8];
      g_snprintf(octal, sizeof octal, "\\%03o", c);
      format += octal;
    } else {
      format += static_cast<char>(c);
    }
  }
  return format;
}

bool Named(const std::string& aName, const char* aWanted) { return g_ascii_strcasecmp(aName.c_str(), aWanted) == 0; }

}  // namespace

std::string ShellQuote(const std::string& aText) {
  // Inside single quotes only the quote itself is special: it ends the
  // quoting, is escaped on its own, and the quoting starts again.
  std::string quoted = "'";
  for (char c : aText) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

std::string CurlCommand(const TNetworkLogEntry& aEntry, bool aIncludeCredentials) {
  const std::string& method = aEntry.Method.empty() ? std::string("GET") : aEntry.Method;
  const std::string* body = aEntry.RequestBody ? aEntry.RequestBody.get() : nullptr;
  std::string line = "curl";
  // Brackets and braces in an address are curl's ranges unless turned off.
  if (aEntry.Url.find_first_of("[]{}") != std::string::npos) line += " --globoff";
  // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) on a
  // literal added to a temporary string here.
  line.append(" ").append(ShellQuote(aEntry.Url));
  if (method == "HEAD")
    line += " --head";
  else if (!(method == "GET" && !body) && !(method == "POST" && body))
    line.append(" -X ").append(ShellQuote(method));
  for (const auto& header : aEntry.RequestHeaders) {
    // curl counts the body itself.
    if (Named(header.Name, "Content-Length")) continue;
    const std::string value =
        !aIncludeCredentials && IsCredentialHeader(header.Name) ? std::string(HarRedacted) : header.Value;
    // "Name:" would remove the header; "Name;" sends it empty.
    line.append(" -H ").append(ShellQuote(value.empty() ? header.Name + ";" : header.Name + ": " + value));
  }
  if (body) {
    if (IsPrintable(*body)) return line + " --data-raw " + ShellQuote(*body);
    return "printf " + ShellQuote(PrintfFormat(*body)) + " | " + line + " --data-binary @-";
  }
  if (method != "GET" && method != "HEAD" && method != "OPTIONS" && method != "DELETE")
    line += " # the request's body is not known";
  return line;
}
