/*
 * Builds X.509 certificates with GnuTLS and reads them back through the openssl program. Make
 * generates a new key, fills in the fields, signs, and then exports certificate and key as PEM and
 * writes the certificate to the scratch folder. Check turns GnuTLS errors into exceptions, and
 * TCrt and TKey release their handles when one is thrown. OpensslView parses what openssl prints
 * about a file, which gives tests a second opinion on the same certificate.
 */
#include "tests/support/test_certificates.h"

#include <arpa/inet.h>

#include <ctime>
#include <sstream>
#include <stdexcept>

#include <glib.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

namespace {

// GnuTLS returns negative codes for errors, so zero and positive results pass.
void Check(int aResult, const char* aWhat) {
  if (aResult < 0) throw std::runtime_error(std::string("test certificate, ") + aWhat + ": " + gnutls_strerror(aResult));
}

// Copies the exported bytes and frees GnuTLS's buffer; aDatum must not be read again until another
// export fills it.
std::string Take(gnutls_datum_t& aDatum) {
  std::string text(reinterpret_cast<const char*>(aDatum.data), aDatum.size);
  gnutls_free(aDatum.data);
  return text;
}

struct TCrt {
  TCrt() { Check(gnutls_x509_crt_init(&Crt), "init"); }
  ~TCrt() { gnutls_x509_crt_deinit(Crt); }
  gnutls_x509_crt_t Crt = nullptr;
};

struct TKey {
  TKey() { Check(gnutls_x509_privkey_init(&Key), "key init"); }
  ~TKey() { gnutls_x509_privkey_deinit(Key); }
  gnutls_x509_privkey_t Key = nullptr;
};

// Borrows the bytes without copying, so aText must outlive the datum.
gnutls_datum_t DatumOf(const std::string& aText) {
  return {reinterpret_cast<unsigned char*>(const_cast<char*>(aText.data())), static_cast<unsigned>(aText.size())};
}

}  // namespace

TTestCertificate TTestCertificates::Make(const TTestCertificateRequest& aRequest, const TTestCertificate* aIssuer) {
  TKey key;
  Check(gnutls_x509_privkey_generate(key.Key, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0),
        "key");
  TCrt crt;
  Check(gnutls_x509_crt_set_version(crt.Crt, 3), "version");
  // The count makes serials of one object differ until it wraps at 256, and the random byte helps
  // tell objects and runs apart. The first byte is below 0x80, which keeps the number positive.
  // The same increment numbers the file below.
  const unsigned char serial[] = {0x1A, 0x2B, static_cast<unsigned char>(++FCount), 0x3C,
                                  static_cast<unsigned char>(g_random_int_range(0, 256))};
  Check(gnutls_x509_crt_set_serial(crt.Crt, serial, sizeof serial), "serial");
  const char* error = nullptr;
  Check(gnutls_x509_crt_set_dn(crt.Crt, ("CN=" + aRequest.CommonName + ",O=Quillet Tests").c_str(), &error), "name");
  const std::time_t now = std::time(nullptr);
  // Both offsets count from the same moment. The defaults, -3600 and 172800, give an hour in the
  // past to two days ahead; a negative ValidUntil makes an expired certificate.
  Check(gnutls_x509_crt_set_activation_time(crt.Crt, now + aRequest.ValidFrom), "from");
  Check(gnutls_x509_crt_set_expiration_time(crt.Crt, now + aRequest.ValidUntil), "until");
  Check(gnutls_x509_crt_set_key(crt.Crt, key.Key), "public key");
  // The append flag keeps the names already added; without it each would replace the one before.
  for (const auto& name : aRequest.DnsNames)
    Check(gnutls_x509_crt_set_subject_alt_name(crt.Crt, GNUTLS_SAN_DNSNAME, name.data(),
                                               static_cast<unsigned>(name.size()), GNUTLS_FSAN_APPEND),
          "DNS name");
  for (const auto& address : aRequest.IpAddresses) {
    unsigned char bytes[16];
    const bool v6 = address.find(':') != std::string::npos;
    if (inet_pton(v6 ? AF_INET6 : AF_INET, address.c_str(), bytes) != 1) throw std::runtime_error("bad address");
    Check(gnutls_x509_crt_set_subject_alt_name(crt.Crt, GNUTLS_SAN_IPADDRESS, bytes, v6 ? 16 : 4, GNUTLS_FSAN_APPEND),
          "IP address");
  }
  // The -1 sets no limit on the length of the chain below an authority.
  Check(gnutls_x509_crt_set_basic_constraints(crt.Crt, aRequest.IsAuthority ? 1 : 0, -1), "constraints");
  if (aRequest.IsAuthority) {
    Check(gnutls_x509_crt_set_key_usage(crt.Crt, GNUTLS_KEY_KEY_CERT_SIGN | GNUTLS_KEY_CRL_SIGN), "usage");
  } else {
    Check(gnutls_x509_crt_set_key_usage(crt.Crt, GNUTLS_KEY_DIGITAL_SIGNATURE), "usage");
    Check(gnutls_x509_crt_set_key_purpose_oid(crt.Crt, GNUTLS_KP_TLS_WWW_SERVER, 0), "purpose");
  }
  // The id is derived from the public key, and certificates signed by this one copy it as their
  // authority key id.
  unsigned char keyId[64];
  std::size_t keyIdSize = sizeof keyId;
  Check(gnutls_x509_crt_get_key_id(crt.Crt, 0, keyId, &keyIdSize), "key id");
  Check(gnutls_x509_crt_set_subject_key_id(crt.Crt, keyId, keyIdSize), "subject key id");

  // The signature covers the fields, so signing comes after all of them are set. The issuer is
  // loaded again from its PEM texts, which must hold both certificate and key.
  if (aIssuer) {
    TCrt issuer;
    TKey issuerKey;
    const gnutls_datum_t issuerPem = DatumOf(aIssuer->CertificatePem);
    const gnutls_datum_t issuerKeyPem = DatumOf(aIssuer->KeyPem);
    Check(gnutls_x509_crt_import(issuer.Crt, &issuerPem, GNUTLS_X509_FMT_PEM), "issuer");
    Check(gnutls_x509_privkey_import(issuerKey.Key, &issuerKeyPem, GNUTLS_X509_FMT_PEM), "issuer key");
    unsigned char authorityId[64];
    std::size_t authorityIdSize = sizeof authorityId;
    Check(gnutls_x509_crt_get_subject_key_id(issuer.Crt, authorityId, &authorityIdSize, nullptr), "issuer key id");
    Check(gnutls_x509_crt_set_authority_key_id(crt.Crt, authorityId, authorityIdSize), "authority key id");
    Check(gnutls_x509_crt_sign2(crt.Crt, issuer.Crt, issuerKey.Key, GNUTLS_DIG_SHA256, 0), "sign");
  } else {
    Check(gnutls_x509_crt_sign2(crt.Crt, crt.Crt, key.Key, GNUTLS_DIG_SHA256, 0), "self-sign");
  }

  TTestCertificate made;
  gnutls_datum_t out{};
  Check(gnutls_x509_crt_export2(crt.Crt, GNUTLS_X509_FMT_PEM, &out), "export");
  made.CertificatePem = Take(out);
  Check(gnutls_x509_privkey_export2(key.Key, GNUTLS_X509_FMT_PEM, &out), "key export");
  made.KeyPem = Take(out);
  // The first certificate is cert-1.pem. The file lasts as long as the scratch folder, that is, as
  // long as this object.
  made.File = FFolder / ("cert-" + std::to_string(FCount) + ".pem");
  WriteFile(made.File, made.CertificatePem);
  return made;
}

TOpensslView OpensslView(const std::string& aFile) {
  // Started without a shell, so the path needs no quoting.
  const gchar* argv[] = {"openssl", "x509", "-in", aFile.c_str(), "-noout", "-nameopt", "RFC2253",
                         "-subject", "-issuer", "-serial", "-dateopt", "iso_8601", "-startdate", "-enddate",
                         "-fingerprint", "-sha256", nullptr};
  g_autofree char* out = nullptr;
  int status = 0;
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr,
                    &status, nullptr) ||
      !g_spawn_check_wait_status(status, nullptr))
    throw std::runtime_error("openssl x509 failed on " + aFile);
  // Changes "2030-01-31 12:00:00Z" to the form with a T and returns Unix seconds, or -1 when the
  // text cannot be parsed.
  auto unixTime = [](std::string aText) -> std::int64_t {
    for (auto& c : aText)
      if (c == ' ') c = 'T';
    GDateTime* time = g_date_time_new_from_iso8601(aText.c_str(), nullptr);
    if (!time) return -1;
    const std::int64_t seconds = g_date_time_to_unix(time);
    g_date_time_unref(time);
    return seconds;
  };
  TOpensslView view;
  std::istringstream lines(out ? out : "");
  std::string line;
  while (std::getline(lines, line)) {
    // Split at the first equals sign only: "subject=CN=a" gives "subject" and "CN=a".
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq), value = line.substr(eq + 1);
    if (name == "subject") view.Subject = value;
    else if (name == "issuer") view.Issuer = value;
    else if (name == "serial") view.Serial = value;
    else if (name == "notBefore") view.NotBefore = unixTime(value);
    else if (name == "notAfter") view.NotAfter = unixTime(value);
    else if (name == "sha256 Fingerprint" || name == "SHA256 Fingerprint") view.Sha256 = value;
  }
  return view;
}
