/*
 * Appends a storage chest's kit, building and recipe and a lockpicking skill to the caller's world
 * description, and builds the quest element for opening a chest. Kit, building and recipe are
 * joined only through the header's ids. Nothing checks for an earlier entry, so a second call
 * would append duplicates.
 */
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
    // back() is the recipe pushed just above, so no other push may come between.
    world.recipes.back().sTextId = "TXT_RECIPE_CHEST";
}

void AddLockpickingSkill(SWorldDescriptionData& world)
{
    SSkillData lockpicking{kLockpickingSkill, "SKILL_TYPE_CHARACTER"};
    lockpicking.stepCosts = {1};
    lockpicking.stepStatBonuses = {{{"PicklockPossibility", 1.0f}}};
    world.skills.push_back(lockpicking);
}

SQuestElementData OpenCampChestObjective()
{
    return SQuestElementData{
        "Open", {{"ID", "2"}, {"Secondary", "true"}}, "",
        {{"Target", {{"ID", kCampSearchChest}, {"ObjectiveTextID", "TXT_OBJECTIVE_OPEN_CHEST"}}, "", {}}}};
}
} // namespace SampleData
