/*
 * Recognises the engine's helper processes by executable name and hands that test to the general
 * process listing.
 */
#include "engine/webkit/commands/engine_processes.h"

std::optional<COREWEBVIEW2_PROCESS_KIND> ProcessKindOfExecutable(const std::string& aName) {
  static const std::pair<const char*, COREWEBVIEW2_PROCESS_KIND> kKinds[] = {
      {"WebKitWebProcess", COREWEBVIEW2_PROCESS_KIND_RENDERER},
      {"WebKitNetworkProcess", COREWEBVIEW2_PROCESS_KIND_UTILITY},
      {"WebKitGPUProcess", COREWEBVIEW2_PROCESS_KIND_GPU},
      {"bwrap", COREWEBVIEW2_PROCESS_KIND_SANDBOX_HELPER},
      {"xdg-dbus-proxy", COREWEBVIEW2_PROCESS_KIND_SANDBOX_HELPER},
  };
  const auto slash = aName.rfind('/');
  std::string base = slash == std::string::npos ? aName : aName.substr(slash + 1);
  // A replaced executable reads "name (deleted)" after a package upgrade.
  if (const auto deleted = base.find(" (deleted)"); deleted != std::string::npos) base.erase(deleted);
  // A path that ends in a slash, or a name that is only the deleted mark, leaves nothing to
  // compare.
  if (base.empty()) return std::nullopt;
  for (const auto& [name, kind] : kKinds) {
    // "WebKitNetworkPr" has exactly 15 bytes and so stands for "WebKitNetworkProcess"; a shorter
    // piece such as "WebKitNet" matches nothing.
    const std::string full = name;
    // The kernel's short name keeps only the first 15 bytes.
    if (base == full || (base.size() == 15 && full.size() > 15 && full.compare(0, 15, base) == 0)) return kind;
  }
  return std::nullopt;
}

std::vector<TCoreWebView2ProcessInfo> EnumerateEngineProcesses(pid_t aRoot, const std::string& aProcRoot) {
  return EnumerateProcesses(aRoot, ProcessKindOfExecutable, aProcRoot);
}
