/*
 * Turns what is known about a page's certificate into display text: problem bits into sentences,
 * validity bounds and times into words, a chain into PEM. The functions share no state and return
 * an empty result when there is nothing to show.
 */
#include "certificates/certificate.h"

#include <cctype>

#include <glib.h>

std::vector<std::string> CertificateProblemTexts(unsigned aProblems) {
  // The table order is the output order: a mask with the expired and wrong-host bits gives the
  // wrong-host sentence first.
  static constexpr std::pair<unsigned, const char*> kTexts[] = {
      {CERTIFICATE_PROBLEM_UNKNOWN_ISSUER, "The issuer is unknown: nobody you trust vouches for this certificate."},
      {CERTIFICATE_PROBLEM_WRONG_HOST, "The certificate is not made out to this host name."},
      {CERTIFICATE_PROBLEM_EXPIRED, "The certificate has expired."},
      {CERTIFICATE_PROBLEM_NOT_YET_VALID, "The certificate is not yet valid."},
      {CERTIFICATE_PROBLEM_REVOKED, "The certificate has been revoked."},
      {CERTIFICATE_PROBLEM_INSECURE_ALGORITHM, "The certificate uses an insecure algorithm."},
      {CERTIFICATE_PROBLEM_OTHER, "The certificate could not be verified for another reason."},
  };
  std::vector<std::string> texts;
  for (const auto& [bit, text] : kTexts)
    if (aProblems & bit) texts.emplace_back(text);
  return texts;
}

std::string CertificateValidityWords(const TCertificateInfo& aInfo, std::int64_t aNow) {
  // Both bounds count as valid: with 100 to 200, 99 is not yet valid, 200 gives "" and 201 is
  // expired.
  if (aNow > aInfo.NotAfter) return "expired";
  if (aNow < aInfo.NotBefore) return "not yet valid";
  return "";
}

std::string FormatLocalDateTime(std::int64_t aSecondsSinceEpoch) {
  // Null when the seconds lie outside GDateTime's range.
  GDateTime* utc = g_date_time_new_from_unix_utc(aSecondsSinceEpoch);
  if (!utc) return "";
  GDateTime* local = g_date_time_to_local(utc);
  g_date_time_unref(utc);
  if (!local) return "";
  g_autofree char* text = g_date_time_format(local, "%Y-%m-%d %H:%M:%S %Z");
  g_date_time_unref(local);
  return text ? text : "";
}

std::string CertificatePem(const TPageCertificate& aPage, bool aWholeChain) {
  std::string pem;
  for (const auto& certificate : aPage.Chain) {
    pem += certificate.Pem;
    // Keeps the next block's BEGIN line from joining this one's last line.
    if (!pem.empty() && pem.back() != '\n') pem += '\n';
    if (!aWholeChain) break;
  }
  return pem;
}
