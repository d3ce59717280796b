/*
 * Turns a GIO certificate into plain strings, times and problem bits. CertificateInfoOf takes the
 * DER bytes once and feeds them to both fingerprints and to GnuTLS, then reads validity,
 * alternative names and PEM through GLib. CertificateChainOf repeats that up the issuers, while
 * CertificateSha256 stops at the one hash that exceptions are compared by. GnuTLS is bound at run
 * time: without it the subject, issuer and serial number are not filled in, and the rest still is.
 */
#include "engine/webkit/certificates/certificate_fields.h"

#include <gnutls/x509.h>

#include "certificates/fingerprint.h"
#include "engine/webkit/glib/optional_library.h"

namespace {

// Only the certificate window reads these fields, so GnuTLS is loaded when it
// first does.
struct TGnuTls {
  decltype(&gnutls_x509_crt_init) CrtInit = nullptr;
  decltype(&gnutls_x509_crt_deinit) CrtDeinit = nullptr;
  decltype(&gnutls_x509_crt_import) CrtImport = nullptr;
  decltype(&gnutls_x509_crt_get_dn3) CrtGetDn3 = nullptr;
  decltype(&gnutls_x509_crt_get_issuer_dn3) CrtGetIssuerDn3 = nullptr;
  decltype(&gnutls_x509_crt_get_serial) CrtGetSerial = nullptr;
  // The library's deallocator is a variable holding a function.
  gnutls_free_function* Free = nullptr;
};

// All or nothing: the && chain stops at the first symbol that does not bind, and callers then get
// null rather than a half-filled table. Both outcomes are kept in the static, so a failed bind is
// not tried again.
const TGnuTls* GnuTls() {
  static TOptionalLibrary library(QUILLET_GNUTLS_SONAME);
  static TGnuTls api;
  // Said once: the window asks again for every certificate it shows.
  static const bool bound = [] {
    const bool ok =
        library.Bind("gnutls_x509_crt_init", api.CrtInit) && library.Bind("gnutls_x509_crt_deinit", api.CrtDeinit) &&
        library.Bind("gnutls_x509_crt_import", api.CrtImport) &&
        library.Bind("gnutls_x509_crt_get_dn3", api.CrtGetDn3) &&
        library.Bind("gnutls_x509_crt_get_issuer_dn3", api.CrtGetIssuerDn3) &&
        library.Bind("gnutls_x509_crt_get_serial", api.CrtGetSerial) && library.Bind("gnutls_free", api.Free);
    if (!ok) g_warning("Certificate names and serial numbers are not available: %s", library.Error().c_str());
    return ok;
  }();
  return bound ? &api : nullptr;
}

// The property hands out a reference of its own, which the caller must release with
// g_byte_array_unref; null when the certificate offers no DER.
GByteArray* DerOf(GTlsCertificate* aCertificate) {
  GByteArray* der = nullptr;
  g_object_get(aCertificate, "certificate", &der, nullptr);
  return der;
}

std::string Fingerprint(GChecksumType aType, const GByteArray* aDer) {
  return TFingerprint::Of(aType, aDer->data, aDer->len).Colon();
}

// 0 stands for a missing date, so it cannot be told from 1 January 1970.
std::int64_t UnixTimeOf(GTlsCertificate* aCertificate, const char* aProperty) {
  GDateTime* time = nullptr;
  g_object_get(aCertificate, aProperty, &time, nullptr);
  if (!time) return 0;
  const std::int64_t seconds = g_date_time_to_unix(time);
  g_date_time_unref(time);
  return seconds;
}

// GLib names the subject and issuer too, but in a spelling of its own; GnuTLS
// gives the RFC 4514 strings other tools print, and the serial number.
void ReadWithGnuTls(const GByteArray* aDer, TCertificateInfo& aInfo) {
  const TGnuTls* gnutls = GnuTls();
  if (!gnutls) return;
  gnutls_x509_crt_t crt = nullptr;
  if (gnutls->CrtInit(&crt) < 0) return;
  // Borrows aDer's bytes without copying. The cast is there because gnutls_datum_t has no const
  // form; the import only reads them.
  const gnutls_datum_t der{const_cast<unsigned char*>(aDer->data), aDer->len};
  if (gnutls->CrtImport(crt, &der, GNUTLS_X509_FMT_DER) >= 0) {
    // One datum serves both names: each successful call allocates a new buffer, so the subject's
    // is freed before the issuer's overwrites the pointer.
    gnutls_datum_t dn{};
    if (gnutls->CrtGetDn3(crt, &dn, 0) >= 0) {
      aInfo.Subject.assign(reinterpret_cast<const char*>(dn.data), dn.size);
      (*gnutls->Free)(dn.data);
    }
    if (gnutls->CrtGetIssuerDn3(crt, &dn, 0) >= 0) {
      aInfo.Issuer.assign(reinterpret_cast<const char*>(dn.data), dn.size);
      (*gnutls->Free)(dn.data);
    }
    unsigned char serial[64];
    // Capacity going in, bytes used coming out. A serial number longer than 64 bytes makes the
    // call fail and leaves the field alone.
    std::size_t length = sizeof serial;
    if (gnutls->CrtGetSerial(crt, serial, &length) >= 0) aInfo.SerialNumber = ColonHex(serial, length);
  }
  // Runs after a failed import too, since CrtInit has already allocated the handle.
  gnutls->CrtDeinit(crt);
}

}  // namespace

TCertificateInfo CertificateInfoOf(GTlsCertificate* aCertificate) {
  TCertificateInfo info;
  if (!aCertificate) return info;
  if (GByteArray* der = DerOf(aCertificate)) {
    info.Sha256 = Fingerprint(G_CHECKSUM_SHA256, der);
    info.Sha1 = Fingerprint(G_CHECKSUM_SHA1, der);
    ReadWithGnuTls(der, info);
    g_byte_array_unref(der);
  }
  info.NotBefore = UnixTimeOf(aCertificate, "not-valid-before");
  info.NotAfter = UnixTimeOf(aCertificate, "not-valid-after");
  // Null when the certificate lists no such names, hence the check in the loop. The entries are
  // raw bytes without a terminator, so the length is passed along.
  g_autoptr(GPtrArray) names = g_tls_certificate_get_dns_names(aCertificate);
  for (guint i = 0; names && i < names->len; ++i) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(static_cast<GBytes*>(names->pdata[i]), &size));
    info.DnsNames.emplace_back(data, size);
  }
  g_autoptr(GPtrArray) addresses = g_tls_certificate_get_ip_addresses(aCertificate);
  for (guint i = 0; addresses && i < addresses->len; ++i) {
    g_autofree char* text = g_inet_address_to_string(static_cast<GInetAddress*>(addresses->pdata[i]));
    info.IpAddresses.emplace_back(text ? text : "");
  }
  g_autofree char* pem = nullptr;
  g_object_get(aCertificate, "certificate-pem", &pem, nullptr);
  info.Pem = pem ? pem : "";
  return info;
}

// A null certificate gives an empty chain. The issuers are borrowed from the certificate below
// them, so nothing is released here.
std::vector<TCertificateInfo> CertificateChainOf(GTlsCertificate* aCertificate) {
  std::vector<TCertificateInfo> chain;
  // A self-issued certificate may name itself as its issuer: the length bounds the walk.
  for (GTlsCertificate* c = aCertificate; c && chain.size() < 16; c = g_tls_certificate_get_issuer(c))
    chain.push_back(CertificateInfoOf(c));
  return chain;
}

// Problems add up: flags of 10, wrong identity (2) plus expired (8), set both matching bits. A bit
// of 128 lies outside the 127 of VALIDATE_ALL and counts as OTHER.
unsigned CertificateProblemsOf(GTlsCertificateFlags aFlags) {
  static constexpr std::pair<GTlsCertificateFlags, TCertificateProblem> kMap[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, CERTIFICATE_PROBLEM_UNKNOWN_ISSUER},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, CERTIFICATE_PROBLEM_WRONG_HOST},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, CERTIFICATE_PROBLEM_NOT_YET_VALID},
      {G_TLS_CERTIFICATE_EXPIRED, CERTIFICATE_PROBLEM_EXPIRED},
      {G_TLS_CERTIFICATE_REVOKED, CERTIFICATE_PROBLEM_REVOKED},
      {G_TLS_CERTIFICATE_INSECURE, CERTIFICATE_PROBLEM_INSECURE_ALGORITHM},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, CERTIFICATE_PROBLEM_OTHER},
  };
  unsigned problems = 0;
  for (const auto& [flag, problem] : kMap)
    if (aFlags & flag) problems |= problem;
  // Flags this GLib does not know yet still count as a problem.
  if (aFlags & ~G_TLS_CERTIFICATE_VALIDATE_ALL) problems |= CERTIFICATE_PROBLEM_OTHER;
  return problems;
}

// Empty when there is no certificate or no DER. CertificateInfoOf's fingerprints carry colons, so
// the two spellings must not be compared directly.
std::string CertificateSha256(GTlsCertificate* aCertificate) {
  GByteArray* der = aCertificate ? DerOf(aCertificate) : nullptr;
  if (!der) return "";
  const TFingerprint sha256 = TFingerprint::Of(G_CHECKSUM_SHA256, der->data, der->len);
  g_byte_array_unref(der);
  return sha256.Hex();
}
