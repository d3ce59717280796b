// A certificate's fingerprint: the digest of its DER bytes. Kept as lower-case
// hexadecimal (the spelling the exceptions file stores and compares) and shown
// as upper-case pairs joined by colons ("AB:CD:..."), as the certificate
// window shows it; either spelling reads back into the same value.
#pragma once
#include <cstddef>
#include <string>

#include <glib.h>

class TFingerprint {
 public:
  TFingerprint() = default;
  // The digest of aLength bytes at aBytes.
  static TFingerprint Of(GChecksumType aType, const unsigned char* aBytes, std::size_t aLength);
  // Either spelling, blanks and colons ignored; empty when not hexadecimal.
  static TFingerprint Parse(const std::string& aText);

  bool Empty() const { return FHex.empty(); }
  const std::string& Hex() const { return FHex; }  // "abcd..."
  std::string Colon() const;                       // "AB:CD:..."
  bool operator==(const TFingerprint&) const = default;

 private:
  std::string FHex;
};

// Bytes as upper-case hexadecimal pairs joined by colons, as fingerprints and
// serial numbers are shown.
std::string ColonHex(const unsigned char* aBytes, std::size_t aLength);
