// What the user chose for content blocking, kept in a small key file of the
// profile: each known list on or off (a list never mentioned keeps its
// default), and the hosts blocking is off for ("Allow on this site").
//
// A file that does not parse counts as empty, with the reason kept: the
// defaults then stand, which blocks rather than lets through.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

namespace contentblock {

class TBlockingSettings {
 public:
  // An empty file name keeps nothing on disk (an ephemeral profile).
  explicit TBlockingSettings(std::string aFileName = {});
  static constexpr const char* FileBaseName = "content-blocking.ini";

  // Reads the file; false (and Problem() says why) when it exists but is
  // not readable. A missing file is no problem: nothing was chosen yet.
  bool Load();
  // Writes the file; false (and Problem()) when it could not be written.
  bool Save();
  const std::string& Problem() const { return FProblem; }

  // A list the user chose nothing for is on when aDefault is.
  bool ListOn(const std::string& aPath, bool aDefault) const;
  void SetListOn(const std::string& aPath, bool aOn);

  // Hosts are compared as the engine does: lower case, no trailing dot.
  static std::string NormalizeHost(const std::string& aHost);
  bool Allows(const std::string& aHost) const;
  // False for an empty or ill-formed host.
  bool Allow(const std::string& aHost);
  void Disallow(const std::string& aHost);
  const std::set<std::string>& AllowedHosts() const { return FAllowed; }

  // Lists the user added (a file's path or an address), in the order added.
  const std::vector<std::string>& AddedLists() const { return FAdded; }
  // False when it is there already.
  bool AddList(const std::string& aSource);
  void RemoveList(const std::string& aSource);

 private:
  std::string FFileName;
  std::string FProblem;
  std::map<std::string, bool> FLists;
  std::set<std::string> FAllowed;
  std::vector<std::string> FAdded;
};

// The lists to load: aOverride (paths separated by ":", empty for none) when
// given, else each of aKnown that the settings have on (aKnown's lists are on
// by default) and that exists as a file.
std::vector<std::string> ListsOn(const TBlockingSettings& aSettings, const std::vector<std::string>& aKnown,
                                 const char* aOverride);

}  // namespace contentblock
