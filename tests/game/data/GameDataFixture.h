#pragma once
// A small world description with a few records of each kind, shared by the game-data tests: items of
// each kind with their references, a workshop and a defence, two recipes, two skills, a loot list, the
// camp description with level steps, a wave, and a search, a movable and a destructible object.
#include "game/data/database/GameDataWriter.h"

namespace datatest
{
inline SWorldDescriptionData FixtureWorld()
{
    SWorldDescriptionData world;
    for (int i = 0; i < e_CurveCount; ++i)
        world.aCurves[i] = GlobalCurve{10.0f, 2.0f, 0.5f};
    world.campSteps = {{5, "WAVE_A"}, {10, ""}, {20, ""}};
    SSkillData rifle{"ID_SKILL_RIFLE_EXPERT", "SKILL_TYPE_CHARACTER"};
    rifle.parents = {{"ID_SKILL_LATER", 2}};
    rifle.stepCosts = {1, 3};
    world.skills = {rifle, SSkillData{"ID_SKILL_LATER", "SKILL_TYPE_CAMP"}};
    SItemData gun{"ID_GUN", "", "Weapon"};
    gun.sWeaponType = "WEAPON_TYPE_SHOTGUN";
    gun.sAnimSet = "ANIMSET_GUN";
    gun.compatibleAmmunition = {"ID_SHELLS", "ID_NO_SUCH_AMMO"};
    gun.compatibleModules = {"ID_SCOPE"};
    gun.meshes = {"/gun.cmh"};
    gun.slots = {"SLOT_WEAPON_01"};
    gun.nLevelMin = 2;
    gun.nLevelMax = 9;
    SItemData shells{"ID_SHELLS", "", "Ammunition"};
    shells.sAmmoType = "AMMO_TYPE_ARROW";
    shells.fDamage = 12.5f;
    shells.meshes = {""};
    SItemData potion{"ID_POTION", "", "Potion"};
    potion.sRewardObject = "ID_NO_SUCH_FLASK";
    world.items = {gun,
                   shells,
                   SItemData{"ID_SCOPE", "", "WeaponModule"},
                   potion,
                   SItemData{"ID_PLANK", ""},
                   SItemData{"ID_KIT_WORKSHOP", "ID_WORKSHOP", "Building"},
                   SItemData{"ID_KIT_FORGE", "ID_FORGE", "Building"},
                   SItemData{"ID_KIT_WALL", "ID_WALL", "Defense"}};
    world.workshops = {SBuildingData{"ID_WORKSHOP", "/coll.cmh", {"/workshop.cmh"}},
                       SBuildingData{"ID_FORGE", "/coll.cmh", {"/forge.cmh"}}};
    world.defenses = {SBuildingData{"ID_WALL", "/coll.cmh", {"/wall.cmh"}}};
    // The workshop lists its recipes by the workshop level they need: level 2, then 0, then 1 in the file.
    world.recipes = {SRecipeData{"RECIPE_FORGE", 3.0f, {"ID_WORKSHOP"}, {{"ID_KIT_FORGE", 1}}, {{"ID_PLANK", 2}}, 2},
                     SRecipeData{"RECIPE_GUN", 2.0f, {"ID_WORKSHOP", "ID_FORGE"}, {{"ID_GUN", 1}}, {{"ID_PLANK", 1}}, 0},
                     SRecipeData{"RECIPE_WALL", 1.0f, {"ID_WORKSHOP", "ID_NO_SUCH_WORKSHOP"}, {{"ID_KIT_WALL", 1}},
                                 {{"ID_NO_SUCH_THING", 3}}, 1}};
    CLootList loot{"LOOT_A", 0, {}};
    loot.levels.push_back(SLootLevel{1, 100, {{1, 0.5f}}, {SLootObject{"ID_SHELLS", -1, 1.0f, 2, 4}}});
    world.lootLists = {loot};
    world.waves = {SWaveData{"WAVE_A", 5.0f, 30.0f, {{"NPC_A", ""}, {"NPC_B", "ID_FORGE"}, {"NPC_C", ""}}}};
    world.searchObjects = {SWorldObjectData{"SEARCH_CHEST", "/chest.cmh", "/chest.anim"}};
    world.moveObjects = {SWorldObjectData{"MOVE_CART"}};
    world.destructibles = {SWorldObjectData{"DESTRUCTIBLE_BARREL", "/barrel.cmh", "", "LOOT_A"}};
    return world;
}
} // namespace datatest
