// A request of the log as a curl command line that sends it again: method,
// address, the request headers the engine showed and, when known, the body.
// Credentials follow the HAR's rule (HarRedacted unless asked for).
#pragma once
#include <string>

#include "netlog/network_log.h"

// aText as one word of a POSIX shell, whatever it holds.
std::string ShellQuote(const std::string& aText);

std::string CurlCommand(const TNetworkLogEntry& aEntry, bool aIncludeCredentials);
