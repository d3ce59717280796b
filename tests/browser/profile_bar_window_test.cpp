// The bar over the page that says the session keeps nothing: shown in a
// window made while the loader runs without its profile, with the loader's
// words, until closed; absent otherwise.
#include <gtest/gtest.h>

#include "tests/support/window_fixture.h"

namespace {

using ProfileBarWindowTest = WindowTest;

TEST_F(ProfileBarWindowTest, TheLoadersNoticeIsShownOverThePageUntilClosed) {
  const std::string notice =
      "The profile folder cannot be written: /media/ro/CustomCache (Read-only file system). Nothing of this session "
      "(cookies, cache, choices) will be kept.";
  Loader.KeepNothing(notice);
  MakeReadyWindow();
  EXPECT_EQ(Window->ProfileBarText(), notice);
  EXPECT_TRUE(Window->NavControlPnl->is_sensitive());  // browsing goes on
  EXPECT_TRUE(Services.Messages.empty());              // the bar says it, no box
  Window->CloseProfileBar();
  EXPECT_EQ(Window->ProfileBarText(), "");
}

TEST_F(ProfileBarWindowTest, WithItsProfileTheWindowShowsNoBar) {
  MakeReadyWindow();
  EXPECT_EQ(Window->ProfileBarText(), "");
}

}  // namespace
