// Start-up of content blocking: the lists the system's packages bring.
#pragma once
#include <string>
#include <vector>

// EasyList and EasyPrivacy as Debian's webext-ublock-origin-firefox ships
// them, whether present or not.
std::vector<std::string> PackagedFilterLists();
