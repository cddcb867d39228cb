#pragma once
// How the items look on the item screens: each kit item's name text and its icon (a texture of the language
// banks, named in "Local.h"), and every other item's name text; and how the camp shows on the level map: the
// workshop's and the talker's map icons (textures of the language banks too).
#include <string>
#include <utility>
#include <vector>

#include "game/data/database/GameDataWriter.h"
#include "game/npc/description/NpcDescriptionWriter.h"

namespace SampleData
{
// Gives the kit's items of the world description (once they are all in it) their names and icons.
void NameStartingKitItems(SWorldDescriptionData& world);
// Gives every other item of the sample data its name text (once they are all in it).
void NameSampleItems(SWorldDescriptionData& world);
// The icons' names and packed ids, for the language banks' text-id header.
void AddKitIconIds(std::vector<std::pair<std::string, int32_t>>& ids);

// Gives the world's workshop (not its attack emitter) its map icon.
void GiveBuildingMapIcons(SWorldDescriptionData& world);
// Gives the camp's talker its icon, which the level map shows.
void GiveNpcMapIcons(std::vector<SNpcDescriptionData>& npcs);
// The map icons' names and packed ids, for the language banks' text-id header.
void AddMapIconIds(std::vector<std::pair<std::string, int32_t>>& ids);
} // namespace SampleData
