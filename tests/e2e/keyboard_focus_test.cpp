// After the command menu the keyboard is back where it was, the page or the
// address box, and every shortcut works at once. The whole program on the
// real engine, driven with real key events (XTEST, as a keyboard sends them)
// on an X server of the test's own without a window manager.
#include <gtest/gtest.h>

#include <regex>

#include "tests/e2e/program_runner.h"
#include "tests/support/test_server.h"

namespace {

// The page shows its width (a zoom changes it) and what was typed into it.
const char* kFocusPage = R"(<html><head><title>Focus</title></head><body><script>
let typed = '';
function show() { document.title = 'Focus W' + innerWidth + ' T' + typed; }
document.addEventListener('keydown', e => { if (e.key.length === 1) { typed += e.key; show(); } });
setInterval(show, 100);
show();
</script></body></html>)";

struct TMenuPath {
  const char* Name;
  std::vector<std::string> Keys;  // after the menu has opened on its first item
  bool Zooms;                     // the page's width changes once it has run
};

std::vector<std::string> Downs(int aCount) { return std::vector<std::string>(aCount, "Down"); }

std::vector<std::string> operator+(std::vector<std::string> aLeft, const std::vector<std::string>& aRight) {
  aLeft.insert(aLeft.end(), aRight.begin(), aRight.end());
  return aLeft;
}

// The menu opens on "Tavrelo"; "Zoom" is 11 rows below it and "Block images"
// 13. A submenu opens on its back row, its first item below that.
const TMenuPath kMenuPaths[] = {
    {"Zoom > Inc zoom", Downs(11) + std::vector<std::string>{"Return", "Down", "Return"}, true},
    {"Block images", Downs(13) + std::vector<std::string>{"Return"}, false},
    {"Esc, no item", {"Escape"}, false},
};

class KeyboardFocusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Server.RouteContent("/focus", "text/html", kFocusPage);
    Server.RouteContent("/other", "text/html", "<html><head><title>Other Page</title></head><body>o</body></html>");
    Program.UseDisplay(Display.Name());
    Program.Start({Server.Url("/focus")});
    Window = Program.WaitForWindow("^Quillet \\+ Focus W");
    ASSERT_NE(Window, "") << Program.ErrorOutput();
    // Without a window manager the window under the pointer has the keyboard.
    Program.XDoTool({"mousemove", "--window", Window, "400", "300"});
  }

  std::string Title() const {
    std::string title = Program.XDoTool({"getwindowname", Window});
    return title.substr(0, title.find('\n'));
  }
  bool WaitForTitle(const std::string& aRegex) const { return !Program.WaitForWindow(aRegex, 30).empty(); }
  int PageWidth() const {
    std::smatch m;
    std::string title = Title();
    return std::regex_search(title, m, std::regex(" W([0-9]+) ")) ? std::stoi(m[1]) : -1;
  }
  // Real key events to whatever has the keyboard, paced like a quick typist.
  void Keys(const std::vector<std::string>& aKeys) const {
    Program.XDoTool(std::vector<std::string>{"key", "--delay", "120"} + aKeys);
  }
  void Type(const std::string& aText) const { Program.XDoTool({"type", "--delay", "40", aText}); }

  // Opens the menu with F10 and follows the path; the path's command ran.
  void RunMenuPath(const TMenuPath& aPath) {
    const int width = PageWidth();
    Keys({"F10"});
    ASSERT_NE(Program.WaitForWindow("^quillet$", 30, true), "") << aPath.Name << ": F10 opened no menu";
    Keys(aPath.Keys);
    ASSERT_TRUE(Program.WaitForWindowGone("^quillet$")) << aPath.Name << ": the menu stayed open";
    if (aPath.Zooms) {
      for (int i = 0; i < 300 && PageWidth() == width; ++i) g_usleep(100000);
      ASSERT_NE(PageWidth(), width) << aPath.Name << ": the item did not run";
    }
  }

  // Every shortcut, right after the menu: the address box, Go by Enter, Back,
  // Reload and the menu again.
  void ExpectShortcutsWork(const std::string& aAfter) {
    Keys({"ctrl+l"});
    Type(Server.Url("/other"));
    Keys({"Return"});
    ASSERT_TRUE(WaitForTitle("^Quillet \\+ Other Page$")) << aAfter << ": Ctrl+L, typing and Enter";
    Keys({"alt+Left"});
    ASSERT_TRUE(WaitForTitle("^Quillet \\+ Focus W")) << aAfter << ": Alt+Left";
    const int loads = Server.Hits("/focus");
    Keys({"F5"});
    for (int i = 0; i < 300 && Server.Hits("/focus") == loads; ++i) g_usleep(100000);
    EXPECT_GT(Server.Hits("/focus"), loads) << aAfter << ": F5";
    Keys({"F10"});
    EXPECT_NE(Program.WaitForWindow("^quillet$", 30, true), "") << aAfter << ": F10";
    Keys({"Escape"});
    EXPECT_TRUE(Program.WaitForWindowGone("^quillet$")) << aAfter << ": Esc in the menu";
  }

  TPrivateDisplay Display;
  TTestServer Server;
  TProgramRunner Program;
  std::string Window;
};

TEST_F(KeyboardFocusTest, AfterEachMenuPathTypingStillGoesToThePage) {
  Program.XDoTool({"click", "1"});  // into the page
  std::string typed;
  for (const auto& path : kMenuPaths) {
    RunMenuPath(path);
    typed += static_cast<char>('a' + typed.size());
    Type(typed.substr(typed.size() - 1));
    ASSERT_TRUE(WaitForTitle(" T" + typed + "$")) << path.Name << ": typing after the menu, title " << Title();
  }
  ExpectShortcutsWork("after the menu, from the page");
}

TEST_F(KeyboardFocusTest, AfterASubmenuItemTypingStillGoesToTheAddressBox) {
  Keys({"ctrl+l"});
  RunMenuPath(kMenuPaths[0]);
  // Straight into the address box: no Ctrl+L first.
  Type(Server.Url("/other"));
  Keys({"Return"});
  EXPECT_TRUE(WaitForTitle("^Quillet \\+ Other Page$")) << "typing after the menu went elsewhere: " << Title();
  EXPECT_EQ(Server.Hits("/other"), 1);
  Keys({"alt+Left"});
  ASSERT_TRUE(WaitForTitle("^Quillet \\+ Focus W"));
  Program.XDoTool({"click", "1"});
  ExpectShortcutsWork("after the menu, from the address box");
}

}  // namespace
