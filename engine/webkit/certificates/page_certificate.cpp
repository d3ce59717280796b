/*
 * Holds the certificate refused in the current navigation and describes it in preference to that
 * of the loaded page. PageRefused records the refusal, then looks for an exception that lets the
 * load be tried again. While the refusal is held, Trust can turn it into an exception; a new load
 * or a commit drops it.
 */
#include "engine/webkit/certificates/page_certificate.h"

#include "certificates/certificate_exceptions.h"
#include "certificates/fingerprint.h"
#include "common/address.h"
#include "engine/webkit/certificates/certificate_fields.h"
#include "engine/wv_browser.h"

namespace {

// Only https pages have a certificate to show.
TAddress AddressOf(const std::string& aUri) { return ParseAddress(aUri).value_or(TAddress{}); }

}  // namespace

TWebKitPageCertificate::TWebKitPageCertificate(TWebKitHost& aHost, TCertificateExceptions& aExceptions)
    : FHost(aHost), FExceptions(aExceptions) {}

// The only place that gives back the navigation's one allowance; a commit leaves it spent.
void TWebKitPageCertificate::MainLoadStarted() {
  FRefusedUri.clear();
  FRefused.reset();
  FRefusedFlags = static_cast<GTlsCertificateFlags>(0);
  FAllowedInNavigation = false;
}

bool TWebKitPageCertificate::PageRefused(const char* aUri, GTlsCertificate* aCertificate, GTlsCertificateFlags aFlags) {
  // Recorded before any decision, because PageCertificate and Trust work from these fields when
  // the answer is false.
  FRefusedUri = aUri ? aUri : "";
  FRefused = GRef<GTlsCertificate>::Ref(aCertificate);
  FRefusedFlags = aFlags;
  const std::string host = AddressOf(FRefusedUri).Host;
  if (FAllowedInNavigation || !aCertificate || host.empty() || !FHost.Session()) return false;
  if (!FExceptions.Trusts(host, CertificateSha256(aCertificate))) return false;
  // Remembered from an earlier run, or trusted earlier in this one: the
  // engine's allowance lasts for the session, which may be younger.
  webkit_network_session_allow_tls_certificate_for_host(FHost.Session(), aCertificate, host.c_str());
  // Spent only when an exception matched; a further refusal in the same navigation then returns
  // false above.
  FAllowedInNavigation = true;
  return true;
}

// FRefusedFlags may stay, as it is read only while FRefused is set.
void TWebKitPageCertificate::MainLoadCommitted() {
  FRefusedUri.clear();
  FRefused.reset();
}

// Leaves State to the caller, since the same fields serve refused and loaded pages.
TPageCertificate TWebKitPageCertificate::Describe(const std::string& aUri, GTlsCertificate* aCertificate,
                                               GTlsCertificateFlags aFlags) const {
  TPageCertificate page;
  page.Uri = aUri;
  page.Host = AddressOf(aUri).Host;
  page.Chain = CertificateChainOf(aCertificate);
  page.Problems = CertificateProblemsOf(aFlags);
  return page;
}

TPageCertificate TWebKitPageCertificate::PageCertificate() const {
  if (FRefused) {
    TPageCertificate page = Describe(FRefusedUri, FRefused.get(), FRefusedFlags);
    page.State = TPageCertificate::TState::Failed;
    const std::set<std::string> trusted = FExceptions.TrustedFor(page.Host);
    // Filled only when the host has exceptions but none for this certificate, that is, when it
    // differs from what was trusted. With several, the first in the set's sort order is shown, not
    // the latest.
    if (!trusted.empty() && !trusted.count(CertificateSha256(FRefused.get())))
      page.ExceptionSha256 = TFingerprint::Parse(*trusted.begin()).Colon();
    return page;
  }
  const std::string uri = FHost.Browser().Source();
  const TAddress address = AddressOf(uri);
  if (address.Scheme == "http") {
    TPageCertificate page;
    page.State = TPageCertificate::TState::NotSecure;
    page.Uri = uri;
    page.Host = address.Host;
    return page;
  }
  // Borrowed from the view, so it is not released here.
  GTlsCertificate* certificate = nullptr;
  GTlsCertificateFlags flags = static_cast<GTlsCertificateFlags>(0);
  if (address.Scheme != "https" || !FHost.View() ||
      !webkit_web_view_get_tls_info(FHost.View(), &certificate, &flags) || !certificate) {
    TPageCertificate page;
    page.Uri = uri;
    return page;
  }
  TPageCertificate page = Describe(uri, certificate, flags);
  page.State = TPageCertificate::TState::Secure;
  // Loaded with problems while errors are not ignored: only an exception lets that through.
  page.TrustedByException = flags != 0 && !FHost.Browser().IgnoreCertificateErrors() &&
                            FExceptions.Trusts(page.Host, CertificateSha256(certificate));
  return page;
}

bool TWebKitPageCertificate::Trust(const std::string& aHost, const std::string& aSha256, bool aRemember) {
  if (!FRefused || !FHost.Session()) return false;
  const std::string host = NormalizeHost(aHost);
  if (host.empty() || host != AddressOf(FRefusedUri).Host) return false;
  const std::string sha256 = CertificateSha256(FRefused.get());
  // Parse and Hex bring the caller's spelling to that of CertificateSha256. The comparison ties
  // the consent to the certificate held now, which another navigation may have replaced since the
  // user was shown one.
  if (TFingerprint::Parse(aSha256).Hex() != sha256) return false;
  webkit_network_session_allow_tls_certificate_for_host(FHost.Session(), FRefused.get(), host.c_str());
  return FExceptions.Trust(host, sha256, aRemember);
}

bool TWebKitPageCertificate::Forget() { return FExceptions.Forget(); }
