#pragma once
// A weapon's fitted modules shown on a weapon model placed on its own (a menu's turning preview): each
// module's first model stands rigidly where the weapon's bone named like the module's root bone sits in the
// weapon's rest pose. Main thread.
#include <cstdint>

class CMorvaInstance;

// The models of the five fitted modules (game-database indices, -1 empty) put on the weapon model, which is
// already placed for this frame; each is built with the render flag nRenderFlags and submitted for drawing.
// A module without a record or model, or whose root bone the weapon lacks, shows nothing. Returns the
// modules shown.
int32_t ApplyWeaponModulesToModel(const CMorvaInstance& weapon, const int16_t* pModules, int32_t nRenderFlags);
