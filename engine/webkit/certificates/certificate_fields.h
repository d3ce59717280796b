// The fields of the engine's certificates as plain data: GLib's certificate
// properties for what it offers, GnuTLS for the rest, GLib's checksums for
// the fingerprints.
#pragma once
#include <string>
#include <vector>

#include <gio/gio.h>

#include "certificates/certificate.h"

TCertificateInfo CertificateInfoOf(GTlsCertificate* aCertificate);
// The certificate and the issuers the server sent with it, leaf first.
std::vector<TCertificateInfo> CertificateChainOf(GTlsCertificate* aCertificate);
unsigned CertificateProblemsOf(GTlsCertificateFlags aFlags);
// Lower-case hexadecimal without separators, as the exceptions keep it.
std::string CertificateSha256(GTlsCertificate* aCertificate);
