// A small byte stream: what the engine hands over (PDF, favicon, response body)
// and what it writes into (snapshot). Shared ownership plays the role of COM
// reference counting: a file stream closes when its last owner lets go.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/live_objects.h"

class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IStream : public TLiveObjects<IStream> {
 public:
  virtual ~IStream() = default;
  virtual std::int64_t GetSize() const = 0;
  virtual void SetPosition(std::int64_t aPosition) = 0;
  // Count is a signed 32-bit number, as in the engine's stream contract.
  virtual std::int32_t Read(void* aBuffer, std::int32_t aCount) = 0;
  virtual std::int32_t Write(const void* aBuffer, std::int32_t aCount) = 0;
};
using IStreamPtr = std::shared_ptr<IStream>;

class TMemoryStream final : public IStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<std::uint8_t> aBytes) : FBytes(std::move(aBytes)) {}
  // Takes over a buffer from GLib's allocator (g_free frees it) without a
  // copy: a response body can be large, and the reader's one read then makes
  // the only copy of it. A write first turns it into bytes of its own.
  TMemoryStream(std::uint8_t* aGlibBuffer, std::size_t aLength) : FAdopted(aGlibBuffer), FAdoptedLength(aLength) {}
  std::int64_t GetSize() const override { return static_cast<std::int64_t>(Bytes().size()); }
  void SetPosition(std::int64_t aPosition) override;
  std::int32_t Read(void* aBuffer, std::int32_t aCount) override;
  std::int32_t Write(const void* aBuffer, std::int32_t aCount) override;
  std::span<const std::uint8_t> Bytes() const {
    return FAdopted ? std::span<const std::uint8_t>(FAdopted.get(), FAdoptedLength) : std::span(FBytes);
  }

 private:
  struct TGlibFree {
    void operator()(std::uint8_t* aData) const;
  };
  std::vector<std::uint8_t> FBytes;
  std::unique_ptr<std::uint8_t, TGlibFree> FAdopted;
  std::size_t FAdoptedLength = 0;
  std::size_t FPosition = 0;
};

// A file opened in create mode (an existing file is emptied at once).
// Throws EStreamError when the file cannot be created.
class TFileStream final : public IStream {
 public:
  explicit TFileStream(const std::string& aFileName);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  std::int64_t GetSize() const override;
  void SetPosition(std::int64_t aPosition) override;
  std::int32_t Read(void* aBuffer, std::int32_t aCount) override;
  // Throws EStreamError on a failed or short write.
  std::int32_t Write(const void* aBuffer, std::int32_t aCount) override;
  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
  int FFd = -1;
};
