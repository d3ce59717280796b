/*
 * Sets up and inspects an on-disk record for the tests. The folder made in the constructor reaches
 * a store through StoreOptions, and the database the store writes there can then be read back with
 * PythonSqlite, which shares no code with the store. The folder object has to outlive whatever
 * still uses the database, because its destructor unlinks the files.
 */
#include "tests/record/record_test_support.h"

#include <glib.h>
#include <glib/gstdio.h>

TTempProfile::TTempProfile() {
  g_autofree char* dir = g_dir_make_tmp("quillet-record-XXXXXX", nullptr);
  FDir = dir ? dir : "";
}

TTempProfile::~TTempProfile() {
  // Empty means that no folder was made, so there is nothing to remove.
  if (FDir.empty()) return;
  if (GDir* dir = g_dir_open(FDir.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) g_unlink((FDir + "/" + name).c_str());
    g_dir_close(dir);
  }
  // g_rmdir takes only an empty folder, so the files had to be unlinked first.
  g_rmdir(FDir.c_str());
}

std::vector<std::string> TTempProfile::Matching(const std::string& aPrefix) const {
  std::vector<std::string> names;
  if (GDir* dir = g_dir_open(FDir.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir))
      if (g_str_has_prefix(name, aPrefix.c_str())) names.push_back(name);
    g_dir_close(dir);
  }
  return names;
}

TRecordOptions StoreOptions(const TTempProfile& aProfile) {
  TRecordOptions options;
  options.FileName = aProfile.File();
  return options;
}

TRecordVisit MakeVisit(const std::string& aAddress, std::int64_t aStartedUs, const std::string& aTitle) {
  TRecordVisit visit;
  visit.StartedUs = aStartedUs;
  visit.Window = 1;
  visit.Address = aAddress;
  visit.FinalAddress = aAddress;
  visit.Title = aTitle;
  visit.Status = 200;
  return visit;
}

TRecordRequest MakeRequest(const std::string& aAddress, std::int64_t aStartedUs, bool aThirdParty,
                           TRecordOutcome aOutcome) {
  TRecordRequest request;
  request.StartedUs = aStartedUs;
  request.Method = "GET";
  request.Address = aAddress;
  request.ThirdParty = aThirdParty;
  request.Type = "text/html";
  // Only a finished request has an answer's status; for the other outcomes it is 0.
  request.Status = aOutcome == TRecordOutcome::Done ? 200 : 0;
  request.BodySize = 100;
  request.ContentSize = 100;
  request.ResponseAfterUs = 1000;
  request.EndAfterUs = 2000;
  request.Outcome = aOutcome;
  request.RequestHeaders = "Accept: */*\n";
  return request;
}

std::string PythonSqlite(const std::string& aFile, const std::string& aScript) {
  const std::string program = "import sqlite3, sys\ndb = sqlite3.connect(sys.argv[1])\n" + aScript;
  const gchar* argv[] = {"python3", "-c", program.c_str(), aFile.c_str(), nullptr};
  g_autofree char* out = nullptr;
  g_autofree char* err = nullptr;
  int status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err,
                    &status, &error)) {
    std::string text = std::string("FAILED: ") + (error ? error->message : "spawn");
    g_clear_error(&error);
    return text;
  }
  // A true result from g_spawn_sync means only that python3 was started. A script that raises
  // exits with a nonzero status, and its traceback on stderr becomes the failure's text.
  if (!g_spawn_check_wait_status(status, nullptr)) return std::string("FAILED: ") + (err ? err : "");
  return out ? out : "";
}
