// The page's certificate on WebKitGTK: the TLS information of the page shown,
// the certificate of a page refused, and the user's exceptions, which become
// the network session's per-host allowances. Reporting refusals is
// TWebKitCertificates' work; it hands each refused page here first.
#pragma once
#include <string>

#include <webkit/webkit.h>

#include "certificates/certificate.h"
#include "engine/page_certificates.h"
#include "engine/webkit/glib/gobject_ptr.h"
#include "engine/webkit/webkit_host.h"

class TCertificateExceptions;

class TWebKitPageCertificate final : public TWebKitPart, public TPageCertificates {
 public:
  TWebKitPageCertificate(TWebKitHost& aHost, TCertificateExceptions& aExceptions);

  // A new navigation: what was refused before is no longer the page's.
  void MainLoadStarted() override;
  // A page loaded after all (through an exception) is no longer the refused one.
  void MainLoadCommitted() override;
  // The engine refused the page for its certificate. True when an exception
  // of the user trusts exactly that certificate for that host: the session
  // now allows it and the caller loads the page again instead of reporting.
  bool PageRefused(const char* aUri, GTlsCertificate* aCertificate, GTlsCertificateFlags aFlags);

  TPageCertificate PageCertificate() const override;
  bool Trust(const std::string& aHost, const std::string& aSha256, bool aRemember) override;
  bool Forget() override;

 private:
  TPageCertificate Describe(const std::string& aUri, GTlsCertificate* aCertificate, GTlsCertificateFlags aFlags) const;

  TWebKitHost& FHost;
  TCertificateExceptions& FExceptions;
  std::string FRefusedUri;
  GRef<GTlsCertificate> FRefused;
  GTlsCertificateFlags FRefusedFlags = static_cast<GTlsCertificateFlags>(0);
  // One allowance and reload per navigation: a refusal after it is final.
  bool FAllowedInNavigation = false;
};
