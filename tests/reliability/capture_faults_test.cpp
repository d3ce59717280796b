// The window's response capture on the real engine when the server breaks off
// in the middle of the page: the headers are the new response's, the body
// captured before stays, and the next navigation captures as usual.
#include <gtest/gtest.h>

#include <algorithm>

#include "dialogs/text_viewer_frm.h"
#include "mainwindow/quillet_frm.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/scripted_engine.h"
#include "tests/support/test_server.h"

namespace {

const std::string kBefore = "<html><head><title>Before</title></head><body>the page before</body></html>";
const std::string kAfter = "<html><head><title>After</title></head><body>the page after</body></html>";

class CaptureFaultsTest : public EngineWindowTest {
 protected:
  void SetUp() override {
    EngineWindowTest::SetUp();
    Server.RouteContent("/before", "text/html", kBefore, 200, {{"X-Which", "before"}});
    Server.RouteContent("/after", "text/html", kAfter, 200, {{"X-Which", "after"}});
    FBrowser->OnWebResourceResponseViewGetContentCompleted.connect(
        [this](HRESULT aCode, IStreamPtr, std::int32_t) { Answers.push_back(aCode); });
  }
  // A comparison that names the size held, not the bytes: a wrong body may be large.
  ::testing::AssertionResult Holds(const std::string& aBody) const {
    if (std::equal(Window->FResourceContents.begin(), Window->FResourceContents.end(), aBody.begin(), aBody.end()))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the capture holds " << Window->FResourceContents.size()
                                         << " other bytes instead of the " << aBody.size() << " expected";
  }
  // Loads, then waits for the answer to the capture's body request; returns that answer.
  HRESULT Capture(const std::string& aPath) {
    const std::size_t before = Answers.size();
    LoadAndWait(Server.Url(aPath));
    EXPECT_TRUE(WaitUntil([&] { return Answers.size() > before; })) << "no answer to the capture of " << aPath;
    PumpFor(0.3);  // a second answer, or a late capture, would show here
    EXPECT_EQ(Answers.size(), before + 1) << aPath;
    return Answers.size() > before ? Answers[before] : S_OK;
  }

  TTestServer Server;
  std::vector<HRESULT> Answers;
};

TEST_F(CaptureFaultsTest, AConnectionResetMidBodyKeepsTheBodyBeforeAndTheNextPageIsCaptured) {
  // Cut early and cut near the end of a body announced with its length.
  for (std::int64_t dropAfter : {std::int64_t(8192), std::int64_t(196608)}) {
    SCOPED_TRACE("cut after " + std::to_string(dropAfter) + " bytes");
    Server.RouteSlowBody("/reset", 200000, 4096, 5, "text/html", true, {{"X-Which", "reset"}}, dropAfter);
    ASSERT_EQ(Capture("/before"), S_OK);
    ASSERT_TRUE(Holds(kBefore));

    EXPECT_EQ(Capture("/reset"), E_FAIL);
    EXPECT_TRUE(HasHeader("X-Which: reset"));
    EXPECT_FALSE(HasHeader("X-Which: before"));
    EXPECT_TRUE(Holds(kBefore));

    EXPECT_EQ(Capture("/after"), S_OK);
    EXPECT_TRUE(HasHeader("X-Which: after"));
    EXPECT_TRUE(Holds(kAfter));
  }
  EXPECT_TRUE(Services.DebugLines.empty());
  EXPECT_TRUE(Services.Messages.empty());
}

// A chunked body cut between chunks is reported by the engine as a whole one
// (measured: the resource finishes with the bytes that came), so the window
// cannot tell it from a complete page; what it must still do is take the new
// headers and capture the next page as usual.
TEST_F(CaptureFaultsTest, AChunkedBodyCutShortStillLeavesTheNextCaptureWorking) {
  Server.RouteSlowBody("/reset", 200000, 4096, 5, "text/html", false, {{"X-Which", "reset"}}, 8192);
  ASSERT_EQ(Capture("/before"), S_OK);
  Capture("/reset");
  EXPECT_TRUE(HasHeader("X-Which: reset"));
  EXPECT_TRUE(HasHeader("Transfer-Encoding: chunked"));
  EXPECT_EQ(Capture("/after"), S_OK);
  EXPECT_TRUE(HasHeader("X-Which: after"));
  EXPECT_TRUE(Holds(kAfter));
}

}  // namespace
