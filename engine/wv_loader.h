// The engine loader: starts the engine once per process with its profile folder.
#pragma once
#include <string>
#include <utility>
#include <vector>

class TWVLoader {
 public:
  virtual ~TWVLoader() = default;

  std::string UserDataFolder;

  // Runs the synchronous checks, then completes asynchronously on the main
  // loop. Returns false when a synchronous step failed (InitializationError is
  // then already true).
  virtual bool StartWebView2() = 0;

  bool Initialized() const { return FInitialized; }
  bool InitializationError() const { return FInitializationError; }
  const std::string& ErrorMessage() const { return FErrorMessage; }
  // Empty unless Initialized.
  virtual std::string AvailableBrowserVersion() const = 0;
  // Faults of the profile's files found while starting (choices that could
  // not be read), each to tell the user once: the first window takes them.
  std::vector<std::string> TakeNotices() { return std::exchange(FNotices, {}); }
  // Empty unless the profile folder could not be used: the engine then runs
  // in a session that keeps nothing on disk, and this says so to the user.
  const std::string& ProfileNotice() const { return FProfileNotice; }

 protected:
  void SetProfileNotice(const std::string& aText) { FProfileNotice = aText; }
  void SetInitialized() { FInitialized = true; }
  void AddError(const std::string& aLine) {
    FInitializationError = true;
    if (!FErrorMessage.empty()) FErrorMessage += "\n";
    FErrorMessage += aLine;
  }
  void AddNotice(const std::string& aText) { FNotices.push_back(aText); }

 private:
  bool FInitialized = false;
  bool FInitializationError = false;
  std::string FErrorMessage;
  std::vector<std::string> FNotices;
  std::string FProfileNotice;
};

// The one process-wide loader; set by the program at start-up.
extern TWVLoader* GlobalWebView2Loader;
