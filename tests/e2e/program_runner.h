// Runs the whole program as a person would: a copy of the executable in a
// folder of its own, started with an address, found and driven through X
// with xdotool.
#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <glib.h>

// An X server of the test's own, so that no other test's window can sit under
// the pointer and take the keyboard focus (there is no window manager).
class TPrivateDisplay {
 public:
  TPrivateDisplay();
  ~TPrivateDisplay();
  const std::string& Name() const { return FName; }  // ":N"

 private:
  GPid FPid = 0;
  std::string FName;
};

class TProgramRunner {
 public:
  TProgramRunner();
  // A second instance of the copy in another runner's folder (same profile).
  explicit TProgramRunner(const TProgramRunner& aSameFolderAs, int);
  ~TProgramRunner();
  // Starts the copy from aWorkingDir (defaults to a folder other than its own).
  void Start(const std::vector<std::string>& aArgs, const std::string& aWorkingDir = "");
  // Later starts, window searches and xdotool calls use this display.
  void UseDisplay(const std::string& aDisplay) { FDisplay = aDisplay; }
  bool Running() const { return FPid > 0; }
  // The X window id of a window whose title matches the regular expression,
  // waiting up to aTimeoutSeconds; "" when none appeared.
  // With aShownOnly, only a window on the screen counts.
  std::string WaitForWindow(const std::string& aTitleRegex, double aTimeoutSeconds = 60.0,
                            bool aShownOnly = false) const;
  // Runs xdotool with the arguments; its output.
  std::string XDoTool(const std::vector<std::string>& aArgs) const;
  // The ids of the shown main windows, and their captions as "[a][b]".
  std::set<std::string> ShownMainWindows() const;
  std::string ShownMainWindowNames() const;
  // Waits until no shown window's title matches; false when one still does.
  bool WaitForWindowGone(const std::string& aTitleRegex, double aTimeoutSeconds = 30.0) const;
  // Asks the window to close as a window manager's close box does
  // (WM_DELETE_WINDOW); xdotool has no such command.
  void CloseWindow(const std::string& aWindow) const;
  // Waits for the program to end by itself; its exit status (as waitpid
  // gives it), or nullopt when it is still running after the timeout.
  std::optional<int> WaitForExit(double aTimeoutSeconds = 30.0);
  // Gives aWindow the keyboard (without a window manager nothing does when
  // another window opens), opens the command menu with F10 and presses aKeys
  // in it; false when the menu did not open, or did not close after them.
  bool ChooseFromMenu(const std::string& aWindow, const std::vector<std::string>& aKeys) const;
  // Everything the program wrote to its standard error so far.
  std::string ErrorOutput() const;
  const std::string& Folder() const { return FFolder; }
  std::string Executable() const { return FFolder + "/quillet"; }
  void Stop();

 private:
  std::string ErrorLog() const { return FFolder + "/stderr.log"; }
  std::string FFolder;
  bool FOwnsFolder = true;
  std::string FDisplay;
  mutable GPid FPid = 0;
};

// The lines of aText that are not empty.
std::set<std::string> NonEmptyLines(const std::string& aText);
