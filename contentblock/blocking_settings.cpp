/*
 * Keeps two snapshots of the blocking choices: FMine, which the setters edit and the queries read,
 * and FBase, the state last shared with the file. Load fills both, and the setters then change
 * memory only, so a choice reaches the disk no sooner than the next Save. Save takes the lock,
 * reads the file again, lets Merge apply the difference between FBase and FMine to what it found,
 * writes the result and makes both snapshots equal to it. ListsOn turns the choices into the paths
 * of the lists to load.
 */
#include "contentblock/blocking_settings.h"

#include <glib.h>

#include <algorithm>

#include "common/file_lock.h"

namespace contentblock {

namespace {
constexpr const char* kLists = "lists";
constexpr const char* kSites = "allowed sites";
constexpr const char* kHosts = "hosts";
constexpr const char* kAdded = "added lists";
constexpr const char* kSources = "sources";
}  // namespace

TBlockingSettings::TBlockingSettings(std::string aFileName) : FFileName(std::move(aFileName)) {}

bool TBlockingSettings::Read(const std::string& aFileName, TChoices& aChoices, std::string& aWhy) {
  aChoices = TChoices{};
  if (!g_file_test(aFileName.c_str(), G_FILE_TEST_EXISTS)) return true;
  g_autoptr(GKeyFile) file = g_key_file_new();
  g_autoptr(GError) error = nullptr;
  if (!g_key_file_load_from_file(file, aFileName.c_str(), G_KEY_FILE_NONE, &error)) {
    aWhy = error->message;
    return false;
  }
  // Every save writes the allowed sites, if only as none.
  if (!g_key_file_has_key(file, kSites, kHosts, nullptr)) {
    aWhy = g_key_file_has_group(file, kLists) || g_key_file_has_group(file, kAdded) ? "the allowed sites are missing"
                                                                                     : "the file is empty";
    return false;
  }
  gsize count = 0;
  g_auto(GStrv) keys = g_key_file_get_keys(file, kLists, &count, nullptr);
  for (gsize i = 0; keys && i < count; ++i) {
    g_autoptr(GError) bad = nullptr;
    const gboolean on = g_key_file_get_boolean(file, kLists, keys[i], &bad);
    // A value that is no boolean is passed over without failing the read, so that list falls back
    // to its default.
    if (!bad) aChoices.Lists[keys[i]] = on;
  }
  g_auto(GStrv) hosts = g_key_file_get_string_list(file, kSites, kHosts, &count, nullptr);
  for (gsize i = 0; hosts && i < count; ++i) aChoices.Allowed.insert(hosts[i]);
  g_auto(GStrv) sources = g_key_file_get_string_list(file, kAdded, kSources, &count, nullptr);
  for (gsize i = 0; sources && i < count; ++i)
    if (*sources[i] && std::find(aChoices.Added.begin(), aChoices.Added.end(), sources[i]) == aChoices.Added.end())
      aChoices.Added.push_back(sources[i]);
  return true;
}

bool TBlockingSettings::Load() {
  FProblem.clear();
  FMine = FBase = TChoices{};
  if (FFileName.empty()) return true;
  TChoices read;
  if (!Read(FFileName, read, FProblem)) return false;
  // Hosts go through the same check as when allowed.
  for (const auto& [path, on] : read.Lists) FMine.Lists[path] = on;
  // Allow inserts into FMine.Allowed and its result is ignored here: an ill-formed host from the
  // file is left out and loading goes on.
  for (const std::string& host : read.Allowed) Allow(host);
  FMine.Added = read.Added;
  // Copied only after the hosts were normalised; otherwise Merge would take a respelled host for a
  // change the user made.
  FBase = FMine;
  return true;
}

// What this process changed since aBase, applied to aTheirs.
TBlockingSettings::TChoices TBlockingSettings::Merge(const TChoices& aBase, const TChoices& aMine,
                                                     const TChoices& aTheirs) {
  // Starting from the file's state keeps whatever another process added or switched, unless this
  // one changed the same entry, in which case this one wins.
  TChoices merged = aTheirs;
  std::set<std::string> paths;
  for (const auto* choices : {&aBase, &aMine})
    for (const auto& entry : choices->Lists) paths.insert(entry.first);
  for (const std::string& path : paths) {
    const auto base = aBase.Lists.find(path), mine = aMine.Lists.find(path);
    const bool inBase = base != aBase.Lists.end(), inMine = mine != aMine.Lists.end();
    // Unchanged here, so the file's value stands. With base on and mine on, a list the file now
    // has off stays off; with base on and mine off, it is written as off whatever the file says.
    if (inBase == inMine && (!inMine || base->second == mine->second)) continue;
    if (inMine)
      merged.Lists[path] = mine->second;
    else
      merged.Lists.erase(path);
  }
  for (const std::string& host : aMine.Allowed)
    if (!aBase.Allowed.count(host)) merged.Allowed.insert(host);
  for (const std::string& host : aBase.Allowed)
    if (!aMine.Allowed.count(host)) merged.Allowed.erase(host);
  const auto has = [](const std::vector<std::string>& aIn, const std::string& aSource) {
    return std::find(aIn.begin(), aIn.end(), aSource) != aIn.end();
  };
  // New sources go to the end, after those already in the file, and one that both processes added
  // is kept once.
  for (const std::string& source : aMine.Added)
    if (!has(aBase.Added, source) && !has(merged.Added, source)) merged.Added.push_back(source);
  for (const std::string& source : aBase.Added)
    if (!has(aMine.Added, source))
      merged.Added.erase(std::remove(merged.Added.begin(), merged.Added.end(), source), merged.Added.end());
  return merged;
}

bool TBlockingSettings::Save() {
  FProblem.clear();
  if (FFileName.empty()) return true;
  // Held until the function returns, so that no other process taking the same lock can write
  // between the read and the write below.
  TFileLock lock(FFileName);
  if (!lock.Held()) {
    FProblem = lock.Problem();
    return false;
  }
  // A file that cannot be read gives nothing to merge: this one's choices
  // replace it.
  TChoices theirs;
  std::string why;
  // With FBase standing in for the file, Merge yields the choices in FMine.
  if (!Read(FFileName, theirs, why)) theirs = FBase;
  const TChoices merged = Merge(FBase, FMine, theirs);
  g_autoptr(GKeyFile) file = g_key_file_new();
  for (const auto& [path, on] : merged.Lists) g_key_file_set_boolean(file, kLists, path.c_str(), on);
  std::vector<const char*> hosts;
  for (const std::string& host : merged.Allowed) hosts.push_back(host.c_str());
  // Written even when no host is allowed, because Read rejects a file without this key. The
  // pointers borrow from merged, which must stay unchanged until the call is done.
  g_key_file_set_string_list(file, kSites, kHosts, hosts.data(), hosts.size());
  std::vector<const char*> sources;
  for (const std::string& source : merged.Added) sources.push_back(source.c_str());
  if (!sources.empty()) g_key_file_set_string_list(file, kAdded, kSources, sources.data(), sources.size());
  g_autoptr(GError) error = nullptr;
  if (!g_key_file_save_to_file(file, FFileName.c_str(), &error)) {
    FProblem = error->message;
    return false;
  }
  // Reached only after a successful write. After a failure FBase still differs from FMine, so the
  // next Save tries the same changes again.
  FMine = FBase = merged;
  return true;
}

bool TBlockingSettings::ListOn(const std::string& aPath, bool aDefault) const {
  const auto found = FMine.Lists.find(aPath);
  return found == FMine.Lists.end() ? aDefault : found->second;
}

void TBlockingSettings::SetListOn(const std::string& aPath, bool aOn) { FMine.Lists[aPath] = aOn; }

std::string TBlockingSettings::NormalizeHost(const std::string& aHost) {
  std::string host = aHost;
  // Lowers ASCII letters only, leaving the bytes of international names as they are:
  // "Example.ORG." becomes "example.org".
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
  while (!host.empty() && host.back() == '.') host.pop_back();
  return host;
}

bool TBlockingSettings::Allows(const std::string& aHost) const { return FMine.Allowed.count(NormalizeHost(aHost)) > 0; }

bool TBlockingSettings::Allow(const std::string& aHost) {
  const std::string host = NormalizeHost(aHost);
  // Colons and brackets let in "[::1]", and bytes from 0x80 up let in names in UTF-8;
  // "example.org/path" fails on its slash.
  const bool wellFormed = !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == ':' || c == '[' || c == ']' || c >= 0x80;
  });
  if (!wellFormed) return false;
  FMine.Allowed.insert(host);
  return true;
}

void TBlockingSettings::Disallow(const std::string& aHost) { FMine.Allowed.erase(NormalizeHost(aHost)); }

bool TBlockingSettings::AddList(const std::string& aSource) {
  if (aSource.empty() || std::find(FMine.Added.begin(), FMine.Added.end(), aSource) != FMine.Added.end())
    return false;
  FMine.Added.push_back(aSource);
  return true;
}

void TBlockingSettings::RemoveList(const std::string& aSource) {
  FMine.Added.erase(std::remove(FMine.Added.begin(), FMine.Added.end(), aSource), FMine.Added.end());
  // The on or off choice goes too, so a source added again later starts from its default.
  FMine.Lists.erase(aSource);
}

std::vector<std::string> ListsOn(const TBlockingSettings& aSettings, const std::vector<std::string>& aKnown,
                                 const char* aOverride) {
  std::vector<std::string> lists;
  if (aOverride) {
    g_auto(GStrv) paths = g_strsplit(aOverride, ":", -1);
    // Override paths are taken as given, without asking the settings or checking that the files
    // exist; empty pieces are dropped, so "a::b" gives "a" and "b".
    for (gchar** path = paths; *path; ++path)
      if (**path) lists.push_back(*path);
    return lists;
  }
  for (const std::string& path : aKnown)
    if (aSettings.ListOn(path, true) && g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) lists.push_back(path);
  return lists;
}

}  // namespace contentblock
