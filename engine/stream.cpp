/*
 * Implements byte streams over memory and over a file descriptor. Each keeps one position that
 * reads and writes share and move on, so a caller that writes and then wants to read back must set
 * the position first. The memory stream reads through Bytes(), whichever buffer holds the data;
 * the file stream leaves position and size to the kernel.
 */
#include "engine/stream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <glib.h>

void TMemoryStream::TGlibFree::operator()(std::uint8_t* aData) const { g_free(aData); }

void TMemoryStream::SetPosition(std::int64_t aPosition) {
  FPosition = aPosition < 0 ? 0 : static_cast<std::size_t>(aPosition);
}

std::int32_t TMemoryStream::Read(void* aBuffer, std::int32_t aCount) {
  const auto bytes = Bytes();
  // A position at or past the end is allowed and reads nothing; this check also keeps the
  // subtraction below from wrapping.
  if (aCount <= 0 || FPosition >= bytes.size()) return 0;
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(aCount), bytes.size() - FPosition);
  std::memcpy(aBuffer, bytes.data() + FPosition, n);
  FPosition += n;
  return static_cast<std::int32_t>(n);
}

std::int32_t TMemoryStream::Write(const void* aBuffer, std::int32_t aCount) {
  if (aCount <= 0) return 0;
  // An adopted buffer cannot grow, so the first write copies it into FBytes and frees it; from
  // then on Bytes() shows FBytes.
  if (FAdopted) {
    FBytes.assign(FAdopted.get(), FAdopted.get() + FAdoptedLength);
    FAdopted.reset();
  }
  auto bytes = static_cast<const std::uint8_t*>(aBuffer);
  // Grows only when the write passes the end: 4 bytes at position 8 of a 10-byte stream make it 12
  // long. A gap before the position is filled with zeros.
  if (FPosition + aCount > FBytes.size()) FBytes.resize(FPosition + aCount);
  std::memcpy(FBytes.data() + FPosition, bytes, static_cast<std::size_t>(aCount));
  FPosition += static_cast<std::size_t>(aCount);
  return aCount;
}

static std::string ErrnoMessage(const std::string& aWhat, const std::string& aFileName, int aErr) {
  return aWhat + " \"" + aFileName + "\". " + g_strerror(aErr);
}

TFileStream::TFileStream(const std::string& aFileName) : FFileName(aFileName) {
  FFd = ::open(aFileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (FFd < 0) throw EStreamError(ErrnoMessage("Cannot create file", aFileName, errno));
}

TFileStream::~TFileStream() {
  if (FFd >= 0) ::close(FFd);
}

std::int64_t TFileStream::GetSize() const {
  struct stat st {};
  if (::fstat(FFd, &st) != 0) return 0;
  return st.st_size;
}

void TFileStream::SetPosition(std::int64_t aPosition) { ::lseek(FFd, aPosition, SEEK_SET); }

std::int32_t TFileStream::Read(void* aBuffer, std::int32_t aCount) {
  if (aCount <= 0) return 0;
  ssize_t n = ::read(FFd, aBuffer, static_cast<std::size_t>(aCount));
  return n < 0 ? 0 : static_cast<std::int32_t>(n);
}

std::int32_t TFileStream::Write(const void* aBuffer, std::int32_t aCount) {
  if (aCount <= 0) return 0;
  auto p = static_cast<const char*>(aBuffer);
  std::size_t left = static_cast<std::size_t>(aCount);
  while (left > 0) {
    ssize_t n = ::write(FFd, p, left);
    if (n < 0) {
      // A signal came before any byte was written: the same rest is tried again.
      if (errno == EINTR) continue;
      throw EStreamError(ErrnoMessage("Error writing file", FFileName, errno));
    }
    // write may take only part of the data, so the loop goes on with what is left.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return aCount;
}
