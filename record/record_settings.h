// The record's own setting in the profile: "Keep a record", in record.ini
// beside record.sqlite, read at the start and written by the record's window.
#pragma once
#include <string>

// <aProfileFolder>/record.ini
std::string RecordSettingsFile(const std::string& aProfileFolder);
// On when the file or the key is missing or unreadable: the record is kept by default.
bool ReadKeepRecord(const std::string& aFileName);
// False when the file could not be written.
bool WriteKeepRecord(const std::string& aFileName, bool aKeep);
