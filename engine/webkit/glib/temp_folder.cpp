/*
 * Makes a uniquely named temporary folder on request and deletes it with its contents, depth
 * first. An empty FPath stands for no folder, so a repeated Make keeps the first one and a
 * repeated Remove does nothing.
 */
#include "engine/webkit/glib/temp_folder.h"

#include <glib.h>
#include <glib/gstdio.h>

namespace {

void RemoveTree(const char* aPath) {
  if (GDir* dir = g_dir_open(aPath, 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) {
      g_autofree char* path = g_build_filename(aPath, name, nullptr);
      // A link to a folder is removed, never followed.
      if (g_file_test(path, G_FILE_TEST_IS_DIR) && !g_file_test(path, G_FILE_TEST_IS_SYMLINK))
        RemoveTree(path);
      else
        g_unlink(path);
    }
    g_dir_close(dir);
  }
  // Only an empty folder can be removed, so this follows the loop.
  g_rmdir(aPath);
}

}  // namespace

bool TTempFolder::Make(const char* aTemplate) {
  if (Exists()) return true;
  g_autofree char* path = g_dir_make_tmp(aTemplate, nullptr);
  if (!path) return false;
  FPath = path;
  return true;
}

void TTempFolder::Remove() {
  if (!Exists()) return;
  RemoveTree(FPath.c_str());
  FPath.clear();
}
