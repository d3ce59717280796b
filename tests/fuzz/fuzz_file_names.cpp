// A server's suggested file name, reduced to a safe plain name: for any bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <glib.h>

#include "engine/webkit/downloads/download_file_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
  std::string suggested(reinterpret_cast<const char*>(aData), aSize);
  std::string name = SafeFileName(suggested);
  if (name.empty() || name.size() > 200) std::abort();
  if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) std::abort();
  if (name[0] == '.' || name[0] == ' ' || name[0] == '\t') std::abort();
  if (name == "." || name == "..") std::abort();
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) std::abort();
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) std::abort();
  if (SafeFileName(name) != name) std::abort();  // a safe name stays as it is
  return 0;
}
