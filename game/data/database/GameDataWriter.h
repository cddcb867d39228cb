#pragma once
// Writers of the game data files, each the counterpart of its reader: the world description, the quests
// list, the weapon animation sets, the melee combos (all enciphered), the tuning file and a text-id header.
// Tools and tests make their data with them. False when a file cannot be written.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/data/database/GameDataXML.h"
#include "game/data/combat/MeleeCombos.h"
#include "game/data/combat/WeaponAnimSets.h"

struct SSoundEnvironmentData
{
    std::string sName;
    std::string sDayLoop;   // sound names (text-id names), empty for none
    std::string sNightLoop;
    float fLoopVolume = 1.0f;
    int32_t nDayMusic = -1;
    int32_t nNightMusic = -1;
    std::vector<std::string> randomSounds; // played by day and by night
};

struct SFilterData
{
    std::string sName;
    std::string sTextId; // text-id name, empty for none
    bool bShared = false;
};

// An item: its kind element ("Weapon", "Ammunition", "WeaponModule", "Armor", "Potion", "Container",
// "Tool", "Light", "Backpack", "Food", "Heal", "Pet", "Building", "Defense" or "Trap"; empty for none, or
// "Building" when it names a building). Names of icons, texts and sounds are text-id names.
struct SItemData
{
    SItemData(std::string id, std::string building = "", std::string kind = "")
        : sId(std::move(id)), sBuilding(std::move(building)), sKind(std::move(kind))
    {
    }
    std::string sId;
    std::string sBuilding; // the building, defence or trap it places, empty for none
    std::string sKind;
    std::string sIcon;
    std::string sTextId;
    std::vector<std::string> meshes; // "Mesh3D" paths, an empty one included as written
    std::vector<std::string> slots;
    int32_t nLevelMin = -1; // "LevelInfo" when not negative
    int32_t nLevelMax = -1;
    int32_t nStartDurability = -1; // "Durability" when not negative
    // "Repair" entries of the "Durability" element (written only with it): the object and the durability
    // one of it gives back.
    struct SRepair
    {
        std::string sObject;
        int32_t nDurability = 1;
    };
    std::vector<SRepair> repairs;
    std::string sWeaponType;  // weapons: "WeaponType"; "WeaponValues" with "AnimSet" when sAnimSet is set
    std::string sAnimSet;
    std::vector<std::string> compatibleAmmunition;
    std::vector<std::string> compatibleModules;
    std::string sAmmoType;   // ammunition: "AmmoType" "Type"
    std::string sAmmoCategory; // ammunition: "AmmoType" "Category", left out when empty
    float fDamage = 0.0f;    // ammunition: "AmmunitionValues" "Damage"
    std::string sDamageType; // ammunition: "DamageTypeList" "DamageType", left out when empty
    std::vector<std::pair<std::string, float>> ammunitionValues; // further "AmmunitionValues" attributes
    std::string sModuleType; // modules: "ModuleType"
    std::string sRewardObject; // "QuickUse" "RewardObjectAfterUse"
    bool bNextUseWithoutRelease = false; // "QuickUse" "NextUseWithoutReleaseButton"
    float fTimeToUse = -1.0f;  // "TimeToUse" (hundredths of a second) when not negative
    float fVolume = -1.0f;     // "Volume" (the unit weight) when not negative
    bool bRaidOnly = false;    // "IsRaidOnlyItem"
    bool bDebug = false;       // "IsDebug": the debug item (kind 16)
    std::string sPetName;      // pets: the companion's NPC description ("Pet" "name"), empty for none
    std::vector<std::string> listedItems; // "ItemList" entries: the items a debug item stands for
    std::vector<std::string> filters;     // the item's own "filter" children by name
    // Weapons: further "WeaponValues" attributes (the "AccurateShootValues" ones on that child) and the
    // names of the "Weapon3DBone" entries (identity offsets).
    std::vector<std::pair<std::string, float>> weaponValues;
    std::vector<std::string> weaponBones;
    // Armour and potions: the "GameplayModifier" attributes (stat bonuses by stat key, and the consumable
    // values such as "EffectTime", "Heal" or "HungerDuration"); with modules, the
    // "WeaponModifierValues" attributes (the "AccurateShootValues" ones on that child).
    std::vector<std::pair<std::string, float>> statBonuses;
    std::vector<std::pair<std::string, float>> modifiers;
};

struct SRecipeObjectData
{
    std::string sObject;
    int32_t nCount = 1;
};

struct SRecipeData
{
    SRecipeData(std::string id, float fTime, std::vector<std::string> workshopIds,
                std::vector<SRecipeObjectData> resultObjects, std::vector<SRecipeObjectData> ingredientObjects,
                int32_t nLevel = -1)
        : sId(std::move(id)), fTimeToBuild(fTime), workshops(std::move(workshopIds)), results(std::move(resultObjects)),
          ingredients(std::move(ingredientObjects)), nWorkshopLevel(nLevel)
    {
    }
    std::string sId;
    float fTimeToBuild = 1.0f;
    std::vector<std::string> workshops;
    std::vector<SRecipeObjectData> results;
    std::vector<SRecipeObjectData> ingredients; // consumed when used
    int32_t nWorkshopLevel = -1; // "WorkshopLevelNeeded" when not negative
    std::string sTextId;         // the "TextID" text-id name the screens show the recipe by; empty for none
    // The "Conditions" children: each an element name ("BuildingExists" ...) with its attributes.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> conditions;
};

struct SSkillData
{
    SSkillData(std::string id, std::string type = "") : sId(std::move(id)), sType(std::move(type)) {}
    std::string sId;
    std::string sType; // "SkillType" text, empty for none
    std::string sTextId; // the name's "TextID", empty for none
    bool bHidden = false;  // written as "Hidden" 1 when set
    bool bRemoved = false; // written as "Removed" 1 when set
    std::vector<std::pair<std::string, int32_t>> parents; // skill name, step needed
    std::vector<std::string> filters; // the skill's own "filter" names (its categories)
    std::vector<int32_t> stepCosts; // one "Step" per cost
    // Per step (by position), its description's "TextDescID" (the first of two consecutive texts), empty for
    // none.
    std::vector<std::string> stepDescriptions;
    // Per step (by position), the "GameplayModifier" stat bonuses and "WeaponModifierValues" attributes.
    std::vector<std::vector<std::pair<std::string, float>>> stepStatBonuses;
    std::vector<std::vector<std::pair<std::string, float>>> stepModifiers;
};

struct SBuildingData
{
    SBuildingData(std::string id, std::string collision = "", std::vector<std::string> displayMeshes = {})
        : sId(std::move(id)), sCollisionMesh(std::move(collision)), meshes(std::move(displayMeshes))
    {
    }
    std::string sId;
    std::string sCollisionMesh; // "MeshColl", empty for none
    std::vector<std::string> meshes; // display meshes
    // Per display mesh, in order (shorter lists leave the rest without): its "Level" range {min, max} and its
    // broken form ("MeshBroken", empty for none).
    std::vector<std::pair<int32_t, int32_t>> meshLevels;
    std::vector<std::string> brokenMeshes;
    std::vector<std::string> meshAnims; // "Anim", the display mesh's animation file (empty for none)
    int32_t nLevelMin = -1; // "LevelInfo" when not negative
    int32_t nLevelMax = -1;
    std::vector<std::pair<int32_t, int32_t>> trapLevels; // "Trap" with single-trap levels {min, max}
    bool bLoopTrap = false;  // "LoopTrap" in place of "SingleTrap"
    bool bUnique = false;    // "IsUnique"
    bool bCollisionsWithBox = false; // "ComputeCollisionsWithBox": it blocks other such buildings
    bool bSpawnPoint = false; // "CanBeUsedToSpawn": players arriving at the camp appear around it
    std::string sMapIcon;     // "MapIcon": the level map's icon (a text-id name), empty for none
    STrapLevel trapValues;   // the values every trap level is written with (its range aside)
    // "BuildingUpgrade": the base durability and the level ranges, in order (written when there are ranges).
    struct SCost
    {
        std::string sObject;
        int32_t nCount = 1;
        bool bConsumed = true;
        int32_t nDurabilityPerObject = 1; // repairs
    };
    struct SUpgradeRange
    {
        int32_t nMin = 1;
        int32_t nMax = 1;
        int32_t nDurabilityPerLevel = 0;
        std::vector<SCost> costs;   // "Upgrade"
        std::vector<SCost> repairs; // "Repair"
    };
    int32_t nBaseDurability = 0;
    std::vector<SUpgradeRange> upgrades;
    // "Sounds": kind ("Hit" or "Destroy") and sound name.
    std::vector<std::pair<std::string, std::string>> sounds;
    // "Bones": kind ("Light", "FX", "NPC" or another name) and the mesh bone's name.
    std::vector<std::pair<std::string, std::string>> bones;
    // "Light" entries: the bone they hang on and the light's settings (lit by day as well with bDay).
    struct SLight
    {
        std::string sBone;
        float fFar = 600.0f;
        float fNear = 300.0f;
        float afColour[3] = {1.0f, 1.0f, 1.0f};
        bool bFlameSimulation = false;
        bool bDay = false;
    };
    std::vector<SLight> lights;
    // "FX" entries: the bone and the effect type ("barrel_fire").
    std::vector<std::pair<std::string, std::string>> effects;
    // "NPC" entries: the bone an NPC stands on and its NPC id.
    std::vector<std::pair<std::string, std::string>> npcs;
};

struct SCampStepData
{
    int32_t nMaxLevel = 0;
    std::string sEndWave; // empty for none
};

struct SWaveData
{
    SWaveData(std::string id, float fStart = 0.0f, float fLength = 0.0f,
              std::vector<std::pair<std::string, std::string>> npcList = {})
        : sId(std::move(id)), fStartDuration(fStart), fDuration(fLength), npcs(std::move(npcList))
    {
    }
    std::string sId;
    float fStartDuration = 0.0f;
    float fDuration = 0.0f;
    std::vector<std::pair<std::string, std::string>> npcs; // NPC name, building ID (empty for any)
};

struct SWorldObjectData
{
    SWorldObjectData(std::string id, std::string mesh = "", std::string anim = "", std::string lootList = "")
        : sId(std::move(id)), sMesh(std::move(mesh)), sAnim(std::move(anim)), sLootList(std::move(lootList))
    {
    }
    std::string sId;
    std::string sMesh; // empty for none
    std::string sAnim; // destructibles
    std::string sLootList; // destructibles, empty for none
    int32_t nPlayers = 1;  // movable objects
    float fSpeed = 100.0f; // movable objects
    std::string sLoopSound; // movable objects: the rolling sound's text name ("Sound" "loop"), empty for none
    int32_t nNoiseRadius = 0; // movable objects: "Sound" "aggroRadius"
    // Search objects' bone attachments in order: the element's name ("Lock" an item slot, "Light", "NPC",
    // "FX", any other a named node) and the bone's name.
    std::vector<std::pair<std::string, std::string>> bones;
    // Search objects' light settings ("Light"), each by the node it lights ("bone"), the other values kept.
    std::vector<std::string> lightBones;
    // Search objects' alarm ("Alarm"): its loop, end and stop sounds' text names, none when the loop's is
    // empty, and the bone of the light it switches off.
    std::string sAlarmLoop, sAlarmEnd, sAlarmStop, sAlarmLightBone;
    // Destructibles' blast ("Explosion"), written when its damage is above 0: damage, the radius of full
    // damage, the radius where it falls to nothing, and the stopping power.
    float fBlastDamage = 0.0f, fBlastRadiusMax = 0.0f, fBlastRadius0 = 0.0f, fBlastStoppingPower = 0.0f;
    // Destructibles' "Health", written when the base life or the armour is above 0: the base life
    // ("BaseValue", which the raid scales by the level's curve) and the armour ("Armor" and "ReducedDamage":
    // hits whose penetration is below it keep that fraction of their damage).
    float fBaseHealth = 0.0f, fArmor = 0.0f, fReducedDamage = 0.0f;
    // Destructibles' "AimLock", written when above 0: the height ("Height", scaled by the object) above its
    // place where a player's cursor locks onto it.
    float fAimLockHeight = 0.0f;
    // Destructibles' effects ("FX"), each the mesh node it hangs on ("Bone") and its type ("FXType").
    std::vector<std::pair<std::string, std::string>> effects;
};

struct SWorldDescriptionData
{
    GlobalCurve aCurves[e_CurveCount];
    float fNpcRespawnTime = 300.0f;
    std::vector<SCampStepData> campSteps;
    std::vector<SDifficultyModifiers> difficulties;
    std::vector<SFilterData> filters;
    std::vector<SSkillData> skills;
    std::vector<SItemData> items;
    std::vector<SBuildingData> workshops;
    std::vector<SBuildingData> defenses;
    std::vector<SRecipeData> recipes;
    std::vector<SWorldObjectData> searchObjects;
    std::vector<SWorldObjectData> moveObjects;
    std::vector<CLootList> lootLists;
    std::vector<SSoundEnvironmentData> soundEnvironments;
    std::vector<SWorldObjectData> destructibles;
    std::vector<SWaveData> waves;
};

bool WriteWorldDescription(const char* pPath, const SWorldDescriptionData& data);

// A finish move: its side text and the names of its sets (empty for none).
struct SFinishMoveData
{
    std::string sSide;
    std::string sComboSet;
    std::string sFinishMoveSet;
    int32_t nAnimPerso = 0;
    int32_t nAnimZombie = 0;
    float fStartDist = 100.0f;
    float fEndDist = 100.0f;
    int32_t nAnimMoverPerso = -1; // written when 0 or more
    float fInterpolTime = -1.0f;  // written when above 0
};
bool WriteFinishMoves(const char* pPath, const std::vector<SFinishMoveData>& moves);

// One character's appearance file: texture lists by type name ("HEAD" ...) and accessory lists ("HAIR",
// "BEARD") of {file, textures}.
struct SPersoApparenceData
{
    std::string sMesh;
    std::string sAnim;
    std::string sMoverMesh;
    std::string sMoverAnim;
    std::string sCharacterType;
    struct STextureList
    {
        std::string sType;
        std::string sOriginalName;
        std::vector<std::string> textures;
    };
    std::vector<STextureList> textureLists;
    struct SAccessory
    {
        std::string sFile;
        std::vector<std::string> textures;
    };
    std::vector<std::pair<std::string, std::vector<SAccessory>>> accessoryLists;
};
bool WritePersoApparence(const char* pPath, const SPersoApparenceData& data);
// The customisation list: one "Character" element per file, each a path relative to the data folder.
bool WriteCharactersCusto(const char* pPath, const std::vector<std::string>& files);

// An achievement by its id name, with its value (none when negative) and requirement ids.
struct SAchievementData
{
    std::string sId;
    int32_t nValue = -1;
    std::vector<std::string> requirements;
};
bool WriteAchievementsInfo(const char* pPath, const std::vector<SAchievementData>& achievements);
// An element of a quest: its name, attributes in order, text and children (objectives, rewards, targets,
// conditions).
struct SQuestElementData
{
    std::string sName;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string sText; // empty: none
    std::vector<SQuestElementData> children;
};
// The quests of one giver: each quest a "Quests" element (its attributes, "QuestID" and "RaidID" among
// them, and its children).
struct SQuestGiverData
{
    std::string sGiver;
    std::vector<SQuestElementData> quests;
};
// The quests list: the givers' quests, then the intra-camp links ("Quest" elements under
// "QuestsIntraCamp", written only when there are some).
bool WriteQuestsList(const char* pPath, const std::vector<SQuestGiverData>& givers = {},
                     const std::vector<SQuestElementData>& intraCampLinks = {});
bool WriteWeaponAnimSets(const char* pPath, const std::vector<SWeaponAnimSet>& sets);
bool WriteMeleeCombos(const char* pPath, const std::vector<SComboSet>& sets);
// "<name>:<value>" for each of the 157 tuning values, in the table's order and code page.
bool WriteTuningFile(const char* pPath, const float (&afValues)[157]);
// "#define <name> 0x<id>" lines.
bool WriteTextHeader(const char* pPath, const std::vector<std::pair<std::string, int32_t>>& names);
