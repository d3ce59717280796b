// Debian's HAR validator (node-har-validator), run with node on a written file.
#pragma once
#include "tests/support/test_files.h"
#include <string>
#include <vector>

// True when the file passes; otherwise aWhy holds the validator's words.
bool HarPassesValidator(const std::string& aFileName, std::string& aWhy);

