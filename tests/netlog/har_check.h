// Debian's HAR validator (node-har-validator), run with node on a written file.
#pragma once
#include <string>
#include <vector>

// True when the file passes; otherwise aWhy holds the validator's words.
bool HarPassesValidator(const std::string& aFileName, std::string& aWhy);

// The names in a folder, sorted: what a save left behind.
std::vector<std::string> FolderNames(const std::string& aFolder);
