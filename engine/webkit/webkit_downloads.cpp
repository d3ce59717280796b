// Downloads on WebKitGTK. Not built yet.
#include "engine/webkit/webkit_downloads.h"

#include "engine/webkit/webkit_browser.h"
