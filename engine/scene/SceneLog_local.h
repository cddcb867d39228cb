#pragma once
// Log lines of the world, query and CPU-mesh code go to the program log.

#include "engine/foundation/Log.h"

#define SceneLog LogPrintf
