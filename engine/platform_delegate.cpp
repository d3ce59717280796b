/*
 * Holds one delegate pointer without owning it; setting another replaces it.
 */
#include "engine/platform_delegate.h"

namespace {
IPlatformDelegate* gDelegate = nullptr;
}  // namespace

IPlatformDelegate* PlatformDelegate() { return gDelegate; }

void SetPlatformDelegate(IPlatformDelegate* aDelegate) { gDelegate = aDelegate; }
