#include "common/page_file_name.h"

#include <glib.h>

#include <string_view>

#include "common/address.h"

namespace {

// File systems hold names of up to 255 bytes; a long title is cut well
// before, at a character's boundary.
constexpr std::size_t kMaxBaseBytes = 120;

std::string CleanBase(const std::string& aText) {
  std::string clean;
  const char* p = aText.c_str();
  if (!g_utf8_validate(p, -1, nullptr)) return {};
  for (; *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    const char* next = g_utf8_next_char(p);
    if (clean.size() + static_cast<std::size_t>(next - p) > kMaxBaseBytes) break;
    const bool reserved = c < 0x80 && std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
    if (g_unichar_isspace(c))
      clean += ' ';
    else if (reserved || g_unichar_iscntrl(c))
      clean += '_';
    else
      clean.append(p, next);
  }
  g_autofree char* copy = g_strdup(clean.c_str());
  std::string stripped = g_strstrip(copy);
  // A leading dot would hide the file; dots alone name no file.
  while (!stripped.empty() && stripped.front() == '.') stripped.erase(0, 1);
  return stripped;
}

}  // namespace

std::string PageFileName(const std::string& aAddress, const std::string& aTitle, const std::string& aExtension) {
  std::string base = CleanBase(AddressHost(aAddress));
  if (base.empty()) base = CleanBase(aTitle);
  if (base.empty()) base = "page";
  return base + "." + aExtension;
}
