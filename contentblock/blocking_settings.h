// What the user chose for content blocking, kept in a small key file of the
// profile: each known list on or off (a list never mentioned keeps its
// default), and the hosts blocking is off for ("Allow on this site").
//
// A file that does not parse, or holds none of what is always written (an
// empty one), counts as empty, with the reason kept: the defaults then
// stand, which blocks rather than lets through.
//
// Another Quillet may run on the same profile: each save reads the file
// again under a lock and merges what this one changed since it last read
// or wrote into what is there, so neither loses the other's choices.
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
  // Merges the changes since the last Load or Save into the file as it is
  // now and writes it; false (and Problem()) when it could not be written
  // or locked. The merged choices are this object's from then on.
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
  const std::set<std::string>& AllowedHosts() const { return FMine.Allowed; }

  // Lists the user added (a file's path or an address), in the order added.
  const std::vector<std::string>& AddedLists() const { return FMine.Added; }
  // False when it is there already.
  bool AddList(const std::string& aSource);
  void RemoveList(const std::string& aSource);

 private:
  struct TChoices {
    std::map<std::string, bool> Lists;
    std::set<std::string> Allowed;
    std::vector<std::string> Added;
  };
  // False with aWhy when the file is there but not as written.
  static bool Read(const std::string& aFileName, TChoices& aChoices, std::string& aWhy);
  static TChoices Merge(const TChoices& aBase, const TChoices& aMine, const TChoices& aTheirs);

  std::string FFileName;
  std::string FProblem;
  TChoices FMine;
  TChoices FBase;  // as last read or written
};

// The lists to load: aOverride (paths separated by ":", empty for none) when
// given, else each of aKnown that the settings have on (aKnown's lists are on
// by default) and that exists as a file.
std::vector<std::string> ListsOn(const TBlockingSettings& aSettings, const std::vector<std::string>& aKnown,
                                 const char* aOverride);

}  // namespace contentblock
