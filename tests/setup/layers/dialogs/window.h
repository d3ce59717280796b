// A window that includes the engine's own headers: the layer check refuses it.
#pragma once
#include <webkit/webkit.h>
#include "engine/upward.h"
