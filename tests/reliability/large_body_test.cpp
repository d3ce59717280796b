// A captured body too large for the window's one read: it is refused by its
// size before a byte is read or a buffer is made for it, and the body
// captured before stays, as what Save resource as writes.
#include <gtest/gtest.h>

#include <limits>

#include <glib/gstdio.h>

#include "tests/support/test_files.h"
#include "tests/support/window_fixture.h"

namespace {

class LargeBodyTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    MakeReadyWindow();
  }
  void RaiseBody(IStreamPtr aStream) { Browser.OnWebResourceResponseViewGetContentCompleted.emit(S_OK, aStream, 0); }
  TScratchFolder Scratch{"quillet-large"};
  const std::string& Dir = Scratch.Path();
};

TEST_F(LargeBodyTest, ABodyOverTwoGibibytesIsNeverReadAndThePreviousOneStays) {
  const std::string previous = "<html><body>the page before</body></html>";
  RaiseBody(std::make_shared<TMemoryStream>(std::vector<std::uint8_t>(previous.begin(), previous.end())));
  for (std::int64_t size : {std::int64_t{1} << 31, std::int64_t{5} << 30, std::numeric_limits<std::int64_t>::max()}) {
    auto huge = std::make_shared<TClaimedSizeStream>(size);
    RaiseBody(huge);
    EXPECT_EQ(huge->Reads, 0) << size;
    EXPECT_EQ(std::string(Window->FResourceContents.begin(), Window->FResourceContents.end()), previous) << size;
    EXPECT_LT(Window->FResourceContents.capacity(), std::size_t{1} << 20) << "a buffer was made for " << size;
  }
  Services.AcceptFile(Dir + "/saved.html");
  Window->ClickMenuItem("Saveresourceas1");
  EXPECT_EQ(ReadFile(Dir + "/saved.html"), previous);
  EXPECT_TRUE(Services.DebugLines.empty());
  EXPECT_TRUE(Services.Messages.empty());
}

}  // namespace
