#pragma once
// Effect objects placed in levels: water level and water splash (FxWaterObjects.h) and particle generator
// (FxPartGenerator.h). Each is a game object built without arguments when a level script gives an instance
// its game type.
#include "game/fx/pools/FxPartGenerator.h"
#include "game/fx/water/FxWaterObjects.h"

// Hands the effect objects' game types (water level, water splash, particle generator) to the game-object
// factory (game/levels/instances/GameObjectFactory.h). The shell calls it once at start-up.
void RegisterFxGameObjectTypes();
