// A private folder under the temporary directory that is removed, with all
// it holds, when its owner goes.
#pragma once
#include <string>

class TTempFolder {
 public:
  TTempFolder() = default;
  ~TTempFolder() { Remove(); }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  // Makes the folder (a g_dir_make_tmp template such as "quillet-XXXXXX")
  // unless it exists already; false when it cannot be made.
  bool Make(const char* aTemplate);
  const std::string& Path() const { return FPath; }
  bool Exists() const { return !FPath.empty(); }
  void Remove();

 private:
  std::string FPath;
};
