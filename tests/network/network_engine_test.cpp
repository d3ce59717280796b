// Network inspection on the real engine against local servers that count what
// they receive: blocking, response reports and bodies, certificate errors,
// and the window's capture, save and certificate status end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>


#include "dialogs/text_viewer_frm.h"
#include "engine/webkit/network/response_capture.h"
#include "engine/webkit/certificates/certificate_errors.h"
#include "engine/webkit/commands/block_images.h"
#include "mainwindow/quillet_frm.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/scripted_engine.h"
#include "tests/support/test_png.h"
#include "tests/support/test_server.h"

namespace {

std::string ReadAll(const IStreamPtr& aStream) {
  if (!aStream) return "<none>";
  std::string bytes(static_cast<std::size_t>(aStream->GetSize()), '\0');
  aStream->SetPosition(0);
  aStream->Read(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  return bytes;
}

const std::string kPage =
    "<html><head><title>Page</title><link rel=stylesheet href=/style.css></head>"
    "<body><img src=/picture.png></body></html>";

class NetworkEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Png = MakeTestPng(24, 24);
    Server.RouteContent("/page", "text/html", kPage, 200,
                        {{"X-Dup", "1"}, {"X-Dup", "2"}, {"X-Page", "yes"}, {"Set-Cookie", "a=b"}});
    Server.RouteContent("/style.css", "text/css", "body { color: red }");
    Server.RouteContent("/picture.png", "image/png", Png);
    Server.RouteContent("/missing", "text/html", "<html><body>gone</body></html>", 404);
    Server.RouteRedirect("/redirect", "/page");
    Server.RouteContent("/nocontent", "text/html", "", 204);
    Server.RouteContent("/empty", "text/html", "");
    FBrowser->OnWebResourceResponseReceived.connect([this](TCoreWebView2WebResourceResponseReceivedEventArgs& a) {
      Responses.push_back(a.Response());
    });
    FBrowser->OnWebResourceResponseViewGetContentCompleted.connect([this](HRESULT aCode, IStreamPtr aStream, std::int32_t aId) {
      Bodies.push_back({aCode, aStream, aId});
    });
    FBrowser->OnServerCertificateErrorDetected.connect([this](TCoreWebView2ServerCertificateErrorDetectedEventArgs& a) {
      CertificateErrors.emplace_back(a.RequestUri(), a.IsPage());
    });
  }

  std::shared_ptr<TCoreWebView2WebResourceResponseView> ResponseFor(const std::string& aUrl) {
    for (auto& r : Responses)
      if (r && r->Uri() == aUrl) return r;
    return nullptr;
  }
  // Asks for a body and waits for its one completion.
  struct TBody {
    HRESULT Code;
    IStreamPtr Stream;
    std::int32_t Id;
  };
  TBody BodyOf(const std::shared_ptr<TCoreWebView2WebResourceResponseView>& aView, std::int32_t aId) {
    std::size_t before = Bodies.size();
    EXPECT_TRUE(aView->GetContent(aId));
    EXPECT_TRUE(WaitUntil([&] { return Bodies.size() > before; })) << "no body for " << aView->Uri();
    return Bodies.size() > before ? Bodies[before] : TBody{E_FAIL, nullptr, -1};
  }

  TTestServer Server;
  std::string Png;
  std::vector<std::shared_ptr<TCoreWebView2WebResourceResponseView>> Responses;
  std::vector<TBody> Bodies;
  std::vector<std::pair<std::string, bool>> CertificateErrors;
};

// --- blocking ---------------------------------------------------------------------

class BlockingTest : public NetworkEngineTest {
 protected:
  void SetUp() override {
    NetworkEngineTest::SetUp();
    FBrowser->AddWebResourceRequestedFilter("*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE);
    FBrowser->AddWebResourceRequestedFilter("*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA);
    FBrowser->OnWebResourceRequested.connect([this](TCoreWebView2WebResourceRequestedEventArgs& a) {
      Asked.emplace_back(a.Uri(), a.ResourceContext());
      if (Block) a.SetBlocked(true);
    });
  }
  // Every kind of resource under its own folder, so that the requests of one
  // round are told apart from another's.
  std::string RoutePage(const std::string& aRound) {
    const std::string r = "/" + aRound;
    Server.RouteContent(r + "/style.css", "text/css",
                        "@font-face { font-family: T; src: url(" + r + "/font.ttf); }"
                        "body { font-family: T; background: url(" + r + "/back.png); }");
    Server.RouteContent(r + "/script.js", "text/javascript", "document.title = 'scripted';");
    Server.RouteContent(r + "/font.ttf", "font/ttf", "not really a font");
    Server.RouteContent(r + "/img.png", "image/png", Png);
    Server.RouteContent(r + "/back.png", "image/png", Png);
    Server.RouteContent(r + "/video.webm", "video/webm", std::string(4000, 'v'));
    Server.RouteContent(r + "/audio.ogg", "audio/ogg", std::string(4000, 'a'));
    Server.RouteContent(r + "/page", "text/html",
                        "<html><head><link rel=stylesheet href=" + r + "/style.css><script src=" + r +
                            "/script.js></script></head><body>text<img src=" + r + "/img.png>"
                            "<video src=" + r + "/video.webm preload=auto></video>"
                            "<audio src=" + r + "/audio.ogg preload=auto></audio></body></html>");
    return Server.Url(r + "/page");
  }
  bool AllHit(const std::string& aRound, std::initializer_list<const char*> aNames) {
    return std::all_of(aNames.begin(), aNames.end(), [&](const char* n) { return Server.Hits("/" + aRound + "/" + n) > 0; });
  }
  bool Applied() const {
    auto* part = FBrowser->FiltersPart();
    return part->BlockingApplied(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE) &&
           part->BlockingApplied(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA);
  }

  bool Block = false;
  std::vector<std::pair<std::string, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> Asked;
};

TEST_F(BlockingTest, BlockedImagesAndMediaNeverReachTheServerWhileTheRestLoads) {
  Block = true;
  ASSERT_TRUE(FBrowser->RefreshWebResourceRequestedFilters());
  EXPECT_EQ(Asked, (std::vector<std::pair<std::string, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>>{
                       {"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE}, {"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA}}));
  ASSERT_TRUE(WaitUntil([&] { return Applied(); })) << "the filters were never applied";
  EXPECT_TRUE(FEvents.empty()) << "asking the handler again must not navigate";

  EXPECT_EQ(LoadAndWait(RoutePage("on")), 200);
  ASSERT_TRUE(WaitUntil([&] { return AllHit("on", {"page", "style.css", "script.js", "font.ttf"}); }))
      << "the page, its style sheet, script and font load while blocking";

  // Unblocked, the next round loads everything, and the blocked round's
  // images and media still never reached the server.
  Block = false;
  FBrowser->RefreshWebResourceRequestedFilters();
  ASSERT_TRUE(WaitUntil([&] { return !FBrowser->FiltersPart()->BlockingApplied(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE); }));
  EXPECT_EQ(LoadAndWait(RoutePage("off")), 200);
  ASSERT_TRUE(WaitUntil([&] {
    return AllHit("off", {"page", "style.css", "script.js", "font.ttf", "img.png", "back.png", "video.webm", "audio.ogg"});
  })) << "everything loads again once unblocked";
  for (const char* blocked : {"img.png", "back.png", "video.webm", "audio.ogg"})
    EXPECT_EQ(Server.Hits(std::string("/on/") + blocked), 0) << blocked;
}

TEST_F(BlockingTest, TheHandlerIsAskedAgainAtEveryNavigationStart) {
  LoadAndWait(Server.Url("/page"));
  EXPECT_EQ(Asked.size(), 2u);
  // A changed answer takes effect at the next navigation even unannounced.
  Block = true;
  LoadAndWait(RoutePage("next"));
  EXPECT_TRUE(Applied());
  ASSERT_TRUE(WaitUntil([&] { return AllHit("next", {"style.css", "font.ttf"}); }));
  EXPECT_EQ(Server.Hits("/next/img.png"), 0);
}

// --- responses and bodies ------------------------------------------------------------

TEST_F(NetworkEngineTest, ResponsesOfThePageAndItsResourcesAreReportedWithTheEnginesHeaders) {
  ASSERT_EQ(LoadAndWait(Server.Url("/page")), 200);
  ASSERT_TRUE(WaitUntil([&] { return ResponseFor(Server.Url("/picture.png")) && ResponseFor(Server.Url("/style.css")); }));
  ASSERT_FALSE(Responses.empty());
  EXPECT_EQ(Responses.front()->Uri(), Server.Url("/page"));  // the page first, then its resources
  auto page = Responses.front();
  EXPECT_EQ(page->StatusCode(), 200);
  std::vector<std::string> lines;
  for (const auto& h : page->Headers()) lines.push_back(h.Name + ": " + h.Value);
  // The engine merges a repeated header and keeps Set-Cookie to itself.
  auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
  EXPECT_TRUE(has("X-Dup: 1, 2"));
  EXPECT_TRUE(has("X-Page: yes"));
  EXPECT_TRUE(has("Content-Type: text/html"));
  EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Set-Cookie", 0) == 0; }));
}

TEST_F(NetworkEngineTest, BodiesArriveByteForByteWithTheAskedId) {
  ASSERT_EQ(LoadAndWait(Server.Url("/page")), 200);
  ASSERT_TRUE(WaitUntil([&] { return ResponseFor(Server.Url("/picture.png")) != nullptr; }));
  TBody page = BodyOf(ResponseFor(Server.Url("/page")), 0);
  EXPECT_EQ(page.Code, S_OK);
  EXPECT_EQ(page.Id, 0);
  EXPECT_EQ(ReadAll(page.Stream), kPage);
  TBody picture = BodyOf(ResponseFor(Server.Url("/picture.png")), 7);
  EXPECT_EQ(picture.Id, 7);
  EXPECT_EQ(ReadAll(picture.Stream), Png);

  Server.RouteContent("/alone.png", "image/png", Png);
  ASSERT_EQ(LoadAndWait(Server.Url("/alone.png")), 200);
  EXPECT_EQ(ReadAll(BodyOf(ResponseFor(Server.Url("/alone.png")), 0).Stream), Png);
}

TEST_F(NetworkEngineTest, ABodyAskedForWhileArrivingComesWhenComplete) {
  const std::int64_t size = 300000;
  // nosniff: the pattern's bytes would otherwise make the engine download it.
  Server.RouteSlowBody("/slow", size, 30000, 20, "text/plain", true, {{"X-Content-Type-Options", "nosniff"}});
  ASSERT_TRUE(FBrowser->Navigate(Server.Url("/slow")));
  ASSERT_TRUE(WaitUntil([&] { return ResponseFor(Server.Url("/slow")) != nullptr; }));
  TBody body = BodyOf(ResponseFor(Server.Url("/slow")), 0);
  EXPECT_EQ(body.Code, S_OK);
  EXPECT_TRUE(ReadAll(body.Stream) == TTestServer::PatternBytes(size)) << "body differs";
}

TEST_F(NetworkEngineTest, BodiesTheEngineDoesNotHaveAreEmptyOrFailed) {
  // A 204 ends its load in failure; the engine would otherwise hand over the
  // document still shown.
  ASSERT_EQ(LoadAndWait(Server.Url("/page")), 200);
  LoadAndWait(Server.Url("/nocontent"));
  auto noContent = ResponseFor(Server.Url("/nocontent"));
  ASSERT_NE(noContent, nullptr);
  EXPECT_EQ(noContent->StatusCode(), 204);
  EXPECT_TRUE(FAILED(BodyOf(noContent, 0).Code));

  // An empty body and a favicon the engine did not keep both come empty.
  ASSERT_EQ(LoadAndWait(Server.Url("/empty")), 200);
  TBody empty = BodyOf(ResponseFor(Server.Url("/empty")), 0);
  EXPECT_EQ(empty.Code, S_OK);
  EXPECT_EQ(ReadAll(empty.Stream), "");
  ASSERT_TRUE(WaitUntil([&] { return ResponseFor(Server.Url("/favicon.ico")) != nullptr; }));
  // Mostly the engine keeps nothing of the favicon's 404 answer; now and then
  // (seen under load) it keeps the server's page. Either is handed over as it
  // is, never the engine's one-byte stand-in.
  const std::string favicon = ReadAll(BodyOf(ResponseFor(Server.Url("/favicon.ico")), 0).Stream);
  if (!favicon.empty()) {
    EXPECT_EQ(favicon, "<html><head><title>Not found</title></head><body>Not found</body></html>");
  }
}

TEST_F(NetworkEngineTest, AViewThatOutlivesItsBrowserAsksForNothing) {
  ASSERT_EQ(LoadAndWait(Server.Url("/page")), 200);
  auto page = ResponseFor(Server.Url("/page"));
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->GetContent(0));  // in flight while the browser goes
  FBrowser.reset();
  EXPECT_FALSE(page->GetContent(0));
  EXPECT_EQ(page->Uri(), Server.Url("/page"));
  PumpFor(0.3);
  EXPECT_TRUE(Bodies.empty());
}

// --- certificates ------------------------------------------------------------------------

TEST_F(NetworkEngineTest, ABadCertificateIsReportedForThePageAndForASubresource) {
  TTestServer bad(true);
  bad.RouteContent("/secure", "text/html", "<html><head><title>Secure</title></head><body>secure</body></html>");
  bad.RouteContent("/picture.png", "image/png", Png);
  EXPECT_EQ(LoadAndWait(bad.Url("/secure")), 0);
  ASSERT_EQ(CertificateErrors.size(), 1u);
  EXPECT_EQ(CertificateErrors[0], std::make_pair(bad.Url("/secure"), true));
  EXPECT_EQ(bad.Hits("/secure"), 0);
  // The error page is shown in place of the page: the program's own, which
  // names the way on.
  ASSERT_TRUE(WaitUntil([&] {
    return EvalJs("document.body ? document.body.innerText : ''").find("Page certificate...") != std::string::npos;
  }))
      << EvalJs("document.documentElement.outerHTML");

  CertificateErrors.clear();
  Server.RouteContent("/mixed", "text/html", "<html><body><img src=" + bad.Url("/picture.png") + "></body></html>");
  EXPECT_EQ(LoadAndWait(Server.Url("/mixed")), 200);
  ASSERT_TRUE(WaitUntil([&] { return !CertificateErrors.empty(); }));
  EXPECT_EQ(CertificateErrors[0], std::make_pair(bad.Url("/picture.png"), false));
  EXPECT_EQ(bad.Hits("/picture.png"), 0);
}

// Switched on and off on one host, more than once: every refusal while off
// is reported, of the page and of a subresource, and while on both load.
// (Connections kept from a time of ignored errors would serve the host
// without a check; dropping them made the engine end the next page load as
// "cancelled", with no report, until that load is tried again.)
TEST_F(NetworkEngineTest, IgnoringCertificateErrorsCanBeTurnedOffAgain) {
  TTestServer bad(true);
  bad.RouteContent("/secure", "text/html", "<html><body>secure</body></html>");
  bad.RouteContent("/picture.png", "image/png", Png);
  Server.RouteContent("/mixed", "text/html", "<html><body><img src=" + bad.Url("/picture.png") + "></body></html>");
  const std::vector<std::pair<std::string, bool>> refused{{bad.Url("/secure"), true}, {bad.Url("/picture.png"), false}};
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    FBrowser->SetIgnoreCertificateErrors(true);
    CertificateErrors.clear();
    const int pages = bad.Hits("/secure"), pictures = bad.Hits("/picture.png");
    EXPECT_EQ(LoadAndWait(bad.Url("/secure")), 200);
    EXPECT_EQ(LoadAndWait(Server.Url("/mixed")), 200);
    ASSERT_TRUE(WaitUntil([&] { return bad.Hits("/picture.png") > pictures; }));
    EXPECT_EQ(bad.Hits("/secure"), pages + 1);
    EXPECT_TRUE(CertificateErrors.empty());

    FBrowser->SetIgnoreCertificateErrors(false);
    EXPECT_EQ(LoadAndWait(bad.Url("/secure")), 0);
    EXPECT_EQ(LoadAndWait(Server.Url("/mixed")), 200);
    ASSERT_TRUE(WaitUntil([&] { return CertificateErrors.size() >= 2; })) << CertificateErrors.size();
    ASSERT_TRUE(CatchUp());
    EXPECT_EQ(CertificateErrors, refused);
    EXPECT_EQ(bad.Hits("/secure"), pages + 1);
    EXPECT_EQ(bad.Hits("/picture.png"), pictures + 1);
  }
}

// Turned off while a page still loads, the switch holds for the very next
// page: the connections kept from the time errors were ignored are not used
// for it, though the view was never idle in between.
TEST_F(NetworkEngineTest, IgnoringCertificateErrorsTurnedOffWhileAPageLoadsHoldsForTheNextPage) {
  TTestServer bad(true);
  bad.RouteContent("/secure", "text/html", "<html><body>secure</body></html>");
  Server.RouteNeverAnswer("/slow.png");
  Server.RouteContent("/loading", "text/html", "<html><body><img src=/slow.png></body></html>");
  FBrowser->SetIgnoreCertificateErrors(true);
  ASSERT_EQ(LoadAndWait(bad.Url("/secure")), 200);
  ASSERT_TRUE(FBrowser->Navigate(Server.Url("/loading")));
  ASSERT_TRUE(WaitUntil([&] { return Server.Hits("/slow.png") > 0; }));
  ASSERT_TRUE(webkit_web_view_is_loading(FBrowser->View()));

  FBrowser->SetIgnoreCertificateErrors(false);
  ASSERT_TRUE(FBrowser->Navigate(bad.Url("/secure")));
  // Its refusal, or the server's sight of it; then a marker page, by which
  // time the other would have come too.
  ASSERT_TRUE(WaitUntil([&] { return !CertificateErrors.empty() || bad.Hits("/secure") > 1; }));
  ASSERT_TRUE(CatchUp());
  EXPECT_EQ(CertificateErrors, (std::vector<std::pair<std::string, bool>>{{bad.Url("/secure"), true}}));
  EXPECT_EQ(bad.Hits("/secure"), 1);
}

// --- the window's capture on the real engine -------------------------------------------

class CaptureTest : public NetworkEngineTest {
 protected:
  void SetUp() override {
    NetworkEngineTest::SetUp();
    if (HasFatalFailure()) return;
    MakeWindow();
  }
  std::string Contents() const { return std::string(Window->FResourceContents.begin(), Window->FResourceContents.end()); }
  bool HasHeader(const std::string& aLine) const {
    return std::find(Window->FHeaders.begin(), Window->FHeaders.end(), aLine) != Window->FHeaders.end();
  }
  // Loads and waits until the capture's body request has been answered.
  int Capture(const std::string& aUrl) {
    std::size_t before = Bodies.size();
    int code = LoadAndWait(aUrl);
    EXPECT_TRUE(WaitUntil([&] { return Bodies.size() > before; })) << "no body for the capture of " << aUrl;
    return code;
  }
};

TEST_F(CaptureTest, EachNavigationCapturesItsFirstResponse) {
  struct Case {
    const char* Path;
    int Code;
    const char* HeaderLine;
    std::string Body;
  };
  for (const Case& c : {Case{"/page", 200, "X-Dup: 1, 2", kPage},
                        Case{"/missing", 404, "Content-Length: 30", "<html><body>gone</body></html>"},
                        Case{"/redirect", 200, "X-Page: yes", kPage}}) {
    EXPECT_EQ(Capture(Server.Url(c.Path)), c.Code) << c.Path;
    EXPECT_TRUE(HasHeader(c.HeaderLine)) << c.Path;
    EXPECT_FALSE(HasHeader("Location: /page")) << c.Path;
    EXPECT_EQ(Contents(), c.Body) << c.Path;
  }
  // The page's later resources did not replace the capture: none of their
  // bodies was asked for. The window would ask as the picture's response
  // arrives, and its body is read once the load has ended; a script run
  // after that end is answered by the page's process after such a read.
  const std::size_t bodies = Bodies.size();
  ASSERT_TRUE(WaitUntil([&] {
    if (!ResponseFor(Server.Url("/picture.png"))) return false;
    const auto& loads = FBrowser->CapturePart()->Loads();
    return std::none_of(loads.begin(), loads.end(), [](const auto& aLoad) {
      const char* uri = webkit_web_resource_get_uri(aLoad.first);
      return uri && g_str_has_suffix(uri, "/picture.png");
    });
  }));
  EXPECT_EQ(EvalJs("1"), "1");
  EXPECT_EQ(Bodies.size(), bodies);
  EXPECT_TRUE(HasHeader("Content-Length: " + std::to_string(kPage.size())));
  EXPECT_EQ(Contents(), kPage);

  Window->ClickMenuItem("ShowHTTPheaders1");
  EXPECT_NE(Viewer->Text().find("X-Page: yes\n"), std::string::npos);
}

TEST_F(CaptureTest, ABinaryBodyIsSavedByteForByteAndAnEmptyOneKeepsIt) {
  Server.RouteContent("/alone.png", "image/png", Png);
  EXPECT_EQ(Capture(Server.Url("/alone.png")), 200);
  EXPECT_EQ(Contents(), Png);

  for (const char* path : {"/nocontent", "/empty"}) {
    Capture(Server.Url(path));
    EXPECT_FALSE(HasHeader("Content-Type: image/png")) << path;  // new headers
    EXPECT_EQ(Contents(), Png) << path;                           // the body stays
  }

  Services.AcceptFile(Scratch / "picture");
  Window->ClickMenuItem("Saveresourceas1");
  std::ifstream in(Scratch / "picture.html", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), Png);
  EXPECT_TRUE(Services.DebugLines.empty());
}

}  // namespace
