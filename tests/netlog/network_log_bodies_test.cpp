// Bodies and sizes in the request log on the real engine, against a server
// that answers in every way a real site does (compressed with and without a
// length, errors with a body, fetch, XHR, an iframe, a redirect), and the row
// a login challenge makes.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <json-glib/json-glib.h>

#include "dialogs/basic_user_auth_form.h"
#include "engine/webkit/network/http_auth.h"
#include "dialogs/network_log_frm.h"
#include "netlog/network_log.h"
#include "mainwindow/quillet_frm.h"
#include "tests/netlog/har_check.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_png.h"
#include "tests/support/test_server.h"

namespace {

const auto* const kLogCapture = ::testing::AddGlobalTestEnvironment(new TLogCapture);

std::string Gzip(const std::string& aData) {
  GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, -1);
  std::string out(aData.size() + 1024, '\0');
  gsize read = 0, written = 0;
  g_converter_convert(G_CONVERTER(compressor), aData.data(), aData.size(), out.data(), out.size(),
                      G_CONVERTER_INPUT_AT_END, &read, &written, nullptr);
  g_object_unref(compressor);
  out.resize(written);
  return out;
}

std::string Sha256(const std::string& aData) {
  g_autofree char* sum = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(aData.data()),
                                                      aData.size());
  return sum;
}

// Text that compresses well and is easy to tell apart.
std::string Rows(std::size_t aLength, const char* aWord) {
  std::string text;
  for (int i = 0; text.size() < aLength; ++i) text += "{\"row\": " + std::to_string(i) + ", \"" + aWord + "\": 1},\n";
  text.resize(aLength);
  return text;
}

// The answer as gzip: with a Content-Length, or chunked as most servers send
// what they compress on the fly.
TTestServer::THandler GzipAnswer(int aStatus, const std::string& aType, const std::string& aBody, bool aChunked) {
  const std::string packed = Gzip(aBody);
  return [=](SoupServerMessage* aMessage) {
    auto* headers = soup_server_message_get_response_headers(aMessage);
    if (aChunked) soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_message_headers_replace(headers, "Content-Encoding", "gzip");
    soup_message_headers_set_content_type(headers, aType.c_str(), nullptr);
    soup_server_message_set_status(aMessage, static_cast<guint>(aStatus), nullptr);
    SoupMessageBody* body = soup_server_message_get_response_body(aMessage);
    soup_message_body_append(body, SOUP_MEMORY_COPY, packed.data(), packed.size());
    soup_message_body_complete(body);
  };
}

struct TServed {
  std::string Path;
  std::string Body;  // as the page gets it
  std::int64_t Wire;  // bytes on the wire; -1 where the log cannot know them
  bool Kept;          // whether the engine always hands the body over
};

class NetworkLogBodiesTest : public EngineWindowTest {
 protected:
  void SetUp() override {
    EngineWindowTest::SetUp();
    if (HasFatalFailure()) return;
    const std::string css = "p { color: navy; }\n/* " + std::string(900, 'c') + " */\n";
    const std::string json = Rows(58890, "fetched");
    const std::string missing = "<html><body>not here " + std::string(500, '.') + "</body></html>";
    const std::string noData = "<html><body>no such data " + std::string(400, '-') + "</body></html>";
    const std::string frame = "<html><body>the frame's own document " + std::string(80, 'f') + "</body></html>";
    Server.RouteContent("/page", "text/html", Page);
    Server.Route("/style.css", GzipAnswer(200, "text/css", css, false));
    Server.RouteContent("/logo.png", "image/png", Png);
    Server.RouteSlowBody("/chunked.js", 3000, 1000, 1, "application/javascript", false);
    Server.RouteContent("/missing.png", "text/html", missing, 404);
    Server.Route("/missing.json", GzipAnswer(404, "text/html", noData, true));
    Server.Route("/big.json", GzipAnswer(200, "application/json", json, true));
    Server.RouteContent("/post", "text/plain", "ok-post");
    Server.RouteContent("/frame.html", "text/html", frame);
    Server.RouteRedirect("/moved.png", "/photo.png", 302);
    Server.RouteContent("/photo.png", "image/png", Photo);
    Served = {
        {"/page", Page, static_cast<std::int64_t>(Page.size()), true},
        {"/style.css", css, static_cast<std::int64_t>(Gzip(css).size()), true},
        {"/logo.png", Png, static_cast<std::int64_t>(Png.size()), true},
        {"/chunked.js", TTestServer::PatternBytes(3000), 3000, true},
        {"/missing.png", missing, static_cast<std::int64_t>(missing.size()), false},
        {"/missing.json", noData, -1, false},
        {"/big.json", json, -1, false},
        {"/post", "ok-post", 7, false},
        {"/frame.html", frame, static_cast<std::int64_t>(frame.size()), false},
        {"/photo.png", Photo, static_cast<std::int64_t>(Photo.size()), false},
    };
  }

  const TNetworkLogEntry* Entry(const std::string& aPath) const {
    for (const auto& e : Window->NetworkLog().Entries())
      if (e->Url == Server.Url(aPath)) return e.get();
    return nullptr;
  }
  std::string Listing() const {
    std::string text;
    for (const auto& e : Window->NetworkLog().Entries())
      text += e->Method + " " + e->Url + " -> " + e->StatusLabel() + "\n";
    return text;
  }

  const std::string Page =
      "<html><head><link rel=stylesheet href=/style.css></head><body><img src=/logo.png><img src=/missing.png>"
      "<img src=/moved.png><iframe src=/frame.html></iframe><script src=/chunked.js></script><script>"
      "var done = 0; function one() { if (++done == 3) document.title = 'all answered'; }"
      "var x = new XMLHttpRequest(); x.open('GET', '/missing.json'); x.onloadend = one; x.send();"
      "fetch('/big.json').then(r => r.text()).then(one);"
      "fetch('/post', {method: 'POST', body: 'a=1'}).then(r => r.text()).then(one);"
      "</script></body></html>";
  TTestServer Server;
  std::string Png = MakeTestPng();
  std::string Photo = MakeTestPng(40, 30);
  std::vector<TServed> Served;
};

}  // namespace

TEST_F(NetworkLogBodiesTest, WithBodiesOnEachBodyIsExactOrSaysWhyAndItsSizesAreTheDecodedAndReceivedOnes) {
  Window->ClickMenuItem("Networklog1");
  TNetworkLogFrm& frm = *Window->NetworkLogFrm();
  frm.BodiesCheck.set_active(true);
  ASSERT_EQ(GoAndWait(Server.Url("/page")), 200);
  ASSERT_TRUE(WaitUntil([&] {
    if (FBrowser->DocumentTitle() != "all answered") return false;
    for (const auto& served : Served)
      if (!Entry(served.Path) || !Entry(served.Path)->Finished()) return false;
    return true;
  })) << Listing();

  TScratchFolder folder("quillet-bodies");
  Services.AcceptFile(folder / "bodies.har");
  frm.SaveAsHarClick();
  std::string why;
  ASSERT_TRUE(HarPassesValidator(folder / "bodies.har", why)) << why;
  g_autoptr(JsonParser) parser = json_parser_new();
  ASSERT_TRUE(json_parser_load_from_data(parser, ReadFile(folder / "bodies.har").c_str(), -1, nullptr));
  JsonArray* entries = json_object_get_array_member(
      json_object_get_object_member(json_node_get_object(json_parser_get_root(parser)), "log"), "entries");
  auto contentOf = [&](const std::string& aPath) -> JsonObject* {
    for (guint i = 0; i < json_array_get_length(entries); ++i) {
      JsonObject* entry = json_array_get_object_element(entries, i);
      if (json_object_get_string_member(json_object_get_object_member(entry, "request"), "url") == Server.Url(aPath))
        return json_object_get_object_member(json_object_get_object_member(entry, "response"), "content");
    }
    return nullptr;
  };
  auto bodySizeOf = [&](const std::string& aPath) -> gint64 {
    for (guint i = 0; i < json_array_get_length(entries); ++i) {
      JsonObject* entry = json_array_get_object_element(entries, i);
      if (json_object_get_string_member(json_object_get_object_member(entry, "request"), "url") == Server.Url(aPath))
        return json_object_get_int_member(json_object_get_object_member(entry, "response"), "bodySize");
    }
    return -2;
  };

  for (const auto& served : Served) {
    SCOPED_TRACE(served.Path);
    JsonObject* content = contentOf(served.Path);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(bodySizeOf(served.Path), served.Wire);
    const bool compressed = served.Wire >= 0 && served.Wire < static_cast<std::int64_t>(served.Body.size());
    EXPECT_EQ(json_object_has_member(content, "compression"), compressed);
    if (compressed) {
      EXPECT_EQ(json_object_get_int_member(content, "compression"),
                static_cast<gint64>(served.Body.size()) - served.Wire);
    }
    // Whatever the engine hands over is the exact body; what it does not is
    // said so. Those it keeps for sure must be there.
    const bool hasText = json_object_has_member(content, "text");
    if (served.Kept) {
      EXPECT_TRUE(hasText);
    }
    if (!hasText) {
      EXPECT_STREQ(json_object_get_string_member_with_default(content, "comment", ""),
                   "body not available from the engine");
    } else {
      std::string text = json_object_get_string_member(content, "text");
      if (json_object_has_member(content, "encoding")) {
        gsize length = 0;
        g_autofree guchar* bytes = g_base64_decode(text.c_str(), &length);
        text.assign(reinterpret_cast<const char*>(bytes), length);
      }
      EXPECT_EQ(Sha256(text), Sha256(served.Body));
    }
    // The decoded length is known wherever the body or an uncompressed
    // length is; a compressed answer without a length and without a body
    // from the engine leaves it unknown.
    const std::int64_t size = hasText || served.Wire >= 0 ? static_cast<std::int64_t>(served.Body.size()) : -1;
    EXPECT_EQ(json_object_get_int_member(content, "size"), size);
  }
  // The hop before the redirected image is a row of its own with its target.
  const TNetworkLogEntry* moved = Entry("/moved.png");
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->Status, 302);
  EXPECT_EQ(moved->RedirectUrl, Server.Url("/photo.png"));
}

TEST_F(NetworkLogBodiesTest, ALoginChallengeIsARowOfItsOwnBeforeEachAnsweredRequest) {
  Server.RouteBasicAuth("/private", "Private", "user", "right", "<html><body>inside</body></html>");
  auto answer = [&](const std::string& aPassword) {
    TTBasicUserAuthForm* form = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
      for (Gtk::Window* w : Gtk::Window::list_toplevels())
        if (auto* f = dynamic_cast<TTBasicUserAuthForm*>(w); f && f->get_visible() && !f->OkPressed()) form = f;
      return form != nullptr;
    })) << "no login dialog";
    form->UsernameEdt->set_text("user");
    form->PasswordEdt->set_text(aPassword);
    g_signal_emit_by_name(form->OkBtn->gobj(), "clicked");
  };
  Window->SetURLText(Server.Url("/private"));
  Window->GoBtnClick();
  answer("wrong");
  answer("right");
  ASSERT_TRUE(WaitForCompletions(1));
  auto rowsOfPage = [&] {
    std::vector<TNetworkLogEntryPtr> rows;
    for (const auto& e : Window->NetworkLog().Entries())
      if (e->Url == Server.Url("/private")) rows.push_back(e);
    return rows;
  };
  ASSERT_TRUE(WaitUntil([&] {
    auto found = rowsOfPage();
    return found.size() == 3 && found.back()->Finished();
  })) << Listing();

  std::vector<std::string> rows;
  for (const auto& e : rowsOfPage()) rows.push_back(e->Method + " " + e->StatusLabel());
  // What went over the wire: the first request, the wrong login, the right one.
  EXPECT_EQ(rows, (std::vector<std::string>{"GET 401", "GET 401", "GET 200"})) << Listing();
  // Under load the engine may raise the page's login before the page's load
  // starts, and give it up as it starts: the browser then asks the load once
  // more, and that first request, which the engine never told of, has no row.
  std::size_t retries = 0;
  const std::string log = TLogCapture::Everything();
  for (auto at = log.find(kLoginRetriedLog); at != std::string::npos; at = log.find(kLoginRetriedLog, at + 1)) ++retries;
  EXPECT_EQ(Server.Hits("/private"), 3 + static_cast<int>(retries));
  const auto found = rowsOfPage();
  EXPECT_TRUE(found[0]->IsMainResource);
  // Each answered request starts as the previous challenge ends.
  EXPECT_LE(found[0]->EndUs, found[1]->StartUs);
  EXPECT_LE(found[1]->EndUs, found[2]->StartUs);
  EXPECT_EQ(found[2]->ContentSize, 32);
}
