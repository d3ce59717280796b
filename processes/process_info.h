// Processes as the operating system shows them in /proc: a process tree,
// memory and CPU time, and the lines of the process report.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/enums.h"
#include "engine/event_args.h"

// The kind of a helper by its executable's name (a full path, a base name or
// the 15-character name the kernel keeps); nullopt when it is none of ours.
using TProcessKindOf = std::function<std::optional<COREWEBVIEW2_PROCESS_KIND>(const std::string&)>;

// aRoot first (as the browser), then those of its descendants aKindOf names,
// parents before children and brothers by id. aProcRoot is where /proc is mounted.
std::vector<TCoreWebView2ProcessInfo> EnumerateProcesses(pid_t aRoot, const TProcessKindOf& aKindOf,
                                                         const std::string& aProcRoot = "/proc");

// The resident set in bytes; nullopt when the process cannot be read.
std::optional<std::uint64_t> ResidentBytes(std::int32_t aPid, const std::string& aProcRoot = "/proc");
// User plus system CPU time in clock ticks; nullopt when it cannot be read.
std::optional<std::uint64_t> CpuTicks(std::int32_t aPid, const std::string& aProcRoot = "/proc");

// "Browser", "Renderer", ... "Unknown" for a kind outside the table.
std::string ProcessKindText(COREWEBVIEW2_PROCESS_KIND aKind);
// "Process type : Browser, Process ID : 4321, Memory : 98304000"; the line
// ends after the id when the memory is not known.
std::string ProcessReportLine(const TCoreWebView2ProcessInfo& aInfo, std::optional<std::uint64_t> aMemory);
