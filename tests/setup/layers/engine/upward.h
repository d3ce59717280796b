// A contract header that reaches up into a window: the layer check refuses it.
#pragma once
#include "dialogs/window.h"
