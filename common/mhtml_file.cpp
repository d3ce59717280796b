#include "common/mhtml_file.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdio>

namespace {

constexpr std::size_t kHeadBytes = 16 * 1024;

std::string Lower(std::string_view aText) {
  g_autofree char* lower = g_ascii_strdown(aText.data(), static_cast<gssize>(aText.size()));
  return lower;
}

std::string_view Trim(std::string_view aText) {
  while (!aText.empty() && (aText.front() == ' ' || aText.front() == '\t')) aText.remove_prefix(1);
  while (!aText.empty() && (aText.back() == ' ' || aText.back() == '\t' || aText.back() == '\r')) aText.remove_suffix(1);
  return aText;
}

// A header field's name: printable characters other than the colon and space.
bool IsFieldName(std::string_view aName) {
  if (aName.empty()) return false;
  for (unsigned char c : aName)
    if (c <= 0x20 || c >= 0x7f) return false;
  return true;
}

}  // namespace

bool LooksLikeMhtml(std::string_view aHead) {
  // Saved as a text file, the archive may begin with a UTF-8 byte order mark.
  if (aHead.substr(0, 3) == "\xEF\xBB\xBF") aHead.remove_prefix(3);
  bool version = false, related = false, anyField = false;
  std::size_t start = 0;
  while (start < aHead.size()) {
    const auto end = aHead.find('\n', start);
    // A header cut off by the end of what was read says nothing more.
    if (end == std::string_view::npos) break;
    const std::string_view raw = aHead.substr(start, end - start);
    start = end + 1;
    if (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t')) {
      // A folded line carries on the field above it.
      if (!anyField) return false;
      continue;
    }
    const std::string_view line = Trim(raw);
    if (line.empty()) break;  // the end of the header
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || !IsFieldName(line.substr(0, colon))) return false;
    anyField = true;
    const std::string name = Lower(line.substr(0, colon));
    if (name == "mime-version") version = true;
    if (name == "content-type") related = Lower(Trim(line.substr(colon + 1))).rfind("multipart/related", 0) == 0;
  }
  return version && related;
}

bool IsMhtmlFile(const std::string& aPath) {
  FILE* file = g_fopen(aPath.c_str(), "rb");
  if (!file) return false;
  std::string head(kHeadBytes, '\0');
  head.resize(std::fread(head.data(), 1, head.size(), file));
  std::fclose(file);
  return LooksLikeMhtml(head);
}

std::string MhtmlArchivePath(const std::string& aUri) {
  if (g_ascii_strncasecmp(aUri.c_str(), "file:", 5) != 0) return {};
  g_autofree char* path = g_filename_from_uri(aUri.c_str(), nullptr, nullptr);
  return path && IsMhtmlFile(path) ? path : "";
}
