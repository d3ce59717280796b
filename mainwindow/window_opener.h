// What a main window asks of the program to open or hand over windows: the
// program makes a new main window with a browser of its own engine.
#pragma once
#include <optional>
#include <string>

#include "engine/event_args.h"

class TWindowOpener {
 public:
  virtual ~TWindowOpener() = default;
  // A new main window; aAddress replaces its address box's starting text.
  virtual void OpenWindow(const std::optional<std::string>& aAddress) = 0;
  // A new main window for the page a page asked for, related to its opener;
  // false when none could be made.
  virtual bool OpenRequestedWindow(TCoreWebView2NewWindowRequestedEventArgs& aArgs) = 0;
};
