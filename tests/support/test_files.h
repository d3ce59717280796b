// Whole files as bytes, for tests that compare what was written, and a
// scratch folder that cleans up after itself.
#pragma once
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <glib.h>
#include <glib/gstdio.h>

inline std::string ReadFile(const std::string& aPath) {
  std::ifstream in(aPath, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The names in a folder, sorted.
inline std::vector<std::string> FolderNames(const std::string& aFolder) {
  std::vector<std::string> names;
  if (GDir* dir = g_dir_open(aFolder.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) names.push_back(name);
    g_dir_close(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline void WriteFile(const std::string& aPath, const std::string& aBytes) {
  std::ofstream out(aPath, std::ios::binary | std::ios::trunc);
  out << aBytes;
}

// A folder of the test's own under the temporary folder, removed with all it
// holds when the object goes.
class TScratchFolder {
 public:
  // aPrefix names the folder ("quillet-files" gives quillet-files-XXXXXX).
  explicit TScratchFolder(const std::string& aPrefix) {
    char* made = g_dir_make_tmp((aPrefix + "-XXXXXX").c_str(), nullptr);
    FPath = made ? made : "";
    g_free(made);
  }
  ~TScratchFolder() { Remove(FPath); }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;
  const std::string& Path() const { return FPath; }
  // The path of an entry in the folder.
  std::string operator/(const std::string& aName) const { return FPath + "/" + aName; }
  bool Holds(const std::string& aName) const { return g_file_test((*this / aName).c_str(), G_FILE_TEST_EXISTS); }
  int EntryCount() const { return static_cast<int>(FolderNames(FPath).size()); }

 private:
  static void Remove(const std::string& aPath) {
    if (aPath.empty()) return;
    // Not followed into: a link is removed, never what it points to.
    if (g_file_test(aPath.c_str(), G_FILE_TEST_IS_DIR) && !g_file_test(aPath.c_str(), G_FILE_TEST_IS_SYMLINK)) {
      if (GDir* dir = g_dir_open(aPath.c_str(), 0, nullptr)) {
        while (const char* name = g_dir_read_name(dir)) Remove(aPath + "/" + name);
        g_dir_close(dir);
      }
      g_rmdir(aPath.c_str());
    } else {
      g_unlink(aPath.c_str());
    }
  }
  std::string FPath;
};
