// An address typed without its scheme, end to end: the user types
// "127.0.0.1:PORT/path" into the running program's address box with real
// keys and presses Enter, and the local server gets the request.
#include <gtest/gtest.h>

#include "tests/e2e/program_runner.h"
#include "tests/support/test_server.h"

namespace {

TEST(AddressFixupEndToEnd, TypedHostAndPortWithoutSchemeLoadsOverHttp) {
  TPrivateDisplay display;
  TTestServer server;
  server.RouteContent("/start", "text/html", "<html><head><title>Start</title></head><body>s</body></html>");
  server.RouteContent("/tutorial/", "text/html",
                      "<html><head><title>Tutorial Page</title></head><body>t</body></html>");
  TProgramRunner program;
  program.UseDisplay(display.Name());
  program.Start({server.Url("/start")});
  const std::string window = program.WaitForWindow("^Quillet \\+ Start$");
  ASSERT_NE(window, "") << program.ErrorOutput();
  // Without a window manager the window under the pointer has the keyboard.
  program.XDoTool({"mousemove", "--window", window, "400", "300"});

  // "http://127.0.0.1:PORT/" as the server gives it, without its scheme.
  const std::string base = server.Url("/tutorial/");
  const std::string typed = base.substr(base.find("://") + 3);
  ASSERT_EQ(typed.rfind("127.0.0.1:", 0), 0u) << typed;
  program.XDoTool({"key", "--delay", "120", "ctrl+l"});
  program.XDoTool({"type", "--delay", "40", typed});
  program.XDoTool({"key", "Return"});

  EXPECT_NE(program.WaitForWindow("^Quillet \\+ Tutorial Page$", 60), "")
      << "typed " << typed << "\n" << program.ErrorOutput();
  EXPECT_EQ(server.Hits("/tutorial/"), 1);
}

}  // namespace
