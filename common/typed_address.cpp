#include "common/typed_address.h"

#include <glib.h>

#include <string_view>

namespace {

bool AllDigits(std::string_view aText) {
  if (aText.empty()) return false;
  for (char c : aText)
    if (!g_ascii_isdigit(c)) return false;
  return true;
}

// 1 to 65535, written in decimal.
bool IsPort(std::string_view aText) {
  if (!AllDigits(aText) || aText.size() > 5) return false;
  const int port = std::stoi(std::string(aText));
  return port >= 1 && port <= 65535;
}

// "localhost:3000" reads to GLib as the scheme "localhost"; what follows the
// colon tells a port (digits up to the path) from the rest of an address.
bool StartsWithPort(std::string_view aAfterColon) {
  const auto end = aAfterColon.find_first_of("/?#");
  return AllDigits(aAfterColon.substr(0, end));
}

bool HasSpaceOrControl(std::string_view aText) {
  for (unsigned char c : aText)
    if (c <= 0x20 || c == 0x7f) return true;
  return false;
}

bool IsLocalhost(const std::string& aLowerHost) {
  return aLowerHost == "localhost" || g_str_has_suffix(aLowerHost.c_str(), ".localhost");
}

// A DNS name as a user types it, international names included: labels of
// letters, digits, '-' and '_', none empty or longer than 63, no '-' at
// either end; one trailing dot (the root) allowed.
bool IsHostName(const std::string& aHost, bool& aHasDot, bool& aLastLabelNumeric) {
  g_autofree char* ascii = g_hostname_to_ascii(aHost.c_str());
  if (!ascii) return false;
  std::string name = ascii;
  if (!name.empty() && name.back() == '.') name.pop_back();
  if (name.empty() || name.size() > 253) return false;
  aHasDot = name.find('.') != std::string::npos;
  std::size_t start = 0;
  while (true) {
    const auto dot = name.find('.', start);
    const std::string_view label = std::string_view(name).substr(start, dot == std::string::npos ? dot : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!g_ascii_isalnum(c) && c != '-' && c != '_') return false;
    if (dot == std::string::npos) {
      aLastLabelNumeric = AllDigits(label);
      return true;
    }
    start = dot + 1;
  }
}

TTypedAddress NotAnAddress() { return {TTypedAddress::TKind::NotAnAddress, ""}; }

TTypedAddress FixedUp(std::string aAddress) {
  if (!g_uri_is_valid(aAddress.c_str(), G_URI_FLAGS_PARSE_RELAXED, nullptr)) return NotAnAddress();
  return {TTypedAddress::TKind::FixedUp, std::move(aAddress)};
}

// "host[:port][/path?query#fragment]" without a scheme.
TTypedAddress FixUpHostAddress(const std::string& aText) {
  if (HasSpaceOrControl(aText)) return NotAnAddress();
  const auto authorityEnd = aText.find_first_of("/?#");
  const std::string authority = aText.substr(0, authorityEnd);
  // A user name in a typed address is far more often a mistyped e-mail address.
  if (authority.find('@') != std::string::npos) return NotAnAddress();

  std::string host;
  std::string port;
  bool hasPort = false;
  bool ipv6 = false;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string::npos) return NotAnAddress();
    host = authority.substr(1, close - 1);
    const std::string after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return NotAnAddress();
      port = after.substr(1);
      hasPort = true;
    }
    if (host.find(':') == std::string::npos || !g_hostname_is_ip_address(host.c_str())) return NotAnAddress();
    ipv6 = true;
  } else {
    const auto colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string::npos) {
      port = authority.substr(colon + 1);
      hasPort = true;
      // An IPv6 address without its brackets cannot carry a port or a path.
      if (port.find(':') != std::string::npos) return NotAnAddress();
    }
  }
  if (host.empty()) return NotAnAddress();
  if (hasPort && !IsPort(port)) return NotAnAddress();

  g_autofree char* lower = g_utf8_strdown(host.c_str(), -1);
  const std::string lowerHost = lower;
  // Local servers and numeric hosts rarely speak TLS; a named site with a
  // port is most often a development server too.
  if (ipv6 || IsLocalhost(lowerHost) || g_hostname_is_ip_address(host.c_str()) || hasPort) {
    bool hasDot = false, numeric = false;
    if (!ipv6 && !g_hostname_is_ip_address(host.c_str()) && !IsHostName(host, hasDot, numeric)) return NotAnAddress();
    return FixedUp("http://" + aText);
  }
  bool hasDot = false, lastLabelNumeric = false;
  // "3.14" or "word" alone is no host anyone means; a top-level domain has letters.
  if (!IsHostName(host, hasDot, lastLabelNumeric) || !hasDot || lastLabelNumeric) return NotAnAddress();
  return FixedUp("https://" + aText);
}

}  // namespace

TTypedAddress FixUpTypedAddress(const std::string& aText) {
  g_autofree char* copy = g_strdup(aText.c_str());
  const std::string text = g_strstrip(copy);
  if (text.empty()) return {TTypedAddress::TKind::Empty, ""};

  if (text.front() == '/' || g_str_has_prefix(text.c_str(), "~/")) {
    const std::string path = text.front() == '/' ? text : std::string(g_get_home_dir()) + text.substr(1);
    g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return NotAnAddress();
    return {TTypedAddress::TKind::FixedUp, uri};
  }

  if (const char* scheme = g_uri_peek_scheme(text.c_str())) {
    const std::string_view afterColon = std::string_view(text).substr(std::string_view(scheme).size() + 1);
    if (g_ascii_strcasecmp(scheme, "localhost") != 0 && !StartsWithPort(afterColon)) {
      if (text == aText) return {TTypedAddress::TKind::AsTyped, aText};
      return {TTypedAddress::TKind::FixedUp, text};
    }
  }
  return FixUpHostAddress(text);
}
