// One Quillet per session: a second start hands its address to the running
// one over the session bus (GtkApplication's own action interface) and ends.
#pragma once
#include <optional>
#include <string>

namespace SingleInstance {

constexpr const char* kApplicationId = "io.github.quillet.Quillet";
constexpr const char* kObjectPath = "/io/github/quillet/Quillet";
// The application's action that opens a window; its parameter is the address,
// empty for the start page.
constexpr const char* kOpenAction = "open-address";

enum class TOutcome {
  NoBus,          // no session bus: start as a program of its own
  NoneRunning,    // nobody holds the name: start, and hold it
  HandedOver,     // the running one opens the address: end
  NotAnswering,   // it holds the name and did not answer in time: start on its own
};

// Asks the running Quillet, if any, to open aAddress in a new window. Waits
// at most aTimeoutMs for each answer.
TOutcome HandOver(const std::optional<std::string>& aAddress, int aTimeoutMs = 5000);

}  // namespace SingleInstance
