#pragma once
// How the camp shows on the level map: the workshop's and the talker's map icons (textures of the language
// banks, named in "Local.h").
#include <string>
#include <utility>
#include <vector>

#include "game/data/database/GameDataWriter.h"
#include "game/npc/description/NpcDescriptionWriter.h"

namespace SampleData
{
// Gives the world's workshop (not its attack emitter) its map icon.
void GiveBuildingMapIcons(SWorldDescriptionData& world);
// Gives the camp's talker its icon, which the level map shows.
void GiveNpcMapIcons(std::vector<SNpcDescriptionData>& npcs);
// The icons' names and packed ids, for the language banks' text-id header.
void AddMapIconIds(std::vector<std::pair<std::string, int32_t>>& ids);
} // namespace SampleData
