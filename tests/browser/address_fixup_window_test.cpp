// Go (and Enter) with an address typed without its scheme, over the scripted
// engine: the engine is asked for the fixed-up address, the box shows it, and
// text of which no address can be made is told in the status bar.
#include <gtest/gtest.h>

#include "tests/support/window_fixture.h"

namespace {

using AddressFixupTest = WindowTest;

void ClickGo(TQuilletFrm& aWindow) { g_signal_emit_by_name(aWindow.GoBtn->gobj(), "clicked"); }

TEST_F(AddressFixupTest, GoLoadsTheFixedUpAddressAndShowsItInTheBox) {
  MakeReadyWindow();
  const std::pair<const char*, const char*> cases[] = {
      {"127.0.0.1:8741/tutorial/", "http://127.0.0.1:8741/tutorial/"},
      {"localhost:3000", "http://localhost:3000"},
      {"example.org/path", "https://example.org/path"},
      {"[::1]:8080/", "http://[::1]:8080/"},
      {"/tmp/saved page.pdf", "file:///tmp/saved%20page.pdf"},
  };
  for (auto [typed, address] : cases) {
    Browser.ClearCalls();
    Window->SetURLText(typed);
    ClickGo(*Window);
    EXPECT_EQ(Browser.Calls, std::vector<std::string>{std::string("Navigate:") + address}) << typed;
    EXPECT_EQ(Window->URLText(), address) << typed;
    EXPECT_EQ(Window->StatusPanel0(), "") << typed;
  }
}

TEST_F(AddressFixupTest, EnterInTheBoxIsGoWithTheFixedUpAddress) {
  MakeReadyWindow();
  Window->SetURLText("localhost:3000/x");
  g_signal_emit_by_name(Window->URLCbx->get_entry()->gobj(), "activate");
  EXPECT_EQ(Browser.Calls, std::vector<std::string>{"Navigate:http://localhost:3000/x"});
  EXPECT_EQ(Window->URLText(), "http://localhost:3000/x");
}

TEST_F(AddressFixupTest, TextThatIsNoAddressIsToldAndNothingLoads) {
  MakeReadyWindow();
  for (const char* typed : {"two words", "foo", "localhost:99999"}) {
    Browser.ClearCalls();
    Window->SetStatusPanel0("before");
    Window->SetURLText(typed);
    ClickGo(*Window);
    EXPECT_TRUE(Browser.Calls.empty()) << typed;
    EXPECT_EQ(Window->StatusPanel0(), TQuilletFrm::NotAnAddressText(typed)) << typed;
    EXPECT_NE(Window->StatusPanel0().find(typed), std::string::npos);
    // The user's text stays to be corrected.
    EXPECT_EQ(Window->URLText(), typed);
  }
}

TEST_F(AddressFixupTest, AnAddressTheEngineRefusesIsToldToo) {
  MakeReadyWindow();
  Browser.Results["Navigate"] = false;
  Window->SetURLText("http://[bad/");
  ClickGo(*Window);
  EXPECT_EQ(Browser.Calls, std::vector<std::string>{"Navigate:http://[bad/"});
  EXPECT_EQ(Window->StatusPanel0(), TQuilletFrm::NotAnAddressText("http://[bad/"));
}

TEST_F(AddressFixupTest, AnEmptyBoxStillDoesNothing) {
  MakeReadyWindow();
  Window->SetStatusPanel0("before");
  Browser.Results["Navigate"] = false;  // as the engine answers an empty address
  for (const char* typed : {"", "   "}) {
    Window->SetURLText(typed);
    ClickGo(*Window);
    EXPECT_EQ(Window->StatusPanel0(), "before") << '"' << typed << '"';
  }
}

}  // namespace
