// What the engine tells about each request of the view, as plain data: a
// request starts, its response arrives, it ends. A redirect ends one request
// (with its 3xx answer) and starts the next under a new id, so every hop is a
// request of its own.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/event_args.h"

// Why a request ended.
enum class TRequestOutcome {
  Completed,         // an answer came (any status, 4xx and 5xx included)
  Blocked,           // refused by the window's own request filter ("Block images")
  ContentFiltered,   // refused by the content-blocking filter lists
  Failed,            // a network or engine error; see Message
  Cancelled,         // stopped before it ended (navigation away, Stop)
  CertificateError,  // the server's certificate was refused
};

struct TNetworkRequestStarted {
  std::uint64_t Id = 0;
  std::string Method;
  std::string Url;
  // The first request of a navigation of the main frame (not a redirect hop).
  bool StartsNavigation = false;
  bool IsMainResource = false;
  // Only what the engine shows; headers its network process adds are missing.
  std::vector<TCoreWebView2HttpHeader> RequestHeaders;
  std::int64_t WallClockUs = 0;  // microseconds since the epoch
  std::int64_t MonotonicUs = 0;
};

struct TNetworkResponseArrived {
  std::uint64_t Id = 0;
  int Status = 0;
  std::string StatusText;
  std::string MimeType;
  std::vector<TCoreWebView2HttpHeader> Headers;
  std::int64_t MonotonicUs = 0;
};

struct TNetworkRequestFinished {
  std::uint64_t Id = 0;
  TRequestOutcome Outcome = TRequestOutcome::Completed;
  std::string Message;        // the engine's error text for Failed
  std::string RedirectUrl;    // where a 3xx answer sent the next hop
  // Bytes of the body as they came over the wire (before any Content-Encoding
  // is undone), -1 when the engine does not tell.
  std::int64_t BodySize = -1;
  // Length of the body as the page got it (decoded), -1 when unknown.
  std::int64_t ContentSize = -1;
  // The body, when bodies were asked for (TWVBrowser::SetNetworkBodies) or the
  // answer is text; null otherwise.
  std::shared_ptr<const std::string> Body;
  std::int64_t MonotonicUs = 0;
};
