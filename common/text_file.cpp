#include "common/text_file.h"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>
#include <glib/gstdio.h>

namespace TextFile {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

[[noreturn]] void ThrowErrno(const char* aWhat, const std::string& aFileName, int aErr) {
  throw ETextFileError(std::string(aWhat) + " \"" + aFileName + "\". " + g_strerror(aErr));
}

// Converts with iconv through GLib; bytes the source charset cannot decode
// become U+FFFD, so the reading never fails.
std::string ConvertLenient(std::string_view aBytes, const char* aFrom) {
  std::string out;
  out.reserve(aBytes.size() + aBytes.size() / 8);
  while (!aBytes.empty()) {
    gsize read = 0, written = 0;
    GError* error = nullptr;
    char* converted = g_convert(aBytes.data(), static_cast<gssize>(aBytes.size()), "UTF-8", aFrom, &read,
                                &written, &error);
    if (converted) {
      out.append(converted, written);
      g_free(converted);
      break;
    }
    const bool illegal = g_error_matches(error, G_CONVERT_ERROR, G_CONVERT_ERROR_ILLEGAL_SEQUENCE) ||
                         g_error_matches(error, G_CONVERT_ERROR, G_CONVERT_ERROR_PARTIAL_INPUT);
    std::string message = error->message;
    g_error_free(error);
    if (!illegal) throw ETextFileError(message);
    // Convert the good part before the bad byte, then step over that byte.
    if (read > 0) out += ConvertLenient(aBytes.substr(0, read), aFrom);
    out += kReplacement;
    aBytes.remove_prefix(read + 1);
  }
  return out;
}

std::string Utf16ToUtf8(std::string_view aBytes, bool aBigEndian) {
  std::size_t units = aBytes.size() / 2;  // an odd last byte is no character
  std::u16string text(units, u'\0');
  for (std::size_t i = 0; i < units; ++i) {
    auto hi = static_cast<unsigned char>(aBytes[2 * i + (aBigEndian ? 0 : 1)]);
    auto lo = static_cast<unsigned char>(aBytes[2 * i + (aBigEndian ? 1 : 0)]);
    text[i] = static_cast<char16_t>((hi << 8) | lo);
  }
  GError* error = nullptr;
  glong written = 0;
  char* utf8 = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(text.data()), static_cast<glong>(units), nullptr,
                               &written, &error);
  if (!utf8) {
    std::string message = error->message;
    g_error_free(error);
    throw ETextFileError(message);
  }
  std::string out(utf8, static_cast<std::size_t>(written));
  g_free(utf8);
  return out;
}

std::string MakeValidUtf8(std::string_view aBytes) {
  const char* end = nullptr;
  if (g_utf8_validate_len(aBytes.data(), aBytes.size(), &end)) return std::string(aBytes);
  char* valid = g_utf8_make_valid(aBytes.data(), static_cast<gssize>(aBytes.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

// Appends aText with every line ended by CR LF. The size is counted first:
// growing a big string again and again costs far more than one pass.
void AppendNormalized(std::string& aOut, std::string_view aText) {
  const char* p = aText.data();
  const char* end = p + aText.size();
  std::size_t extra = 0;
  for (const char* q = p; q < end; ++q) {
    if (*q == '\n') ++extra;
    else if (*q == '\r' && !(q + 1 < end && q[1] == '\n')) ++extra;
  }
  if (!aText.empty() && aText.back() != '\n' && aText.back() != '\r') extra += 2;
  aOut.reserve(aOut.size() + aText.size() + extra);
  while (p < end) {
    const char* lineStart = p;
    while (p < end && *p != '\r' && *p != '\n') ++p;
    aOut.append(lineStart, p);
    aOut += "\r\n";
    if (p < end) {
      if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
      ++p;
    }
  }
}

// Calls aSink with the file bytes of aText, a run of whole lines at a time, so
// that a big text never needs a second copy of itself in memory.
template <typename TSink>
void ForEachEncodedChunk(std::string_view aText, const TCodePage& aCodePage, TSink&& aSink) {
  constexpr std::size_t kChunk = 64 * 1024;  // under malloc's mmap threshold, so buffers are reused
  if (aText.empty()) return;
  if (aCodePage.IsUtf8) aSink(kUtf8Mark);
  std::string lines;
  std::size_t pos = 0;
  while (pos < aText.size()) {
    // Cut after a line break, so neither a CR LF pair nor a character is split.
    std::size_t end = std::min(pos + kChunk, aText.size());
    if (end < aText.size()) {
      std::size_t brk = aText.find_first_of("\r\n", end);
      if (brk == std::string_view::npos) {
        end = aText.size();
      } else {
        end = brk + 1;
        if (aText[brk] == '\r' && end < aText.size() && aText[end] == '\n') ++end;
      }
    }
    lines.clear();
    AppendNormalized(lines, aText.substr(pos, end - pos));
    pos = end;
    if (aCodePage.IsUtf8) {
      if (g_utf8_validate_len(lines.data(), lines.size(), nullptr))
        aSink(lines);
      else
        aSink(MakeValidUtf8(lines));
      continue;
    }
    gsize written = 0;
    GError* error = nullptr;
    char* converted = g_convert_with_fallback(lines.data(), static_cast<gssize>(lines.size()),
                                              aCodePage.Charset.c_str(), "UTF-8", "?", nullptr, &written, &error);
    if (!converted) {
      std::string message = error->message;
      g_error_free(error);
      throw ETextFileError(message);
    }
    std::unique_ptr<char, decltype(&g_free)> owner(converted, g_free);
    aSink(std::string_view(converted, written));
  }
}

void WriteAll(int aFd, std::string_view aBytes, const std::string& aFileName) {
  const char* p = aBytes.data();
  std::size_t left = aBytes.size();
  while (left > 0) {
    ssize_t n = ::write(aFd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("Error writing file", aFileName, errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// A save over a link writes the file it points to, as writing in place would.
std::string ResolveTarget(const std::string& aFileName) {
  struct stat st {};
  if (::lstat(aFileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(aFileName.c_str(), nullptr)) {
      std::string target = real;
      std::free(real);
      return target;
    }
  }
  return aFileName;
}

}  // namespace

TCodePage LocaleCodePage() {
  const char* charset = nullptr;
  bool utf8 = g_get_charset(&charset);
  return {charset ? charset : "UTF-8", utf8};
}

std::string NormalizeLineBreaks(std::string_view aText) {
  std::string out;
  AppendNormalized(out, aText);
  return out;
}

std::string Encode(std::string_view aText) {
  std::string out;
  ForEachEncodedChunk(aText, LocaleCodePage(), [&out](std::string_view aBytes) { out.append(aBytes); });
  return out;
}

std::string Decode(std::string_view aBytes) {
  std::string text;
  if (aBytes.starts_with(kUtf8Mark)) {
    aBytes.remove_prefix(kUtf8Mark.size());
    const char* bad = nullptr;
    if (!g_utf8_validate_len(aBytes.data(), aBytes.size(), &bad))
      throw ETextFileError("No mapping for the Unicode character exists in the target multi-byte code page "
                           "(invalid UTF-8 at byte " +
                           std::to_string(bad - aBytes.data() + kUtf8Mark.size()) + ")");
    return NormalizeLineBreaks(aBytes);
  } else if (aBytes.starts_with(kUtf16LeMark)) {
    text = Utf16ToUtf8(aBytes.substr(kUtf16LeMark.size()), false);
  } else if (aBytes.starts_with(kUtf16BeMark)) {
    text = Utf16ToUtf8(aBytes.substr(kUtf16BeMark.size()), true);
  } else {
    TCodePage cp = LocaleCodePage();
    if (cp.IsUtf8 && g_utf8_validate_len(aBytes.data(), aBytes.size(), nullptr)) return NormalizeLineBreaks(aBytes);
    if (cp.IsUtf8) {
      text = MakeValidUtf8(aBytes);
    } else {
      // A run of whole lines at a time, converted and normalised into one string.
      std::string out;
      out.reserve(aBytes.size() + aBytes.size() / 8 + 2);
      constexpr std::size_t kChunk = 64 * 1024;  // under malloc's mmap threshold, so buffers are reused
      while (!aBytes.empty()) {
        std::size_t end = std::min(kChunk, aBytes.size());
        if (end < aBytes.size()) {
          std::size_t brk = aBytes.find_first_of("\r\n", end);
          end = brk == std::string_view::npos ? aBytes.size() : brk + 1;
          if (brk != std::string_view::npos && aBytes[brk] == '\r' && end < aBytes.size() && aBytes[end] == '\n') ++end;
        }
        AppendNormalized(out, ConvertLenient(aBytes.substr(0, end), cp.Charset.c_str()));
        aBytes.remove_prefix(end);
      }
      return out;
    }
  }
  return NormalizeLineBreaks(text);
}

namespace {

// Writes through a temporary file in the target's folder, renamed over the
// target once complete. Never in place: a folder that takes no new file
// fails the save even when the old file could be overwritten, since an
// overwrite that fails halfway would leave neither the old file nor the new.
template <typename TWriter>
void SaveThroughTemporary(const std::string& aFileName, bool aSyncReplaced, TWriter&& aWrite) {
  std::string target = ResolveTarget(aFileName);
  g_autofree char* dir = g_path_get_dirname(target.c_str());
  g_autofree char* base = g_path_get_basename(target.c_str());
  std::string tmpl = std::string(dir) + G_DIR_SEPARATOR_S "." + base + ".XXXXXX";
  int fd = g_mkstemp_full(tmpl.data(), O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) ThrowErrno("Cannot create file", aFileName, errno);
  try {
    struct stat st {};
    const bool replacing = ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (replacing) ::fchmod(fd, st.st_mode & 07777);
    aWrite(fd);
    if (replacing && aSyncReplaced && ::fsync(fd) != 0) ThrowErrno("Error writing file", aFileName, errno);
    if (::close(fd) != 0) {
      fd = -1;
      ThrowErrno("Error writing file", aFileName, errno);
    }
    fd = -1;
    if (::rename(tmpl.c_str(), target.c_str()) != 0) ThrowErrno("Cannot create file", aFileName, errno);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmpl.c_str());
    throw;
  }
}

}  // namespace

void Save(const std::string& aFileName, std::string_view aText) {
  const TCodePage codePage = LocaleCodePage();
  SaveThroughTemporary(aFileName, false, [&](int aFd) {
    ForEachEncodedChunk(aText, codePage, [&](std::string_view aBytes) { WriteAll(aFd, aBytes, aFileName); });
  });
}

void SaveBytes(const std::string& aFileName, std::string_view aBytes) {
  // An existing file is replaced only once the new bytes are on the disk.
  SaveThroughTemporary(aFileName, true, [&](int aFd) { WriteAll(aFd, aBytes, aFileName); });
}

std::string ReadAll(const std::string& aFileName) {
  int fd = ::open(aFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno("Cannot open file", aFileName, errno);
  struct stat st {};
  std::size_t expected = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  // Read straight into the string; a file that grows meanwhile is read to its end.
  std::string bytes(expected + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2 + 65536);
    ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ThrowErrno("Error reading file", aFileName, err);
    }
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(used);
  return bytes;
}

std::string Load(const std::string& aFileName) {
  int fd = ::open(aFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno("Cannot open file", aFileName, errno);
  struct stat st {};
  // Decoding straight from the file's pages saves a whole copy of it.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    void* map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map != MAP_FAILED) {
      std::unique_ptr<void, std::function<void(void*)>> unmap(
          map, [size = static_cast<std::size_t>(st.st_size)](void* aMap) { ::munmap(aMap, size); });
      return Decode(std::string_view(static_cast<const char*>(map), static_cast<std::size_t>(st.st_size)));
    }
  } else {
    ::close(fd);
  }
  return Decode(ReadAll(aFileName));
}

std::string FileNameToUri(const std::string& aFileName) {
  std::string path = aFileName;
  if (!g_path_is_absolute(path.c_str())) {
    g_autofree char* cwd = g_get_current_dir();
    g_autofree char* full = g_build_filename(cwd, path.c_str(), nullptr);
    path = full;
  }
  g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  return uri ? uri : "";
}

}  // namespace TextFile
