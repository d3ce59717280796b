// A holder of C objects that reaches up into the browser core.
#include "engine/webkit/browser/webkit_browser.h"
