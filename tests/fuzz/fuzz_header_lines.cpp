// Response headers as a server sends them, parsed by libsoup as the engine's
// network process does, iterated in the engine's order and formatted as the
// headers viewer's lines: one header is always exactly one line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <libsoup/soup.h>

#include "engine/header_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
  std::string raw = "HTTP/1.1 200 OK\r\n" + std::string(reinterpret_cast<const char*>(aData), aSize) + "\r\n\r\n";
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (soup_headers_parse_response(raw.data(), static_cast<int>(raw.size()), headers, nullptr, nullptr, nullptr)) {
    SoupMessageHeadersIter iter;
    const char *name, *value;
    soup_message_headers_iter_init(&iter, headers);
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      std::string line = FormatHeaderLine({name, value});
      if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos) std::abort();
      if (line.rfind(std::string(name).substr(0, 1), 0) != 0 && *name) std::abort();
      if (line.find(": ") == std::string::npos) std::abort();
    }
  }
  // Names and values straight from the engine, whatever they hold.
  std::string bytes(reinterpret_cast<const char*>(aData), aSize);
  auto half = bytes.size() / 2;
  std::string line = FormatHeaderLine({bytes.substr(0, half), bytes.substr(half)});
  if (line.size() != bytes.size() + 2 || line.find('\n') != std::string::npos) std::abort();
  soup_message_headers_unref(headers);
  return 0;
}
