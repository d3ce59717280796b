// A lock on a profile file shared with other Quillet processes on the same
// profile: an flock on a lock file beside it, held while the file is read,
// merged with this process's changes and written again.
#pragma once
#include <string>

class TFileLock {
 public:
  // Locks aFileName + ".lock" (made when missing), waiting at most aMaxMs
  // for another process to let go; Held() says whether it worked.
  explicit TFileLock(const std::string& aFileName, int aMaxMs = 2000);
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  bool Held() const { return FFd >= 0; }
  // Why it is not held, in words; empty when it is.
  const std::string& Problem() const { return FProblem; }

 private:
  int FFd = -1;
  std::string FProblem;
};
