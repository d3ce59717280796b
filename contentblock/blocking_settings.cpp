/*
 * Holds the user's blocking choices in memory, moves them to and from a GLib key file, and works
 * out from them which lists to load. Load replaces what is held and passes hosts and sources
 * through Allow and AddList, so stored entries meet the same checks as new ones. Changes stay in
 * memory until Save writes the whole state out. ListsOn only reads the settings.
 */
#include "contentblock/blocking_settings.h"

#include <glib.h>

#include <algorithm>

namespace contentblock {

namespace {
constexpr const char* kLists = "lists";
constexpr const char* kSites = "allowed sites";
constexpr const char* kHosts = "hosts";
constexpr const char* kAdded = "added lists";
constexpr const char* kSources = "sources";
}  // namespace

TBlockingSettings::TBlockingSettings(std::string aFileName) : FFileName(std::move(aFileName)) {}

bool TBlockingSettings::Load() {
  FProblem.clear();
  // Cleared before anything can fail, so a missing or unparsable file leaves no choices from an
  // earlier Load.
  FLists.clear();
  FAllowed.clear();
  FAdded.clear();
  if (FFileName.empty() || !g_file_test(FFileName.c_str(), G_FILE_TEST_EXISTS)) return true;
  g_autoptr(GKeyFile) file = g_key_file_new();
  g_autoptr(GError) error = nullptr;
  if (!g_key_file_load_from_file(file, FFileName.c_str(), G_KEY_FILE_NONE, &error)) {
    FProblem = error->message;
    return false;
  }
  gsize count = 0;
  // A missing group gives null, which the loop's test on keys skips; hosts and sources below work
  // the same way.
  g_auto(GStrv) keys = g_key_file_get_keys(file, kLists, &count, nullptr);
  for (gsize i = 0; keys && i < count; ++i) {
    g_autoptr(GError) bad = nullptr;
    const gboolean on = g_key_file_get_boolean(file, kLists, keys[i], &bad);
    // A value that is no boolean reads as FALSE with an error set. Skipping it leaves the list at
    // its default instead of switching it off.
    if (!bad) FLists[keys[i]] = on;
  }
  g_auto(GStrv) hosts = g_key_file_get_string_list(file, kSites, kHosts, &count, nullptr);
  for (gsize i = 0; hosts && i < count; ++i) Allow(hosts[i]);
  g_auto(GStrv) sources = g_key_file_get_string_list(file, kAdded, kSources, &count, nullptr);
  for (gsize i = 0; sources && i < count; ++i) AddList(sources[i]);
  return true;
}

bool TBlockingSettings::Save() {
  FProblem.clear();
  if (FFileName.empty()) return true;
  // Starts from an empty key file, so whatever else the file on disk held is not carried over.
  g_autoptr(GKeyFile) file = g_key_file_new();
  for (const auto& [path, on] : FLists) g_key_file_set_boolean(file, kLists, path.c_str(), on);
  std::vector<const char*> hosts;
  // These pointers borrow from FAllowed, which must not change until the key file has taken the
  // strings.
  for (const std::string& host : FAllowed) hosts.push_back(host.c_str());
  g_key_file_set_string_list(file, kSites, kHosts, hosts.data(), hosts.size());
  std::vector<const char*> sources;
  for (const std::string& source : FAdded) sources.push_back(source.c_str());
  if (!sources.empty()) g_key_file_set_string_list(file, kAdded, kSources, sources.data(), sources.size());
  g_autoptr(GError) error = nullptr;
  if (!g_key_file_save_to_file(file, FFileName.c_str(), &error)) {
    FProblem = error->message;
    return false;
  }
  return true;
}

bool TBlockingSettings::ListOn(const std::string& aPath, bool aDefault) const {
  const auto found = FLists.find(aPath);
  return found == FLists.end() ? aDefault : found->second;
}

void TBlockingSettings::SetListOn(const std::string& aPath, bool aOn) { FLists[aPath] = aOn; }

// "Example.COM." becomes "example.com", and "." becomes empty, which Allow then refuses. Bytes
// outside ASCII keep their case.
std::string TBlockingSettings::NormalizeHost(const std::string& aHost) {
  std::string host = aHost;
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
  while (!host.empty() && host.back() == '.') host.pop_back();
  return host;
}

bool TBlockingSettings::Allows(const std::string& aHost) const { return FAllowed.count(NormalizeHost(aHost)) > 0; }

bool TBlockingSettings::Allow(const std::string& aHost) {
  const std::string host = NormalizeHost(aHost);
  const bool wellFormed = !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == ':' || c == '[' || c == ']' || c >= 0x80;
  });
  if (!wellFormed) return false;
  FAllowed.insert(host);
  return true;
}

void TBlockingSettings::Disallow(const std::string& aHost) { FAllowed.erase(NormalizeHost(aHost)); }

bool TBlockingSettings::AddList(const std::string& aSource) {
  if (aSource.empty() || std::find(FAdded.begin(), FAdded.end(), aSource) != FAdded.end()) return false;
  FAdded.push_back(aSource);
  return true;
}

void TBlockingSettings::RemoveList(const std::string& aSource) {
  FAdded.erase(std::remove(FAdded.begin(), FAdded.end(), aSource), FAdded.end());
  // The on/off choice goes too, so a list added again later starts from its default.
  FLists.erase(aSource);
}

std::vector<std::string> ListsOn(const TBlockingSettings& aSettings, const std::vector<std::string>& aKnown,
                                 const char* aOverride) {
  std::vector<std::string> lists;
  // A non-null override wins even when empty: "" gives no lists at all. Its paths are neither
  // looked up in the settings nor checked for existence, and empty pieces, as in "a::b", are
  // dropped.
  if (aOverride) {
    g_auto(GStrv) paths = g_strsplit(aOverride, ":", -1);
    for (gchar** path = paths; *path; ++path)
      if (**path) lists.push_back(*path);
    return lists;
  }
  for (const std::string& path : aKnown)
    if (aSettings.ListOn(path, true) && g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) lists.push_back(path);
  return lists;
}

}  // namespace contentblock
