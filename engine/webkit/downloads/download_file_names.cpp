/*
 * Turns a server's suggestion into a path for a new file. SafeFileName cleans the name first,
 * because UniqueFilePath joins the name to the folder just as it is given, then numbers it until
 * the path is free. Nothing is created on disk here, so a caller with several downloads running
 * passes the paths already promised in aReserved.
 */
#include "engine/webkit/downloads/download_file_names.h"

#include <sys/stat.h>

#include <glib.h>

namespace {

constexpr std::size_t kMaxNameBytes = 200;
constexpr int kMaxNumberedNames = 10000;

bool PathTaken(const std::string& aPath) {
  struct stat st;
  // lstat looks at the link itself, where stat would follow it and report a dangling one as
  // absent.
  return lstat(aPath.c_str(), &st) == 0;
}

// Cuts aText to at most aBytes without splitting a UTF-8 character.
std::string CutUtf8(const std::string& aText, std::size_t aBytes) {
  if (aText.size() <= aBytes) return aText;
  // aText[end] is the first byte left out; while it continues a character, the cut moves back.
  // "abcé" is 5 bytes: cut at 4 it becomes "abc".
  std::size_t end = aBytes;
  while (end > 0 && (static_cast<unsigned char>(aText[end]) & 0xC0) == 0x80) --end;
  return aText.substr(0, end);
}

}  // namespace

std::string DefaultDownloadFolder() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return dir;
  g_autofree char* fallback = g_build_filename(g_get_home_dir(), "Downloads", nullptr);
  return fallback;
}

std::string SafeFileName(const std::string& aSuggested) {
  g_autofree char* valid = g_utf8_make_valid(aSuggested.c_str(), static_cast<gssize>(aSuggested.size()));
  std::string name = valid;
  // Whatever follows the last separator of either kind is the name.
  const auto sep = name.find_last_of("/\\");
  if (sep != std::string::npos) name = name.substr(sep + 1);
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  // A name of dots and blanks alone, such as "..", is left empty here and becomes "download".
  const auto start = name.find_first_not_of(". \t");
  name = start == std::string::npos ? std::string() : name.substr(start);
  auto trimEnd = [](std::string& aName) {
    while (!aName.empty() && (aName.back() == ' ' || aName.back() == '.')) aName.pop_back();
  };
  trimEnd(name);
  if (name.empty()) return "download";
  if (name.size() > kMaxNameBytes) {
    const auto dot = name.rfind('.');
    // An extension counts up to 16 bytes, dot included; a longer tail is cut like the rest. A
    // 300-byte name ending in ".pdf" keeps 196 bytes before its 4.
    std::string ext = dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot) : std::string();
    name = CutUtf8(name.substr(0, name.size() - ext.size()), kMaxNameBytes - ext.size()) + ext;
    // The cut may end the name on a dot or a blank, which the rules above remove.
    trimEnd(name);
    if (name.empty()) return "download";
  }
  return name;
}

std::string UniqueFilePath(const std::string& aFolder, const std::string& aName,
                           const std::set<std::string>& aReserved) {
  const auto dot = aName.rfind('.');
  // Only the last dot counts, and not a leading one: "a.tar.gz" becomes "a.tar (1).gz", ".profile"
  // becomes ".profile (1)".
  const bool hasExt = dot != std::string::npos && dot > 0;
  const std::string stem = hasExt ? aName.substr(0, dot) : aName;
  const std::string ext = hasExt ? aName.substr(dot) : std::string();
  for (int n = 0; n < kMaxNumberedNames; ++n) {
    const std::string candidate = n == 0 ? aName : stem + " (" + std::to_string(n) + ")" + ext;
    g_autofree char* path = g_build_filename(aFolder.c_str(), candidate.c_str(), nullptr);
    if (!PathTaken(path) && !aReserved.count(path)) return path;
  }
  return {};
}
