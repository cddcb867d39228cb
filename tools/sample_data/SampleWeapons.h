#pragma once
// The sample weapons that shoot, throw or lay what they fire: a pistol with its rounds, a longbow with
// arrows, a crossbow with bolts, a javelin, a grenade and a land mine, with the animation sets their aim
// codes play.
#include <vector>

#include "game/data/database/GameDataWriter.h"

namespace SampleData
{
// Appends the weapons and their ammunition to the world description's items.
void AddProjectileWeapons(SWorldDescriptionData& world);
// The flamethrower's sight: a module with a model, fitted to the flamethrower's sight slot (after
// AddProjectileWeapons, whose flamethrower it makes accept it).
void AddWeaponModules(SWorldDescriptionData& world);
// Appends the animation sets of those weapons (rows of "WeaponAnimSets.xml").
void AddProjectileAnimSets(std::vector<SWeaponAnimSet>& sets);
} // namespace SampleData
