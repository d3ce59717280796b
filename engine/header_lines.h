// Captured headers as the lines the headers viewer shows, and the rule every
// copy that leaves the program (HAR, curl command, the record) follows for
// the headers that carry cookies and credentials.
#pragma once
#include <string>

#include "engine/event_args.h"

// "Name: value" on one line. A line break inside a name or value (a server
// can fold or smuggle one in) becomes a blank, so one header is one line.
std::string FormatHeaderLine(const TCoreWebView2HttpHeader& aHeader);

// What a credential header's value becomes when it is not asked for.
inline constexpr const char* RedactedHeaderValue = "[redacted]";
// Cookie, Set-Cookie, Authorization, Proxy-Authorization (any letter case).
bool IsCredentialHeader(const std::string& aName);
// aHeader, its value replaced by RedactedHeaderValue when it is a credential.
TCoreWebView2HttpHeader RedactedHeader(const TCoreWebView2HttpHeader& aHeader);
