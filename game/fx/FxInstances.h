#pragma once
// Effect objects placed in levels: water level, water splash and particle generator (FxPartGenerator.h). Each is a game
// object built without arguments when a level script gives an instance its game type.
#include "game/fx/FxPartGenerator.h"
#include "game/levels/instances/GameObject.h"

ROOKFIELD_GAME_OBJECT_CLASS(CFX_WaterLevelInstance);
ROOKFIELD_GAME_OBJECT_CLASS(CFX_Instance_WaterSplash);

// Hands the effect objects' game types (water level, water splash, particle generator) to the game-object
// factory (game/levels/instances/GameObjectFactory.h). The shell calls it once at start-up.
void RegisterFxGameObjectTypes();
