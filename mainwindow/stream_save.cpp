#include "mainwindow/stream_save.h"

#include <exception>
#include <limits>
#include <memory>

std::optional<std::vector<std::uint8_t>> ReadWholeStream(IStream& aStream) {
  aStream.SetPosition(0);
  const std::int64_t size = aStream.GetSize();
  if (size <= 0) return std::vector<std::uint8_t>();
  // One read and one write take a signed 32-bit count; a bigger stream would be
  // cut short, so it is refused whole.
  if (size > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  const auto count = static_cast<std::int32_t>(size);
  std::int32_t got = 0;
  while (got < count) {
    const std::int32_t n = aStream.Read(bytes.data() + got, count - got);
    if (n <= 0) break;
    got += n;
  }
  if (got < count) return std::nullopt;
  return bytes;
}

void StreamSave(TSaveDialog& aDialog, TToolkitServices& aServices, HRESULT aErrorCode, IStreamPtr aStream,
                const TStreamSaveKind& aKind) {
  if (FAILED(aErrorCode) || !aStream) {
    aServices.ShowMessage(aKind.FailureMessage);
    return;
  }
  auto read = ReadWholeStream(*aStream);
  // The engine's stream is let go before the user is asked anything.
  aStream.reset();
  if (!read) {
    aServices.ShowMessage(aKind.FailureMessage);
    return;
  }
  if (read->empty()) return;

  auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(*read));
  aDialog.Filter = aKind.Filter;
  aDialog.DefaultExt = aKind.DefaultExt;
  aDialog.Execute([&aDialog, &aServices, bytes](bool aAccepted) {
    if (!aAccepted || aDialog.FileName.empty()) return;
    // The file write is the one step with no guard in the flow: here a failure
    // tells the user why instead of escaping from the engine's event.
    try {
      TFileStream file(aDialog.FileName);
      file.Write(bytes->data(), static_cast<std::int32_t>(bytes->size()));
    } catch (const std::exception& e) {
      aServices.ShowMessage(e.what());
    }
  });
}
