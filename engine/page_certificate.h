// A page's certificate as the window sees it: plain data taken from the
// engine when asked, so the window needs no engine or TLS library types.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Verification problems of a certificate; a set of these bits.
enum TCertificateProblem : unsigned {
  CERTIFICATE_PROBLEM_UNKNOWN_ISSUER = 1u << 0,
  CERTIFICATE_PROBLEM_WRONG_HOST = 1u << 1,
  CERTIFICATE_PROBLEM_NOT_YET_VALID = 1u << 2,
  CERTIFICATE_PROBLEM_EXPIRED = 1u << 3,
  CERTIFICATE_PROBLEM_REVOKED = 1u << 4,
  CERTIFICATE_PROBLEM_INSECURE_ALGORITHM = 1u << 5,
  CERTIFICATE_PROBLEM_OTHER = 1u << 6,
};

struct TCertificateInfo {
  std::string Subject;       // distinguished names as RFC 4514 strings
  std::string Issuer;
  std::string SerialNumber;  // hexadecimal bytes, "01:A2:..."
  std::int64_t NotBefore = 0;  // seconds since the epoch, UTC
  std::int64_t NotAfter = 0;
  std::vector<std::string> DnsNames;
  std::vector<std::string> IpAddresses;
  std::string Sha256;  // fingerprints of the DER bytes, "AB:CD:..."
  std::string Sha1;
  std::string Pem;
};

struct TPageCertificate {
  enum class TState {
    None,       // nothing loaded yet, or not a network page (about:, file:)
    NotSecure,  // loaded over plain HTTP
    Secure,     // loaded over TLS
    Failed,     // refused for its certificate
  };
  TState State = TState::None;
  std::string Uri;
  std::string Host;
  std::vector<TCertificateInfo> Chain;  // leaf first
  unsigned Problems = 0;                // of the leaf, for this host
  // Loaded only because the user trusted this certificate for this host.
  bool TrustedByException = false;
  // For a refused page: the fingerprint the user's exception for this host
  // trusts, when the server now presents another certificate.
  std::string ExceptionSha256;
};
