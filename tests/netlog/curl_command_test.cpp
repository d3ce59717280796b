// "Copy as cURL": the command line of a logged request, run by the shell with
// the real curl against a local server, sends that request again: the server
// sees the same method, path and query, headers and body.
#include <gtest/gtest.h>

#include <mutex>
#include <optional>

#include <glib.h>

#include "netlog/curl_command.h"
#include "netlog/network_log.h"
#include "tests/support/test_server.h"

namespace {

// One request as it reached the server. Headers stay in a list, not a map, so their order and any
// repeated names are kept.
struct TSeen {
  std::string Method, Path;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
};

class CurlCommandTest : public ::testing::Test {
 protected:
  // The handler builds its record locally and takes the lock only to append it; Run takes the same
  // lock to read the list.
  void SetUp() override {
    Server.Route("/echo", [this](SoupServerMessage* aMessage) {
      TSeen seen;
      seen.Method = soup_server_message_get_method(aMessage);
      GUri* uri = soup_server_message_get_uri(aMessage);
      seen.Path = g_uri_get_path(uri);
      // GUri keeps the query apart from the path, so the two are joined again: "/echo" and "x=1"
      // become "/echo?x=1". Without a query no question mark is added, and the result can be
      // compared with the logged address.
      if (const char* query = g_uri_get_query(uri)) seen.Path += std::string("?") + query;
      SoupMessageHeadersIter iter;
      const char *name, *value;
      soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(aMessage));
      while (soup_message_headers_iter_next(&iter, &name, &value)) seen.Headers.emplace_back(name, value);
      SoupMessageBody* body = soup_server_message_get_request_body(aMessage);
      GBytes* bytes = soup_message_body_flatten(body);
      gsize length = 0;
      const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &length));
      // An empty body may come as a null pointer, which assign must not get. The explicit length
      // keeps NUL bytes inside the body.
      seen.Body.assign(data ? data : "", length);
      g_bytes_unref(bytes);
      {
        std::lock_guard<std::mutex> lock(FMutex);
        FSeen.push_back(std::move(seen));
      }
      soup_server_message_set_status(aMessage, 200, nullptr);
      soup_server_message_set_response(aMessage, "text/plain", SOUP_MEMORY_STATIC, "ok", 2);
    });
  }

  // Runs the line as `sh -c` does; the request the server saw, if any.
  std::optional<TSeen> Run(const std::string& aLine, std::string& aOutput) {
    // The progress meter would clutter the output shown on a failure, so only errors are kept. The
    // time limit makes a request that hangs fail the test instead of blocking it.
    const std::string silent = aLine + " --silent --show-error --max-time 20";
    // A trailing comment would swallow the added options: they go first.
    const std::string line = aLine.find(" # ") == std::string::npos
                                 ? silent
                                 : aLine.substr(0, aLine.find(" # ")) + " --silent --show-error --max-time 20";
    const char* argv[] = {"sh", "-c", line.c_str(), nullptr};
    gchar *out = nullptr, *err = nullptr;
    gint status = -1;
    GError* error = nullptr;
    // The line is a single argument, so the quoting in it is read by sh alone. The call returns
    // once the shell has ended, and curl's request is over by then.
    const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                  &out, &err, &status, &error);
    // GLib sets the error only when the spawn itself fails, so its message is read only in that
    // case; a curl that ran and failed explains itself on stderr.
    aOutput = ran ? std::string(out ? out : "") + (err ? err : "") : std::string(error->message);
    g_free(out);
    g_free(err);
    if (error) g_error_free(error);
    std::lock_guard<std::mutex> lock(FMutex);
    // No result means that the shell did not start, that it ended with a failure status, or that
    // no request arrived; aOutput helps to tell which.
    if (!ran || !g_spawn_check_wait_status(status, nullptr) || FSeen.empty()) return std::nullopt;
    TSeen seen = FSeen.back();
    // Emptied so that a later run which sends nothing cannot pass on this request.
    FSeen.clear();
    return seen;
  }

  // Header names are compared without regard to case, and the first match wins. The text for a
  // missing header differs from an empty value, which the X-Empty case needs: a dropped header
  // would otherwise look like an empty one.
  static std::string HeaderOf(const TSeen& aSeen, const std::string& aName) {
    for (const auto& [name, value] : aSeen.Headers)
      if (g_ascii_strcasecmp(name.c_str(), aName.c_str()) == 0) return value;
    return "(none)";
  }

  TTestServer Server;
  std::mutex FMutex;
  std::vector<TSeen> FSeen;
};

TNetworkLogEntry Entry(const std::string& aMethod, const std::string& aUrl,
                       std::vector<TCoreWebView2HttpHeader> aHeaders, std::optional<std::string> aBody = {}) {
  TNetworkLogEntry entry;
  entry.Method = aMethod;
  entry.Url = aUrl;
  entry.RequestHeaders = std::move(aHeaders);
  // Without aBody the pointer stays null, meaning that the body is unknown; a given empty string
  // would be a known, empty body.
  if (aBody) entry.RequestBody = std::make_shared<const std::string>(*aBody);
  return entry;
}

}  // namespace

TEST_F(CurlCommandTest, TheLineSendsTheSameMethodPathHeadersAndBodyAgain) {
  // Quotes, a variable, a command substitution, separators and wildcards: if the quoting let sh
  // act on one of them, the header would arrive changed.
  const std::string shellish = "it's \"quoted\" $HOME `id` \\ ; & | * ?";
  // Twelve bytes, with a NUL as the third. The array's size less one drops just the terminator,
  // where a plain C string would end after "-a".
  const char binary[] = "-a\0b\\c%d\n\x01\xff'";
  struct TCase {
    const char* Name;
    TNetworkLogEntry Entry;
  };
  // Several cases aim at curl's own syntax rather than the shell's: a leading @ in data can name a
  // file to send, brackets and braces in an address are ranges and lists, and a header written
  // with nothing after its colon is left out.
  const TCase cases[] = {
      {"a POST with a body and headers",
       Entry("POST", Server.Url("/echo?x=1&y=two%20words"),
             {{"Content-Type", "application/json"}, {"X-Shell", shellish}, {"Accept", "*/*"}},
             "{\"a\": \"it's\", \"b\": \"$HOME\"}\nsecond line")},
      {"a PUT with a body of any bytes", Entry("PUT", Server.Url("/echo"), {{"Content-Type", "application/octet-stream"}},
                                               std::string(binary, sizeof binary - 1))},
      {"a body that starts like a file name", Entry("POST", Server.Url("/echo"), {}, "@/etc/passwd")},
      {"a GET with an empty header", Entry("GET", Server.Url("/echo?q=[1]{2}"), {{"X-Empty", ""}, {"X-Set", "1"}})},
      {"a DELETE without a body", Entry("DELETE", Server.Url("/echo"), {{"X-Reason", "tidy"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string line = CurlCommand(c.Entry, true);
    std::string output;
    auto seen = Run(line, output);
    ASSERT_TRUE(seen) << line << "\n" << output;
    EXPECT_EQ(seen->Method, c.Entry.Method);
    EXPECT_EQ(Server.Url(seen->Path), c.Entry.Url) << line;
    for (const auto& header : c.Entry.RequestHeaders) EXPECT_EQ(HeaderOf(*seen, header.Name), header.Value) << line;
    EXPECT_EQ(seen->Body, c.Entry.RequestBody ? *c.Entry.RequestBody : std::string()) << line;
  }
}

TEST_F(CurlCommandTest, CredentialsAreRedactedUnlessIncludedAndAnUnknownBodyIsSaidToBe) {
  // The lower-case "authorization" shows that redaction goes by the header's name in any case, and
  // X-Plain that other values are left alone. No body is given, so it counts as unknown.
  const auto entry = Entry("POST", Server.Url("/echo"),
                           {{"Cookie", "sid=SECRETCOOKIE"}, {"authorization", "Bearer SECRETTOKEN"}, {"X-Plain", "v"}});
  const std::string redacted = CurlCommand(entry, false);
  for (const char* secret : {"SECRETCOOKIE", "SECRETTOKEN"}) EXPECT_EQ(redacted.find(secret), std::string::npos);
  // The engine does not show what a request sent: the line says so rather
  // than posting nothing as if it were the body.
  EXPECT_NE(redacted.find("# the request's body is not known"), std::string::npos) << redacted;

  std::string output;
  // The redacted line must still be one that runs: the headers are sent with a placeholder value,
  // not left out.
  auto seen = Run(redacted, output);
  ASSERT_TRUE(seen) << redacted << "\n" << output;
  EXPECT_EQ(HeaderOf(*seen, "Cookie"), "[redacted]");
  EXPECT_EQ(HeaderOf(*seen, "Authorization"), "[redacted]");
  EXPECT_EQ(HeaderOf(*seen, "X-Plain"), "v");

  // The same entry with credentials included. The method must still be POST, although there is no
  // body from which curl would choose it.
  seen = Run(CurlCommand(entry, true), output);
  ASSERT_TRUE(seen) << output;
  EXPECT_EQ(HeaderOf(*seen, "Cookie"), "sid=SECRETCOOKIE");
  EXPECT_EQ(HeaderOf(*seen, "Authorization"), "Bearer SECRETTOKEN");
  EXPECT_EQ(seen->Method, "POST");
}
