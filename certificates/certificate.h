// The certificate window's words for a page's certificate: its problems,
// its validity, its dates, and its PEM text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/page_certificate.h"

// The problems in words, in a fixed order; empty for none.
std::vector<std::string> CertificateProblemTexts(unsigned aProblems);
// "expired", "not yet valid", or "" while aNow lies within the validity.
std::string CertificateValidityWords(const TCertificateInfo& aInfo, std::int64_t aNow);
// A local date and time, "2026-12-16 07:05:09 CET".
std::string FormatLocalDateTime(std::int64_t aSecondsSinceEpoch);
// The leaf, or the whole chain leaf first, as PEM blocks.
std::string CertificatePem(const TPageCertificate& aPage, bool aWholeChain);
