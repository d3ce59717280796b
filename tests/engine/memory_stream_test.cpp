// The one in-memory stream, over bytes of its own or over a buffer taken
// from the engine without a copy.
#include <cstring>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>

#include "engine/stream.h"

namespace {

// The tests put the same reads, seeks and writes to a TMemoryStream that owns a vector and to one
// that adopts a GLib-allocated buffer. GlibCopy makes such a buffer without a terminating null, so
// its size is always passed beside it. ReadAll empties a stream from its current position, which
// is why tests seek before reading again.
std::uint8_t* GlibCopy(const std::string& aText) {
  return static_cast<std::uint8_t*>(g_memdup2(aText.data(), aText.size()));
}

std::string ReadAll(IStream& aStream, std::int32_t aChunk) {
  std::string out;
  char buffer[64];
  while (std::int32_t n = aStream.Read(buffer, std::min<std::int32_t>(aChunk, sizeof buffer))) out.append(buffer, n);
  return out;
}

TEST(MemoryStream, AnAdoptedBufferReadsLikeOwnedBytes) {
  const std::string body = "a body of the engine's";
  TMemoryStream owned(std::vector<std::uint8_t>(body.begin(), body.end()));
  TMemoryStream adopted(GlibCopy(body), body.size());
  for (IStream* stream : {static_cast<IStream*>(&owned), static_cast<IStream*>(&adopted)}) {
    EXPECT_EQ(stream->GetSize(), static_cast<std::int64_t>(body.size()));
    // The 22 bytes arrive as four chunks of 5 and one of 2, then a read of 0 ends the loop.
    EXPECT_EQ(ReadAll(*stream, 5), body);
    EXPECT_EQ(stream->Read(nullptr, 4), 0) << "nothing past the end";
    stream->SetPosition(-3);
    EXPECT_EQ(ReadAll(*stream, 64), body) << "a negative position is the start";
    stream->SetPosition(2);
    char two[2];
    ASSERT_EQ(stream->Read(two, 2), 2);
    EXPECT_EQ(std::string(two, 2), body.substr(2, 2));
  }
}

TEST(MemoryStream, WritingAnAdoptedBufferMakesItsOwnCopy) {
  TMemoryStream stream(GlibCopy("engine"), 6);
  stream.SetPosition(4);
  // Writing 12 bytes at position 4 replaces "ne" and grows the stream from 6 to 16 bytes.
  ASSERT_EQ(stream.Write("INE and more", 12), 12);
  EXPECT_EQ(stream.GetSize(), 16);
  stream.SetPosition(0);
  EXPECT_EQ(ReadAll(stream, 7), "engiINE and more");
}

TEST(MemoryStream, AnEmptyAdoptedBodyIsEmpty) {
  TMemoryStream stream(nullptr, 0);
  EXPECT_EQ(stream.GetSize(), 0);
  char c;
  EXPECT_EQ(stream.Read(&c, 1), 0);
}

}  // namespace
