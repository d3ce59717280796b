// The "Content blocking" window, end to end: opened by keyboard from the end
// of the command menu; a list added there blocks what it names on the next
// start; turned off there, or the site allowed there, the page's next load
// asks the server for what was blocked. The whole program, real keys on a
// private X server without a window manager; what the local server receives
// is the proof.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include <glib/gstdio.h>

#include "app/content_blocking.h"
#include "contentblock/blocking_settings.h"
#include "tests/e2e/program_runner.h"
#include "tests/support/test_server.h"

namespace {

const char* const kList =
    "[Adblock Plus 2.0]\n"
    "! Title: Banner list\n"
    "/banner.png\n";

const char kGif[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
                    "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02" "D\x01\x00;";

class ContentBlockingEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each load of the page is numbered and asks for a banner address of its
    // own (no cache can answer it); its title says whether the banner came.
    Server.Route("/page", [this](SoupServerMessage* aMessage) {
      const int load = ++FLoads;
      const std::string n = std::to_string(load);
      const std::string body =
          "<html><head><title>Load " + n + "</title></head><body><img src=\"/banner.png?load=" + n +
          "\" onload=\"document.title='Load " + n + ": banner shown'\" onerror=\"document.title='Load " + n +
          ": banner blocked'\"></body></html>";
      soup_server_message_set_status(aMessage, 200, nullptr);
      soup_server_message_set_response(aMessage, "text/html", SOUP_MEMORY_COPY, body.data(), body.size());
    });
    Server.RouteContent("/banner.png", "image/gif", std::string(kGif, sizeof kGif - 1), 200,
                        {{"Cache-Control", "no-store"}});
    Server.RouteContent("/list.txt", "text/plain", kList);
    Program.UseDisplay(Display.Name());
    // The test main turns blocking off for the programs tests start; this one
    // has it as a user has it. The packaged lists would take half a minute
    // to compile on a first start: this user turned them off.
    g_unsetenv("QUILLET_FILTER_LISTS");
    const std::string profile = Program.Folder() + "/CustomCache";
    ASSERT_EQ(g_mkdir_with_parents(profile.c_str(), 0700), 0);
    contentblock::TBlockingSettings settings(profile + "/" + contentblock::TBlockingSettings::FileBaseName);
    for (const std::string& list : PackagedFilterLists()) settings.SetListOn(list, false);
    ASSERT_TRUE(settings.Save()) << settings.Problem();
  }
  void TearDown() override { g_setenv("QUILLET_FILTER_LISTS", "", TRUE); }

  // Starts the program on the page; its window once load aLoad has shown
  // aOutcome ("shown" or "blocked").
  std::string StartAndExpect(int aLoad, const std::string& aOutcome) {
    Program.Start({Server.Url("/page")});
    return ExpectLoad(aLoad, aOutcome);
  }
  std::string ExpectLoad(int aLoad, const std::string& aOutcome) {
    const std::string title = "Load " + std::to_string(aLoad) + ": banner " + aOutcome;
    std::string window = Program.WaitForWindow("^Quillet \\+ " + title + "$", 90, true);
    EXPECT_NE(window, "") << "no window titled \"" << title << "\"; pages served: " << FLoads
                          << "; output:\n" << Program.ErrorOutput();
    return window;
  }
  // The third item from the end of the command menu ("Downloads..." and
  // "Record..." follow it), chosen by keyboard (Up from the first item goes
  // round to the last; End does nothing in the menu); the window it opened,
  // given the keyboard.
  std::string OpenContentBlocking(const std::string& aMainWindow) {
    EXPECT_TRUE(Program.ChooseFromMenu(aMainWindow, {"Up", "Up", "Up", "Return"}))
        << "the command menu did not open or close";
    std::string window = Program.WaitForWindow("^Content blocking$", 30, true);
    EXPECT_NE(window, "") << "\"Content blocking...\" opened no window";
    if (!window.empty()) Program.XDoTool({"windowfocus", window});
    return window;
  }
  void Keys(const std::vector<std::string>& aKeys) {
    std::vector<std::string> args = {"key", "--delay", "120"};
    args.insert(args.end(), aKeys.begin(), aKeys.end());
    Program.XDoTool(args);
  }
  std::string Settings() const {
    g_autofree gchar* text = nullptr;
    const std::string file = Program.Folder() + "/CustomCache/" + contentblock::TBlockingSettings::FileBaseName;
    return g_file_get_contents(file.c_str(), &text, nullptr, nullptr) ? text : "";
  }
  // The list, added by its address in the window, blocks the banner from
  // the next start on: the page's third load (the second start's first).
  std::string StartWithTheListAdded() {
    std::string main = StartAndExpect(1, "shown");
    if (main.empty()) return "";
    EXPECT_EQ(Server.Hits("/banner.png"), 1);
    if (OpenContentBlocking(main).empty()) return "";
    // The window's controls end with the address box, "Add address", "Allow
    // on this site" and "Close"; going backwards from its first control (or
    // from none) starts at "Close", whatever lists are above.
    Keys(Backwards(4));
    Program.XDoTool({"type", "--delay", "30", Server.Url("/list.txt")});
    Keys({"Return"});
    // The address is kept with the choices once its list was fetched, found
    // to be one and copied into the profile.
    for (int i = 0; i < 600 && Settings().find(Server.Url("/list.txt")) == std::string::npos; ++i)
      g_usleep(100000);  // another process's file: nothing to wait on
    EXPECT_NE(Settings().find(Server.Url("/list.txt")), std::string::npos)
        << "the list was never kept; its address was asked for " << Server.Hits("/list.txt") << " times";
    EXPECT_EQ(Server.Hits("/list.txt"), 1);
    Program.Stop();
    // A later start: its first page waits for the list's rules.
    main = StartAndExpect(2, "blocked");
    EXPECT_EQ(Server.Hits("/banner.png"), 1) << "the banner was asked for on a start with the list on";
    EXPECT_EQ(Server.Hits("/list.txt"), 1) << "the list was fetched again before it expired";
    return main;
  }
  static std::vector<std::string> Backwards(int aSteps) { return std::vector<std::string>(aSteps, "shift+Tab"); }
  void Reload(const std::string& aMainWindow) {
    Program.XDoTool({"windowfocus", aMainWindow});
    Keys({"F5"});
  }

  TPrivateDisplay Display;
  TTestServer Server;
  TProgramRunner Program;
  std::atomic<int> FLoads{0};
};

TEST_F(ContentBlockingEndToEndTest, AListTurnedOffInTheWindowNoLongerBlocksTheNextLoad) {
  const std::string main = StartWithTheListAdded();
  ASSERT_FALSE(main.empty() || HasFailure());
  ASSERT_NE(OpenContentBlocking(main), "");
  // Backwards from "Close": "Allow on this site", "Add address", the
  // address box, "Add list from file...", then the last list's (the added
  // one's) details, "Remove", "Update" and its switch.
  std::vector<std::string> keys = Backwards(9);
  keys.push_back("space");
  Keys(keys);
  Reload(main);
  EXPECT_NE(ExpectLoad(3, "shown"), "");
  EXPECT_EQ(Server.Hits("/banner.png"), 2);
  // The choice is the user's, kept for later starts.
  Program.Stop();
  EXPECT_NE(StartAndExpect(4, "shown"), "") << "the list came back on at the next start";
  EXPECT_EQ(Server.Hits("/banner.png"), 3);
}

TEST_F(ContentBlockingEndToEndTest, AllowOnThisSiteLetsThePageHaveWhatTheListBlocks) {
  const std::string main = StartWithTheListAdded();
  ASSERT_FALSE(main.empty() || HasFailure());
  ASSERT_NE(OpenContentBlocking(main), "");
  // Backwards from the first control: "Close", then "Allow on this site",
  // which allows the page's host and loads the page again.
  std::vector<std::string> keys = Backwards(2);
  keys.push_back("Return");
  Keys(keys);
  EXPECT_NE(ExpectLoad(3, "shown"), "") << "Allow on this site did not reload the page with the banner";
  EXPECT_EQ(Server.Hits("/banner.png"), 2);
  EXPECT_NE(Settings().find("127.0.0.1"), std::string::npos) << "the allowed site is not kept:\n" << Settings();
  // Remembered: the next start's page has its banner too.
  Program.Stop();
  EXPECT_NE(StartAndExpect(4, "shown"), "");
  EXPECT_EQ(Server.Hits("/banner.png"), 3);
}

}  // namespace
