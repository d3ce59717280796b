// The page's certificate and the user's exceptions, as the certificate
// window sees them: what the page shown (or the page refused) presented, and
// the commands that trust or forget.
#pragma once
#include <string>

#include "engine/page_certificate.h"

class TPageCertificates {
 public:
  // The certificate of the page shown or, when the last navigation was
  // refused for its certificate, of the page refused.
  virtual TPageCertificate PageCertificate() const = 0;
  // Trusts the certificate the last navigation was refused for, for aHost
  // only, when its SHA-256 fingerprint is aSha256: for this run, and with
  // aRemember in the profile too. False when that is not the certificate
  // refused for that host, or (with aRemember) it could not be kept.
  virtual bool Trust(const std::string& aHost, const std::string& aSha256, bool aRemember) = 0;
  // Drops every exception; false when the profile's copy could not be removed.
  virtual bool Forget() = 0;

 protected:
  ~TPageCertificates() = default;
};
