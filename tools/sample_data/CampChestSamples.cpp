#include "tools/sample_data/CampChestSamples.h"

namespace SampleData
{
void AddCampStorageChest(SWorldDescriptionData& world)
{
    const std::string crate = "/ObjetCommun/Objects/Props/Crate/crate.cmh";
    world.items.push_back(SItemData{kCampChestKit, kCampChestBuilding, "Building"});
    SBuildingData chest{kCampChestBuilding, crate, {crate}};
    chest.nLevelMin = 1;
    chest.nLevelMax = 1;
    chest.meshLevels = {{1, 1}};
    chest.nBaseDurability = 300;
    world.workshops.push_back(chest);
    // The workshop makes the chest's kit from two planks.
    world.recipes.push_back(SRecipeData{"RECIPE_CHEST", 5.0f, {"ID_WORKSHOP"}, {{kCampChestKit, 1}}, {{"ID_PLANK", 2}}, 0});
}
} // namespace SampleData
