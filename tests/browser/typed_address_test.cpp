// What the address box makes of typed text: one table, each row a text as a
// user types it and the address (or the refusal) that comes of it.
#include <gtest/gtest.h>

#include <glib.h>

#include "common/typed_address.h"

namespace {

using K = TTypedAddress::TKind;

struct TCase {
  const char* Typed;
  K Kind;
  std::string Address;  // for NotAnAddress and Empty: ""
};

std::string Home(const char* aRest) { return std::string("file://") + g_get_home_dir() + aRest; }

TEST(TypedAddressTest, EachTypedTextBecomesTheAddressACurrentBrowserMakesOfIt) {
  const TCase cases[] = {
      // Named sites: https.
      {"example.org", K::FixedUp, "https://example.org"},
      {"example.org/path?q=1#top", K::FixedUp, "https://example.org/path?q=1#top"},
      {"docs.python.org/3/tutorial/", K::FixedUp, "https://docs.python.org/3/tutorial/"},
      {"Example.ORG.", K::FixedUp, "https://Example.ORG."},
      {"bücher.example", K::FixedUp, "https://bücher.example"},
      {"  example.org/a  ", K::FixedUp, "https://example.org/a"},
      // Local servers, numeric hosts and any host with a port: http.
      {"127.0.0.1:8741/tutorial/", K::FixedUp, "http://127.0.0.1:8741/tutorial/"},
      {"localhost:3000", K::FixedUp, "http://localhost:3000"},
      {"localhost", K::FixedUp, "http://localhost"},
      {"LOCALHOST/x", K::FixedUp, "http://LOCALHOST/x"},
      {"app.localhost", K::FixedUp, "http://app.localhost"},
      {"192.168.0.1", K::FixedUp, "http://192.168.0.1"},
      {"10.0.0.2?x", K::FixedUp, "http://10.0.0.2?x"},
      {"[::1]", K::FixedUp, "http://[::1]"},
      {"[::1]:8080/x", K::FixedUp, "http://[::1]:8080/x"},
      {"[fe80::1]/", K::FixedUp, "http://[fe80::1]/"},
      {"example.org:8080", K::FixedUp, "http://example.org:8080"},
      {"devbox:5000/api", K::FixedUp, "http://devbox:5000/api"},
      // Paths: file: addresses.
      {"/tmp/page.html", K::FixedUp, "file:///tmp/page.html"},
      {"/tmp/a b#.pdf", K::FixedUp, "file:///tmp/a%20b%23.pdf"},
      {"~/saved.mhtml", K::FixedUp, Home("/saved.mhtml")},
      // Addresses that name their scheme: as typed.
      {"http://127.0.0.1:9/", K::AsTyped, "http://127.0.0.1:9/"},
      {"HTTPS://example.org", K::AsTyped, "HTTPS://example.org"},
      {"file:///tmp/x.pdf", K::AsTyped, "file:///tmp/x.pdf"},
      {"about:blank", K::AsTyped, "about:blank"},
      {"about:srcdoc", K::AsTyped, "about:srcdoc"},
      {"webkit://gpu", K::AsTyped, "webkit://gpu"},
      {"data:text/html,<p>x", K::AsTyped, "data:text/html,<p>x"},
      {" http://example.org/ ", K::FixedUp, "http://example.org/"},
      // Nothing to load.
      {"", K::Empty, ""},
      {" \t ", K::Empty, ""},
      // No address can be made of these.
      {"foo", K::NotAnAddress, ""},
      {"two words", K::NotAnAddress, ""},
      {"example.org/a b", K::NotAnAddress, ""},
      {"3.14", K::NotAnAddress, ""},
      {"1.2.3", K::NotAnAddress, ""},
      {"localhost:", K::NotAnAddress, ""},
      {"localhost:0", K::NotAnAddress, ""},
      {"localhost:abc", K::NotAnAddress, ""},
      {"localhost:65536", K::NotAnAddress, ""},
      {"127.0.0.1:80x", K::NotAnAddress, ""},
      {"::1", K::NotAnAddress, ""},
      {"[::1", K::NotAnAddress, ""},
      {"[nothost]:80", K::NotAnAddress, ""},
      {"[::1]x", K::NotAnAddress, ""},
      {"user@example.org", K::NotAnAddress, ""},
      {"-bad-.example", K::NotAnAddress, ""},
      {"a..b", K::NotAnAddress, ""},
      {"exa*mple.org", K::NotAnAddress, ""},
      {".org", K::NotAnAddress, ""},
      {"/", K::FixedUp, "file:///"},
  };
  for (const auto& c : cases) {
    const TTypedAddress result = FixUpTypedAddress(c.Typed);
    EXPECT_EQ(static_cast<int>(result.Kind), static_cast<int>(c.Kind)) << "typed \"" << c.Typed << "\"";
    EXPECT_EQ(result.Address, c.Address) << "typed \"" << c.Typed << "\"";
  }
}

// What comes out is an address the engine's own check takes.
TEST(TypedAddressTest, EveryFixedUpAddressIsAValidAbsoluteAddress) {
  for (const char* typed : {"example.org/p", "127.0.0.1:1/x", "[::1]:2", "/tmp/ä ö.txt", "localhost"}) {
    const TTypedAddress result = FixUpTypedAddress(typed);
    ASSERT_EQ(result.Kind, TTypedAddress::TKind::FixedUp) << typed;
    EXPECT_TRUE(g_uri_is_valid(result.Address.c_str(), G_URI_FLAGS_PARSE_RELAXED, nullptr)) << result.Address;
  }
}

}  // namespace
