// Captured response headers as the lines the headers viewer shows.
#pragma once
#include <string>

#include "engine/event_args.h"

// "Name: value" on one line. A line break inside a name or value (a server
// can fold or smuggle one in) becomes a blank, so one header is one line.
std::string FormatHeaderLine(const TCoreWebView2HttpHeader& aHeader);
