// The sample data set: each part made by the writer of its format.
#include "tools/sample_data/WorkshopSamples.h"
#include "tools/sample_data/SampleData.h"
#include "tools/sample_data/CampEditorLists.h"
#include "tools/sample_data/CampGroundObjects.h"
#include "tools/sample_data/ThrownJavelinSamples.h"
#include "tools/sample_data/SampleWeapons.h"
#include "tools/sample_data/WalkerSamples.h"
#include "tools/sample_data/CharacterSamples.h"
#include "tools/sample_data/KitItemLooks.h"
#include "tools/sample_data/SampleInteractions.h"
#include "tools/sample_data/ShowcaseLevel.h"
#include "tools/sample_data/showcase/BunkerNpcs.h"
#include "tools/sample_data/showcase/ShowcaseTrigger.h"
#include "tools/mesh_samples/MeshSamples.h"

#include "engine/foundation/text/BoundedString.h"
#include "game/player/character/Personnage.h"
#include "game/player/character/PlayerInfo.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <tuple>

#include <tinyxml2.h>

#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/mesh/MeshFile.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/data/quests/HintTexts.h"
#include "ui/hud/MenuTutorial.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/HeatMaps.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/level/LevelContent.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/collision/CollisionBuild.h"
#include "game/levels/editor/EditorGrid.h"
#include "game/levels/navigation/NavMeshBuilder.h"
#include "engine/foundation/io/Bmp24.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/media/script/ScriptProgram.h"
#include "engine/media/video/VideoWriter.h"
#include "engine/render/EngineExtensions/EffectInstall.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/scene/anim/AnimStore.h"
#include "engine/scene/anim/AnimStoreWriter.h"
#include "engine/scene/world/WorldFile.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/database/GameDataWriter.h"
#include "game/npc/description/NpcDescriptionWriter.h"
#include "game/data/config/TuningFile.h"
#include "game/npc/reactions/HitStoppingPower.h"
#include "game/player/actions/PersoTutorials.h"
#include "game/data/database/XmlDataSets.h"
#include "game/levels/level/RaidInfo.h"
#include "game/levels/navigation/PathfindingGraph.h"
#include "game/levels/level/RaidLoader.h"
#include "platform/process/ProcessPC.h"
#include "platform/render/ShaderBlob.h"
#include "tools/resource_samples/ResourceSamples.h"
#include "tools/sample_data/CampAttackSamples.h"
#include "tools/sample_data/CampChestSamples.h"
#include "tools/sample_data/CampMeshItems.h"
#include "tools/sample_data/CampPen.h"
#include "tools/sample_data/CampObjectSamples.h"
#include "tools/sample_data/CampWell.h"
#include "tools/sample_data/ReferenceSaves.h"
#include "game/levels/objects/hazards/FireWaterGenerator.h"
#include "tools/sample_data/SampleDayNight.h"

#ifndef ROOKFIELD_MESH_SAMPLES_TOOL
#define ROOKFIELD_MESH_SAMPLES_TOOL ""
#endif

namespace SampleData
{
namespace
{
namespace fs = std::filesystem;

// The hunger and thirst gauges turn critical at a quarter (their warnings start at half), so a fresh
// player's full gauges are far from both.
void SetSampleGaugeTuning(float* pValues)
{
    pValues[CPersoComponent_Tutorials::kTuningGaugeThreshold] = kSampleGaugeCriticalPercent;
}

// The factors that an empty stamina, hunger or thirst gauge applies (the table's default of 100 would make a
// tired player's blows and sprint a hundred times stronger): a tired or starving player hits and runs weaker and
// recovers slower, and a thirsty one sees critical-hit cues for a shorter time.
void SetSamplePenaltyTuning(float* pValues)
{
    static constexpr struct
    {
        int32_t nIndex;
        float fValue;
    } kPenalties[] = {
        {113, 0.6f}, // "Perso Stamina, jauge 0 - sprint facteur vitesse"
        {114, 0.5f}, // "Perso Stamina, jauge 0 - melee facteur degats"
        {115, 0.5f}, // "Perso Stamina, jauge 0 - melee facteur stopping power"
        {129, 0.5f}, // "Perso Jauge manger 0 damage melée multiplicateur"
        {130, 0.5f}, // "Perso Jauge manger 0 vitesse recover stamina"
        {132, 0.5f}, // "Perso Jauge boire 0 temps apparition critique multiplicateur"
    };
    for (const auto& penalty : kPenalties)
        pValues[penalty.nIndex] = penalty.fValue;
}

// The chest alarm's sounds' text names: its loop, end and stop.
constexpr const char* kChestAlarmSounds[] = {"SND_CHEST_ALARM_LOOP", "SND_CHEST_ALARM_END", "SND_CHEST_ALARM_STOP"};

bool Fail(const char* szPart, const std::string& sPath)
{
    std::fprintf(stderr, "sample data: cannot write the %s (%s)\n", szPart, sPath.c_str());
    return false;
}

bool MakeFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec);
}

bool WriteTextFile(const std::string& sPath, const std::string& sText)
{
    std::FILE* pFile = std::fopen(sPath.c_str(), "wb");
    if (!pFile)
        return false;
    const bool bOk = std::fwrite(sText.data(), 1, sText.size(), pFile) == sText.size();
    return std::fclose(pFile) == 0 && bOk;
}

// The "raidinfos.xml" of a raid folder: the id, levels 1 to 100, and the raid's content.
bool WriteSampleRaid(const fs::path& folder, const char* szRaidId, const SRaidContentData& content = {})
{
    SRaidRecord raid;
    raid.sRaidId = szRaidId;
    raid.nLevelMin = 1;
    raid.nLevelMax = 100;
    const std::string sPath = (folder / "raidinfos.xml").string();
    return WriteRaidInfos(sPath.c_str(), raid, content) || Fail("raid file", sPath);
}

// A raid's cycling day from the given time, in soft sun with a light fog, with the camp's sound environment
// over the whole level.
SRaidContentData SunnyRaidContent(const char* szTime)
{
    SRaidContentData content;
    content.sInitialTime = szTime;
    content.bCyclingTime = true;
    content.sWeather = "WEATHER_TYPE_SOFT_SUN";
    content.fFogOpacity = 20.0f;
    content.fFogHeight = 300.0f;
    content.soundEnvironments = {{"SOUND_ENVIRONMENT_CAMP", -1}};
    return content;
}

// The camp raid's content: a sunny morning from 10:00, and a locked chest on the camp's resource spot, the
// sample of lock picking and searching; its alarm calls the walkers' wave.
SRaidContentData CampRaidContent()
{
    SRaidContentData content = SunnyRaidContent("10:00");
    SRaidSpawnData chest;
    chest.nKind = e_RaidEntryContainers;
    chest.nTotal = 1;
    chest.types = {{kCampSurfaceId, 100}};
    chest.ids = {"SEARCH_CHEST"};
    chest.bLocked = true;
    chest.fPickLockMultiplier = 1.5f;
    chest.sAlarmWave = "WAVE_WALKERS";
    content.spawns.push_back(chest);
    // The low block's water stands half way down the ledge.
    content.waterLevels = {{kCampWaterClass, kCampWaterHeight}};
    // Both walkers on the NPC surface of the far flat block (every flat block has one; the walkers' heat map
    // warms only that cell), out of sight of the player's spawn: the first on it, the second on the first ring
    // around it. A new player meets them when he goes there, or when they hear him.
    SRaidSpawnData walkers;
    walkers.nKind = e_RaidEntryNpcs;
    walkers.nTotal = 2;
    walkers.sNpcType = "NPC_WALKER";
    walkers.types = {{kCampNpcSurfaceId, 100}};
    walkers.nHeatMap = kCampNpcHeatMap;
    content.spawns.push_back(walkers);
    // The camp's talker stands on an NPC surface too: the player talks to him.
    SRaidSpawnData talker;
    talker.nKind = e_RaidEntryNpcs;
    talker.nTotal = 1;
    talker.sNpcType = kCampTalkerNpc;
    talker.types = {{kCampNpcSurfaceId, 100}};
    content.spawns.push_back(talker);
    // A stack of three wood on the floor beside the player: a world item to pick up.
    SRaidSpawnData wood;
    wood.nKind = e_RaidEntryResources;
    wood.nTotal = 1;
    wood.nMinStack = 3;
    wood.nMaxStack = 3;
    wood.types = {{kCampWoodSurfaceId, 100}};
    wood.ids = {kCampWoodId};
    content.spawns.push_back(wood);
    // One group of one walker on the walkers' surface behind the player's cell, out of the camera's view: its
    // member spawns as the player is within reach and wanders between the block's wood and workshop spots.
    SRaidContentData::SGroup group;
    group.sGroupId = kCampGroupId;
    group.nTotal = 1;
    group.nHeatMap = kCampGroupHeatMap;
    group.types = {{kCampNpcSurfaceId, 100.0f}};
    group.fMaxDistanceFromSpawn = kCampGroupWanderRange;
    group.fNextInterestMinDist = 100.0f;
    group.fNextInterestMaxDist = 2.0f * kCampGroupWanderRange;
    group.interestPoints = {{kCampWoodSurfaceId, 0.0f, 24.0f, 1.0f, 2.0f}, {kCampWorkshopSpotId, 0.0f, 24.0f, 1.0f, 2.0f}};
    content.groups.push_back(group);
    // A breakable barrel on another resource spot.
    content.spawns.push_back(BarrelSpawn());
    // A brute joins the walkers on the far block's NPC surface (after the other entries, so its place is
    // drawn last).
    SRaidSpawnData brute = walkers;
    brute.nTotal = 1;
    brute.sNpcType = kBruteNpc;
    content.spawns.push_back(brute);
    // And a bomber, drawn after the brute.
    SRaidSpawnData bomber = walkers;
    bomber.nTotal = 1;
    bomber.sNpcType = kBomberNpc;
    content.spawns.push_back(bomber);
    // The swimmer on the floor of the low block's water (the last entry: the others are drawn before it).
    content.spawns.push_back(CampSwimmerSpawn());
    // The designer's workshop, standing on its spot from the start.
    content.buildings = {{"ID_WORKSHOP", kCampWorkshopSpotId}};
    LayCampTorchStub(content);
    // After a while the camp's wave comes at each player: a band of walkers spawned around him with his scent,
    // the first a minute into play, then every two to three minutes.
    content.autoSpawns = {{kCampRoamingWave, kCampRoamingWaveFirst, kCampRoamingWaveMinInterval, kCampRoamingWaveMaxInterval}};
    return content;
}

// The menu raid's content: a sunny morning from 08:30, half of the doors open, a quarter of the closed ones
// locked.
SRaidContentData MenuRaidContent()
{
    SRaidContentData content = SunnyRaidContent("08:30");
    content.bDoors = true;
    content.nOpen = 50;
    content.nClosed = 50;
    content.nLocked = 25;
    content.nUnlocked = 75;
    return content;
}

// Runs the mesh sample writer for one kind of samples into the folder (its path under the data folder:
// where the meshes name their materials' folder); a further folder (the crates' material folder of the
// blocks) is passed after it when given.
bool RunMeshTool(const std::string& sMeshTool, const fs::path& root, const char* szFolder, const char* szKind,
                 const char* szOtherFolder = nullptr)
{
    const std::string sFolder = (root / szFolder).string();
    const char* const aArgs[] = {sFolder.c_str(), szKind, szFolder, szOtherFolder};
    const int nResult = sMeshTool.empty() ? -1 : RunProgramAndWait(sMeshTool.c_str(), aArgs, szOtherFolder ? 4 : 3);
    if (nResult != 0)
        std::fprintf(stderr, "sample data: the mesh sample writer %s (%s) ended with %d\n",
                     sMeshTool.empty() ? "(none)" : sMeshTool.c_str(), szKind, nResult);
    return nResult == 0;
}

constexpr int kMenuMapSide = 4;
constexpr const char* kQuickInventoryFilter = "FAST_INVENTORY";

// The starting kit of the world description: one item of each kind (the rifle showing the gun, one with
// an empty mesh path), the quick-use consumables (a potion, food, a drink, a medkit, the flashlight), a
// workshop with the recipe that builds it, a defence, a skill, a loot list, the camp
// description with one level step and one wave, and a search, a movable and a destructible object.
void AddStartingKit(SWorldDescriptionData& world)
{
    const std::string crate = "/ObjetCommun/Objects/Props/Crate/crate.cmh";
    // The rifle shows the gun, whose muzzle its shots flash at.
    SItemData rifle{"ID_RIFLE", "", "Weapon"};
    rifle.meshes = {kGunMesh};
    rifle.slots = {"SLOT_WEAPON_01"};
    rifle.sWeaponType = "WEAPON_TYPE_RIFLE_BULLET";
    rifle.sAnimSet = "ANIMSET_HANDS";
    rifle.compatibleAmmunition = {"ID_BULLETS"};
    rifle.compatibleModules = {"ID_SCOPE"};
    rifle.nStartDurability = 100;
    rifle.nLevelMin = 1;
    rifle.nLevelMax = 10;
    SItemData bullets{"ID_BULLETS", "", "Ammunition"};
    bullets.sAmmoType = "AMMO_TYPE_BULLET";
    bullets.fDamage = 25.0f;
    bullets.meshes = {""};
    SItemData scope{"ID_SCOPE", "", "WeaponModule"};
    scope.sModuleType = "MODULE_SIGHT";
    SItemData potion{"ID_POTION", "", "Potion"};
    potion.sRewardObject = "ID_FLASK";
    potion.statBonuses = {{"EffectTime", 60.0f}, {"CooldownTime", 30.0f}, {"DamageReduction", 0.8f}};
    potion.fTimeToUse = 50.0f;
    // The consumables of the quick-use button: food and drink feed the gauges, the medkit heals, the
    // flashlight lights the dark.
    SItemData stew{"ID_STEW", "", "Potion"};
    stew.statBonuses = {{"HungerDuration", 40.0f}};
    stew.fTimeToUse = 100.0f;
    SItemData water{"ID_WATER_BOTTLE", "", "Potion"};
    water.statBonuses = {{"ThirstDuration", 30.0f}};
    water.fTimeToUse = 50.0f;
    water.sRewardObject = "ID_FLASK";
    SItemData medkit{"ID_MEDKIT", "", "Potion"};
    medkit.statBonuses = {{"Heal", 40.0f}};
    medkit.fTimeToUse = 150.0f;
    medkit.sTextId = "TXT_ITEM_MEDKIT";
    // The torch: a stick that lies burning on the ground once laid down.
    SItemData torch{"ID_TORCH", "", "Light"};
    torch.meshes = {kTorchMesh};
    SItemData flashlight{"ID_TOOL_FLASHLIGHT", "", "Light"};
    flashlight.fTimeToUse = 5.0f;
    flashlight.sTextId = "TXT_ITEM_FLASHLIGHT";
    // The bat of the starting kit: a melee weapon of the first weapon slot, level 0.
    SItemData bat{"ID_WEAPON_BASEBALL_BAT", "", "Weapon"};
    bat.meshes = {kBatMesh};
    bat.slots = {"SLOT_WEAPON_01"};
    bat.sWeaponType = "WEAPON_TYPE_MELEE";
    bat.sAnimSet = "ANIMSET_HANDS";
    bat.nLevelMin = 0;
    bat.nLevelMax = 0;
    // The bat and the rifle are mended with materials of the fixed material table (the repair list shows
    // them, their icons and names in the banks).
    bat.nStartDurability = 100;
    bat.repairs = {{"ID_MATERIAL_WOOD_01", 25}, {"ID_MATERIAL_IRON_01", 50}};
    rifle.repairs = {{"ID_MATERIAL_IRON_01", 50}};
    // The quick-use items are filed under the HUD's quick inventory: the starting kit's flashlight shows
    // in its strip from the first spawn on, the consumables once carried.
    for (SItemData* pItem : {&potion, &stew, &water, &medkit, &flashlight})
        pItem->filters = {kQuickInventoryFilter};
    // The debug item every emptied inventory holds (SInventory::Clear): no camp stock or chest is ever
    // empty, which the camp save would refuse as invalid data.
    SItemData debugItem{"ID_QUEST_OBJECT_DEBUG_ITEM"};
    debugItem.bDebug = true;
    world.items = {rifle,
                   bat,
                   bullets,
                   scope,
                   SItemData{"ID_JACKET", "", "Armor"},
                   potion,
                   stew,
                   water,
                   medkit,
                   flashlight,
                   SItemData{"ID_FLASK", "", "Container"},
                   SItemData{"ID_HAMMER", "", "Tool"},
                   torch,
                   SItemData{"ID_BAG", "", "Backpack"},
                   SItemData{"ID_BREAD", "", "Food"},
                   SItemData{"ID_BANDAGE", "", "Heal"},
                   SItemData{"ID_DOG", "", "Pet"},
                   SItemData{"ID_PLANK", ""},
                   SItemData{"ID_KIT_WORKSHOP", "ID_WORKSHOP", "Building"},
                   SItemData{"ID_KIT_SPIKES", "ID_SPIKES", "Trap"},
                   debugItem};
    // The workshop stands as a big crate that walkers bump into and batter.
    const std::string workshopMesh = "/ObjetCommun/Objects/Props/Crate/workshop.cmh";
    SBuildingData workshop{"ID_WORKSHOP", "/ObjetCommun/Objects/Props/Crate/WorkshopCollision.cmh", {workshopMesh}};
    SBuildingData spikes{"ID_SPIKES", crate, {crate}};
    spikes.trapLevels = {{1, 5}};
    for (SBuildingData* pBuilding : {&workshop, &spikes})
    {
        pBuilding->nLevelMin = 1;
        pBuilding->nLevelMax = 5;
        // One display mesh for every level; the camp shows it from the building's first level on.
        pBuilding->meshLevels = {{1, 5}};
    }
    // At zero life the workshop falls to the barrier's planks until it is repaired.
    workshop.brokenMeshes = {kBarricadeMesh};
    // A brazier burns on the workshop's top corner under its warm, flickering light (lit by day as well);
    // the lid ("SK_50" in the mesh) breaks off once the workshop is down to half its life.
    workshop.bones = {{"FX", "FX_Fire"}, {"Light", "Light_Fire"}};
    workshop.effects = {{"FX_Fire", "barrel_fire"}};
    SBuildingData::SLight fireLight;
    fireLight.sBone = "Light_Fire";
    fireLight.fFar = 500.0f;
    fireLight.fNear = 200.0f;
    fireLight.afColour[1] = 0.6f;
    fireLight.afColour[2] = 0.3f;
    fireLight.bFlameSimulation = true;
    fireLight.bDay = true;
    workshop.lights = {fireLight};
    AnimateWorkshopMeshes(workshop);
    // The workshop's life: 500, 100 more a level up to level 2 (each upgrade costs 2 wood and a plank; a repair
    // step takes a wood for 50), then 50 more a level to level 5 (2 planks; a plank repairs 25).
    workshop.nBaseDurability = 500;
    workshop.upgrades = {{1, 2, 100, {{kCampWoodId, 2}, {"ID_PLANK", 1}}, {{kCampWoodId, 1, true, 50}}},
                         {3, 5, 50, {{"ID_PLANK", 2}}, {{"ID_PLANK", 1, true, 25}}}};
    world.workshops = {workshop, CampAttackEmitter(workshop)};
    // Players arriving at the camp appear on free ground around the workshop (its emitter is no spawn point).
    world.workshops[0].bSpawnPoint = true;
    GiveBuildingMapIcons(world);
    world.defenses = {spikes};
    world.recipes = {SRecipeData{"RECIPE_WORKSHOP", 10.0f, {"ID_WORKSHOP"}, {{"ID_KIT_WORKSHOP", 1}}, {{"ID_PLANK", 4}}, 0},
                     SRecipeData{"RECIPE_SPIKES", 5.0f, {"ID_WORKSHOP"}, {{"ID_KIT_SPIKES", 1}}, {{"ID_PLANK", 2}}, 1},
                     // Made at the camp's own workbench (the camp entity's crafting station).
                     SRecipeData{"RECIPE_CAMP_BANDAGE", 30.0f, {"ID_CAMP"}, {{"ID_BANDAGE", 1}}, {{"ID_PLANK", 1}}, 0}};
    // Each recipe is shown by its name (the sample common bank's texts).
    world.recipes[0].sTextId = "TXT_RECIPE_WORKSHOP";
    world.recipes[1].sTextId = "TXT_RECIPE_SPIKES";
    world.recipes[2].sTextId = "TXT_RECIPE_CAMP_BANDAGE";
    // The spikes are made once the camp stands a workshop.
    world.recipes[1].conditions = {{"BuildingExists", {{"ID", "ID_WORKSHOP"}}}};
    // The rifle expert's first step opens the rifle master; the camp's walls are the camp's own skill.
    // A retired rifle skill, hidden and removed, counts for no skill category; without a type, no screen
    // lists it.
    world.skills = {SSkillData{"ID_SKILL_RIFLE_EXPERT", "SKILL_TYPE_CHARACTER"},
                    SSkillData{"ID_SKILL_RIFLE_MASTER", "SKILL_TYPE_CHARACTER"},
                    SSkillData{"ID_SKILL_CAMP_WALLS", "SKILL_TYPE_CAMP"},
                    SSkillData{"ID_SKILL_RIFLE_RETIRED"}};
    world.skills[3].bHidden = true;
    world.skills[3].bRemoved = true;
    world.skills[3].stepCosts = {1};
    world.skills[0].stepCosts = {1, 2};
    world.skills[1].parents = {{"ID_SKILL_RIFLE_EXPERT", 1}};
    world.skills[1].stepCosts = {8};
    world.skills[2].stepCosts = {12};
    // The rifle skills are the weapon skills of the weapon-skills achievement: the retired one never counts.
    for (int i : {0, 1, 3})
        world.skills[size_t(i)].filters = {"FILTER_WEAPONS"};
    CLootList loot{"LOOT_CRATE", 0, {}};
    SLootLevel level{1, 100, {{1, 1.0f}}, {}};
    level.objects.push_back(SLootObject{"ID_BULLETS", -1, 1.0f, 5, 10});
    loot.levels.push_back(level);
    world.lootLists = {loot};
    world.campSteps = {{3, "WAVE_FIRST"}, {5, "WAVE_FIRST"}};
    world.waves = {CampAttack()};
    world.searchObjects = {SWorldObjectData{"SEARCH_CHEST", std::string("/") + kCrateFolder + "chest.cmh",
                                            std::string("/") + kChestAnimation}};
    // The chest's mesh has one item-slot node ("slot_01"): a locked chest opens after one search step. Its
    // light node ("light_01") carries the light setting.
    world.searchObjects[0].bones = {{"Lock", "slot"}, {"Light", "light"}};
    world.searchObjects[0].lightBones = {"light_01"};
    // Its alarm rings its loop, then its end sound, and puts its light out.
    world.searchObjects[0].sAlarmLoop = kChestAlarmSounds[0];
    world.searchObjects[0].sAlarmEnd = kChestAlarmSounds[1];
    world.searchObjects[0].sAlarmStop = kChestAlarmSounds[2];
    world.searchObjects[0].sAlarmLightBone = "light_01";
    world.moveObjects = {SWorldObjectData{"MOVE_CART"}};
    AddCampObjects(world);
}

// The game data sets of the documents folder: the world description with its curves, one difficulty,
// two filters, the camp, town and swamp sound environments and the starting kit; the quests list with the
// camp's quest; one weapon animation set, one melee combo set with two finish moves, one character's
// customisation and four achievements.
// The walker's body as every kind built on it opens its components: its mesh at a collision size, standing
// still, seeing through a cone and walking and running; the defaults are the walker's own.
struct SWalkerBody
{
    const char* pRayCollide = "45";
    const char* pHeightCollide = "180";
    const char* pAngle = "90";
    const char* pRadius = "900";
    const char* pRadius360 = "400";
    const char* pActivateTime = "0.5";
    const char* pSpeedWalk = "90";
    const char* pSpeedRun = "300";
    const char* pTurnSpeedRun = "5";
};

std::vector<SNpcComponentData> WalkerBodyComponents(const SWalkerBody& body)
{
    using A = std::vector<std::pair<std::string, std::string>>;
    return {
        {"Mesh_Simple", A{{"file", kWalkerMesh}, {"anim", kWalkerAnimation}, {"moverFile", kWalkerMoverMesh},
                          {"moverAnimFile", kWalkerMoverAnimation}, {"rayCollide", body.pRayCollide},
                          {"heightCollide", body.pHeightCollide}}, {}},
        {"Behavior_Static_Simple", A{{"anim", "0"}}, {}},
        {"Aggro_Cone", A{{"angle", body.pAngle}, {"radius", body.pRadius}, {"radius360", body.pRadius360},
                         {"activateTime", body.pActivateTime}, {"forgetTime", "10"}}, {}},
        {"Move_WalkRun", {}, {{"Walk", A{{"animWalk", "1"}, {"speedWalk", body.pSpeedWalk}, {"turnSpeedWalk", "3"}}, {}},
                              {"Run", A{{"animRun", "2"}, {"speedRun", body.pSpeedRun}, {"turnSpeedRun", body.pTurnSpeedRun}}, {}}}}};
}

// The walker's death, its life, health bar and experience on the walkers' team, as the small kinds built on
// its body close their components.
std::vector<SNpcComponentData> WalkerBodyEnding(const char* pStartLife, const char* pXp)
{
    using A = std::vector<std::pair<std::string, std::string>>;
    return {{"Behavior_DeadWithAnimMover", A{{"anim", "5"}, {"animMover", "5"}, {"animSpeed", "1"}}, {}},
            {"Component_Life", A{{"startLife", pStartLife}}, {}},
            {"Component_HealthBar", {}, {}},
            {"Component_XP", A{{"value", pXp}}, {}},
            {"Team", A{{"Faction", "TEAM_CROCO"}}, {}}};
}

std::vector<SNpcComponentData> Joined(std::vector<SNpcComponentData> first, const std::vector<SNpcComponentData>& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// Each skill is shown by its name, a text of the sample common bank: "TXT_" and the skill's id after its "ID_";
// each of its steps by its description, "_STEP_" and the step's number (from 1) after the name's text.
void NameSampleSkills(SWorldDescriptionData& world)
{
    for (SSkillData& skill : world.skills)
        if (skill.sTextId.empty() && skill.sId.rfind("ID_", 0) == 0 && !skill.bRemoved)
        {
            skill.sTextId = "TXT_" + skill.sId.substr(3);
            skill.stepDescriptions.clear();
            for (size_t i = 0; i < skill.stepCosts.size(); ++i)
                skill.stepDescriptions.push_back(skill.sTextId + "_STEP_" + std::to_string(i + 1));
        }
}

bool WriteGameDataSamples(const fs::path& root)
{
    bool bOk = true;
    const fs::path documents = root / kDocumentsFolder;
    if (!MakeFolder(documents))
        return Fail("documents folder", documents.string());

    SWorldDescriptionData world;
    for (int i = 0; i < e_CurveCount; ++i)
        world.aCurves[i] = GlobalCurve{1.0f, 1.0f, 1.0f};
    world.aCurves[e_CurvePersoLevelXP] = GlobalCurve{100.0f, 1.5f, 50.0f};
    world.aCurves[e_CurvePersoLevelLife] = GlobalCurve{90.0f, 1.0f, 10.0f}; // 100 at level 1, 10 more a level
    world.difficulties.resize(1);
    world.filters = {{"FILTER_ALL", "TXT_FILTER_ALL", true}, {"FILTER_WEAPONS", "TXT_FILTER_WEAPONS", false}};
    AddStartingKit(world);
    AddProjectileWeapons(world);
    AddWeaponModules(world);
    AddCharacterItems(world);
    AddCampStorageChest(world);
    AddLockpickingSkill(world);
    NameSampleSkills(world);
    AddCampTorchStub(world);
    NameStartingKitItems(world);
    // The camp's resource: drawn as the grey cube where it lies, shown by its icon in the lists.
    SItemData wood{kCampWoodId, "", ""};
    wood.meshes = {std::string("/") + kCampSurfaceMesh};
    wood.sIcon = kCampWoodIcon;
    world.items.push_back(wood);
    // A developer's bundle of rounds: a debug item standing for the bullets it lists.
    SItemData bundle{"ID_DEBUG_BULLET_BUNDLE"};
    bundle.bDebug = true;
    bundle.listedItems = {"ID_BULLETS"};
    world.items.push_back(bundle);
    FitJavelinForThrowing(world);
    AddSupplyCrate(world);
    NameSampleItems(world);
    // The camp plays its ambient music: track 3 by day, track 1 by night (kMusicTracks).
    world.soundEnvironments = {{"SOUND_ENVIRONMENT_CAMP", "", "", 1.0f, 3, 1, {}},
                               {"SOUND_ENVIRONMENT_TOWN", "", "", 1.0f, -1, -1, {}},
                               {"SOUND_ENVIRONMENT_SWAMP", "", "", 1.0f, -1, -1, {}}};
    const std::string sWorld = (documents / "WDM2_Test.xml").string();
    if (!WriteWorldDescription(sWorld.c_str(), world))
        bOk = Fail("world description", sWorld);
    const std::string sQuests = (documents / "QuestsList.xml").string();
    // The camp's quests. The camp's own is the talker's: told by its start text, shown by its briefing, one
    // talk with the talker worth 100 experience and two medkits, and, secondary, the locked chest to open.
    // The walker kind gives the base's door and the camp's attack.
    using QA = std::vector<std::pair<std::string, std::string>>;
    const SQuestElementData talkObjective{
        "Talk", QA{{"ID", "1"}}, "",
        {{"NPC", QA{{"NPCID", kCampTalkerNpc}, {"NPCNameID", kCampTalkerName}}, "", {}},
         {"Exp", {}, std::to_string(kCampQuestExperience), {}},
         {"Reward", QA{{"ResourceID", kCampQuestReward}, {"Number", "2"}}, "", {}}}};
    std::vector<SQuestGiverData> givers = {
        {kCampTalkerNpc,
         {{"Quests",
           QA{{"QuestID", "QUEST_ID_CAMP"}, {"RaidID", kCampRaidId}, {"QuestTextTitleID", kCampQuestTitle},
              {"QuestTextStartID", kCampQuestStart}, {"QuestTextSummaryID", kCampQuestSummary}},
           "",
           {talkObjective, OpenCampChestObjective()}}}}};
    std::vector<SQuestGiverData> walkerGivers = {{"NPC_WALKER", {}}};
    AddCharacterQuests(walkerGivers);
    walkerGivers.front().quests.push_back(CampAttackQuest());
    givers.push_back(walkerGivers.front());
    givers.push_back(ShowcaseTriggerQuest());
    // The camp's objective while no workshop quest is done.
    const std::vector<SQuestElementData> campObjectives = {
        {"Quest", {{"NotFinishedQuestID", "QUEST_ID_WORKSHOP"}, {"TextId", "TXT_OBJECTIVE_WORKSHOP"}}, "", {}}};
    if (!WriteQuestsList(sQuests.c_str(), givers, campObjectives))
        bOk = Fail("quests list", sQuests);
    // One NPC kind with nine ready entities (the raid's two walkers, the camp group's one, three for the camp's
    // roaming wave and three for another group or a wave), a group of it, the camp's group of one walker and a
    // wave of the first group.
    SNpcDescriptionData walker("NPC_WALKER", 9);
    walker.sCategory = "NPC_CATEGORY_ZOMBIE_STALKER";
    walker.bRandomSpawn = true; // a chat poll's spawn that names no kind may bring it
    // One element of each component family: mesh, perception, movement, idle, attacks and their chooser,
    // hit reaction (stopped by strong hits), deaths, life, armour, obstacles, presentation and sounds; its critical bone (the head),
    // the finishing window of its flinch, its head as a part that comes off, and bleeding.
    using A = std::vector<std::pair<std::string, std::string>>;
    const auto Anim = [](int nAnim) { return std::to_string(nAnim); };
    // The walker's flinch, its way round obstacles and its falls, which the gunner shares.
    const SNpcComponentData walkerHitStoppingPower = {
        "Behavior_HitStoppingPower", A{{"minPenetrationPower", "0"}, {"penetrationPower", "1"}, {"stoppingPower", "0.5"},
                                       {"upperBodyBoneName", "SK_Spine"}},
        {{"UpperBodyAnimFront", A{{"anim", "4"}}, {}}, {"UpperBodyAnimBack", A{{"anim", "4"}}, {}},
         {"SlowAnimRun", A{{"anim", "4"}, {"animMover", "4"}, {"animSpeed", "1"}}, {}},
         {"SlowAnimWalk", A{{"anim", "4"}, {"animMover", "4"}, {"animSpeed", "1"}}, {}},
         {"StoppingAnimFront", A{{"anim", "4"}, {"animMover", "4"}, {"animSpeed", "1"}}, {}},
         {"StoppingAnimBack", A{{"anim", "4"}, {"animMover", "4"}, {"animSpeed", "1"}}, {}}}};
    const SNpcComponentData walkerObstacle = {
        "Behavior_Obstacle", A{{"animStartLoopWall", Anim(e_WalkerWallStart)}, {"animStartLoopBarriere", Anim(e_WalkerBarrierStart)},
                               {"minTime", "1"}, {"maxTime", "3"}}, {}};
    const SNpcComponentData walkerFalling = {
        "Behavior_Falling", A{{"animFall", Anim(e_WalkerFall)}, {"animFallBarriere", Anim(e_WalkerFall)},
                              {"animReceptionSoft", Anim(e_WalkerLandSoft)}, {"animReceptionHard", Anim(e_WalkerLandHard)}}, {}};
    walker.components = Joined(WalkerBodyComponents({}), {
        {"Behavior_Attack_Melee", A{{"distAttack", "120"}, {"anim", "3"}, {"animMover", "3"}, {"damage", "10"}, {"hitTime", "0.5"},
                                    {"hitDistFront", "70"}, {"hitdistUp", "100"}, {"hitRadius", "50"}, {"cooldownTime", "0.5"}}, {}},
        {"Behavior_Flee", {}, {}},
        {"Attack_Choice_Random", {}, {{"Behavior_Attack_Melee", A{{"weight", "3"}}, {}}, {"Behavior_Flee", A{{"weight", "1"}, {"lifeMin", "0"}, {"lifeMax", "20"}}, {}}}},
        walkerHitStoppingPower,
        {"Behavior_DeadWithAnimMover", A{{"anim", "5"}, {"animMover", "5"}, {"animSpeed", "1"}}, {}},
        {"Component_Life", A{{"startLife", "100"}}, {}},
        {"Component_HealthBar", {}, {}},
        {"PlayerName", {}, {}},
        {"Behavior_DoActivity", A{{"activityName", "ACTIVITY_WANDER"}}, {{"singleAnim", A{{"anim", "0"}, {"speed", "1"}}, {}}}},
        walkerObstacle,
        // A building or trap in the way, or a building it is sent at, is battered with the strike: two blows
        // from above at the height of a wall, one low blow at knee height. Light blows, a strike a second: a
        // wave of three walkers takes a quarter of a workshop's life in the camp attack's minute.
        {"Behavior_AttackObstacle", {},
         {{"high", A{{"anim", Anim(e_WalkerStrike)}, {"hitTime", "0.5"}, {"damage", "1.5"}}, {}},
          {"high", A{{"anim", Anim(e_WalkerStrike)}, {"hitTime", "0.4"}, {"damage", "1.2"}}, {}},
          {"low", A{{"anim", Anim(e_WalkerStrike)}, {"hitTime", "0.6"}, {"damage", "1"}}, {}}}},
        {"Behavior_PassObstacle", A{{"animClimb", Anim(e_WalkerClimb)}, {"animClimbMover", Anim(e_WalkerClimb)},
                                    {"animBarriere", Anim(e_WalkerVault)}, {"animBarriereMover", Anim(e_WalkerVault)},
                                    {"animBarriereFall", Anim(e_WalkerVaultFall)}, {"animBarriereFallMover", Anim(e_WalkerVaultFall)},
                                    {"timeBarriereInterpolPosStart", "0.1"}, {"timeBarriereInterpolPosEnd", "0.3"},
                                    {"timeBarriereInterpolYAtEnd_Start", "100"}, {"timeBarriereInterpolYAtEnd_End", "101"},
                                    {"timeClimbInterpolPosStart", "0.1"}, {"timeClimbInterpolPosEnd", "0.3"}}, {}},
        walkerFalling,
        {"Component_XP", A{{"value", "20"}}, {}},
        {"Behavior_Alert", A{{"animFront", "0"}, {"animLeft", "0"}, {"animRight", "0"}, {"animBack", "0"}, {"animFrontMover", "0"},
                             {"animLeftMover", "0"}, {"animRightMover", "0"}, {"animBackMover", "0"}}, {}},
        {"loot_list", A{{"name", "LOOT_CRATE"}}, {}},
        {"Critic_Infos", A{{"bone", "SK_Head"}, {"bone_NoCritic", "SK_Spine"}, {"redDotPercentCylinder", "50"}}, {}},
        {"finish_move_available", {}, {{"anim", A{{"index", "4"}, {"startFinish", "0"}, {"perfectFinish", "0.2"}, {"endFinish", "1"}}, {}}}},
        {"body_detach", A{{"type", "head"}, {"fxBone", "SK_Head"}}, {}},
        {"Team", A{{"Faction", "TEAM_CROCO"}}, {}},
        {"Immune", A{{"hitType", "GLUE"}}, {}},
        {"Armor", A{{"life", "50"}, {"penetrationMin", "1"}, {"penetrationMax", "3"}}, {{"Armor_loot", A{{"objectID", "ID_BULLETS"}, {"lifeMin", "0"}, {"lifeMax", "100"}, {"minNb", "1"}, {"maxNb", "2"}}, {}}}},
        {"Bleeding", {}, {}},
        {"sounds", A{{"staticIntervalMin", "4"}, {"staticIntervalMax", "9"}, {"walkIntervalMin", "3"}, {"walkIntervalMax", "6"},
                     {"runIntervalMin", "2"}, {"runIntervalMax", "4"}}, {}},
        {"music", A{{"maxNpcForActionMusic", "4"}}, {}}});
    // The camp's talker: the walker's body standing still, on the walkers' team (they leave him alone), who
    // greets the player and stays where he stands.
    SNpcDescriptionData talker(kCampTalkerNpc, 2); // one on the camp's surface, one keeping the emitter
    talker.components = {
        {"Mesh_Simple", A{{"file", kWalkerMesh}, {"anim", kWalkerAnimation}, {"moverFile", kWalkerMoverMesh},
                          {"moverAnimFile", kWalkerMoverAnimation}, {"rayCollide", "45"}, {"heightCollide", "180"}}, {}},
        {"Behavior_Static_Simple", A{{"anim", "0"}}, {}},
        {"Component_Life", A{{"startLife", "100"}}, {}},
        {"Team", A{{"Faction", "TEAM_CROCO"}}, {}},
        {"Talk", A{{"lookAt", "true"}}, {{"Text", A{{"ID", kCampTalkerGreeting}}, {}}}},
        {"DoNotDisappear", {}, {}}};
    AddWalkerBoneEffects(walker);
    // The armoured walker: the walker's elements, its armour a chest plate mesh of 60 life (bullets and bats
    // under 3 of penetration do no harm through it) and its head bursting on a critical kill; two ready. The
    // plate's loot, one or two bullets, goes to the corpse of a walker killed while it holds; once it has
    // broken, the bullets fall where its lower half "SK_0" (the last to break off) lies, as that half fades.
    SNpcDescriptionData armoured(kArmouredWalkerNpc, 2);
    armoured.sCategory = walker.sCategory;
    armoured.components = walker.components;
    for (SNpcComponentData& component : armoured.components)
        if (component.sElement == "Armor")
        {
            component.attributes = A{{"file", kWalkerArmourMesh}, {"life", "60"}, {"penetrationMin", "1"}, {"penetrationMax", "3"}};
            for (SNpcComponentData& loot : component.children)
                loot.attributes.push_back({"BonePhysicNameAt0Life", kWalkerArmourLootBone});
        }
    armoured.components.push_back({"Explode_Head", A{{"mesh", kWalkerHeadPiecesMesh}, {"bone", "SK_Head"}}, {}});
    // The gunner: the walker's body on two ready entities (the alarm's wave takes one), which charges, shoots
    // bursts of three rifle bullets from its right hand at 600 units, stands behind a shield of 60 units
    // that bullets do not pass and calls the walkers' second wave once a life.
    SNpcDescriptionData gunner(kGunnerNpc, 2);
    gunner.sCategory = "NPC_CATEGORY_ZOMBIE_STALKER";
    gunner.components = Joined(WalkerBodyComponents({.pRadius = "1200", .pRadius360 = "700"}), {
        {"Behavior_Attack_Rush", A{{"speed", "400"}, {"animWaitBeforeRush2", Anim(e_GunnerWindUp)}, {"timeWaitBeforeRush", "0.5"},
                                   {"animRush_start_loop_attack_end4", Anim(e_GunnerRushStart)}, {"damage", "15"},
                                   {"stoppingPower", "1"}, {"cooldownTime", "8"}}, {}},
        {"Behavior_Attack_Call_Teammates", A{{"anim", Anim(e_GunnerCall)}, {"nbCalls", "1"}, {"timeInAnimToCall", "0.5"},
                                             {"wave", kCampRoamingWave}, {"idleTimeAfterAttack", "0.5"}}, {}},
        {"Behavior_Attack_Range", A{{"distShoot", "600"}, {"nbShoots", "3"}, {"timeBetweenShoot", "0.3"},
                                    {"startAimAnimFrontUpDown3", Anim(e_GunnerAimStart)}, {"loopAimAnimFrontUpDown3", Anim(e_GunnerAimLoop)},
                                    {"shootAnimFrontUpDown3", Anim(e_GunnerShoot)}, {"reloadAnim", Anim(e_GunnerReload)},
                                    {"reloadTime", "1.5"}, {"ammo", "ID_BULLETS"}, {"shootBone", kGunnerShootBone}}, {}},
        {"Attack_Choice_Random", {}, {{"Behavior_Attack_Range", A{{"weight", "4"}}, {}}, {"Behavior_Attack_Rush", A{{"weight", "1"}}, {}},
                                      {"Behavior_Attack_Call_Teammates", A{{"weight", "1"}}, {}}}},
        walkerHitStoppingPower,
        {"Behavior_DeadWithAnimMover", A{{"anim", "5"}, {"animMover", "5"}, {"animSpeed", "1"}}, {}},
        {"Component_Life", A{{"startLife", "150"}}, {}},
        {"Component_HealthBar", {}, {}},
        walkerObstacle,
        walkerFalling,
        {"Component_XP", A{{"value", "40"}}, {}},
        {"Team", A{{"Faction", "TEAM_CROCO"}}, {}},
        {"RangeShield", A{{"radius", std::to_string(int(kGunnerShieldRadius))}}, {}}});
    GiveWalkerRagdollDeath(walker);
    std::vector<SNpcDescriptionData> npcs = {walker, talker, armoured, gunner};
    std::vector<SNpcGroupData> groups = {{"GROUP_WALKERS", {{"NPC_WALKER", 1, 3, 0}}}, {kCampGroupId, {{"NPC_WALKER", 1, 1, 0}}},
                                         {"GROUP_GUNNERS", {{kGunnerNpc, 1, 1, 0}}}};
    AddCampObjectNpcs(npcs, groups);
    GiveNpcMapIcons(npcs);
    // The animal an alien-transformed NPC may become: the walker's body wandering, biting and dying as the
    // walker does, with less life; two ready. No raid, group or wave places it.
    SNpcDescriptionData animal(kAnimalNpc, 2);
    animal.sCategory = walker.sCategory;
    animal.components = Joined(Joined(WalkerBodyComponents({.pRayCollide = "35", .pHeightCollide = "90", .pAngle = "120", .pRadius = "700", .pRadius360 = "300", .pSpeedRun = "320"}), {
        {"Behavior_Attack_Melee", A{{"distAttack", "100"}, {"anim", "3"}, {"animMover", "3"}, {"damage", "5"}, {"hitTime", "0.5"},
                                    {"hitDistFront", "60"}, {"hitdistUp", "60"}, {"hitRadius", "40"}, {"cooldownTime", "0.8"}}, {}},
        {"Attack_Choice_Random", {}, {{"Behavior_Attack_Melee", A{{"weight", "1"}}, {}}}}}),
        WalkerBodyEnding("40", "10"));
    npcs.push_back(animal);
    // The swimmer: the walker's body under water. It lurks in the camp's water and chooses its underwater
    // attack only while it stands in the water (nothing on land); diving with the fall, swimming with the
    // walk, biting with the strike and its root motion.
    SNpcDescriptionData swimmer(kSwimmerNpc, 1);
    swimmer.sCategory = walker.sCategory;
    swimmer.components = Joined(Joined(WalkerBodyComponents({.pAngle = "120", .pRadius = "1200", .pRadius360 = "700", .pActivateTime = "0.3"}), {
        {"Behavior_Attack_Underwater", A{{"animStartUnderwater", Anim(e_WalkerFall)}, {"animLoopUnderwater", Anim(e_WalkerWalk)},
                                         {"animAttack", Anim(e_WalkerStrike)}, {"animAttackMover", Anim(e_WalkerStrike)},
                                         {"timeAttackAfterDive", "1"}, {"speedMax", "500"}, {"accel", "400"},
                                         {"distAttack", "150"}, {"distAttackRush", "120"},
                                         {"damage", std::to_string(int(kSwimmerBiteDamage))}, {"stoppingPower", "1"},
                                         {"timeRestAfterAttack", "2"}}, {}},
        {"Attack_Choice_WaterRandom", {}, {{"Behavior_Attack_Underwater", A{{"weight", "1"}, {"ground", "0"}, {"water", "1"}}, {}}}}}),
        WalkerBodyEnding("80", "30"));
    npcs.push_back(swimmer);
    // The bomber (the camp raid places one beside the brute): the walker's body, slower and frailer, which in its
    // upper half of life strikes as the walker does and in its lower half runs at the target and blows itself up
    // (its own overwhelming hit); at night a player's lamp on its face as it strikes sets it off the same way.
    // Its death, whatever kills it, bursts the body: everyone within the outer radius is hurt, fully within the
    // inner one.
    SNpcDescriptionData bomber(kBomberNpc, 2);
    bomber.sCategory = walker.sCategory;
    bomber.components = Joined(WalkerBodyComponents({.pRadius = "700", .pRadius360 = "300", .pSpeedWalk = "80", .pSpeedRun = "260", .pTurnSpeedRun = "4"}), {
        {"Behavior_Attack_Melee", A{{"distAttack", "120"}, {"anim", Anim(e_WalkerStrike)}, {"animMover", Anim(e_WalkerStrike)},
                                    {"damage", "8"}, {"hitTime", "0.5"}, {"hitDistFront", "70"}, {"hitdistUp", "100"},
                                    {"hitRadius", "50"}, {"cooldownTime", "0.5"}}, {}},
        {"Behavior_Attack_Explode", A{{"distAttack", "120"}, {"animSpeed", "1"}, {"anim", Anim(e_WalkerStrike)}, {"animMover", "-1"}}, {}},
        {"Attack_Choice_Random", {},
         {{"Behavior_Attack_Melee", A{{"weight", "1"}, {"lifeMin", std::to_string(kBomberExplodeBelow + 0.5f)}, {"lifeMax", "100"}}, {}},
          {"Behavior_Attack_Explode", A{{"weight", "1"}, {"lifeMin", "0"}, {"lifeMax", std::to_string(kBomberExplodeBelow)}}, {}}}},
        {"Attack_In_Light", A{{"frontLightOnly", "1"}}, {{"Behavior_Attack_Explode", A{{"weight", "1"}}, {}}}},
        {"Behavior_Dead_Explode", A{{"hitDamage", std::to_string(int(kBomberBlastDamage))}, {"hitNpcDamage", "60"},
                                    {"hitRadiusDamageMax", std::to_string(int(kBomberBlastInner))},
                                    {"hitRadiusDamage0", std::to_string(int(kBomberBlastOuter))},
                                    {"PhysicPartsStartSpeed", "300"}, {"hitStoppingPower", "200"},
                                    {"soundGameplayRadius", "800"}, {"soundExplosionNb", "0"}}, {}},
        {"Component_Life", A{{"startLife", "40"}}, {}},
        {"Component_HealthBar", {}, {}},
        {"Component_XP", A{{"value", "25"}}, {}},
        {"Team", A{{"Faction", "TEAM_CROCO"}}, {}}});
    // Its body falls as the walker's ragdoll when the burst launches it.
    GiveWalkerRagdollDeath(bomber);
    npcs.push_back(bomber);
    // The brute: the walker's body with more life, which in its upper half of life only swings its upper body
    // as it keeps walking at its target (a threat that does no harm), and under it strikes as the walker does;
    // blows shove it back with their root motion; a blow that would kill it leaves it stunned
    // (the wall start, loop and barrier start as its stun, loop and recovery) for a player before it to
    // finish with the bat's front finish, else it recovers a quarter of its life.
    SNpcDescriptionData brute(kBruteNpc, 2);
    brute.sCategory = walker.sCategory;
    brute.components = Joined(WalkerBodyComponents({.pRayCollide = "50", .pHeightCollide = "190", .pSpeedRun = "280", .pTurnSpeedRun = "4"}), {
        {"Behavior_Attack_HierarchyUp", A{{"startHierachyBoneName", "SK_Spine"}, {"distAttack", "160"}, {"distStopWalk", "70"},
                                          {"anim", Anim(e_WalkerStrike)}}, {}},
        {"Behavior_Attack_Melee", A{{"distAttack", "130"}, {"anim", Anim(e_WalkerStrike)}, {"animMover", Anim(e_WalkerStrike)},
                                    {"damage", "15"}, {"hitTime", "0.5"}, {"hitDistFront", "80"}, {"hitdistUp", "100"},
                                    {"hitRadius", "60"}, {"cooldownTime", "0.8"}}, {}},
        {"Attack_Choice_Random", {}, {{"Behavior_Attack_HierarchyUp", A{{"weight", "1"}, {"lifeMin", "50"}, {"lifeMax", "100"}}, {}},
                                      {"Behavior_Attack_Melee", A{{"weight", "1"}, {"lifeMin", "0"}, {"lifeMax", "50"}}, {}}}},
        {"Behavior_HitMover", A{{"anim", Anim(e_WalkerFlinch)}, {"animMover", Anim(e_WalkerFlinch)}, {"animSpeed", "1"}}, {}},
        {"Behavior_StunFinish", A{{"StunAnim3", Anim(e_WalkerWallStart)}, {"FinishAnim", Anim(e_WalkerFinish)},
                                  {"PersoAnim", std::to_string(kFrontFinishAnim)}, {"DistFromPerso", "120"},
                                  {"BlendPosTime", "0.2"}, {"LifePercentGainIfNoFinish", "0.25"}, {"StunLoopTime", "4"}}, {}},
        {"Behavior_DeadWithAnimMover", A{{"anim", "5"}, {"animMover", "5"}, {"animSpeed", "1"}}, {}},
        {"Component_Life", A{{"startLife", "160"}}, {}},
        {"Component_HealthBar", {}, {}},
        {"Component_XP", A{{"value", "45"}}, {}},
        {"Critic_Infos", A{{"bone", "SK_Head"}, {"bone_NoCritic", "SK_Spine"}, {"redDotPercentCylinder", "50"}}, {}},
        {"Team", A{{"Faction", "TEAM_CROCO"}}, {}}});
    npcs.push_back(brute);
    AddBunkerNpcs(npcs);
    // Every kind is named by "TXT_" and its name (texts of the common bank), the talker by its own text.
    for (SNpcDescriptionData& npc : npcs)
        if (npc.sTextName.empty())
            npc.sTextName = npc.sName == kCampTalkerNpc ? std::string(kCampTalkerName) : "TXT_" + npc.sName;
    const std::string sNpcs = (documents / "NpcDescription.xml").string();
    if (!WriteNpcDescriptions(sNpcs.c_str(), npcs, groups,
                              {{"WAVE_WALKERS", {{0.0f, "GROUP_WALKERS"}, {0.0f, "GROUP_GUNNERS"}, {20.0f, "GROUP_WALKERS", true}}},
                               {kCampRoamingWave, {{0.0f, "GROUP_WALKERS"}}},
                               CampAttackNpcWave()}))
        bOk = Fail("NPC descriptions", sNpcs);
    if (!WriteSampleInteractions(documents))
        bOk = false;

    // The bare hands' set names the character store's idle, walk, run and sprint.
    SWeaponAnimSet hands;
    hands.sName = "ANIMSET_HANDS";
    hands.nStatic = 0;
    hands.nCustomize = kHeldWeaponAnim; // the equipment screen's preview holds the weapon up
    hands.nWalk = 1;
    hands.nRun = 2;
    hands.nRush = 3;
    const std::string sAnimSets = (documents / "WeaponAnimSets.xml").string();
    std::vector<SWeaponAnimSet> animSets = {hands};
    AddProjectileAnimSets(animSets);
    if (!WriteWeaponAnimSets(sAnimSets.c_str(), animSets))
        bOk = Fail("weapon animation sets", sAnimSets);
    SComboSet fists;
    fists.sName = "COMBO_FISTS";
    // Every weapon without a combo set of its own (the bat among them) strikes with these: a jab that
    // starts from the standing animation, and a second jab that follows it with an animation of its own
    // (the combo list tells combos apart by their last animation). Both thrust the bat out in place: their
    // root motion is the standing animation's, none.
    SComboAttack jab;
    jab.sType = "JAB";
    jab.nAnim = kJabAnim;
    jab.nAnimMover = 0;
    jab.nFollowKind = e_FollowAnimation;
    jab.followAnims = {SComboFollowAnim{0, 0.0f, 100000.0f}};
    jab.fAngleDelta = 180.0f;
    jab.fDistMin = 0.0f;
    // Out to the player's melee target search (340 units): a target he picks never rules the jab out.
    jab.fDistMax = 340.0f;
    jab.fComboTime = 0.5f;
    jab.fHitStartTime = 0.1f;
    jab.fHitEndTime = 0.35f;
    SComboAttack second = jab;
    second.sType = "JAB_2";
    second.nAnim = kSecondJabAnim;
    second.nAnimMover = 0;
    second.nFollowKind = e_FollowAttackType;
    second.followAnims.clear();
    second.sFollowType = "JAB";
    second.fFollowWindowMin = 0.0f;
    second.fDamageScale = 1.5f;
    fists.attacks = {jab, second};
    const std::string sCombos = (documents / "MeleeCombos.xml").string();
    if (!WriteMeleeCombos(sCombos.c_str(), {fists}))
        bOk = Fail("melee combos", sCombos);

    // Finish moves of the fists' combo set, the customisation of one survivor and the achievements. The
    // finish from the front (any side other than back, left and right) brings the bat down on a walker that
    // faces the player; the walker's animation kills it at its key.
    const std::string sFinish = (documents / CFinishMovesXML::kFileName).string();
    if (!WriteFinishMoves(sFinish.c_str(), {SFinishMoveData{"back", "COMBO_FISTS", "", 1, 2, 120.0f, 80.0f},
                                            SFinishMoveData{"left", "COMBO_FISTS", "", 3, 4, 100.0f, 90.0f},
                                            SFinishMoveData{"front", "COMBO_FISTS", "", kFrontFinishAnim, e_WalkerFinish,
                                                            120.0f, 90.0f}}))
        bOk = Fail("finish moves", sFinish);
    const std::string sPersoFile = std::string(kDocumentsFolder) + "PersoApparence_Survivor.xml";
    SPersoApparenceData survivor;
    survivor.sMesh = kCharacterMesh;
    survivor.sAnim = std::string("/") + kCharacterAnimation;
    survivor.sMoverMesh = survivor.sMesh;
    survivor.sMoverAnim = survivor.sAnim;
    survivor.sCharacterType = "MEDIUM_MAN";
    const std::string sCrateTexture = std::string("/") + kCrateFolder + "crate_diffuse.tga";
    survivor.textureLists = {{"HEAD", "head", {sCrateTexture, sCrateTexture}}, {"SKIN", "skin", {sCrateTexture}}};
    // Two hair styles, the second with two colours.
    survivor.accessoryLists = {
        {"HAIR", {{kCharacterHairMesh, {sCrateTexture}}, {kCharacterHairMesh, {sCrateTexture, sCrateTexture}}}}};
    const std::string sPerso = (root / sPersoFile).string();
    if (!WritePersoApparence(sPerso.c_str(), survivor))
        bOk = Fail("character appearance", sPerso);
    // A second body on the same model: one head, two skins and one hair style, so that choosing it clamps
    // the first body's choices.
    const std::string sSecondFile = std::string(kDocumentsFolder) + "PersoApparence_Survivor2.xml";
    SPersoApparenceData secondBody = survivor;
    secondBody.textureLists = {{"HEAD", "head", {sCrateTexture}}, {"SKIN", "skin", {sCrateTexture, sCrateTexture}}};
    secondBody.accessoryLists = {{"HAIR", {{kCharacterHairMesh, {sCrateTexture}}}}};
    const std::string sSecond = (root / sSecondFile).string();
    if (!WritePersoApparence(sSecond.c_str(), secondBody))
        bOk = Fail("character appearance", sSecond);
    const std::string sCusto = (documents / CPersoApparenceXML::kFileName).string();
    if (!WriteCharactersCusto(sCusto.c_str(), {sPersoFile, sSecondFile}))
        bOk = Fail("customisation list", sCusto);
    const std::string sAchievements = (documents / CAchievementsInfoXML::kFileName).string();
    if (!WriteAchievementsInfo(sAchievements.c_str(), {{"ACHIEV_ID_COOK_ALL_RECIPES", -1, {"RECIPE_WORKSHOP", "RECIPE_SPIKES"}},
                                                       {"ACHIEV_ID_USE_X_POTIONS", 10, {"ID_POTION"}},
                                                       {"ACHIEV_ID_FINISH_ALL_NPC_QUESTS", -1, {"QUEST_ID_CAMP"}},
                                                       {"ACHIEV_ID_KILL_X_ENEMIES", 100, {}},
                                                       // The camp's walker earns it with one kill.
                                                       {"ACHIEV_ID_KILL_X_HUMANOID_ZOMBIES", 1, {"NPC_CATEGORY_ZOMBIE_STALKER"}},
                                                       // Every weapon skill at its last level.
                                                       {"ACHIEV_ID_MAX_ALL_WEAPON_PERKS", -1, {"FILTER_WEAPONS"}}}))
        bOk = Fail("achievements", sAchievements);
    // The hint texts: two of the stage the game starts in, one of a later stage.
    const std::string sHints = (documents / CHintTextsXML::kFileName).string();
    if (!WriteHintTexts(sHints.c_str(), {{-1, "TXT_HINT_WORKSHOP"}, {0, "TXT_HINT_FIRST_STEP"}, {-1, "TXT_HINT_SKILLS"}}))
        bOk = Fail("hint texts", sHints);

    // The tuning values at their defaults but the day and night's, every name present.
    float afValues[CFileVar::kCount];
    for (int i = 0; i < CFileVar::kCount; ++i)
        afValues[i] = CFileVar::GetValue(i);
    SetSampleDayNightTuning(afValues);
    SetSampleGaugeTuning(afValues);
    SetSamplePenaltyTuning(afValues);
    // A walker stopped by a hit under half its life may be finished.
    afValues[CNpcComponent_HitStoppingPower::kFinishLifeVar] = 50.0f;
    const std::string sTuning = (root / kTuningFile).string();
    if (!WriteTuningFile(sTuning.c_str(), afValues))
        bOk = Fail("tuning file", sTuning);

    // The text-id headers of the layer folder, naming the texts of the sample banks.
    const std::string sCommon = (root / kLayerFolder / "Common.h").string();
    std::vector<std::pair<std::string, int32_t>> commonIds = SampleTextIds(true);
    // The chest alarm's loop, end and stop sounds, named in the common bank's sound range.
    for (int i = 0; i < int(std::size(kChestAlarmSounds)); ++i)
        commonIds.emplace_back(kChestAlarmSounds[i], int32_t(PackResourceId(1, e_ResourceSound, i)));
    if (!WriteTextHeader(sCommon.c_str(), commonIds))
        bOk = Fail("text header", sCommon);
    const std::string sLocal = (root / kLayerFolder / "Local.h").string();
    std::vector<std::pair<std::string, int32_t>> localIds = SampleTextIds(false);
    // The chat polls' icons, named among the language banks' textures.
    for (const SSamplePollIcon& icon : kSamplePollIcons)
        localIds.emplace_back(icon.pName, int32_t(icon.nId));
    AddKitIconIds(localIds);
    AddMapIconIds(localIds);
    if (!WriteTextHeader(sLocal.c_str(), localIds))
        bOk = Fail("text header", sLocal);
    return bOk;
}

// The menu level's level file: a one-cell grid holding one empty block (the level's geometry is its world)
// with the player spawn group as an asset of the cell, placed on the stage.
SLevelDescription MenuLevel()
{
    SLevelDescription level;
    level.defs.resize(1);
    level.nGridSide = 1;
    constexpr const char* kSpawnAsset = "PlayerSpawn";
    level.assets = {{kSpawnAsset, kPlayerSpawnGroup}};
    SLevelPlacement cell;
    cell.nDef = 0;
    cell.assets = {kSpawnAsset};
    char acElement[160];
    std::snprintf(acElement, sizeof(acElement), "<asset name=\"%s\" pos=\"%g %g %g\" sel=\"0\"/>", kSpawnAsset,
                  double(kMenuStageSpawn[0]), double(kMenuStageSpawn[1]), double(kMenuStageSpawn[2]));
    cell.assetElements = {acElement};
    level.placements = {cell};
    return level;
}

// A world of one box cell in one sector holding every polygon (vertices counter-clockwise seen from the
// side the polygon faces).
SWorldFileData OneCellWorld(const std::vector<std::vector<SVec3>>& polygons, const float (&box)[6])
{
    SWorldFileData data;
    for (const std::vector<SVec3>& v : polygons)
    {
        SWorldFilePolygon polygon;
        const SVec3 n = Cross(v[1] - v[0], v[2] - v[0]);
        polygon.m_vNormal = n * (1.0f / Length(n));
        polygon.m_fD = -Dot(polygon.m_vNormal, v[0]);
        for (const SVec3& p : v)
        {
            polygon.m_aVertices.push_back(int32_t(data.m_aVertices.size()));
            SWorldFileVertex vertex;
            vertex.m_vPosition = p;
            vertex.m_aColour[0] = vertex.m_aColour[1] = vertex.m_aColour[2] = 160;
            vertex.m_aColour[3] = 255;
            data.m_aVertices.push_back(vertex);
        }
        data.m_aPolygons.push_back(polygon);
    }
    data.m_aZoneEnds = {int32_t(data.m_aPolygons.size())};
    SWorldFileCell cell;
    for (int32_t i = 0; i < int32_t(data.m_aPolygons.size()); ++i)
        cell.m_aPolygons.push_back(i);
    std::copy(box, box + 6, cell.m_afBox);
    data.m_aCells.push_back(cell);
    data.m_aSectors.push_back(cell);
    // One sector node whose both sides are the one cell.
    data.m_aTree.push_back(WorldNode{0, 0, 0.0f, -1, -1});
    return data;
}

// The menu level's world: a 20 x 20 floor at height 0 walled on its four sides, 3 high (floor zone 0), and
// the stage floor in the title's view (floor zone 1). A character is drawn only while the floor zone under
// him is in a view: without the stage, the title's character stood on no floor and was never drawn.
SWorldFileData MenuWorld()
{
    constexpr float kHalf = 10.0f, kHeight = 3.0f;
    const float a = -kHalf, b = kHalf, h = kHeight;
    const float x0 = kMenuStage[0], x1 = kMenuStage[1], z0 = kMenuStage[2], z1 = kMenuStage[3];
    const float box[6] = {a - 1, x1 + 1, -1, h + 1, a - 1, z1 + 1};
    SWorldFileData world = OneCellWorld({{{a, 0, a}, {a, 0, b}, {b, 0, b}, {b, 0, a}},  // floor, facing +y
                                         {{a, 0, a}, {a, h, a}, {a, h, b}, {a, 0, b}},  // wall at x min, facing +x
                                         {{b, 0, a}, {b, 0, b}, {b, h, b}, {b, h, a}},  // wall at x max, facing -x
                                         {{a, 0, a}, {b, 0, a}, {b, h, a}, {a, h, a}},  // wall at z min, facing +z
                                         {{a, 0, b}, {a, h, b}, {b, h, b}, {b, 0, b}},  // wall at z max, facing -z
                                         {{x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0}}}, // the stage, facing +y
                                        box);
    world.m_aZoneEnds = {5, 6};
    return world;
}

// The camp level's file: 2 x 2 ground blocks, the far one (column 1, row 1) a ledge lower. The flat block's
// definition places the player spawn group at its centre, the camp's door and the pen behind it (as its LOD file
// does); only the first cell shows them.
SLevelDescription CampLevel()
{
    SLevelDescription level;
    SLevelBlockDef ground;
    ground.sMeshFile = kGroundBlock;
    ground.sName = "Ground";
    SLevelInfo spawn;
    spawn.sFile = kPlayerSpawnGroup;
    spawn.bHasPos = spawn.bHasRot = true;
    ground.infos = {spawn, CampDoorInfo(), CampPenInfo(), CampCartInfo()};
    SLevelBlockDef low;
    low.sMeshFile = kGroundLowBlock;
    low.sName = "GroundLow";
    level.defs = {ground, low};
    level.nGridSide = 2;
    // The camp's sound environment (and its music) follows from the assets list's name.
    level.sAssetsFile = kCampAssetsList;
    level.sBlocksFile = kCampBlocksList;
    for (int32_t nCell = 0; nCell < 4; ++nCell)
    {
        SLevelPlacement place;
        place.nX = nCell % 2;
        place.nY = nCell / 2;
        place.nDef = nCell == 3 ? 1 : 0;
        if (nCell == 0)
            place.sel = {0, 0, 0, 0};
        level.placements.push_back(place);
    }
    return level;
}

// The showcase level's file: the camp's flat block alone on a one-cell grid (its spawn, crates and spots as
// the camp's first cell shows them), its trigger selected as well.
SLevelDescription ShowcaseLevel()
{
    SLevelDescription level = CampLevel();
    level.nGridSide = 1;
    level.placements.resize(1);
    level.defs[0].infos.push_back(ShowcaseTriggerInfo());
    level.placements[0].sel.push_back(0);
    return level;
}

// The ground blocks' meshes, the spawn group, the LOD file that places it on the flat block and the low
// block's empty one.
bool WriteBlocks(const fs::path& root, const std::string& sMeshTool)
{
    const fs::path folder = root / kBlockFolder;
    if (!MakeFolder(folder))
        return Fail("block folder", folder.string());
    bool bOk = RunMeshTool(sMeshTool, root, kBlockFolder, "blocks", kCrateFolder);
    const std::string sGroup = (root / kPlayerSpawnGroup).string();
    if (!WriteGroupFile(sGroup.c_str(), "Pspawn", false, {"spawn"}))
        bOk = Fail("player spawn group", sGroup);
    SLodGroupPlacement spawn;
    spawn.sGroupFile = kPlayerSpawnGroup;
    spawn.instances.resize(1);
    // The camp's items: each group file holds one variant of its kind.
    const auto group = [&](const char* pPath, const char* pType, const char* pVariant,
                           std::initializer_list<std::pair<const char*, const char*>> attributes,
                           const char* pCondition) {
        tinyxml2::XMLDocument doc;
        tinyxml2::XMLElement* pRoot = doc.NewElement("group");
        doc.InsertEndChild(pRoot);
        pRoot->SetAttribute("type", pType);
        pRoot->SetAttribute("random", false);
        tinyxml2::XMLElement* pItem = pRoot->InsertNewChildElement(pVariant);
        for (const auto& [pName, pValue] : attributes)
            pItem->SetAttribute(pName, pValue);
        if (pCondition)
            doc.InsertEndChild(doc.NewElement("conditions"))->ToElement()->InsertNewChildElement(pCondition)->SetAttribute(
                "Max", 2400);
        const std::string sPath = (root / pPath).string();
        if (!SaveCipheredXML(sPath.c_str(), doc))
            bOk = Fail("group file", sPath);
    };
    group(kCampLightGroup, "light", "light",
          {{"far", "900"}, {"near", "300"}, {"int", "1.5"}, {"r", "1"}, {"g", "0.8"}, {"b", "0.5"}}, "TimeOfDay");
    group(kCampFireGroup, "fx", "fx", {{"id", "barrel_fire"}}, nullptr);
    // Placed on the flat block, each at its own spot.
    std::vector<SLodGroupPlacement> placements = {spawn};
    for (const auto& [pGroup, x, z] : {std::tuple{kCampLightGroup, 400.0f, 400.0f}, {kCampFireGroup, -400.0f, 300.0f}})
    {
        SLodGroupPlacement& placement = placements.emplace_back();
        placement.sGroupFile = pGroup;
        placement.instances.resize(1);
        placement.instances[0].aPosition[0] = x;
        placement.instances[0].aPosition[2] = z;
    }
    WriteCampMeshItems(root, &placements, &bOk);
    WriteSwampPool(root, &placements, &bOk);
    AddCampDoorPlacement(&placements);
    bOk = WriteCampPen(root) && bOk;
    AddCampPenPlacement(&placements);
    AddCampCartPlacement(&placements);
    bOk = AddTravelLocators(root, placements) && bOk;
    bOk = WriteShowcaseTrigger(root) && bOk;
    AddShowcaseTriggerPlacement(&placements);
    const std::string sGround = (root / kGroundBlock).string();
    if (!WriteLodFile(sGround.c_str(), placements))
        bOk = Fail("LOD file", sGround);
    // The low block places the swimmer's surface alone.
    std::vector<SLodGroupPlacement> lowPlacements;
    bOk = WriteCampWaterSurface(root, &lowPlacements) && bOk;
    const std::string sGroundLow = (root / kGroundLowBlock).string();
    if (!WriteLodFile(sGroundLow.c_str(), lowPlacements))
        bOk = Fail("LOD file", sGroundLow);
    return bOk;
}

// Mesh loading from the data folder in the native format, for one scope: the meshes, their materials and
// textures come from the data folder; the asset folders and the format mode are put back as they were.
class CDataMeshScope
{
public:
    explicit CDataMeshScope(const std::string& sRoot) : m_sRoot(sRoot + "/")
    {
        for (size_t k = 0; k < kKinds.size(); ++k)
            for (int i = 0; i < kAssetFolderSlots; ++i)
            {
                const char* szFolder = GetAssetFolder(kKinds[k], i);
                m_aFolders[k][size_t(i)] = szFolder ? std::optional<std::string>(szFolder) : std::nullopt;
                SetFolder(kKinds[k], i, i == 0 ? m_sRoot.c_str() : nullptr);
            }
        m_nMode = GetMeshFormatMode();
        SetMeshFormatMode(0);
    }
    ~CDataMeshScope()
    {
        for (size_t k = 0; k < kKinds.size(); ++k)
            for (int i = 0; i < kAssetFolderSlots; ++i)
                SetFolder(kKinds[k], i, m_aFolders[k][size_t(i)] ? m_aFolders[k][size_t(i)]->c_str() : nullptr);
        SetMeshFormatMode(m_nMode);
    }
    CDataMeshScope(const CDataMeshScope&) = delete;
    CDataMeshScope& operator=(const CDataMeshScope&) = delete;

private:
    static constexpr std::array<EAssetFolderKind, 3> kKinds = {e_AssetFolderMesh, e_AssetFolderMaterial,
                                                               e_AssetFolderTexture};
    static void SetFolder(EAssetFolderKind eKind, int nSlot, const char* szFolder)
    {
        if (eKind == e_AssetFolderMesh)
            SetMeshFolder(nSlot, szFolder);
        else if (eKind == e_AssetFolderMaterial)
            SetMaterialFolder(nSlot, szFolder);
        else
            SetTextureFolder(nSlot, szFolder);
    }

    std::string m_sRoot;
    std::array<std::array<std::optional<std::string>, kAssetFolderSlots>, 3> m_aFolders;
    int m_nMode = 0;
};

// The spawn points a level's navigation build reaches its items from, as the editor takes them from the
// running level: the level file loaded as a run loads it, its listed player spawns (at most 10), then its
// listed navigation-mesh spawns (at most 30), at their world places. Empty when the file does not load.
std::vector<SVec3> LevelSpawnPositions(const std::string& sLevel)
{
    CGameLevel level;
    level.InstallAsSpawnRegistry();
    CLevelContent content;
    std::vector<SVec3> spawns;
    if (!level.LoadLevelFile(sLevel.c_str(), content))
        return spawns;
    SVec3 v;
    for (int32_t i = 0; i < level.GetPlayerSpawnCount() && i < kMaxPlayerSpawns; ++i)
        if (const CPlayerSpawn* pSpawn = level.GetPlayerSpawn(i))
        {
            CEditorItem::GetWorldPosition(pSpawn, &v);
            spawns.push_back(v);
        }
    for (int32_t i = 0; i < level.GetNavMeshSpawnCount() && i < kMaxNavSpawns; ++i)
        if (const CNavMeshSpawn* pSpawn = level.GetNavMeshSpawn(i))
        {
            CEditorItem::GetWorldPosition(pSpawn, &v);
            spawns.push_back(v);
        }
    return spawns;
}

// A level's collision world and navigation (the camp's, the showcase's), built by the level editor's grid from
// the placed blocks: each
// placed block's mesh and its shown items, at their world transforms, give its collision triangles (one
// zone per block that has any, in grid order, row by row) and its navigation geometry; the drop and jump
// links are tested against the new world.
bool WriteLevelBuilds(const fs::path& root, const SLevelDescription& level, const char* szLevel, const char* szWorld,
                      const char* szNavigation)
{
    CDataMeshScope meshes(root.string());
    // The blocks placed as the editor places them: each cell takes its definition's block (the mesh in an
    // engine instance, the LOD file's groups as children) at its own place and turn.
    // The LOD files' item files are read from the data folder.
    ClearDataFolders();
    if (!AddDataFolder((root.string() + "/").c_str()))
        return Fail("camp builds (data folder)", root.string());
    CMorvaInstanceTable::Create().Init();
    struct STableScope
    {
        ~STableScope()
        {
            CMorvaInstanceTable::Destroy();
            ClearDataFolders();
        }
    } table;
    std::vector<std::unique_ptr<CBlock>> templates(level.defs.size());
    CEditorGrid grid(level.nGridSide);
    for (const SLevelPlacement& place : level.placements)
        if (CEditorBlock* pBlock = grid.GetBlock(place.nX, place.nY);
            pBlock && place.nDef >= 0 && size_t(place.nDef) < level.defs.size())
        {
            std::unique_ptr<CBlock>& pTemplate = templates[size_t(place.nDef)];
            if (!pTemplate)
            {
                pTemplate = std::make_unique<CBlock>();
                pTemplate->LoadMeshAndLod(level.defs[size_t(place.nDef)].sMeshFile.c_str());
            }
            pBlock->nModel = place.nDef + 1;
            pBlock->SetRotation(place.nRotation);
            pBlock->ReplaceContent(pTemplate.get());
        }
    const std::string sLevel = (root / szLevel).string();
    grid.BuildCollisions(sLevel.c_str());
    if (grid.GetCollisionPolygonCount() <= 0)
        return Fail("camp world", MakeWorldFilePath(sLevel.c_str()));
    CKelvarWorld world(nullptr);
    if (!world.Load((root / szWorld).string().c_str()))
        return Fail("camp world (reloaded)", MakeWorldFilePath(sLevel.c_str()));
    CNavMeshManager manager;
    grid.AttachNavigation(manager);
    grid.GetNavMeshBuilder()->SetCollisionWorld(&world);
    const std::string sNavigation = (root / szNavigation).string();
    // The reachable-item index: every placed item reached on foot from the level's spawns.
    const std::vector<SVec3> spawns = LevelSpawnPositions(sLevel);
    if (spawns.empty())
        return Fail("camp navigation (no spawn point)", sNavigation);
    if (!grid.BuildNavMesh(spawns, &grid) || !grid.SaveNavMesh(sNavigation.c_str()))
        return Fail("camp navigation", sNavigation);
    return true;
}

// One node turning about an axis (1 vertical, 2 forward): nKeys keys at 10 a second, the rotation's half
// angle at key k given by fHalfAngle(t), t running from 0 to 1 over the animation.
template <class F> SAnimStoreAnim TurningNode(const char* szNode, int nAxis, int32_t nKeys, F fHalfAngle)
{
    constexpr float kRate = 10.0f;
    SAnimStoreAnim anim;
    anim.m_aNodeNames = {szNode};
    anim.m_fSampleRate = kRate;
    anim.m_fLastInterval = 1.0f / kRate;
    anim.m_nKeyCount = nKeys;
    anim.m_fLength = float(nKeys - 1) / kRate;
    SAnimStoreTrack track;
    // The rotation keys (stored packed); the node stays at its parent's origin, the sample nodes' rest.
    track.m_nFlags = e_AnimTrackRotation | e_AnimTrackPackedRotation | e_AnimTrackConstPosition | e_AnimTrackConstScale;
    for (int32_t k = 0; k < nKeys; ++k)
    {
        const float fHalf = fHalfAngle(nKeys > 1 ? float(k) / float(nKeys - 1) : 0.0f);
        BoneTransform t = kBoneIdentity;
        t.m_aRotation[nAxis] = std::sin(fHalf);
        t.m_aRotation[3] = std::cos(fHalf);
        track.m_aKeys.push_back(t);
    }
    anim.m_aTracks.push_back(track);
    return anim;
}

// One animation "idle" of the crate's node: a full turn about the vertical axis in two seconds.
std::vector<SAnimStoreAnim> CrateAnimations()
{
    return {TurningNode("crate", 1, 21, [](float t) { return float(M_PI) * t; })};
}

// The searchable chest's animations: 0 closed, 1 its opening (its item-slot node "slot_01", the lid's,
// turns a quarter about the forward axis in a second), 2 standing open.
std::vector<SAnimStoreAnim> ChestAnimations()
{
    constexpr float kQuarterHalf = 0.25f * float(M_PI); // half of a quarter turn
    return {TurningNode("slot_01", 2, 2, [](float) { return 0.0f; }),
            TurningNode("slot_01", 2, 11, [](float t) { return kQuarterHalf * t; }),
            TurningNode("slot_01", 2, 2, [](float) { return kQuarterHalf; })};
}

// One of the player's bat strikes, a second long at 30 keys a second: the right shoulder turns about the
// body's right axis by fShoulder(t) degrees (negative brings the arm forward), then about the vertical axis
// by fInward(t) degrees (toward the body's middle), and the bat's hand turns about its right axis by
// fHand(t) degrees (the bat, upright in the fist at rest, levels out ahead once the hand's and the
// shoulder's turns about the right axis add up to 90). Both nodes keep their places on their parents.
template <class S, class I, class H> SAnimStoreAnim BatStrike(S fShoulder, I fInward, H fHand)
{
    constexpr float kRate = 30.0f;
    constexpr int32_t kKeys = 31;
    constexpr float kDegree = float(M_PI) / 180.0f;
    SAnimStoreAnim anim;
    anim.m_aNodeNames = {"SK_RightShoulder", "SK_RightHandProps"};
    anim.m_fSampleRate = kRate;
    anim.m_fLastInterval = 1.0f / kRate;
    anim.m_nKeyCount = kKeys;
    anim.m_fLength = float(kKeys - 1) / kRate;
    anim.m_bConstants = true;
    // The nodes' offsets from their parents (the spine, the forearm) in the body's rest pose.
    const float aOffsets[2][3] = {{-20.0f, 45.0f, 0.0f}, {-10.0f, -25.0f, 0.0f}};
    for (int32_t n = 0; n < 2; ++n)
    {
        SAnimStoreTrack track;
        track.m_nFlags = e_AnimTrackRotation | e_AnimTrackPackedRotation | e_AnimTrackPosition | e_AnimTrackConstPosition |
                         e_AnimTrackConstScale;
        std::copy(aOffsets[n], aOffsets[n] + 3, track.m_aConstPosition);
        for (int32_t k = 0; k < kKeys; ++k)
        {
            const float t = float(k) / kRate;
            const float fHalf = 0.5f * kDegree * (n == 0 ? fShoulder(t) : fHand(t));
            const float fTurn = n == 0 ? 0.5f * kDegree * fInward(t) : 0.0f;
            // The turn about the vertical axis after the one about the right axis.
            const float sx = std::sin(fHalf), cx = std::cos(fHalf), sy = std::sin(fTurn), cy = std::cos(fTurn);
            BoneTransform b = kBoneIdentity;
            b.m_aRotation[0] = cy * sx;
            b.m_aRotation[1] = cx * sy;
            b.m_aRotation[2] = -sy * sx;
            b.m_aRotation[3] = cy * cx;
            track.m_aKeys.push_back(b);
        }
        anim.m_aTracks.push_back(track);
    }
    return anim;
}

// 0 before a, 1 after b, eased between.
float Ease(float t, float a, float b)
{
    const float x = std::clamp((t - a) / (b - a), 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

// The jab: out by 0.12 s (before the combo's hit window closes), held to 0.4 s, drawn back by 0.8 s.
float JabReach(float t)
{
    return Ease(t, 0.0f, 0.12f) * (1.0f - Ease(t, 0.4f, 0.8f));
}

// The equipment screen's pose (kHeldWeaponAnim): the arm brought forward and in, the weapon raised before
// the chest, held still.
SAnimStoreAnim HeldWeaponPose()
{
    return BatStrike([](float) { return -40.0f; }, [](float) { return 25.0f; }, [](float) { return 40.0f; });
}

// The player's animations: idle (0), walk (1), run (2), sprint (3), then rest poses up to the fall (16),
// the landing (17), the hard landing (18) and the roll (19). The body sways about its root, a wider sway
// the faster the gait. Then the hits' reactions and the last stand, each a second long: the upper body's
// flinches (123-128, a small shake), the medium (129-132) and hard (133-136) reactions by side (the body
// leans away from the hit), the falls by side (250-253), the last stand's aim (254), the get-up (353),
// the downed loop (354), the sidearm draws (355, 356) and the death (286), then the bat's strikes: the jab
// (357, at the waist), the combo's second jab (358, at the chest) and the finishing blow from the front (359: the bat
// swung up behind the head, then down ahead), and the equipment screen's held pose (360). The ids between
// stand empty (a rest pose of no length).
std::vector<SAnimStoreAnim> CharacterAnimations()
{
    constexpr int32_t kLastAnim = 356;
    std::vector<SAnimStoreAnim> anims;
    for (int32_t a = 0; a < 20; ++a)
    {
        const float fSway = a < 4 ? 0.02f * float(a + 1) : 0.0f;
        anims.push_back(TurningNode("SK_Root", 2, 11, [fSway](float t) { return fSway * std::sin(2.0f * float(M_PI) * t); }));
    }
    const auto lean = [](float fMost) { return [fMost](float t) { return fMost * std::sin(float(M_PI) * t); }; };
    const auto fall = [](float fMost) { return [fMost](float t) { return fMost * t; }; };
    for (int32_t a = 20; a <= kLastAnim; ++a)
    {
        if (a >= 123 && a <= 128)
            anims.push_back(TurningNode("SK_Root", 2, 4, lean(a < 126 ? 0.05f : -0.05f)));
        else if (a >= 129 && a <= 136)
            anims.push_back(TurningNode("SK_Root", 2, 11, lean((a - 129) % 2 ? 0.15f : -0.15f)));
        else if (a >= 250 && a <= 253)
            anims.push_back(TurningNode("SK_Root", 2, 11, fall(a % 2 ? 0.7f : -0.7f)));
        else if (a == 254 || a == 354)
            anims.push_back(TurningNode("SK_Root", 2, 11, [](float t) { return 0.7f + 0.02f * std::sin(2.0f * float(M_PI) * t); }));
        else if (a == 353)
            anims.push_back(TurningNode("SK_Root", 2, 11, [](float t) { return 0.7f * (1.0f - t); }));
        else if (a == 355 || a == 356)
            anims.push_back(TurningNode("SK_Root", 2, 6, [](float) { return 0.7f; }));
        else if (a == 286)
            anims.push_back(TurningNode("SK_Root", 2, 16, fall(0.75f)));
        else
            anims.push_back(TurningNode("SK_Root", 2, 1, [](float) { return 0.0f; }));
    }
    // The jabs thrust the bat ahead of the body's middle: the first at the waist, its tip a little down (low
    // enough for a barrel), the second level at the chest.
    anims.push_back(BatStrike([](float t) { return -35.0f * JabReach(t); }, [](float t) { return 30.0f * JabReach(t); },
                              [](float t) { return 145.0f * JabReach(t); }));
    anims.push_back(BatStrike([](float t) { return -60.0f * JabReach(t); }, [](float t) { return 30.0f * JabReach(t); },
                              [](float t) { return 150.0f * JabReach(t); }));
    anims.push_back(BatStrike(
        [](float t) { return 150.0f * Ease(t, 0.0f, 0.4f) - 220.0f * Ease(t, 0.4f, 0.6f) + 70.0f * Ease(t, 0.75f, 1.0f); },
        [](float t) { return 25.0f * Ease(t, 0.4f, 0.6f) * (1.0f - Ease(t, 0.75f, 1.0f)); },
        [](float t) { return 170.0f * Ease(t, 0.4f, 0.6f) * (1.0f - Ease(t, 0.75f, 1.0f)); }));
    anims.push_back(HeldWeaponPose());
    return anims;
}

// Script opcodes the menu program uses.
enum : uint32_t
{
    e_OpPush = 3,
    e_OpLoad = 5,
    e_OpStore = 6,
    e_OpAdd = 7,
};

// The menu level's program: one object that counts the visits to the menu. Variable 0 is the visit
// signal (setting it wakes object 0), variable 1 the count.
bool MenuScript(CScriptProgramData& out)
{
    CScriptAssembler a;
    const uint32_t nVisit = a.AddVariable(0, {0});
    const uint32_t nCount = a.AddVariable(0);
    a.BeginObject();
    a.Op(e_OpPush, {0}).Op(e_OpStore, {nCount});
    a.BeginReaction();
    a.Op(e_OpLoad, {nCount}).Op(e_OpPush, {1}).Op(e_OpAdd).Op(e_OpStore, {nCount});
    a.EndObject();
    (void)nVisit;
    return a.Finish(out) && out.Validate();
}

// Checks the GLSL programs with glslangValidator (Debian's glslang-tools), so that a broken program fails the
// data build rather than the game. Each source goes through a file named for its stage, in the shader
// folder, removed afterwards. One run checks them all (the validator's start-up is most of its cost); when
// it fails, each file is checked alone to name the broken programs.
struct SGlslCheck
{
    std::string m_sName;
    bool m_bVertex = false;
    std::string m_sFile;
};

bool ValidateGlsl(const std::vector<SGlslCheck>& checks)
{
    static const char* const kValidator = "/usr/bin/glslangValidator";
    if (checks.empty())
        return true;
    std::error_code ec;
    if (!fs::exists(kValidator, ec))
    {
        std::fprintf(stderr, "sample data: %s is missing (package glslang-tools): GLSL cannot be checked\n", kValidator);
        return false;
    }
    std::vector<const char*> args;
    args.reserve(checks.size());
    for (const SGlslCheck& check : checks)
        args.push_back(check.m_sFile.c_str());
    if (RunProgramAndWait(kValidator, args.data(), static_cast<int>(args.size())) == 0)
        return true;
    for (const SGlslCheck& check : checks)
    {
        const char* one[] = {check.m_sFile.c_str()};
        const int rc = RunProgramAndWait(kValidator, one, 1);
        if (rc != 0)
            std::fprintf(stderr, "sample data: the GLSL of %s (%s stage) does not compile (glslangValidator %d)\n",
                         check.m_sName.c_str(), check.m_bVertex ? "vertex" : "pixel", rc);
    }
    return false;
}

bool WriteShaders(const fs::path& folder, const std::vector<std::string>& extra)
{
    if (!MakeFolder(folder))
        return Fail("shader folder", folder.string());
    bool bOk = true;
    const std::string sFolder = folder.string() + "/";
    std::vector<SGlslCheck> checks;
    for (const SShaderStub& stub : ShaderStubs(extra))
    {
        if (!Gpu::WriteStubShaderFiles(sFolder.c_str(), stub.m_sName.c_str(), stub.m_bVertex))
            bOk = Fail("stub shader", sFolder + stub.m_sName + (stub.m_bVertex ? "_v" : "_p"));
        const char* szGlsl = Gpu::BuiltInGlslSource(stub.m_sName.c_str(), stub.m_bVertex);
        if (!szGlsl)
            continue;
        const fs::path file = folder / (".check-" + stub.m_sName + (stub.m_bVertex ? ".vert" : ".frag"));
        if (!WriteTextFile(file.string(), szGlsl))
        {
            bOk = Fail("GLSL check file", file.string());
            continue;
        }
        checks.push_back({stub.m_sName, stub.m_bVertex, file.string()});
    }
    bOk = ValidateGlsl(checks) && bOk;
    std::error_code ec;
    for (const SGlslCheck& check : checks)
        fs::remove(check.m_sFile, ec);
    return bOk;
}

// The title and intro movies: 64 x 36 pictures at 10 frames a second with a mono sound track at 8 kHz.
// Each frame is a gradient whose colour turns with the frame; a bar sweeps across to show motion.
constexpr int32_t kVideoFps = 10;
constexpr int32_t kVideoSampleRate = 8000;

// A soft 250 Hz triangle tone; the spoken track an octave lower.
void Tone(int64_t nFirst, int16_t* pSamples, int32_t nCount, int32_t nPeriod)
{
    for (int32_t k = 0; k < nCount; ++k)
    {
        const int32_t nPhase = int32_t((nFirst + k) % nPeriod);
        const int32_t nHalf = nPeriod / 2;
        pSamples[k] = int16_t((nPhase < nHalf ? nPhase : nPeriod - nPhase) * 4096 / nHalf - 2048);
    }
}

bool WriteVideo(const std::string& sPath, int32_t nFrames, uint32_t nBase)
{
    SVideoWriteDesc desc;
    desc.m_nWidth = 64;
    desc.m_nHeight = 36;
    desc.m_nFrames = nFrames;
    desc.m_nFps = kVideoFps;
    desc.m_bSound = true;
    desc.m_nSampleRate = kVideoSampleRate;
    desc.m_fnPicture = [nFrames, nBase](int32_t nFrame, uint8_t* pPixels, int32_t nStride) {
        const int32_t nBar = nFrame * 64 / nFrames;
        for (int32_t y = 0; y < 36; ++y)
            for (int32_t x = 0; x < 64; ++x)
            {
                uint8_t* p = pPixels + y * nStride + x * 4;
                const bool bBar = x >= nBar && x < nBar + 4;
                p[0] = bBar ? 255 : uint8_t((nBase & 0xFF) + y * 2);
                p[1] = bBar ? 255 : uint8_t(((nBase >> 8) & 0xFF) + nFrame * 4);
                p[2] = bBar ? 255 : uint8_t(((nBase >> 16) & 0xFF) + x);
                p[3] = 0;
            }
    };
    desc.m_fnSound = [](int64_t nFirst, int16_t* pSamples, int32_t nCount) { Tone(nFirst, pSamples, nCount, 32); };
    return WriteVideoFile(sPath.c_str(), desc);
}

bool WriteTrack(const std::string& sPath, int32_t nFrames)
{
    return WriteSoundTrackFile(sPath.c_str(), kVideoSampleRate, nFrames * kVideoSampleRate / kVideoFps,
                               [](int64_t nFirst, int16_t* pSamples, int32_t nCount) { Tone(nFirst, pSamples, nCount, 64); });
}
} // namespace

std::vector<std::string> GameLanguages()
{
    return {".eng", ".fre", ".ger", ".ita", ".spa", ".rus", ".jap", ".sch", ".por", ".kor", ".tha", ".tur"};
}

std::string DefaultMeshTool()
{
    return ROOKFIELD_MESH_SAMPLES_TOOL;
}

std::vector<SShaderStub> ShaderStubs(const std::vector<std::string>& extra)
{
    std::vector<SShaderStub> stubs;
    for (const std::vector<std::string>& names : {Gpu::BuiltInProgramNames(), extra})
        for (const std::string& sName : names)
            if (IsShaderName(sName))
                for (bool bVertex : {true, false})
                    stubs.push_back({sName, bVertex});
    RegisterEffectShaders();
    for (const VertexShaderRegistration* p = GetVertexShaderRegistrations(); p; p = p->m_pNext)
        if (p->m_szName && IsShaderName(p->m_szName))
            stubs.push_back({p->m_szName, true});
    for (const PixelShaderRegistration* p = GetPixelShaderRegistrations(); p; p = p->m_pNext)
        if (p->m_szName && IsShaderName(p->m_szName))
            stubs.push_back({p->m_szName, false});
    std::sort(stubs.begin(), stubs.end());
    stubs.erase(std::unique(stubs.begin(), stubs.end()), stubs.end());
    return stubs;
}

bool IsShaderName(const std::string& sName)
{
    if (sName.empty() || sName.size() > 64)
        return false;
    for (char c : sName)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

bool Write(const std::string& sFolder, const SOptions& options)
{
    const fs::path root(sFolder);
    if (!MakeFolder(root))
        return Fail("data folder", sFolder);
    bool bOk = true;

    // Resource banks: the common bank with the default font, the language files, logo and debug banks.
    if (!WriteResourceSamples(sFolder, options.m_aLanguages.empty() ? GameLanguages() : options.m_aLanguages))
        bOk = Fail("resource banks", (root / kLayerFolder).string());

    // The menu level: its world and its script program.
    const fs::path level = root / kMenuLevelFolder;
    if (!MakeFolder(level))
        bOk = Fail("level folder", level.string());
    const std::string sWorld = (root / kMenuWorld).string() + ".gel";
    if (!SaveWorldFile(sWorld.c_str(), MenuWorld()))
        bOk = Fail("world", sWorld);
    CScriptProgramData script;
    const std::string sScript = (root / kMenuScript).string();
    if (!MenuScript(script) || !script.SaveFile(sScript.c_str()))
        bOk = Fail("level script", sScript);

    // The menu level's level file (one empty block on a one-cell grid; the world and the script are the
    // folder's), its map picture and its raid description.
    const std::string sMenuLevel = (root / kMenuLevel).string();
    const std::string sMenuLevelXml = WriteLevelXml(MenuLevel());
    if (!WriteCipheredFile(sMenuLevel.c_str(), sMenuLevelXml.data(), sMenuLevelXml.size()))
        bOk = Fail("level file", sMenuLevel);
    const std::string sMenuMap = (root / kMenuMap).string();
    const std::vector<uint8_t> mapPixels(4 * kMenuMapSide * kMenuMapSide, 0x80);
    if (!WriteBmp24(sMenuMap.c_str(), mapPixels.data(), kMenuMapSide, kMenuMapSide))
        bOk = Fail("level map", sMenuMap);
    // Its pathfinding graph: six points on the floor, two rows of three joined along and across.
    const std::string sMenuGraph = (root / kMenuGraph).string();
    if (!WritePathfindingGraph(sMenuGraph.c_str(),
                               {{-8, 0, -8}, {0, 0, -8}, {8, 0, -8}, {-8, 0, 8}, {0, 0, 8}, {8, 0, 8}},
                               {{0, 1, 1.0f}, {1, 2, 1.0f}, {3, 4, 1.0f}, {4, 5, 1.0f}, {0, 3, 1.0f}, {1, 4, 1.0f},
                                {2, 5, 1.0f}},
                               0))
        bOk = Fail("pathfinding graph", sMenuGraph);
    if (!WriteSampleRaid(level, kMenuRaidId, MenuRaidContent()))
        bOk = false;

    const std::string sMeshTool = options.m_sMeshTool.empty() ? DefaultMeshTool() : options.m_sMeshTool;
    // The crate and the cube that items without a mesh show (meshes, materials and texture), the unit
    // collision box of the screen-border walls, the player's body, the bat, the barricades' barrier, the
    // editor's question mark and the explosives' blast-radius sphere, from the mesh sample writer (before the
    // camp's blocks, whose crates take the crate's material).
    for (const auto& [szFolder, szKind] : {std::pair{kCrateFolder, "crate"}, std::pair{kCrateFolder, "chest"},
                                           std::pair{kCubeFolder, "cube"},
                                           std::pair{kCollisionBoxFolder, "collision"},
                                           std::pair{kCharacterFolder, "character"}, std::pair{kWalkerFolder, "walker"},
                                           std::pair{kBatFolder, "bat"},
                                           std::pair{kFlamethrowerFolder, "flamethrower"},
                                           std::pair{kGunFolder, "gun"},
                                           std::pair{kTorchFolder, "torch"},
                                           std::pair{kGrenadeFolder, "grenade"},
                                           std::pair{kJavelinFolder, "javelin"},
                                           std::pair{kBarricadeFolder, "barricade"},
                                           std::pair{kBarrelFolder, "barrel"},
                                           std::pair{kQuestionFolder, "question"},
                                           std::pair{kWellFolder, "well"}, std::pair{kSkyFolder, "sky"},
                                           std::pair{kDoorFolder, "door"},
                                           std::pair{kBlastSphereFolder, "sphere"},
                                           std::pair{kSwampFolder, "swamp"}})
    {
        if (!MakeFolder(root / szFolder))
            bOk = Fail("mesh folder", (root / szFolder).string());
        else if (!RunMeshTool(sMeshTool, root, szFolder, szKind))
            bOk = false;
    }

    // The raid list: the camp, the base raid that the default quest's session is played in, and the menu
    // level shown behind the front-end menus. The camp's level is 2 x 2 ground blocks with a ledge; its
    // world and navigation are built from them.
    const fs::path campRaid = root / kCampRaidFolder;
    if (!MakeFolder(campRaid))
        bOk = Fail("raid folder", campRaid.string());
    if (!WriteSampleRaid(campRaid, kCampRaidId, CampRaidContent()))
        bOk = false;
    // The same raid at 22:00, and in a wet storm (rain with lightning) whose weather then cycles on.
    SRaidRecord campRecord;
    campRecord.sRaidId = kCampRaidId;
    campRecord.nLevelMin = 1;
    campRecord.nLevelMax = 100;
    SRaidContentData night = CampRaidContent();
    night.sInitialTime = "22:00";
    SRaidContentData storm = CampRaidContent();
    storm.sWeather = "WEATHER_TYPE_WET_STORM";
    storm.bDynamicWeather = true;
    const std::pair<const char*, const SRaidContentData*> aVariants[] = {{kCampNightRaidFile, &night},
                                                                         {kCampStormRaidFile, &storm}};
    for (const auto& [szFile, pContent] : aVariants)
    {
        const std::string sPath = (root / szFile).string();
        if (!WriteRaidInfos(sPath.c_str(), campRecord, *pContent))
            bOk = Fail("raid file", sPath);
    }
    if (!WriteCampWell(root))
        bOk = false;
    const SLevelDescription campLevel = CampLevel();
    const std::string sCampLevel = (root / kCampLevel).string();
    // Its heat maps: 4 everywhere but the water map, which marks the low block (row 1, column 1) with the
    // camp's water class.
    CHeatMaps campHeat(campLevel.nGridSide);
    campHeat.SetValue(CHeatMaps::kWaterMap, 1, 1, kCampWaterClass);
    // The walkers' heat map warms only the far flat block: both walkers spawn there, away from the player.
    for (int32_t nRow = 0; nRow < campLevel.nGridSide; ++nRow)
        for (int32_t nColumn = 0; nColumn < campLevel.nGridSide; ++nColumn)
            campHeat.SetValue(kCampNpcHeatMap, nColumn, nRow,
                              nColumn == kCampWalkersCell[0] && nRow == kCampWalkersCell[1] ? 7 : 0);
    // The camp group's heat map warms only its cell.
    for (int32_t nRow = 0; nRow < campLevel.nGridSide; ++nRow)
        for (int32_t nColumn = 0; nColumn < campLevel.nGridSide; ++nColumn)
            campHeat.SetValue(kCampGroupHeatMap, nColumn, nRow,
                              nColumn == kCampGroupCell[0] && nRow == kCampGroupCell[1] ? 7 : 0);
    const std::string sCampLevelXml = WriteLevelXml(campLevel, &campHeat);
    if (!WriteCipheredFile(sCampLevel.c_str(), sCampLevelXml.data(), sCampLevelXml.size()))
        bOk = Fail("level file", sCampLevel);
    const std::string sCampMap = (root / kCampMap).string();
    if (!WriteBmp24(sCampMap.c_str(), mapPixels.data(), kMenuMapSide, kMenuMapSide))
        bOk = Fail("level map", sCampMap);
    if (!WriteBlocks(root, sMeshTool) || !WriteLevelBuilds(root, campLevel, kCampLevel, kCampWorld, kCampNavigation))
        bOk = false;
    if (!WriteCampEditorLists(sFolder, campLevel))
        bOk = false;
    // The showcase level: its level file, map picture, raid description (a sunny morning, no NPCs), placed
    // objects, world and navigation.
    const fs::path showcaseRaid = root / kShowcaseRaidFolder;
    if (!MakeFolder(showcaseRaid))
        bOk = Fail("raid folder", showcaseRaid.string());
    if (!WriteSampleRaid(showcaseRaid, kShowcaseRaidId, SunnyRaidContent("10:00")) || !WriteShowcaseObjects(root))
        bOk = false;
    const SLevelDescription showcaseLevel = ShowcaseLevel();
    const std::string sShowcaseLevel = (root / kShowcaseLevel).string();
    const std::string sShowcaseLevelXml = WriteLevelXml(showcaseLevel);
    if (!WriteCipheredFile(sShowcaseLevel.c_str(), sShowcaseLevelXml.data(), sShowcaseLevelXml.size()))
        bOk = Fail("level file", sShowcaseLevel);
    const std::string sShowcaseMap = (root / kShowcaseMap).string();
    if (!WriteBmp24(sShowcaseMap.c_str(), mapPixels.data(), kMenuMapSide, kMenuMapSide))
        bOk = Fail("level map", sShowcaseMap);
    if (!WriteLevelBuilds(root, showcaseLevel, kShowcaseLevel, kShowcaseWorld, kShowcaseNavigation))
        bOk = false;
    // The bunker: the showcase's block under the earth, a raid of its own (ShowcaseTrigger.h) that places the
    // escort and the watcher (BunkerNpcs.h).
    const fs::path bunkerRaid = root / kBunkerRaidFolder;
    if (!MakeFolder(bunkerRaid))
        bOk = Fail("raid folder", bunkerRaid.string());
    SRaidContentData bunkerContent = SunnyRaidContent("10:00");
    AddBunkerNpcSpawns(bunkerContent);
    if (!WriteSampleRaid(bunkerRaid, kBunkerRaidId, bunkerContent))
        bOk = false;
    CHeatMaps bunkerHeat(showcaseLevel.nGridSide);
    for (int32_t nRow = 0; nRow < showcaseLevel.nGridSide; ++nRow)
        for (int32_t nColumn = 0; nColumn < showcaseLevel.nGridSide; ++nColumn)
            bunkerHeat.SetValue(CHeatMaps::kUndergroundMap, nColumn, nRow, kBunkerUndergroundValue);
    const std::string sBunkerLevel = (root / kBunkerLevel).string();
    const std::string sBunkerLevelXml = WriteLevelXml(showcaseLevel, &bunkerHeat);
    if (!WriteCipheredFile(sBunkerLevel.c_str(), sBunkerLevelXml.data(), sBunkerLevelXml.size()))
        bOk = Fail("level file", sBunkerLevel);
    const std::string sBunkerMap = (root / kBunkerMap).string();
    if (!WriteBmp24(sBunkerMap.c_str(), mapPixels.data(), kMenuMapSide, kMenuMapSide))
        bOk = Fail("level map", sBunkerMap);
    if (!WriteLevelBuilds(root, showcaseLevel, kBunkerLevel, kBunkerWorld, kBunkerNavigation))
        bOk = false;
    // The cloud deltas' reference saves, beside the data it is read with.
    if (!WriteReferenceSaves(root) || !WriteSampleCharacterSlot(root))
        bOk = false;
    const SRaidListEntry raids[] = {{kCampLevel, true, false}, {kMenuLevel, false, true}};
    const std::string sRaids = (root / kRaidsList).string();
    if (!WriteRaidsList(sRaids.c_str(), raids, 2))
        bOk = Fail("raid list", sRaids);

    // The game data sets, the tuning file and the text-id headers.
    if (!WriteGameDataSamples(root))
        bOk = false;

    const std::string sCharacterAnimation = (root / kCharacterAnimation).string();
    if (!WriteAnimStoreFile(sCharacterAnimation.c_str(), CharacterAnimations()))
        bOk = Fail("character animation", sCharacterAnimation);
    if (!WriteWalkerAnimations(root))
        bOk = false;
    const std::string sDoorAnimation = (root / kDoorAnimation).string();
    if (!WriteAnimStoreFile(sDoorAnimation.c_str(), MeshSamples::DoorSwings()))
        bOk = Fail("door animation", sDoorAnimation);
    const std::string sAnimation = (root / kCrateAnimation).string();
    if (!WriteAnimStoreFile(sAnimation.c_str(), CrateAnimations()))
        bOk = Fail("animation", sAnimation);
    if (!WriteWorkshopAnimation(root))
        bOk = false;
    const std::string sChestAnimation = (root / kChestAnimation).string();
    if (!WriteAnimStoreFile(sChestAnimation.c_str(), ChestAnimations()))
        bOk = Fail("chest animation", sChestAnimation);

    // The well's level animation: its node turns a quarter as the well goes from full (0) to empty.
    const std::string sWellAnimation = (root / CWaterDynamicGenerator::kAnimationPath).string();
    if (!WriteAnimStoreFile(sWellAnimation.c_str(), {TurningNode("EauPuit", 1, 11, [](float t) { return 0.25f * float(M_PI) * t; })}))
        bOk = Fail("well animation", sWellAnimation);

    // The shared motion-capture bank of the game objects without animations of their own.
    const fs::path sharedBank = root / kSharedAnimationBank;
    if (!MakeFolder(sharedBank.parent_path()) ||
        !WriteAnimStoreFile(sharedBank.string().c_str(), CrateAnimations()))
        bOk = Fail("shared animation bank", sharedBank.string());

    // The player character's info file: its files in the character folder, the rig's bones, no variants.
    {
        SPlayerInfo info;
        const std::string folder = CPersonnage::kInfoFolder;
        StringCopyBounded(info.m_sName, sizeof(info.m_sName), "MaleWhite");
        for (auto [pField, pFile] : {std::pair{info.m_sMesh, "MaleWhite.p3m"}, std::pair{info.m_sAnim, "Mocap.big"},
                                     std::pair{info.m_sMoverMesh, "Mover.p3m"}, std::pair{info.m_sMoverAnim, "Mover.big"}})
            StringCopyBounded(pField, SPlayerInfo::kPathCapacity, (folder + "/" + pFile).c_str());
        const char* const aBones[SPlayerInfo::e_Bone_Count] = {"SK_Spine",   "SK_RightShoulder", "SK_LeftLeg",
                                                               "SK_RightLeg", "SK_LeftHandProps", "SK_RightHandProps"};
        for (int32_t i = 0; i < SPlayerInfo::e_Bone_Count; ++i)
            StringCopyBounded(info.m_asBones[i], SPlayerInfo::kBoneNameCapacity, aBones[i]);
        for (uint8_t& nStat : info.m_anStats)
            nStat = 1;
        const std::string sInfo = (root / kPlayerInfo).string();
        if (!WritePlayerInfo(info, CPersonnage::kInfoFolder, sInfo.c_str(), false))
            bOk = Fail("player info", sInfo);
    }

    // Stub shaders of the built-in programs and the registered shaders.
    if (!WriteShaders(root / kShaderFolder, options.m_aShaders))
        bOk = false;

    // The movies the game plays before the title menu, each with the spoken track played beside it.
    const fs::path video = root / kVideoFolder;
    if (!MakeFolder(video))
        bOk = Fail("video folder", video.string());
    for (const auto& [szFile, szTrack, nFrames, nBase] : {std::tuple{kTitleVideo, kTitleTrack, 20, 0x204060u},
                                                           std::tuple{kIntroVideo, kIntroTrack, 10, 0x602010u}})
    {
        const std::string sPath = (root / szFile).string();
        if (!WriteVideo(sPath, nFrames, nBase))
            bOk = Fail("video", sPath);
        const std::string sTrack = (root / szTrack).string();
        if (!WriteTrack(sTrack, nFrames))
            bOk = Fail("spoken track", sTrack);
    }

    // The ambient music: the menu theme (track 0) and the camp's day and night themes.
    if (!MakeFolder(root / kMusicFolder))
        bOk = Fail("music folder", (root / kMusicFolder).string());
    for (const char* szMusic : kMusicTracks)
    {
        const std::string sPath = (root / szMusic).string();
        if (!WriteTrack(sPath, kMusicFrames))
            bOk = Fail("music track", sPath);
    }

    // The spoken lines.
    if (!MakeFolder(root / kVoiceFolder))
        bOk = Fail("voice folder", (root / kVoiceFolder).string());
    std::vector<std::string> voices = {kCampTalkerGreeting, kCampQuestStart};
    // Every tutorial page's narrator, under the voice key of the tutorial screen's own table.
    for (int32_t nTutorial = 0; nTutorial < CMenuTutorial::kTutorialCount; ++nTutorial)
        voices.push_back(CMenuTutorial::GetEntry(nTutorial)->pVoiceKey);
    for (const char* szLine : kNarratorLines)
        for (int nTake = 1; nTake <= kNarratorTakes; ++nTake)
            voices.push_back(std::string(kNarratorVoicePrefix) + szLine + std::to_string(nTake));
    for (const std::string& sKey : voices)
    {
        const std::string sPath = (root / kVoiceFolder / (sKey + ".ogg")).string();
        if (!WriteTrack(sPath, kVoiceFrames))
            bOk = Fail("voice", sPath);
    }
    return bOk;
}
} // namespace SampleData
