// Saving what the engine hands over as a stream (a PDF, a favicon). Data
// first, then the dialog, then the file: the user names the file only once
// everything has arrived, and a stream that cannot be read whole is never
// offered for saving.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/services.h"
#include "engine/stream.h"
#include "engine/hresult.h"

struct TStreamSaveKind {
  std::string Filter;          // the save dialog's filter
  std::string DefaultExt;      // and its default extension
  std::string FailureMessage;  // shown when the engine failed or the stream falls short
};

// The whole stream from its start (empty for an empty stream); nullopt when
// it claims more than one signed 32-bit read can take, or ends before the
// size it claims.
std::optional<std::vector<std::uint8_t>> ReadWholeStream(IStream& aStream);

// aDialog and aServices must outlive the dialog's answer (they are the window's own).
void StreamSave(TSaveDialog& aDialog, TToolkitServices& aServices, HRESULT aErrorCode, IStreamPtr aStream,
                const TStreamSaveKind& aKind);
