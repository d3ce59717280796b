// Certificates made by a test, with GnuTLS: self-signed or signed by a test
// authority, valid for given names and times. Each is kept in a file too, so
// that other tools (openssl) can be asked about the same certificate.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

struct TTestCertificate {
  std::string CertificatePem;  // this certificate only
  std::string KeyPem;
  std::string File;            // CertificatePem on disk
};

struct TTestCertificateRequest {
  std::string CommonName = "127.0.0.1";
  std::vector<std::string> DnsNames;
  std::vector<std::string> IpAddresses = {"127.0.0.1"};
  // Seconds from now.
  std::int64_t ValidFrom = -3600;
  std::int64_t ValidUntil = 2 * 86400;
  bool IsAuthority = false;
};

class TTestCertificates {
 public:

  // Signed by aIssuer, or by itself when null. Throws on failure.
  TTestCertificate Make(const TTestCertificateRequest& aRequest, const TTestCertificate* aIssuer = nullptr);

 private:
  TScratchFolder FFolder{"quillet-test-certs"};
  int FCount = 0;
};

// What `openssl x509` says of a certificate file, by field name
// ("subject", "issuer", "notBefore", "notAfter", "serial", "sha256").
struct TOpensslView {
  std::string Subject, Issuer, Serial, Sha256;
  std::int64_t NotBefore = 0, NotAfter = 0;
};
TOpensslView OpensslView(const std::string& aFile);
