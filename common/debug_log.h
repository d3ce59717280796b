// The developer's log: GLib's structured log, domain "Quillet", debug level,
// shown when G_MESSAGES_DEBUG names the domain. Lines for the developer only,
// never for the user.
#pragma once
#include <string>

inline constexpr const char* kQuilletLogDomain = "Quillet";

void QuilletDebugOutput(const std::string& aLine);
