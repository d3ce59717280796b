// Start-up of content blocking: the filter lists that are on are read, and
// their rules loaded from the profile's store, or translated (on a worker
// thread) and compiled when their text changed. Pages wait for the rules
// through the loader's gate.
#pragma once
#include <string>
#include <vector>

class TWebKitLoader;

#include "contentblock/blocking_settings.h"

// The user's choices, read from the profile (kept in memory only for an
// ephemeral session); the allowed sites go to the loader's gate.
contentblock::TBlockingSettings LoadBlockingSettings(TWebKitLoader& aLoader);

// The lists on: QUILLET_FILTER_LISTS (files separated by ":"; empty for
// none) when set, else those of EasyList and EasyPrivacy from Debian's
// webext-ublock-origin-firefox package that are installed and that the
// settings have not turned off.
std::vector<std::string> FilterListsOn(const contentblock::TBlockingSettings& aSettings);

void StartContentBlocking(TWebKitLoader& aLoader, const std::vector<std::string>& aLists);
