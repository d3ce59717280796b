/*
 * Reads and writes one yes-or-no setting in a key file, each call loading the file afresh and
 * keeping nothing in memory.
 */
#include "record/record_settings.h"

#include <glib.h>

namespace {
constexpr const char* Group = "Record";
constexpr const char* KeepKey = "Keep";
}  // namespace

std::string RecordSettingsFile(const std::string& aProfileFolder) { return aProfileFolder + "/record.ini"; }

bool ReadKeepRecord(const std::string& aFileName) {
  GKeyFile* file = g_key_file_new();
  bool keep = true;
  if (g_key_file_load_from_file(file, aFileName.c_str(), G_KEY_FILE_NONE, nullptr)) {
    // A missing or malformed key also comes back as FALSE, so only the error tells it from a
    // stored "false"; on error the default of true stands.
    GError* error = nullptr;
    const gboolean value = g_key_file_get_boolean(file, Group, KeepKey, &error);
    if (error)
      g_error_free(error);
    else
      keep = value != FALSE;
  }
  g_key_file_free(file);
  return keep;
}

bool WriteKeepRecord(const std::string& aFileName, bool aKeep) {
  GKeyFile* file = g_key_file_new();
  // Other keys a later version wrote stay as they are.
  g_key_file_load_from_file(file, aFileName.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
  // A failed load leaves the key file empty, so a first save creates the group and key.
  g_key_file_set_boolean(file, Group, KeepKey, aKeep ? TRUE : FALSE);
  const bool saved = g_key_file_save_to_file(file, aFileName.c_str(), nullptr) != FALSE;
  g_key_file_free(file);
  return saved;
}
