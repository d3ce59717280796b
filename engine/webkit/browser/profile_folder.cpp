/*
 * Builds the profile path from strings alone, leaving the writability test to the caller's
 * function and creating no folder.
 */
#include "engine/webkit/browser/profile_folder.h"

#include <glib.h>

namespace {

bool InSystemHierarchy(const std::string& aDir) {
  for (const char* root : {"/usr", "/opt", "/bin", "/sbin"}) {
    std::string r = root;
    // The added slash limits the match to whole components: "/usr/bin" matches "/usr", "/usrdata"
    // does not.
    if (aDir == r || aDir.rfind(r + "/", 0) == 0) return true;
  }
  return false;
}

}  // namespace

std::string ChooseUserDataFolder(const std::string& aExecutableDir, const std::string& aDataHome,
                                 const std::function<bool(const std::string&)>& aIsWritable) {
  // Tested first, so "/usr/bin" is refused even when the user, such as root, could write there.
  if (!InSystemHierarchy(aExecutableDir) && aIsWritable(aExecutableDir)) {
    g_autofree char* beside = g_build_filename(aExecutableDir.c_str(), "CustomCache", nullptr);
    return beside;
  }
  g_autofree char* user = g_build_filename(aDataHome.c_str(), "quillet", "CustomCache", nullptr);
  return user;
}
