/*
 * Decides whether a failed load gets one of Quillet's own pages, and fills in and shows that page.
 * ReplacesErrorPage sorts the error: a content rule's refusal while offline goes to ShowOffline, a
 * TLS error to ShowCertificate, and for the rest it returns false and shows nothing. Both pages
 * are described in a TErrorPageText, turned into markup by ErrorPageHtml and handed to the host.
 * FOfflineFailure carries the offline case over to AfterNavigationCompleted, unless a new main
 * load clears it first.
 */
#include "engine/webkit/page/error_pages.h"

#include <utility>

#include "certificates/certificate.h"
#include "engine/webkit/page/error_page_html.h"
#include "engine/wv_browser.h"

namespace {

// The engine's code for a load a content rule refused; its public list of
// policy errors ends before it.
constexpr int kBlockedByContentRule = 104;

std::string HostOf(const std::string& aUri) {
  g_autoptr(GUri) uri = g_uri_parse(aUri.c_str(), G_URI_FLAGS_NONE, nullptr);
  const char* host = uri ? g_uri_get_host(uri) : nullptr;
  return host && *host ? host : aUri;
}

// One sentence per problem of the certificate, in words a user can act on.
std::vector<std::string> ProblemWords(const TPageCertificate& aPage) {
  // The first certificate of the chain is taken as the site's own. With an empty chain the
  // sentences about dates leave the date out.
  const TCertificateInfo* leaf = aPage.Chain.empty() ? nullptr : &aPage.Chain.front();
  std::vector<std::string> words;
  // Problems is a set of bits, each tested by itself: an expired certificate for the wrong host
  // gives two sentences, in the order of the tests here.
  if (aPage.Problems & CERTIFICATE_PROBLEM_EXPIRED)
    words.push_back(leaf ? "It has expired: it was valid until " + FormatLocalDateTime(leaf->NotAfter) + "."
                         : "It has expired.");
  if (aPage.Problems & CERTIFICATE_PROBLEM_NOT_YET_VALID)
    words.push_back(leaf ? "It is not valid yet: it is valid from " + FormatLocalDateTime(leaf->NotBefore) + "."
                         : "It is not valid yet.");
  if (aPage.Problems & CERTIFICATE_PROBLEM_WRONG_HOST)
    words.push_back("It was issued for another host, not for " + aPage.Host + ".");
  if (aPage.Problems & CERTIFICATE_PROBLEM_UNKNOWN_ISSUER)
    words.push_back("It is not signed by a known certificate authority (it may be self-signed).");
  if (aPage.Problems & CERTIFICATE_PROBLEM_REVOKED) words.push_back("Its issuer has revoked it.");
  if (aPage.Problems & CERTIFICATE_PROBLEM_INSECURE_ALGORITHM)
    words.push_back("It is signed with an algorithm that is no longer safe.");
  if (aPage.Problems & CERTIFICATE_PROBLEM_OTHER) words.push_back("It could not be verified for another reason.");
  return words;
}

}  // namespace

// Both arguments must be non-null: the address goes straight into a string and the error's domain
// is read without a check.
bool TWebKitErrorPages::ReplacesErrorPage(const char* aFailingUri, const GError* aError) {
  const std::string uri = aFailingUri;
  // While offline every network load is refused by the offline rule, which
  // the engine reports as a content blocker's refusal.
  if (g_error_matches(aError, WEBKIT_POLICY_ERROR, kBlockedByContentRule) &&
      FHost.Browser().Offline())
    return ShowOffline(uri);
  if (aError->domain == G_TLS_ERROR) {
    ShowCertificate(uri, aError);
    return true;
  }
  // Also reached by a content rule's refusal while Quillet is online, since the offline test needs
  // both conditions.
  return false;
}

bool TWebKitErrorPages::ShowOffline(const std::string& aUri) {
  FOfflineFailure = true;
  TErrorPageText page;
  page.Kind = "offline";
  page.Heading = "Quillet is offline";
  page.Address = aUri;
  page.Paragraphs = {
      "This page was not loaded because Quillet is in offline mode: nothing is fetched from the network "
      "until offline mode is turned off.",
      "To load the page, turn off \"Offline\" in the command menu, then try again."};
  page.LinkLabel = "Try again";
  FHost.ShowOwnPage(ErrorPageHtml(page), aUri);
  return true;
}

void TWebKitErrorPages::ShowCertificate(const std::string& aUri, const GError* aError) {
  // The refused certificate, when the engine said which (it does not always).
  TPageCertificates* certificates = FHost.Browser().Certificates();
  const TPageCertificate certificate = certificates ? certificates->PageCertificate() : TPageCertificate{};
  // The stored certificate may belong to another load, so its details count only when it failed
  // and its address is exactly the one that failed now. Otherwise the host is taken from the
  // address and the text from the engine's error.
  const bool known = certificate.State == TPageCertificate::TState::Failed && certificate.Uri == aUri;
  const std::string host = known && !certificate.Host.empty() ? certificate.Host : HostOf(aUri);
  TErrorPageText page;
  page.Kind = "certificate";
  page.Heading = "The certificate of " + host + " is not trusted";
  page.Address = aUri;
  // A failed certificate without any problem bit would leave an empty list under a sentence ending
  // in a colon, so it takes the other branch too.
  if (known && certificate.Problems != 0) {
    page.Paragraphs.push_back("Quillet did not load this page because the certificate the server presented "
                              "cannot be trusted for " + host + ":");
    page.Items = ProblemWords(certificate);
  } else {
    page.Paragraphs.push_back("Quillet did not load this page because the secure connection to " + host +
                              " failed: " + (aError->message ? aError->message : "") + ".");
  }
  page.After = {
      "Someone may be posing as " + host + ", or the site may be misconfigured.",
      "\"Page certificate...\" in the command menu shows the certificate. If you know it is the right one for " +
          host + ", you can trust it for this host there, and the page loads."};
  FHost.ShowOwnPage(ErrorPageHtml(page), aUri);
}

void TWebKitErrorPages::AfterNavigationCompleted() {
  // Reading the flag also clears it, so one offline failure puts up the notice once.
  if (std::exchange(FOfflineFailure, false)) FHost.ShowStatusText(kOfflineStatus);
}
