// What the user typed into the address box, made into an address the way
// current browsers do it: "example.org/path" is https, "localhost:3000",
// "127.0.0.1:8741/x", "[::1]/" and any host with a port are http, an absolute
// path is a file: address, and a text that names its scheme (http:, file:,
// about: ...) stays exactly as typed.
#pragma once
#include <string>

struct TTypedAddress {
  enum class TKind {
    Empty,         // nothing but white space: nothing to load
    AsTyped,       // already names its scheme; Address is the text unchanged
    FixedUp,       // Address is the text with a scheme added (or a path made a file: address)
    NotAnAddress,  // no address can be made of it (words, a bare word, a bad port)
  };
  TKind Kind = TKind::Empty;
  std::string Address;
};

TTypedAddress FixUpTypedAddress(const std::string& aText);
