// Where a download is written: a safe name in the download folder that never
// replaces a file already there.
#pragma once
#include <set>
#include <string>

// The user's download folder (XDG), or ~/Downloads when none is configured.
std::string DefaultDownloadFolder();

// A server's suggested name reduced to a plain file name: no folder parts,
// no leading dots, blanks or separators, no control characters, valid UTF-8,
// at most 200 bytes with the extension kept. Never empty ("download").
std::string SafeFileName(const std::string& aSuggested);

// aFolder/aName, or "aName (1)", "aName (2)"... before the extension, the
// first that neither exists (as anything, a dangling link included) nor is in
// aReserved. Empty when no free name was found.
std::string UniqueFilePath(const std::string& aFolder, const std::string& aName,
                           const std::set<std::string>& aReserved = {});
