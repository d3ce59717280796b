// The user's exceptions to certificate checks: one certificate (by its
// SHA-256 fingerprint) trusted for one host. Those trusted for this run live
// here only; remembered ones are also kept in a small file of the profile.
//
// The file is all or nothing: a line that does not parse, or a check line
// that does not match the content, makes the whole file count as empty (with
// a debug line and LoadProblem() in words for the user), so damage can only
// ever refuse, never trust; the next remembered exception writes it again.
//
// Another Quillet may run on the same profile: each save reads the file
// again under a lock and merges this run's changes into it.
#pragma once
#include <functional>
#include <set>
#include <string>
#include <utility>

class TCertificateExceptions {
 public:
  using TDebugLine = std::function<void(const std::string&)>;
  // An empty file name keeps nothing on disk (an ephemeral profile).
  explicit TCertificateExceptions(std::string aFileName = {}, TDebugLine aDebug = {});

  static constexpr const char* FileBaseName = "certificate-exceptions";

  // Reads the remembered exceptions; what the run trusted stays.
  void Load();
  // Why the file last loaded could not be read as written, for the user;
  // empty when it was (or was not there).
  const std::string& LoadProblem() const { return FLoadProblem; }
  // Trusts aSha256 for aHost in this run; with aRemember also in the file.
  // False when the host or fingerprint is not well formed, or the file could
  // not be written (the run's trust then stands, and the debug line says why).
  bool Trust(const std::string& aHost, const std::string& aSha256, bool aRemember);
  bool Trusts(const std::string& aHost, const std::string& aSha256) const;
  bool Remembered(const std::string& aHost, const std::string& aSha256) const;
  // Every fingerprint trusted for aHost, in the file's spelling.
  std::set<std::string> TrustedFor(const std::string& aHost) const;
  // Drops every exception, of this run and remembered; false when the file
  // could not be removed.
  bool Forget();
  bool Empty() const { return FRun.empty() && FRemembered.empty(); }
  const std::string& FileName() const { return FFileName; }

  // The file's content for these entries, and the entries of a file's
  // content (false, and nothing, when anything in it is wrong).
  using TEntries = std::set<std::pair<std::string, std::string>>;
  static std::string Serialize(const TEntries& aEntries);
  static bool Parse(const std::string& aContent, TEntries& aEntries, std::string& aWhy);

 private:
  bool Save();
  void Debug(const std::string& aLine) const;

  std::string FFileName;
  TDebugLine FDebug;
  TEntries FRun;
  TEntries FRemembered;
  TEntries FBase;  // as last read or written
  std::string FLoadProblem;
};
