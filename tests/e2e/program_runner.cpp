#include "tests/e2e/program_runner.h"

#include <sstream>

#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <gio/gio.h>
#include <glib/gstdio.h>
// Last: its macros (Status, None, True...) would clash with the headers above.
#include <X11/Xlib.h>

TPrivateDisplay::TPrivateDisplay() {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  std::string fd = std::to_string(fds[1]);
  std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-noreset", "-screen", "0", "1280x1024x24",
                                   "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  g_autoptr(GError) error = nullptr;
  // The child keeps the pipe's write end open across exec to report its number.
  if (!g_spawn_async(nullptr, argv.data(), nullptr,
                     GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_LEAVE_DESCRIPTORS_OPEN |
                                 G_SPAWN_STDERR_TO_DEV_NULL),
                     nullptr, nullptr, &FPid, &error))
    throw std::runtime_error(std::string("Xvfb: ") + error->message);
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not report its display");
  FName = ":" + number;
  // -noreset above: an X server whose last client leaves resets itself, and
  // drops without a word any connection that arrives meanwhile. Our own
  // check here would be that last client, and the program the one dropped.
  if (Display* display = XOpenDisplay(FName.c_str())) {
    // A key held longer than the server's repeat delay repeats: a loaded
    // machine can stall xdotool between a key's press and its release, and
    // one Ctrl+W would then close the next window too.
    XAutoRepeatOff(display);
    XSync(display, False);
    XCloseDisplay(display);
    return;
  }
  kill(FPid, SIGTERM);  // no destructor runs for a constructor that throws
  waitpid(FPid, nullptr, 0);
  throw std::runtime_error("Xvfb reported " + FName + " but no client could open it");
}

TPrivateDisplay::~TPrivateDisplay() {
  if (FPid <= 0) return;
  kill(FPid, SIGTERM);
  int status = 0;
  waitpid(FPid, &status, 0);
}

TProgramRunner::TProgramRunner() {
  g_autofree char* dir = g_dir_make_tmp("quillet-e2e-XXXXXX", nullptr);
  FFolder = dir;
  g_autoptr(GFile) src = g_file_new_for_path(QUILLET_BINARY);
  g_autoptr(GFile) dst = g_file_new_for_path(Executable().c_str());
  g_autoptr(GError) error = nullptr;
  if (!g_file_copy(src, dst, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, &error))
    throw std::runtime_error(std::string("copy program: ") + error->message);
  g_chmod(Executable().c_str(), 0755);
}

TProgramRunner::TProgramRunner(const TProgramRunner& aSameFolderAs, int)
    : FFolder(aSameFolderAs.FFolder), FOwnsFolder(false) {}

TProgramRunner::~TProgramRunner() {
  Stop();
  if (!FOwnsFolder) return;
  std::string cmd = "rm -rf '" + FFolder + "'";
  (void)system(cmd.c_str());
}

void TProgramRunner::Start(const std::vector<std::string>& aArgs, const std::string& aWorkingDir) {
  std::vector<char*> argv;
  std::string exe = Executable();
  argv.push_back(exe.data());
  std::vector<std::string> args = aArgs;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string cwd = aWorkingDir.empty() ? g_get_tmp_dir() : aWorkingDir;
  g_autoptr(GError) error = nullptr;
  gchar** env = g_get_environ();
  if (!FDisplay.empty()) env = g_environ_setenv(env, "DISPLAY", FDisplay.c_str(), TRUE);
  // Its standard error goes to a file in its folder (appended to by later
  // starts) for the test to read; stdout stays the test's.
  int errorFd = open(ErrorLog().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  bool started = g_spawn_async_with_fds(cwd.c_str(), argv.data(), env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                                        &FPid, -1, -1, errorFd, &error);
  if (errorFd >= 0) close(errorFd);
  g_strfreev(env);
  if (!started)
    throw std::runtime_error(std::string("start program: ") + error->message);
}

void TProgramRunner::Stop() {
  if (FPid <= 0) return;
  kill(FPid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    if (waitpid(FPid, &status, WNOHANG) == FPid) {
      FPid = 0;
      return;
    }
    g_usleep(50000);
  }
  kill(FPid, SIGKILL);
  waitpid(FPid, &status, 0);
  FPid = 0;
}

std::string TProgramRunner::XDoTool(const std::vector<std::string>& aArgs) const {
  std::vector<char*> argv;
  std::string tool = "xdotool";
  argv.push_back(tool.data());
  std::vector<std::string> args = aArgs;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  g_autofree char* out = nullptr;
  int status = 0;
  gchar** env = g_get_environ();
  if (!FDisplay.empty()) env = g_environ_setenv(env, "DISPLAY", FDisplay.c_str(), TRUE);
  g_spawn_sync(nullptr, argv.data(), env, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
               &out, nullptr, &status, nullptr);
  g_strfreev(env);
  return out ? out : "";
}

std::string TProgramRunner::WaitForWindow(const std::string& aTitleRegex, double aTimeoutSeconds,
                                          bool aShownOnly) const {
  gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(aTimeoutSeconds * G_USEC_PER_SEC);
  while (g_get_monotonic_time() < deadline) {
    std::string out = aShownOnly ? XDoTool({"search", "--onlyvisible", "--name", aTitleRegex})
                                 : XDoTool({"search", "--name", aTitleRegex});
    if (!out.empty()) return out.substr(0, out.find('\n'));
    g_usleep(100000);  // polling another process's windows: nothing to wait on
  }
  return "";
}

bool TProgramRunner::WaitForWindowGone(const std::string& aTitleRegex, double aTimeoutSeconds) const {
  gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(aTimeoutSeconds * G_USEC_PER_SEC);
  while (g_get_monotonic_time() < deadline) {
    if (XDoTool({"search", "--onlyvisible", "--name", aTitleRegex}).empty()) return true;
    g_usleep(100000);
  }
  return false;
}

void TProgramRunner::CloseWindow(const std::string& aWindow) const {
  Display* display = XOpenDisplay(FDisplay.empty() ? nullptr : FDisplay.c_str());
  if (!display) throw std::runtime_error("cannot open the display " + FDisplay);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(std::stoul(aWindow));
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
}

std::optional<int> TProgramRunner::WaitForExit(double aTimeoutSeconds) {
  if (FPid <= 0) return std::nullopt;
  gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(aTimeoutSeconds * G_USEC_PER_SEC);
  int status = 0;
  while (g_get_monotonic_time() < deadline) {
    if (waitpid(FPid, &status, WNOHANG) == FPid) {
      FPid = 0;
      return status;
    }
    g_usleep(50000);  // another process's end: nothing to wait on in this loop
  }
  return std::nullopt;
}

std::string TProgramRunner::ErrorOutput() const {
  g_autofree char* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(ErrorLog().c_str(), &text, &length, nullptr)) return "";
  return std::string(text, length);
}

bool TProgramRunner::ChooseFromMenu(const std::string& aWindow, const std::vector<std::string>& aKeys) const {
  XDoTool({"windowfocus", aWindow});
  XDoTool({"key", "F10"});
  // The open menu is a window of its own, named after the program.
  if (WaitForWindow("^quillet$", 30, true).empty()) return false;
  std::vector<std::string> args = {"key", "--delay", "120"};
  args.insert(args.end(), aKeys.begin(), aKeys.end());
  XDoTool(args);
  return WaitForWindowGone("^quillet$");
}

std::set<std::string> NonEmptyLines(const std::string& aText) {
  std::set<std::string> lines;
  std::istringstream in(aText);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.insert(line);
  return lines;
}

std::set<std::string> TProgramRunner::ShownMainWindows() const {
  return NonEmptyLines(XDoTool({"search", "--onlyvisible", "--name", "^Quillet"}));
}

std::string TProgramRunner::ShownMainWindowNames() const {
  std::string names;
  // Appended piece by piece: GCC 12 warns (-Wrestrict) about a literal put
  // in front of a temporary string, wrongly.
  for (const std::string& window : ShownMainWindows()) {
    names += '[';
    names += XDoTool({"getwindowname", window});
    names += ']';
  }
  return names;
}
