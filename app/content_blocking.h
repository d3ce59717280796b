// Start-up of content blocking: the filter lists that are on are read, and
// their rules loaded from the profile's store, or translated (on a worker
// thread) and compiled when their text changed. Pages wait for the rules
// through the loader's gate.
#pragma once
#include <string>
#include <vector>

class TWebKitLoader;

// The lists on: QUILLET_FILTER_LISTS (files separated by ":"; empty for
// none) when set, else EasyList and EasyPrivacy from Debian's
// webext-ublock-origin-firefox package when installed.
std::vector<std::string> FilterListsOn();

void StartContentBlocking(TWebKitLoader& aLoader, const std::vector<std::string>& aLists);
