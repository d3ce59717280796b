/*
 * Answers questions about processes from the text files under a proc directory, whose root the
 * caller passes in. EnumerateProcesses scans it once to map parents to children, then walks down
 * from the root process and lets aKindOf decide by executable which ones are listed. ResidentBytes
 * and CpuTicks read a single process afresh. A process can end between two reads, so a missing
 * file is an ordinary case and yields no value.
 */
#include "processes/process_info.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Ticks is user plus system time in the kernel's clock ticks; sysconf(_SC_CLK_TCK) tells how many
// make a second.
struct TStat {
  pid_t Parent = 0;
  std::uint64_t Ticks = 0;
};

// Read through to the end because files in /proc report a size of 0. A missing file and an empty
// one both give an empty string.
std::string ReadSmallFile(const std::string& aPath) {
  std::ifstream in(aPath, std::ios::binary);
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// /proc/PID/stat: "pid (comm) state ppid ... utime stime ..."; the name may
// hold blanks and parentheses, so the fields are counted from its last ')'.
std::optional<TStat> ReadStat(const std::string& aProcRoot, std::int32_t aPid) {
  const std::string text = ReadSmallFile(aProcRoot + "/" + std::to_string(aPid) + "/stat");
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // For "42 (a) b) S 7" the rest is " S 7", so the first field read is number 3 and the parent is
  // 7.
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  TStat stat;
  std::uint64_t utime = 0, stime = 0;
  // Field 3 is the state; ppid is 4, utime 14, stime 15.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 4) stat.Parent = static_cast<pid_t>(std::strtol(field.c_str(), nullptr, 10));
    if (index == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
    if (index == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
  }
  // A line that ends before field 15 leaves the stream failed, so no half-filled result gets out.
  if (!fields) return std::nullopt;
  stat.Ticks = utime + stime;
  return stat;
}

std::string ExecutableName(const std::string& aProcRoot, pid_t aPid) {
  const std::string dir = aProcRoot + "/" + std::to_string(aPid);
  char target[4096];
  // readlink writes no terminator, so the length comes from n. This gives a full path while the
  // fallback gives a bare name: aKindOf has to cope with both.
  const ssize_t n = readlink((dir + "/exe").c_str(), target, sizeof target - 1);
  if (n > 0) return std::string(target, static_cast<std::size_t>(n));
  // Another user's process, or a zombie: the kernel's short name still tells.
  std::string comm = ReadSmallFile(dir + "/comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

}  // namespace

std::vector<TCoreWebView2ProcessInfo> EnumerateProcesses(pid_t aRoot, const TProcessKindOf& aKindOf,
                                                         const std::string& aProcRoot) {
  std::map<pid_t, std::vector<pid_t>> children;
  if (DIR* dir = opendir(aProcRoot.c_str())) {
    while (dirent* entry = readdir(dir)) {
      char* end = nullptr;
      const long pid = std::strtol(entry->d_name, &end, 10);
      // Other entries, such as self, leave end on a letter and are skipped.
      if (*end != '\0' || pid <= 0) continue;
      if (auto stat = ReadStat(aProcRoot, static_cast<std::int32_t>(pid)))
        children[stat->Parent].push_back(static_cast<pid_t>(pid));
    }
    closedir(dir);
  }
  // The root comes first and is listed as the browser without asking aKindOf.
  std::vector<TCoreWebView2ProcessInfo> result{{COREWEBVIEW2_PROCESS_KIND_BROWSER, static_cast<std::int32_t>(aRoot)}};
  // Breadth first through every descendant, engine helper or not, so that a
  // helper started through something else is still found.
  std::deque<pid_t> queue{aRoot};
  std::size_t visited = 0;
  while (!queue.empty() && visited++ < 100000) {
    const pid_t parent = queue.front();
    queue.pop_front();
    auto it = children.find(parent);
    if (it == children.end()) continue;
    // readdir promises no order; sorting lists siblings by process ID.
    std::sort(it->second.begin(), it->second.end());
    for (pid_t child : it->second) {
      // Should the root turn up as a descendant, it is neither listed twice nor walked again.
      if (child == aRoot) continue;
      if (auto kind = aKindOf(ExecutableName(aProcRoot, child)))
        result.push_back({*kind, static_cast<std::int32_t>(child)});
      queue.push_back(child);
    }
  }
  return result;
}

std::optional<std::uint64_t> ResidentBytes(std::int32_t aPid, const std::string& aProcRoot) {
  if (aPid <= 0) return std::nullopt;
  std::ifstream in(aProcRoot + "/" + std::to_string(aPid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) != 0) continue;
    char* end = nullptr;
    // Reading starts after the six characters of the prefix and skips the blanks: 1234 kB gives
    // 1263616 bytes. Without digits end does not move, and the answer is none, not 0.
    const unsigned long long kb = std::strtoull(line.c_str() + 6, &end, 10);
    if (end == line.c_str() + 6) return std::nullopt;
    return static_cast<std::uint64_t>(kb) * 1024;
  }
  // Kernel threads and zombies have no resident set line.
  return std::nullopt;
}

// A running total since the process started; a load figure needs the difference between two
// readings.
std::optional<std::uint64_t> CpuTicks(std::int32_t aPid, const std::string& aProcRoot) {
  if (aPid <= 0) return std::nullopt;
  auto stat = ReadStat(aProcRoot, aPid);
  if (!stat) return std::nullopt;
  return stat->Ticks;
}

std::string ProcessKindText(COREWEBVIEW2_PROCESS_KIND aKind) {
  switch (aKind) {
    case COREWEBVIEW2_PROCESS_KIND_BROWSER: return "Browser";
    case COREWEBVIEW2_PROCESS_KIND_RENDERER: return "Renderer";
    case COREWEBVIEW2_PROCESS_KIND_UTILITY: return "Utility";
    case COREWEBVIEW2_PROCESS_KIND_SANDBOX_HELPER: return "Sandbox helper";
    case COREWEBVIEW2_PROCESS_KIND_GPU: return "GPU";
    case COREWEBVIEW2_PROCESS_KIND_PPAPI_PLUGIN: return "PPAPI plugin";
    case COREWEBVIEW2_PROCESS_KIND_PPAPI_BROKER: return "PPAPI broker";
  }
  // Reached by a value that is none of the kinds above.
  return "Unknown";
}

std::string ProcessReportLine(const TCoreWebView2ProcessInfo& aInfo, std::optional<std::uint64_t> aMemory) {
  std::string line = "Process type : " + ProcessKindText(aInfo.Kind) + ", Process ID : " + std::to_string(aInfo.ProcessId);
  // Without a reading the whole part is left out, so unknown memory cannot be taken for 0.
  if (aMemory) line += ", Memory : " + std::to_string(*aMemory);
  return line;
}
