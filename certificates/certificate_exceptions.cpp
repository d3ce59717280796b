/*
 * Keeps pairs of host and certificate fingerprint that are to be trusted, for the current run and
 * optionally in a text file closed by a checksum line. Trust puts each valid pair in FRun and,
 * when asked to remember it, also in FRemembered, which Save writes out; lookups consult both
 * sets. FBase holds the entries last read from or written to the file, so Save can tell this
 * process's own changes from another's. Load therefore has to run before the remembered pairs
 * count, and it discards remembered pairs not yet saved.
 */
#include "certificates/certificate_exceptions.h"

#include <cerrno>
#include <sstream>

#include <glib.h>
#include <glib/gstdio.h>

#include "certificates/fingerprint.h"
#include "common/address.h"
#include "common/file_lock.h"

namespace {

// Parse compares the first line with this exactly, so changing the text makes it refuse files
// already written.
constexpr const char* kHeader = "quillet-certificate-exceptions 1";
constexpr const char* kCheckPrefix = "check sha256:";
constexpr const char* kPinPrefix = "sha256:";

std::string Sha256Hex(const std::string& aText) {
  g_autofree char* hex = g_compute_checksum_for_string(G_CHECKSUM_SHA256, aText.data(), static_cast<gssize>(aText.size()));
  return hex ? hex : "";
}

// Without spaces, line breaks or capitals, a host can't break the "host pin" line format, and it
// has a single spelling in the sets.
bool WellFormedHost(const std::string& aHost) {
  if (aHost.empty() || aHost.size() > 253) return false;
  for (char c : aHost)
    if (!(g_ascii_islower(c) || g_ascii_isdigit(c) || c == '.' || c == '-' || c == ':' || c == '_')) return false;
  return true;
}

bool WellFormedPin(const std::string& aPin) {
  if (aPin.size() != 64) return false;
  for (char c : aPin)
    if (!(g_ascii_isdigit(c) || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

TCertificateExceptions::TCertificateExceptions(std::string aFileName, TDebugLine aDebug)
    : FFileName(std::move(aFileName)), FDebug(std::move(aDebug)) {}

void TCertificateExceptions::Debug(const std::string& aLine) const {
  if (FDebug) FDebug(aLine);
}

// The checksum covers the header and entry lines with their line breaks, but not the check line
// itself. With no entries the result is still two lines, never an empty file.
std::string TCertificateExceptions::Serialize(const TEntries& aEntries) {
  std::string body = std::string(kHeader) + "\n";
  for (const auto& [host, pin] : aEntries) body += host + " " + kPinPrefix + pin + "\n";
  return body + kCheckPrefix + Sha256Hex(body) + "\n";
}

bool TCertificateExceptions::Parse(const std::string& aContent, TEntries& aEntries, std::string& aWhy) {
  aEntries.clear();
  // Searches from the end, because the check line comes last; it must also start a line. The exact
  // comparison below then refuses anything after it, even an extra line break.
  const std::size_t checkAt = aContent.rfind(kCheckPrefix);
  if (checkAt == std::string::npos || (checkAt > 0 && aContent[checkAt - 1] != '\n')) {
    aWhy = "no check line";
    return false;
  }
  const std::string body = aContent.substr(0, checkAt);
  if (aContent.substr(checkAt) != std::string(kCheckPrefix) + Sha256Hex(body) + "\n") {
    aWhy = "the check line does not match the content";
    return false;
  }
  std::istringstream lines(body);
  std::string line;
  if (!std::getline(lines, line) || line != kHeader) {
    aWhy = "unknown header";
    return false;
  }
  // Collected apart from aEntries, so one bad line leaves the caller with an empty set instead of
  // half a list.
  TEntries entries;
  while (std::getline(lines, line)) {
    const std::size_t space = line.find(' ');
    const std::string host = line.substr(0, space);
    const std::string pin = space == std::string::npos ? "" : line.substr(space + 1);
    // The prefix test comes before substr(7), which would throw on a shorter string; 7 is the
    // length of "sha256:".
    if (!WellFormedHost(host) || pin.rfind(kPinPrefix, 0) != 0 || !WellFormedPin(pin.substr(7))) {
      aWhy = "a line is not a host and a pin";
      return false;
    }
    entries.emplace(host, pin.substr(7));
  }
  aEntries = std::move(entries);
  return true;
}

namespace {

// The file's entries; false with aWhy when it is there but not as written.
bool ReadEntries(const std::string& aFileName, TCertificateExceptions::TEntries& aEntries, std::string& aWhy) {
  aEntries.clear();
  g_autofree char* content = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(aFileName.c_str(), &content, &length, &error)) {
    const bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    aWhy = error->message;
    g_error_free(error);
    // A missing file counts as a successful read of no entries, while any other read error is a
    // failure.
    return missing;
  }
  if (length == 0) {
    aWhy = "the file is empty";
    return false;
  }
  return TCertificateExceptions::Parse(std::string(content, length), aEntries, aWhy);
}

}  // namespace

void TCertificateExceptions::Load() {
  FRemembered.clear();
  FBase.clear();
  FLoadProblem.clear();
  if (FFileName.empty()) return;
  std::string why;
  if (!ReadEntries(FFileName, FRemembered, why)) {
    Debug("Certificate exceptions ignored (" + why + "): " + FFileName);
    FLoadProblem = "The remembered certificate exceptions could not be read (" + why +
                   "); every certificate they trusted is refused again until it is trusted anew.";
  }
  FBase = FRemembered;
}

bool TCertificateExceptions::Trust(const std::string& aHost, const std::string& aSha256, bool aRemember) {
  const std::string host = NormalizeHost(aHost);
  const std::string pin = TFingerprint::Parse(aSha256).Hex();
  // Checked after normalizing, so whatever enters the sets can be written by Serialize and
  // accepted again by Parse.
  if (!WellFormedHost(host) || !WellFormedPin(pin)) return false;
  // Entered before any saving, so the pair is trusted for this run even when Save fails and false
  // is returned.
  FRun.emplace(host, pin);
  if (!aRemember) return true;
  FRemembered.emplace(host, pin);
  return Save();
}

bool TCertificateExceptions::Trusts(const std::string& aHost, const std::string& aSha256) const {
  const auto entry = std::make_pair(NormalizeHost(aHost), TFingerprint::Parse(aSha256).Hex());
  return FRun.count(entry) || FRemembered.count(entry);
}

bool TCertificateExceptions::Remembered(const std::string& aHost, const std::string& aSha256) const {
  return FRemembered.count({NormalizeHost(aHost), TFingerprint::Parse(aSha256).Hex()}) > 0;
}

std::set<std::string> TCertificateExceptions::TrustedFor(const std::string& aHost) const {
  const std::string host = NormalizeHost(aHost);
  // A host may have several pins; one held in both sets is returned once.
  std::set<std::string> pins;
  for (const auto* entries : {&FRun, &FRemembered})
    for (const auto& [h, pin] : *entries)
      if (h == host) pins.insert(pin);
  return pins;
}

bool TCertificateExceptions::Forget() {
  FRun.clear();
  FRemembered.clear();
  FBase.clear();
  if (FFileName.empty()) return true;
  TFileLock lock(FFileName);
  if (g_remove(FFileName.c_str()) != 0 && errno != ENOENT) {
    Debug("Certificate exceptions not removed: " + FFileName + " (" + g_strerror(errno) + ")");
    return false;
  }
  return true;
}

// Through a temporary file renamed over the old one, readable by the user
// only; under the lock, merged with what another process wrote meanwhile.
bool TCertificateExceptions::Save() {
  if (FFileName.empty()) return true;
  // Held from the read through the write, so that no other holder of the lock can write between
  // them and have its entries lost.
  TFileLock lock(FFileName);
  if (!lock.Held()) {
    Debug("Certificate exceptions not saved: " + lock.Problem());
    return false;
  }
  TEntries merged;
  std::string why;
  // An unreadable file is replaced, starting from the entries last known to be in it.
  if (!ReadEntries(FFileName, merged, why)) merged = FBase;
  // Adds only what is new here since FBase. With FBase {A}, FRemembered {A, B} and a file of {A,
  // C}, the result is {A, B, C}; had the file been removed meanwhile, it would be {B}, so A does
  // not come back.
  for (const auto& entry : FRemembered)
    if (!FBase.count(entry)) merged.insert(entry);
  for (const auto& entry : FBase)
    if (!FRemembered.count(entry)) merged.erase(entry);
  const std::string content = Serialize(merged);
  GError* error = nullptr;
  if (!g_file_set_contents_full(FFileName.c_str(), content.data(), static_cast<gssize>(content.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    Debug("Certificate exceptions not saved: " + std::string(error->message));
    g_error_free(error);
    return false;
  }
  // Reached only after a successful write. After a failure the new pair stays in FRemembered but
  // not in FBase, so the next Save tries it again.
  FRemembered = FBase = merged;
  return true;
}
