// Where the profile goes for a program run from its build folder, a writable
// folder, or an installation the user cannot write.
#include <gtest/gtest.h>

#include "engine/webkit/browser/profile_folder.h"

namespace {

TEST(ProfileFolderTest, BesideTheExecutableOrInTheUsersDataFolder) {
  struct Case {
    const char* ExeDir;
    bool Writable;
    const char* Expected;
  };
  const Case cases[] = {
      {"/home/ann/src/quillet/build/release", true, "/home/ann/src/quillet/build/release/CustomCache"},
      {"/home/ann/apps", true, "/home/ann/apps/CustomCache"},
      {"/home/ann/apps", false, "/home/ann/.local/share/quillet/CustomCache"},
      {"/usr/bin", true, "/home/ann/.local/share/quillet/CustomCache"},  // root can write it; still a system folder
      {"/usr/local/bin", false, "/home/ann/.local/share/quillet/CustomCache"},
      {"/opt/quillet/bin", true, "/home/ann/.local/share/quillet/CustomCache"},
      {"/usrlocal/bin", true, "/usrlocal/bin/CustomCache"},  // only the real hierarchy counts
      {"/tmp/prefix/bin", true, "/tmp/prefix/bin/CustomCache"},
  };
  for (const auto& c : cases) {
    auto writable = [&](const std::string&) { return c.Writable; };
    EXPECT_EQ(ChooseUserDataFolder(c.ExeDir, "/home/ann/.local/share", writable), c.Expected) << c.ExeDir;
  }
}

}  // namespace
