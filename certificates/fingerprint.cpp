/*
 * Both ways of making a value, hashing bytes or reading text, end in the same lower-case digits,
 * so the defaulted comparison works whichever way each side was made.
 */
#include "certificates/fingerprint.h"

TFingerprint TFingerprint::Of(GChecksumType aType, const unsigned char* aBytes, std::size_t aLength) {
  TFingerprint fingerprint;
  g_autofree char* hex = g_compute_checksum_for_data(aType, aBytes, aLength);
  if (hex) fingerprint.FHex = hex;
  return fingerprint;
}

TFingerprint TFingerprint::Parse(const std::string& aText) {
  TFingerprint fingerprint;
  for (char c : aText) {
    if (c == ':' || c == ' ') continue;
    // One bad character discards the digits gathered so far: "AB:CX" gives an empty value, not
    // "abc".
    if (!g_ascii_isxdigit(c)) return {};
    fingerprint.FHex += g_ascii_tolower(c);
  }
  return fingerprint;
}

std::string TFingerprint::Colon() const {
  std::string text;
  for (std::size_t i = 0; i < FHex.size(); i += 2) {
    if (i) text += ':';
    text += g_ascii_toupper(FHex[i]);
    // Parse accepts an odd number of digits, so the last group may be short: "abc" becomes "AB:C".
    if (i + 1 < FHex.size()) text += g_ascii_toupper(FHex[i + 1]);
  }
  return text;
}

std::string ColonHex(const unsigned char* aBytes, std::size_t aLength) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < aLength; ++i) {
    if (i) text += ':';
    text += kDigits[aBytes[i] >> 4];
    text += kDigits[aBytes[i] & 0xF];
  }
  return text;
}
