// The text file reader and writer (marks, encodings, line ends) for any bytes,
// in the locale the test runs in (C.UTF-8 in the test command).
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <glib.h>

#include "common/text_file.h"

namespace {

bool OnlyCrLf(const std::string& aText) {
  for (std::size_t i = 0; i < aText.size(); ++i) {
    if (aText[i] == '\r' && (i + 1 >= aText.size() || aText[i + 1] != '\n')) return false;
    if (aText[i] == '\n' && (i == 0 || aText[i - 1] != '\r')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_ALL, "");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
  const std::string bytes(reinterpret_cast<const char*>(aData), aSize);
  // Reading: any bytes either decode to UTF-8 text with CR LF line ends, or fail cleanly.
  try {
    std::string text = TextFile::Decode(bytes);
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) std::abort();
    if (!OnlyCrLf(text)) std::abort();
    if (!text.empty() && text.substr(text.size() - 2) != "\r\n") std::abort();
    // Writing what was read, then reading it back, gives the same text.
    if (TextFile::LocaleCodePage().IsUtf8 && TextFile::Decode(TextFile::Encode(text)) != text) std::abort();
  } catch (const ETextFileError&) {
  }
  // Line ends: normalising twice changes nothing more.
  std::string once = TextFile::NormalizeLineBreaks(bytes);
  if (!OnlyCrLf(once) || TextFile::NormalizeLineBreaks(once) != once) std::abort();
  if (bytes.empty() != once.empty()) std::abort();
  return 0;
}
