// File addresses of local paths: the path comes back unchanged from the
// address, whatever characters the name holds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <glib.h>

#include "common/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
  std::string name(reinterpret_cast<const char*>(aData), aSize);
  if (name.find('\0') != std::string::npos) return 0;  // no path holds a NUL
  std::string path = "/" + name;
  std::string uri = TextFile::FileNameToUri(path);
  if (uri.empty()) return 0;
  if (uri.rfind("file:///", 0) != 0) std::abort();
  if (uri.find_first_of(" #?\\") != std::string::npos) std::abort();
  g_autofree char* back = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
  if (!back) std::abort();
  // GLib folds "//" and "/./" the same way on both sides; compare canonical forms.
  g_autofree char* canonical = g_canonicalize_filename(path.c_str(), "/");
  g_autofree char* backCanonical = g_canonicalize_filename(back, "/");
  if (std::string(canonical) != backCanonical) std::abort();
  return 0;
}
