// What the record's tests share: a profile folder of their own, rows to
// write, and an independent reader (python3's sqlite3 module) for the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "record/record_store.h"

// A fresh folder, removed with its files when the object goes.
class TTempProfile {
 public:
  TTempProfile();
  ~TTempProfile();
  TTempProfile(const TTempProfile&) = delete;
  TTempProfile& operator=(const TTempProfile&) = delete;
  const std::string& Dir() const { return FDir; }
  std::string File() const { return FDir + "/record.sqlite"; }
  // Names in the folder starting with aPrefix.
  std::vector<std::string> Matching(const std::string& aPrefix) const;

 private:
  std::string FDir;
};

TRecordOptions StoreOptions(const TTempProfile& aProfile);

TRecordVisit MakeVisit(const std::string& aAddress, std::int64_t aStartedUs, const std::string& aTitle = "");
TRecordRequest MakeRequest(const std::string& aAddress, std::int64_t aStartedUs, bool aThirdParty = false,
                           TRecordOutcome aOutcome = TRecordOutcome::Done);

// Runs aScript with python3, the file's name as sys.argv[1]; its output, or
// the failure's text after "FAILED: ".
std::string PythonSqlite(const std::string& aFile, const std::string& aScript);
