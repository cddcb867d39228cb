#pragma once
// The sample data of the player's character: the starting kit's backpack, the private chest's building,
// the quest that opens the base, and the camp's travel locators (the base's door, the private chest's
// place and one teleporter pair) as items groups placed on the flat block.
#include <filesystem>
#include <vector>

#include "game/data/database/GameDataWriter.h"
#include "game/levels/items/ItemsGroup.h"

namespace SampleData
{
void AddCharacterItems(SWorldDescriptionData& world);
void AddCharacterQuests(std::vector<SQuestGiverData>& givers);
// Writes the locators' group files under the root and appends their placements; false when one cannot be
// written.
bool AddTravelLocators(const std::filesystem::path& root, std::vector<SLodGroupPlacement>& placements);
} // namespace SampleData
