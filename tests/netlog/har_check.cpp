/*
 * Checks a HAR file by running node's har-validator in a child process and waiting for it to end.
 * The inline script reads the file named in its argument, prints the errors if there are some and
 * turns the outcome into the exit status. That status becomes the result, and everything the child
 * printed becomes the reason.
 */
#include "tests/netlog/har_check.h"

#include <algorithm>

#include <glib.h>

bool HarPassesValidator(const std::string& aFileName, std::string& aWhy) {
  static const char* kScript =
      "const v = require('har-validator');"
      "const har = JSON.parse(require('fs').readFileSync(process.argv[1], 'utf8'));"
      "v.har(har).then(() => process.exit(0))"
      ".catch(e => { console.log(JSON.stringify(e.errors || e.message)); process.exit(1); });";
  // With -e there is no script path among the arguments, so the file name is process.argv[1] in
  // the script.
  const char* argv[] = {"node", "-e", kScript, aFileName.c_str(), nullptr};
  gchar** env = g_get_environ();
  // Changes a copy of the environment, so only the child sees NODE_PATH. The call may move the
  // array, so its result replaces the old pointer.
  env = g_environ_setenv(env, "NODE_PATH", "/usr/share/nodejs", TRUE);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = -1;
  GError* error = nullptr;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                                &err, &status, &error);
  g_strfreev(env);
  aWhy = ran ? std::string(out ? out : "") + (err ? err : "") : std::string("node did not run: ") + error->message;
  g_free(out);
  g_free(err);
  if (error) g_error_free(error);
  return ran && g_spawn_check_wait_status(status, nullptr);
}

