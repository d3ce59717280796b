// Telling an MHTML archive by its content rather than its name: the file
// begins with a MIME header that has "MIME-Version:" and a "Content-Type:"
// of multipart/related, as every MHTML writer puts it.
#pragma once
#include <string>
#include <string_view>

// aHead: the first bytes of a file (a few kilobytes are plenty).
bool LooksLikeMhtml(std::string_view aHead);
// Reads the start of the file at aPath; false when it cannot be read.
bool IsMhtmlFile(const std::string& aPath);
// The local path of aUri when it is a file: address of an MHTML archive;
// "" for any other address or file.
std::string MhtmlArchivePath(const std::string& aUri);
