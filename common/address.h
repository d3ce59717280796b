// The parts of an address that the request log, the certificate checks and
// the login matching each need, read one way: GLib's URI parser, the host
// without IPv6 brackets and in lower case, the path and query as written.
#pragma once
#include <optional>
#include <string>

struct TAddress {
  std::string Scheme;  // lower case
  std::string Host;    // lower case, "::1" without brackets; empty when none
  int Port = -1;       // -1 when the address names none
  std::string Path;    // as written, percent escapes kept
  std::optional<std::string> Query;

  // The port, or the scheme's own for http and https (0 for other schemes).
  int EffectivePort() const;
  // "host" or "host:port" when the address names a port.
  std::string HostAndPort() const;
};

// nullopt when aUri is not an absolute address.
std::optional<TAddress> ParseAddress(const std::string& aUri);
// The host of aUri as ParseAddress gives it; empty when it has none.
std::string AddressHost(const std::string& aUri);
// A host typed or stored by hand in the same spelling: brackets dropped, lower case.
std::string NormalizeHost(const std::string& aHost);
