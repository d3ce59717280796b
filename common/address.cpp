/*
 * Splits an address into owned strings through GLib and puts its host through the same
 * NormalizeHost that serves hosts from elsewhere, so the two can be compared directly.
 */
#include "common/address.h"

#include <glib.h>

std::string NormalizeHost(const std::string& aHost) {
  std::string host = aHost;
  // The size test comes first because front() and back() are undefined on an empty string; "[::1]"
  // becomes "::1".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  g_autofree char* lower = g_ascii_strdown(host.c_str(), static_cast<gssize>(host.size()));
  return lower;
}

std::optional<TAddress> ParseAddress(const std::string& aUri) {
  // The host is decoded; path and query stay as the page wrote them.
  constexpr auto kFlags =
      static_cast<GUriFlags>(G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY | G_URI_FLAGS_ENCODED_FRAGMENT);
  GUri* uri = g_uri_parse(aUri.c_str(), kFlags, nullptr);
  if (!uri) return std::nullopt;
  TAddress address;
  if (const char* scheme = g_uri_get_scheme(uri)) {
    g_autofree char* lower = g_ascii_strdown(scheme, -1);
    address.Scheme = lower;
  }
  if (const char* host = g_uri_get_host(uri)) address.Host = NormalizeHost(host);
  address.Port = g_uri_get_port(uri);
  address.Path = g_uri_get_path(uri);
  if (const char* query = g_uri_get_query(uri)) address.Query = query;
  // The getters return pointers into uri, so every part must be copied before this.
  g_uri_unref(uri);
  return address;
}

std::string AddressHost(const std::string& aUri) {
  auto address = ParseAddress(aUri);
  return address ? address->Host : std::string();
}

int TAddress::EffectivePort() const {
  // Port 0 counts as unnamed, like -1: with https both give 443.
  if (Port > 0) return Port;
  return Scheme == "https" ? 443 : Scheme == "http" ? 80 : 0;
}

std::string TAddress::HostAndPort() const {
  return Port > 0 ? Host + ":" + std::to_string(Port) : Host;
}
