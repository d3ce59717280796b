// The engine's processes: this process and those of its descendants that run
// one of the engine's executables.
#pragma once
#include <optional>
#include <string>

#include "processes/process_info.h"

// The kind of an engine helper by its executable's name (a full path, a base
// name or the 15-character name the kernel keeps); nullopt when it is none.
std::optional<COREWEBVIEW2_PROCESS_KIND> ProcessKindOfExecutable(const std::string& aName);

// aRoot first (as the browser), then its engine descendants, parents before
// children and brothers by id. aProcRoot is where /proc is mounted.
std::vector<TCoreWebView2ProcessInfo> EnumerateEngineProcesses(pid_t aRoot, const std::string& aProcRoot = "/proc");
