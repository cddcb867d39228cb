#pragma once
// Camp buildings (workshops and other camp structures) and defences (traps, barricades): one
// SBuildingRecord per "Building" element of "Workshops" and "Defenses". The world description sets the
// running index and the defence flag, fills the recipe list after the recipes and links the recipe that
// builds the building; the mesh pass loads the display and broken meshes once at start-up.
#include <cstdint>
#include <string>
#include <vector>

#include "game/data/items/Attachments.h"
#include "game/data/items/ItemRecords.h"
#include "game/data/database/MaskedValue.h"

namespace tinyxml2
{
class XMLElement;
}

// A display mesh and its broken form; the first pair of a building holds only the collision mesh path.
struct SMeshPair
{
    SMeshEntry display;
    SMeshEntry broken;
    bool bHasBroken = false;
};

struct SFuelEntry
{
    int32_t nSpriteId = 0x10000;
    int32_t nTextId = -1;
    float fDepletionTime = 0.0f;
};

struct SCostEntry
{
    int32_t nObjectIndex = -1;
    int32_t nSpriteId = 0x10000;
    int32_t nTextId = -1;
    bool bConsumed = true;
    int32_t nCount = 1;
};

struct SRepairCostEntry : SCostEntry
{
    int32_t nDurabilityPerObject = 1;
};

struct SUpgradeLevel
{
    std::vector<SCostEntry> upgradeCosts;
    std::vector<SRepairCostEntry> repairCosts;
    SMaskedLevelRange levels;
    int32_t nDurabilityPerLevel = 0;
};

struct SDamageEntry
{
    float fAddValue = 0.0f;
    float fPower = 0.0f;
    float fFactor = 0.0f;
    float fDamage = 0.0f;
    float fTimeBetweenDamage = 0.0f;
    std::vector<int32_t> damageTypes;
    SMaskedLevelRange levels;
    // add value + factor x level ^ power
    float Evaluate(int32_t nLevel) const;
};

struct STrapLevel
{
    int32_t nMin = -1;
    int32_t nMax = -1;
    float fDamage = -1.0f;
    float fStoppingPower = -1.0f;
    float fPenetrationPower = -1.0f;
    float fAdditionalDetectRadius = 0.0f;
    float fDurabilityLostPerHit = 0.0f;
    float fSingleTimeBetweenActivations = 0.5f;
    float fSingleAttractSuccessPercent = 100.0f;
};

struct SCustomLevelUp
{
    int32_t nLevel = -1;
    int32_t nCampLevelRequired = 1;
};

struct SBuildingSound
{
    int32_t nKind = 0; // 0 hit, 1 destroy
    int32_t nSound = -1;
};

enum ETrapKind : int32_t
{
    e_TrapNone = 0,
    e_TrapSingle = 1,
    e_TrapLoop = 2,
};

struct SBuildingRecord
{
    static constexpr int kMaxSounds = 20;

    std::vector<int32_t> useSounds;
    std::vector<SSkillRequirement> requiredSkills;
    std::vector<SSkillRequirement> unlockedSkills;
    SMaskedLevelRange levels;
    std::vector<int32_t> icons;
    std::vector<SMeshPair> meshes;
    std::vector<int32_t> textIds;
    std::vector<SFuelEntry> fuels;
    std::vector<SUpgradeLevel> upgrades;
    std::vector<SDamageEntry> damages;
    int32_t nIndex = -1;
    int32_t nBaseDurability = 0;
    int32_t nMapIcon = -1;
    int32_t nCraftIcon = -1;
    int32_t nBuildingIcon = -1;
    int32_t nBuildingCraftIcon = -1;
    uint32_t nId = 0;
    uint32_t nRequiredQuestOver = 0;
    int32_t nBuildingRecipe = -1;
    bool bUsableInParty = false;
    bool bCanReceiveObjects = false;
    bool bCanBeUsedToSpawn = false;
    bool bUnique = false;
    bool bCollisionsWithBox = false;
    bool bDefense = false;
    float fCampAttackCumulativeMultiplier = 0.0f;
    std::string sId;
    std::vector<int32_t> recipes;
    SBoneAttachmentList bones;
    SNpcPlaceList npcPlaces;
    SLightList lights;
    SEffectList effects;
    int32_t nTrapKind = e_TrapNone;
    std::vector<STrapLevel> trapLevels;
    std::vector<SCustomLevelUp> customLevelUps;
    SBuildingSound aSounds[kMaxSounds];
    int32_t nSoundCount = 0;

    // The largest level of the custom level-ups (never below 0); the camp's maximum level without any.
    int32_t GetMaxLevel() const;
    // Whether the trap levels run in order, without gaps, from level 1 through the maximum level.
    bool AreTrapLevelsComplete() const;
    // The first trap level entry holding the level; null when none.
    const STrapLevel* GetTrapLevel(int32_t nLevel) const;
    // The building level itself without custom level-ups; else the camp level of the entry of that level,
    // -1 when none.
    int32_t GetCampLevelRequired(int32_t nBuildingLevel) const;
    const SMeshPair* GetMeshPair(int32_t nIndex) const;
    const SUpgradeLevel* GetUpgradeLevel(int32_t nIndex) const;
};

// Fills a default record from one "Building" element; false (with a message) when a required value is
// missing or unreadable, which ends the world description.
bool ReadBuildingRecord(SBuildingRecord& record, const tinyxml2::XMLElement* pElement);
// Sorts the recipe list by the workshop level they need, ascending.
void SortBuildingRecipes(SBuildingRecord& record);
// The first recipe whose result places this building, -1 when none.
void LinkBuildingRecipe(SBuildingRecord& record);
// Damage types: "DAMAGE_TYPE_NORMAL" 0 ... "DAMAGE_TYPE_POISON" 4; 5 with a message for another text.
int32_t ParseBuildingDamageType(const char* pText);
