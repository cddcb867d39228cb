#pragma once
// The effects' answers to the level items (game/levels/level/LevelEffects.h): the level's pool of effect lights,
// the day-and-night factor and the fire-barrel effect. Installed once at start-up. Main thread only.
#include "game/fx/fire/FxBarrelFire.h"
#include "game/levels/level/LevelEffects.h"

// Makes the effects' answers the levels' (SetLevelEffects), the blasts' effects among them, makes the
// carcasses' ground decals one-frame decals of the effects, and puts the bullets' FX tuning values in the
// debug menu.
void InstallLevelEffects();
