/*
 * Collects the process's log output from two sources: a GLib log writer appends record fields to a
 * string, and descriptor 2 is pointed at a temporary file. SetUp installs both, Everything joins
 * what they hold so far, and TearDown restores the old stderr and removes the file.
 */
#include "tests/support/log_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include <glib.h>

namespace {

std::string& Records() {
  static std::string records;
  return records;
}
std::string StderrPath;
int SavedStderr = -1;

std::string StderrText() {
  if (StderrPath.empty()) return {};
  fflush(stderr);
  std::ifstream in(StderrPath);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace

void TLogCapture::SetUp() {
  g_setenv("G_MESSAGES_DEBUG", "all", TRUE);
  g_log_set_writer_func(
      [](GLogLevelFlags aLevel, const GLogField* aFields, gsize aCount, gpointer) {
        // A negative length marks a null-terminated string; fields with a byte count may be binary
        // and are skipped.
        for (gsize i = 0; i < aCount; ++i)
          if (aFields[i].length < 0 && aFields[i].value) {
            Records() += static_cast<const char*>(aFields[i].value);
            Records() += '\n';
          }
        return g_log_writer_default(aLevel, aFields, aCount, nullptr);
      },
      nullptr, nullptr);
  g_autofree char* path = g_build_filename(g_get_tmp_dir(), "quillet-stderr-XXXXXX", nullptr);
  int fd = g_mkstemp(path);
  if (fd < 0) return;
  StderrPath = path;
  fflush(stderr);
  SavedStderr = dup(STDERR_FILENO);
  dup2(fd, STDERR_FILENO);
  close(fd);
}

void TLogCapture::TearDown() {
  if (StderrPath.empty()) return;
  // Read before the descriptor is restored and the file unlinked, as StderrText needs the path.
  const std::string text = StderrText();
  fflush(stderr);
  dup2(SavedStderr, STDERR_FILENO);
  close(SavedStderr);
  // What was captured is still shown, after the run.
  fputs(text.c_str(), stderr);
  unlink(StderrPath.c_str());
  StderrPath.clear();
}

std::string TLogCapture::Everything() { return Records() + StderrText(); }
