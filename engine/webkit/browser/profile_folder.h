// Where the engine's profile folder "CustomCache" lives.
#pragma once
#include <functional>
#include <string>

// Beside the executable, unless the executable's folder is one the user
// cannot write or belongs to the read-only system hierarchy (/usr, /opt, /bin,
// /sbin, which the filesystem standard keeps free of run-time data): then in
// the user's data folder, aDataHome/quillet/CustomCache.
std::string ChooseUserDataFolder(const std::string& aExecutableDir, const std::string& aDataHome,
                                 const std::function<bool(const std::string&)>& aIsWritable);
