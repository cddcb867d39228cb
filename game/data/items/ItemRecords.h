#pragma once
// Item definitions of the game database: every item (weapons, ammunition, modules, armour, potions,
// containers, tools, lights, backpacks, food, heal items, pets and the pieces that place buildings,
// defences and traps) is one SObjectRecord read from an "Object" element of the world description. After
// the whole file is read, the reference pass resolves the compatible ammunition and modules and the
// reward object of quick-use items; the mesh pass (CGameDataXML::LoadItemMeshes) loads the meshes once,
// during the start-up warm-up. Read-only afterwards.
#include <cstdint>
#include <string>
#include <vector>

#include "game/data/items/Filters.h"
#include "game/data/database/MaskedValue.h"
#include "game/data/items/Modifiers.h"

namespace tinyxml2
{
class XMLElement;
}
class CMorvaInstance;

enum EItemKind : int32_t
{
    e_ItemNone = 0,
    e_ItemWeapon = 1,
    e_ItemAmmunition = 2,
    e_ItemWeaponModule = 3,
    e_ItemArmor = 4,
    e_ItemPotion = 5,
    e_ItemContainer = 6,
    e_ItemTool = 7,
    e_ItemLight = 8,
    e_ItemBackpack = 9,
    e_ItemFood = 10,
    e_ItemHeal = 11,
    e_ItemBuildingPiece = 13,
    e_ItemPet = 15,
    e_ItemDebug = 16,
    e_ItemSmouldering = 18, // lies smouldering on the ground: its tip smokes in dry weather
};
constexpr int32_t kItemKindBuildingPiece = e_ItemBuildingPiece;

enum EItemClass : int32_t
{
    e_ClassWeapon = 1,
    e_ClassAmmunition = 2,
    e_ClassEquipment = 3,
    e_ClassConsumable = 4,
    e_ClassOther = 5,
    e_ClassBuilding = 6,
    e_ClassDefense = 7,
    e_ClassTrap = 8,
};

// The mesh every item without a mesh shows.
constexpr const char* kDefaultItemMesh = "/ObjetCommun/Objects/Props/Cube/Cube.cmh";
constexpr int32_t kSkillKindCount = 6;
constexpr int kMeshHolderCopies = 16;

// The skill kind of a text: its position among the six skill names, 6 for any other text (silent).
int32_t ParseSkillKind(const char* pText);

// A skill a record needs: kind, index in the database's skills (-1 when none has that id) and step.
struct SSkillRequirement
{
    int32_t nSkillKind = kSkillKindCount;
    int32_t nSkillIndex = -1;
    int32_t nStepNeeded = 0;
};
// "SkillList" and "StepNeeded" (required) of one element; false when either is missing or unreadable.
bool ReadSkillRequirement(SSkillRequirement& requirement, const tinyxml2::XMLElement* pElement);

// What repairs an item: the legacy sprite and text of the named object, consumed flag, durability.
struct SRepairEntry
{
    int32_t nSpriteId = 0x10000;
    int32_t nTextId = -1;
    bool bConsumed = true;
    int32_t nDurability = 0;
};

// One mesh of an item, building or destructible, with the engine instances the mesh pass gives it.
struct SMeshEntry
{
    std::string sPath;
    std::string sAnimFile;
    int32_t nArmorSide = 0;
    int32_t nCharacterType = 6;
    CMorvaInstance* pInstance = nullptr; // owned by the engine instance table
    CMorvaInstance* apHolderCopies[kMeshHolderCopies] = {};
    int32_t nRuntimeIndex = -1;
    SMaskedLevelRange levels; // buildings' display meshes
};

struct SCompatibleEntry
{
    std::string sName;
    int32_t nIndex = -1;
};

struct SWeapon3DBone
{
    int32_t nBone = 0;
    float afMatrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
};

struct SWeaponValues
{
    int32_t nWeaponType = -1;
    int32_t nDamageStat = -1;
    float fMeleeDamage = 1.0f;
    float fFireDamageMultiplier = 1.5f;
    float fExplosiveDamageMultiplier = 1.0f;
    bool bAutoFire = false;
    float fNoiseMultiplier = 1.0f;
    float fDeploymentTime = 1.0f;
    float fScatteringAngle = 0.0f;
    float fTimeBetweenBullets = 0.2f;
    bool bCuttingWeapon = false;
    int32_t nMagazineCapacity = 30;
    float fReloadingTime = 1.5f;
    float fMaxAimDist = 10000000.0f;
    float fDurabilityModifier = 1.0f;
    float fDOTTime = 0.0f;
    float fDOT = 0.0f;
    float fFuelPerSecond = 0.0f;
    int32_t nMaxFuelVolume = 3;
    int32_t nFuelType = -1;
    float fFuelPerShot = 0.0f;
    float fStoppingPowerMultiplier = 1.0f;
    float fMeleeStoppingPower = 1.0f;
    float fMeleePenetrationPower = 0.0f; // the data gives no default
    float fPenetrationMultiplier = 1.0f;
    int32_t nAnimSet = 0;
    int32_t nMeleeComboSet = 0;
    int32_t nFinishMoveSet = -1;
    float fMeleeStamina = 10.0f;
    bool bNeedAmmo = true;
    float fMineExplodeRadius = 50.0f;
    float fMineDetectRadius = 10.0f;
    float fMineNpcDamage = 1.0f;
    float fMinePersoDamage = 1.0f;
    float fMineStoppingPower = 1.0f;
    float fMinePenetrationPower = 1.0f;
    int32_t nExplosionSound = -1;
    float fAccurateDisplayTime = 2.0f;
    float fAccurateCursorSpeed = 1.0f;
    float fPercentAccurateShoot = 20.0f;
    float fPercentBadShoot = 30.0f;
    float fCriticDamageMultiplier = 3.0f;
    float fCriticStoppingPowerMultiplier = 3.0f;
    float fRecoilTime = 0.5f;
    float fCriticPenetrationMultiplier = 1.0f;
    SWeapon3DBone aBones[2];
    int32_t nBoneCount = 0; // "Weapon3DBone" entries read
    std::vector<SCompatibleEntry> compatibleModules;
    std::vector<SCompatibleEntry> compatibleAmmunition;
    int32_t anMeleeHitSounds[4] = {-1, -1, -1, -1}; // normal min, normal max, critical min, critical max
};

struct SAmmunitionValues
{
    int32_t nDamageType = 0;
    int32_t nAmmoType = 2;
    int32_t nAmmoCategory = 13;
    float fDamage = 0.0f;
    float fExplosiveDamage = 0.0f;
    float fNoise = 1.0f;
    float fDOTTime = 0.0f;
    float fDOT = 1.0f;
    float fExplosiveRadius = 0.0f;
    float fStoppingPower = 0.0f;
    int32_t nProjectiles = 1;
    float fProjectileSpeed = 4000.0f;
    float fPenetrationPower = 0.0f;
    float fPercentCanBeLoot = 0.0f;
    float fProjectileLength = 0.0f;
    int32_t nFireBone = 0;
    float fAnimalTransformPercent = 100.0f;
    int32_t nPhysicObjects = 0;
    float fDelayTime = 0.0f;
    float fBaitRange = 0.0f;
    float fHealth = 0.0f;
    float fLifeTime = 1.0f;
    int32_t nExplosionSound = 951;
    int32_t nBounceSoundMin = -1;
    int32_t nBounceSoundMax = -1;
};

struct SObjectRecord
{
    std::vector<int32_t> slots;
    std::vector<SSkillRequirement> requiredSkills;
    std::vector<SRepairEntry> repairs;
    int32_t nStartDurability = 0;
    SMaskedLevelRange levels;
    std::vector<int32_t> icons;
    std::vector<SMeshEntry> meshes;
    std::vector<int32_t> textIds;
    std::vector<int32_t> useSounds;
    float fVolume = 0.0f;
    float fTimeToUse = 0.0f;
    SItemFilterList filters;
    std::string sId;
    uint32_t nId = 0;
    int32_t nKind = e_ItemNone;
    int32_t nClass = e_ClassOther;
    SWeaponValues weapon;
    SAmmunitionValues ammunition;
    SGameplayModifier armor;
    SGameplayModifier potion;
    int32_t nModuleType = -1;
    SWeaponModifierValues module;
    bool bNextUseWithoutRelease = false;
    std::string sRewardObject;
    int32_t nRewardObjectIndex = -1;
    uint32_t nBuildingId = 0xFFFFFFFFu; // the building a piece places
    bool bEventItem = false;
    bool bRaidOnly = false;
    // The ground effect of a smouldering item ("Smouldering" "Smoke", true by default): whether its tip smokes.
    bool bGroundEffect = false;
    std::string sPetName;
    // A debug item (kind 16) may stand for a bundle of other items: its "ItemList" entries in file order,
    // resolved by the reference pass (-1 for an unknown name).
    std::vector<SCompatibleEntry> listedItems;
    bool bReferencesResolved = false; // set by the reference pass

    // "NumberOfPhysicObjects" of the ammunition values.
    int32_t GetPhysicObjectCount() const { return ammunition.nPhysicObjects; }
    // The first icon (65536 without one) and the first text id (-1 without one).
    int32_t GetFirstIcon() const;
    int32_t GetFirstTextId() const;
    // The index of the first listed item that resolved, -1 when the list names none.
    int32_t GetFirstListedItem() const;
};

// Fills a default record from one "Object" element; false (with a message) when a required value is
// missing or unreadable, which ends the world description.
bool ReadObjectRecord(SObjectRecord& record, const tinyxml2::XMLElement* pElement);
// Resolves the compatible ammunition and modules, the listed items and the quick-use reward object
// through the game database; unknown names keep -1 and are reported.
void ResolveObjectReferences(SObjectRecord& record);
// True when an entry of the list resolves to an object whose id is the given one.
bool HasCompatibleAmmunition(const SWeaponValues& weapon, uint32_t nObjectId);
bool HasCompatibleModule(const SWeaponValues& weapon, uint32_t nObjectId);
