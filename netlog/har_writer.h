// The request log as an HTTP Archive (HAR 1.2): the standard file every HTTP
// tool reads. What the engine does not tell (HTTP version, connection times,
// request bodies) is left empty or -1, as the format allows.
#pragma once
#include <deque>
#include <string>

#include "engine/header_lines.h"
#include "netlog/network_log.h"

struct THarOptions {
  // Kept bodies go in: text as text, anything else as base64.
  bool IncludeBodies = false;
  // Off: the values of the headers that carry cookies and credentials are
  // replaced by HarRedacted.
  bool IncludeCredentials = false;
};

// The contract's rule (engine/header_lines.h), which the record follows too.
inline constexpr const char* HarRedacted = RedactedHeaderValue;

std::string BuildHar(const std::deque<TNetworkLogEntryPtr>& aEntries, const THarOptions& aOptions);

// Written beside the target and renamed over it once whole; throws
// std::runtime_error (the target untouched) when that fails.
void SaveHar(const std::string& aFileName, const std::deque<TNetworkLogEntryPtr>& aEntries,
             const THarOptions& aOptions);
