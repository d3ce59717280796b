// An engine part that builds a window of its own instead of asking the
// platform delegate: the layer check refuses both window includes, and lets
// the toolkit's services through.
#pragma once
#include <gtkmm/window.h>

#include "toolkit/services.h"
#include "toolkit/tool_window.h"
