/*
 * Polls for an exclusive flock until a deadline and lets it go on destruction; failure is kept as
 * words, not thrown.
 */
#include "common/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <glib.h>

TFileLock::TFileLock(const std::string& aFileName, int aMaxMs) {
  const std::string path = aFileName + ".lock";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    FProblem = "its lock file cannot be made (" + std::string(std::strerror(errno)) + ")";
    return;
  }
  // Another process holds it only while it reads and writes a small file.
  const gint64 until = g_get_monotonic_time() + static_cast<gint64>(aMaxMs) * 1000;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    // The clock is read only after a failed try, so aMaxMs of 0 still tries once.
    if ((error != EWOULDBLOCK && error != EINTR) || g_get_monotonic_time() >= until) {
      FProblem = error == EWOULDBLOCK ? "another Quillet on this profile keeps it locked"
                                      : "it cannot be locked (" + std::string(std::strerror(error)) + ")";
      close(fd);
      return;
    }
    g_usleep(10 * 1000);
  }
  // Set only once locked, so after a failure the destructor has nothing to release.
  FFd = fd;
}

TFileLock::~TFileLock() {
  if (FFd < 0) return;
  // The lock file stays on disk: removing it could let two processes lock different files under
  // one name.
  flock(FFd, LOCK_UN);
  close(FFd);
}
