/*
 * Both functions find the running binary through /proc/self/exe and start it again with a gtest
 * filter, so the child is the same program with only its environment changed. One waits and judges
 * the run by exit status and output; the other hands back the live process.
 */
#include "tests/support/child_run.h"

#include <gtest/gtest.h>

#include <glib.h>

void RunTestInChild(const std::string& aTest, const std::vector<std::pair<std::string, std::string>>& aEnvironment,
                    const std::string& aPhase) {
  g_autofree char* self = g_file_read_link("/proc/self/exe", nullptr);
  ASSERT_NE(self, nullptr);
  gchar** env = g_get_environ();
  // g_environ_setenv takes the array over and may move it, so its result has to replace env each
  // time.
  for (const auto& [name, value] : aEnvironment) env = g_environ_setenv(env, name.c_str(), value.c_str(), TRUE);
  const std::string filter = "--gtest_filter=" + aTest;
  const gchar* argv[] = {self, filter.c_str(), nullptr};
  g_autofree char* out = nullptr;
  int status = 0;
  GError* error = nullptr;
  const bool spawned = g_spawn_sync(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_STDERR_TO_DEV_NULL, nullptr,
                                    nullptr, &out, nullptr, &status, &error);
  // Freed before the assertions, which return from the function when they fail.
  g_strfreev(env);
  ASSERT_TRUE(spawned) << (error ? error->message : "");
  const std::string output = out ? out : "";
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << aPhase << " run failed:\n" << output;
  // A zero exit status is not enough: a filter that matches nothing also exits with zero, but
  // prints "0 tests".
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << aPhase << " run did not pass:\n" << output;
}

GSubprocess* StartTestInChild(const std::string& aTest,
                              const std::vector<std::pair<std::string, std::string>>& aEnvironment) {
  g_autofree char* self = g_file_read_link("/proc/self/exe", nullptr);
  EXPECT_NE(self, nullptr);
  if (!self) return nullptr;
  g_autoptr(GSubprocessLauncher) launcher =
      g_subprocess_launcher_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  for (const auto& [name, value] : aEnvironment) g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
  const std::string filter = "--gtest_filter=" + aTest;
  GError* error = nullptr;
  GSubprocess* child = g_subprocess_launcher_spawn(launcher, &error, self, filter.c_str(), nullptr);
  EXPECT_NE(child, nullptr) << (error ? error->message : "");
  g_clear_error(&error);
  return child;
}
