/*
 * Turns texts into the numbers that records store. Each enumerated parser hands its own constant
 * table to one shared linear search, so the order of names in a table is the numbering itself, and
 * moving an entry renumbers those after it. The fallback numbers and the message sit in the table,
 * which lets the search stay the same for every kind. Legacy items and weapon bones have searches
 * of their own, the first comparing names and the second comparing hashes. The tables are
 * compile-time constants and need no set-up call; only the bone hashes are computed at run time,
 * on first use.
 */
#include "game/data/database/NameTables.h"

#include "game/data/database/DataMessage.h"
#include "game/data/database/StringId.h"

#include <cstring>
#include <initializer_list>
#include <iterator>

namespace
{
// N must equal the number of names written. More names than N do not compile, but fewer leave null
// pointers at the end of the array, and Lookup would pass those to strcmp.
template <size_t N>
struct SNameTable
{
    const char* aNames[N];
    // Returned for a null text. It is separate from nNotFound because a table may treat an absent
    // text differently from an unknown one, as kBodyTypes does.
    int32_t nMissing;
    int32_t nNotFound;
    const char* pMessage; // with the text; null: silent
};

template <size_t N>
int32_t Lookup(const SNameTable<N>& table, const char* pText)
{
    // Tested before the loop because strcmp cannot take a null pointer; it also keeps an absent
    // text out of the message below.
    if (!pText)
        return table.nMissing;
    // The first exact match wins and its position is the result: "AMMO_TYPE_JAVELIN" in kAmmoTypes
    // fails at 0, 1 and 2 and returns 3.
    for (size_t i = 0; i < N; ++i)
        if (std::strcmp(table.aNames[i], pText) == 0)
            return static_cast<int32_t>(i);
    if (table.pMessage)
        DataMessage(table.pMessage, pText);
    return table.nNotFound;
}

// The fallback 13 is the position of AMMO_CATEGORY_UNKNOWN, so an unrecognised text gives the same
// number as that name written out. A category inserted before it moves it to 14, and both fallback
// values must follow.
constexpr SNameTable<14> kAmmoCategories = {
    {"AMMO_CATEGORY_LEAD", "AMMO_CATEGORY_SILVER", "AMMO_CATEGORY_STEEL", "AMMO_CATEGORY_PLATINE",
     "AMMO_CATEGORY_LEAD_POINTED", "AMMO_CATEGORY_SILVER_POINTED", "AMMO_CATEGORY_STEEL_POINTED",
     "AMMO_CATEGORY_PLATINE_POINTED", "AMMO_CATEGORY_WOODEN", "AMMO_CATEGORY_WOODEN_BROADHEAD",
     "AMMO_CATEGORY_WOODEN_FEATHER", "AMMO_CATEGORY_WOODEN_FULL", "AMMO_CATEGORY_WOODEN_FULL_SILEX",
     "AMMO_CATEGORY_UNKNOWN"},
    13, 13, "XML AmmoCategory unknown : %s"};

// The fallback 2 is AMMO_TYPE_BULLET, a real type, so a caller cannot tell an absent or misspelt
// text from a bullet by the number alone.
constexpr SNameTable<7> kAmmoTypes = {{"AMMO_TYPE_ARROW", "AMMO_TYPE_BOLT", "AMMO_TYPE_BULLET", "AMMO_TYPE_JAVELIN",
                                       "AMMO_TYPE_ALIEN_TRANSFORM", "AMMO_TYPE_GRENADE", "AMMO_TYPE_BAIT"},
                                      2, 2, "XML ammoType not found : %s"};

// These names are lower case and matched as such: "alien" gives 1, while "Alien" is reported and
// gives 0, the same as "normal".
constexpr SNameTable<2> kBloodTypes = {{"normal", "alien"}, 0, 0, "bloodType not found : %s"};

constexpr SNameTable<6> kDamageTypes = {{"DAMAGE_TYPE_NORMAL", "DAMAGE_TYPE_INCENDIARY", "DAMAGE_TYPE_ACID",
                                         "DAMAGE_TYPE_EXPLOSIVE", "DAMAGE_TYPE_POISON", "DAMAGE_TYPE_GLUE"},
                                        0, 0, "XML sprite not found : %s"};

constexpr SNameTable<3> kArmorSides = {{"ARMOR_SIDE_NONE", "ARMOR_RIGHT", "ARMOR_LEFT"}, 0, 0,
                                       "XML CharacterType unknown : %s"};

// Position 0 is a real module here, so the fallback is -1. A caller has to test for it before
// using the result as an index.
constexpr SNameTable<5> kModuleTypes = {
    {"MODULE_SHOULDER", "MODULE_GRIP", "MODULE_SIGHT", "MODULE_MAGAZINE", "MODULE_SUPPRESSOR"}, -1, -1,
    "XML ModuleType unknown : %s"};

// As with the ammo categories, the fallback 27 is the position of the last name,
// NPC_CATEGORY_UNKNOWN. It has to stay last, or the two 27s have to change with it.
constexpr SNameTable<28> kNpcCategories = {
    {"NPC_CATEGORY_ZOMBIE_STALKER",    "NPC_CATEGORY_ZOMBIE_HALF",      "NPC_CATEGORY_ZOMBIE_NUDE",
     "NPC_CATEGORY_ZOMBIE_CARNAVAL_KING", "NPC_CATEGORY_ZOMBIE_BOMBER", "NPC_CATEGORY_ZOMBIE_ACID_SPITTER",
     "NPC_CATEGORY_ZOMBIE_ROTTWEILER", "NPC_CATEGORY_LIVING_ROTTWEILER", "NPC_CATEGORY_ZOMBIE_COYOTE",
     "NPC_CATEGORY_LIVING_TURTLE",     "NPC_CATEGORY_ZOMBIE_TURTLE",    "NPC_CATEGORY_LIVING_CROW",
     "NPC_CATEGORY_ZOMBIE_CROW",       "NPC_CATEGORY_LIVING_DEER",      "NPC_CATEGORY_ZOMBIE_DEER",
     "NPC_CATEGORY_LIVING_PELICAN",    "NPC_CATEGORY_ZOMBIE_PELICAN",   "NPC_CATEGORY_LIVING_CROCODILE",
     "NPC_CATEGORY_ZOMBIE_CROCODILE",  "NPC_CATEGORY_LIVING_BEAR",      "NPC_CATEGORY_ZOMBIE_BEAR",
     "NPC_CATEGORY_LIVING_TURKEY",     "NPC_CATEGORY_ZOMBIE_TURKEY",    "NPC_CATEGORY_LIVING_PIG",
     "NPC_CATEGORY_ZOMBIE_PIG",        "NPC_CATEGORY_LIVING_RABBIT",    "NPC_CATEGORY_ZOMBIE_RABBIT",
     "NPC_CATEGORY_UNKNOWN"},
    27, 27, "XML NpcCategory unknown : %s"};

// The one table whose two fallbacks differ: a null text gives 6, one past the last body type,
// while an unrecognised text is reported and becomes 0, MEDIUM_MAN.
constexpr SNameTable<6> kBodyTypes = {
    {"MEDIUM_MAN", "FAT_MAN", "THIN_MAN", "MEDIUM_WOMAN", "FAT_WOMAN", "THIN_WOMAN"}, 6, 0,
    "XML CharacterType unknown : %s"};

// The names fill 0 to 14, and the fallback is kSlotCapacity, 32, which lies outside them. Names
// can therefore be added at the end without colliding with it, as long as there are no more than
// 32.
constexpr SNameTable<15> kSlots = {
    {"SLOT_ARMOR_FACE", "SLOT_ARMOR_HEAD", "SLOT_ARMOR_HELMET", "SLOT_ARMOR_LEFT_ARM", "SLOT_ARMOR_RIGHT_ARM",
     "SLOT_ARMOR_LEFT_LEG", "SLOT_ARMOR_RIGHT_LEG", "SLOT_ARMOR_CHEST", "SLOT_BACKPACK", "SLOT_WEAPON_01",
     "SLOT_WEAPON_02", "SLOT_WEAPON_GRENADE", "SLOT_AMMO_01", "SLOT_AMMO_02", "SLOT_PET"},
    kSlotCapacity, kSlotCapacity, "XML sprite not found : %s"};

constexpr SNameTable<49> kAchievements = {
    {"ACHIEV_ID_FINISH_FIRST_BARSK_CHALLENGE_INTACT", "ACHIEV_ID_FINISH_HALF_BARSK_CHALLENGE_INTACT",
     "ACHIEV_ID_FINISH_ALL_BARSK_CHALLENGE_INTACT", "ACHIEV_ID_PLAYER_REACH_MAX_LEVEL",
     "ACHIEV_ID_KILL_X_HUMANOID_ZOMBIES", "ACHIEV_ID_KILL_X_ANIMALS_ZOMBIES_EACH_SPECIES",
     "ACHIEV_ID_KILL_X_NIGHT_ZOMBIES", "ACHIEV_ID_FINISH_ALL_ELITES_QUESTS", "ACHIEV_ID_KILL_X_ENEMIES",
     "ACHIEV_ID_X_CRITICAL_STRIKES", "ACHIEV_ID_KILL_X_ZOMBIES_WITH_SILVER_AMMO",
     "ACHIEV_ID_KILL_X_ZOMBIES_WITH_SILEX_AMMO", "ACHIEV_ID_FIRST_CHARGED_ATTACK",
     "ACHIEV_ID_KILL_2_ENEMIES_WITH_MELEE_ATTACK", "ACHIEV_ID_KILL_2_ZOMBIES_WITH_1_ARROW",
     "ACHIEV_ID_KILL_X_ZOMBIES_WITH_TRAPS", "ACHIEV_ID_KILL_X_ZOMBIES_IN_LAST_STAND",
     "ACHIEV_ID_KILL_X_ZOMBIES_WITH_BOMBER_EXPLOS", "ACHIEV_ID_MAX_ALL_SURVIVOR_PERKS",
     "ACHIEV_ID_MAX_ALL_WEAPON_PERKS", "ACHIEV_ID_MAX_ALL_STAMINA_PERKS", "ACHIEV_ID_MAX_ALL_SKILL_PERKS",
     "ACHIEV_ID_MAX_ALL_DANGER_PERKS", "ACHIEV_ID_CAMP_REACH_LEVEL_MAX", "ACHIEV_ID_COOK_ALL_RECIPES",
     "ACHIEV_ID_CRAFT_ALL_POTIONS", "ACHIEV_ID_CRAFT_ALL_ARMORS", "ACHIEV_ID_CRAFT_ALL_WEAPONS",
     "ACHIEV_ID_FINISH_FIRST_RAID_COOP", "ACHIEV_ID_FINISH_X_RAIDS_COOP",
     "ACHIEV_ID_FINISH_ONE_BARSK_CHALLENGE_COOP", "ACHIEV_ID_FIRST_AVATAR_CUSTOMIZATION",
     "ACHIEV_ID_HELP_X_TIMES_ALLY_IN_LAST_STAND", "ACHIEV_ID_GIVE_RESSOURCE_TO_ALLY_ONCE",
     "ACHIEV_ID_JOIN_A_PUBLIC_CAMP", "ACHIEV_ID_ENTER_BARSK_BUNKER_ONCE", "ACHIEV_ID_COLLECT_ALL_PLANTS_TYPE",
     "ACHIEV_ID_MEET_EVERY_NPC", "ACHIEV_ID_UPGRADE_ONE_WEAPON_WITH_MODULE",
     "ACHIEV_ID_UPGRADE_X_WEAPONS_WITH_MODULES", "ACHIEV_ID_FINISH_ALL_QUESTS_EVENTS",
     "ACHIEV_ID_CRAFT_FIRST_POTION", "ACHIEV_ID_FINISH_ALL_NPC_QUESTS", "ACHIEV_ID_USE_X_POTIONS",
     "ACHIEV_ID_WEAR_THE_JESTER_HAT", "ACHIEV_ID_TRIGGER_CAR_ALARM_WITH_TRASHBIN", "ACHIEV_ID_WEAR_PET_ONCE",
     "ACHIEV_ID_FIRST_PICK_LOCK", "ACHIEV_ID_PICKLOCK_X_TIMES"},
    -1, -1, "XML achievement name unknown : %s"};

// Spelling counts as it stands in the table: "WEAPON_TYPE_CROSBOW" gives 8, while the same text
// with a double S is reported and gives -1.
constexpr SNameTable<17> kWeaponTypes = {
    {"WEAPON_TYPE_MELEE", "WEAPON_TYPE_GUN_AIR", "WEAPON_TYPE_GUN_BULLET", "WEAPON_TYPE_SMG_AIR",
     "WEAPON_TYPE_SMG_BULLET", "WEAPON_TYPE_RIFLE_AIR", "WEAPON_TYPE_RIFLE_BULLET", "WEAPON_TYPE_SHOTGUN",
     "WEAPON_TYPE_CROSBOW", "WEAPON_TYPE_LONGBOW", "WEAPON_TYPE_BOOMERANG", "WEAPON_TYPE_CHAINSAW",
     "WEAPON_TYPE_FLAMETHROWER", "WEAPON_TYPE_GRENADE", "WEAPON_TYPE_BAIT", "WEAPON_TYPE_LANDMINE",
     "WEAPON_TYPE_JAVELIN"},
    -1, -1, "XML WeaponType unknown : %s"};

// HitKindOfAttackType switches on these positions, so a change of order here must be carried over
// there. The fallback 1 is GLUE.
constexpr SNameTable<3> kAttackTypes = {{"ACID", "GLUE", "ALIEN_TRANSFORM"}, 1, 1, "XML AttackType unknown : %s"};

constexpr SNameTable<7> kCombustibles = {
    {"COMBUSTIBLE_FUEL", "COMBUSTIBLE_AIR", "COMBUSTIBLE_GAS", "COMBUSTIBLE_ALCOHOL", "COMBUSTIBLE_WATER",
     "COMBUSTIBLE_ELECTRICITY", "COMBUSTIBLE_ACID"},
    -1, -1, "XML combustible name not found : %s"};

// One row serves both legacy getters, so a name added here gets its text id and its sprite id
// together.
struct SLegacyItem
{
    const char* pName;
    int32_t nTextId;
    int32_t nSpriteId;
};
// Ids need not be unique: both handgun names carry text id 0x102580E. Many rows hold 0x10000 as
// their sprite, the same value as kNoSpriteId, so they have no icon of their own.
constexpr SLegacyItem kLegacyItems[] = {
    {"ID_SKILL_RIFLE_EXPERT", 0x1025807, 0x10000},     {"ID_SKILL_HANDGUN_EXPERT", 0x1025808, 0x10000},
    {"ID_SKILL_RIFLE_CRAFTING", 0x1025809, 0x10000},   {"ID_SKILL_POULTICE_CRAFTING", 0x102580A, 0x10000},
    {"ID_SKILL_MEDIKIT_CRAFTING", 0x102580B, 0x10000}, {"ID_SKILL_PICKLOCK_EXPERT", 0x102580C, 0x10000},
    {"ID_WEAPON_RIFLE_01", 0x102580D, 0x10230},        {"ID_WEAPON_HANDGUN_01", 0x102580E, 0x10224},
    {"ID_WEAPON_HANDGUN_02", 0x102580E, 0x10224},      {"ID_MODULE_SUPPRESSOR_01", 0x102580F, 0x10000},
    {"ID_AMMO_8MMCARTRIDGE_01", 0x1025810, 0x10000},   {"ID_MATERIAL_GUNPOWDER_01", 0x1025811, 0x10000},
    {"ID_WEAPON_BOMB_01", 0x1025812, 0x10000},         {"ID_HEAL_MEDIKIT_01", 0x1025813, 0x1010D},
    {"ID_TOOL_SCREWDRIVER_01", 0x1025814, 0x1010F},    {"ID_BACKPACK_01", 0x1025815, 0x10000},
    {"ID_LIGHT_01", 0x1025816, 0x10000},               {"ID_TOOL_PICKLOCK_01", 0x1025817, 0x1010F},
    {"ID_ARMOR_ARMS_01", 0x1025814, 0x10000},          {"ID_MATERIAL_WOOD_01", 0x1025818, 0x1010B},
    {"ID_MATERIAL_IRON_01", 0x1025819, 0x1010C},       {"ID_MATERIAL_COPPER_01", 0x102581A, 0x10000},
    {"ID_MATERIAL_CHARCOAL_01", 0x102581B, 0x10000},   {"ID_MATERIAL_SALTPETER_01", 0x102581C, 0x10000},
    {"ID_MATERIAL_SULFUR_01", 0x102581D, 0x10000},     {"ID_WEAPON_MOLOTOV_01", 0x102581E, 0x10000},
    {"ID_MATERIAL_FABRIC_01", 0x102581F, 0x1010E},     {"ID_FOOD_BELLADONNA_01", 0x1025820, 0x10000},
    {"ID_MATERIAL_FLINT_01", 0x1025821, 0x10000},
};

// Returns a pointer into the constant table, which stays valid for the whole run and must not be
// freed; null for a null or unlisted name.
const SLegacyItem* FindLegacyItem(const char* pText)
{
    if (pText)
        for (const SLegacyItem& item : kLegacyItems)
            if (std::strcmp(item.pName, pText) == 0)
                return &item;
    return nullptr;
}

// The position is the bone index that FindWeapon3DBone returns and GetWeapon3DBoneName takes, so
// the order must hold for both directions to agree.
constexpr const char* kWeaponBones[kWeaponBoneCount] = {
    "SK_Weapon_Slot_Back_L",  "SK_Weapon_Slot_Back_R",  "SK_Weapon_Slot_Belt_L", "SK_Weapon_Slot_Belt_R",
    "SK_Weapon_Slot_Chest_L", "SK_Weapon_Slot_Chest_R", "SK_Weapon_Slot_Leg_L",  "SK_Weapon_Slot_Leg_R"};
} // namespace

int32_t ParseAmmoCategory(const char* pText) { return Lookup(kAmmoCategories, pText); }
int32_t ParseAmmoType(const char* pText) { return Lookup(kAmmoTypes, pText); }
int32_t ParseBloodType(const char* pText) { return Lookup(kBloodTypes, pText); }
int32_t ParseDamageType(const char* pText) { return Lookup(kDamageTypes, pText); }
int32_t ParseArmorSide(const char* pText) { return Lookup(kArmorSides, pText); }
int32_t ParseModuleType(const char* pText) { return Lookup(kModuleTypes, pText); }
int32_t ParseNpcCategory(const char* pText) { return Lookup(kNpcCategories, pText); }
int32_t ParseBodyType(const char* pText) { return Lookup(kBodyTypes, pText); }
int32_t ParseSlot(const char* pText) { return Lookup(kSlots, pText); }
int32_t ParseAchievementId(const char* pText) { return Lookup(kAchievements, pText); }
int32_t ParseWeaponType(const char* pText) { return Lookup(kWeaponTypes, pText); }
int32_t ParseAttackType(const char* pText) { return Lookup(kAttackTypes, pText); }
int32_t ParseCombustible(const char* pText) { return Lookup(kCombustibles, pText); }

int32_t GetLegacyItemTextId(const char* pText)
{
    const SLegacyItem* pItem = FindLegacyItem(pText);
    return pItem ? pItem->nTextId : -1;
}

// A result of kNoSpriteId does not prove the name is unlisted, since listed rows such as
// ID_BACKPACK_01 hold that value too. The text id getter does tell them apart, with -1.
int32_t GetLegacyItemSpriteId(const char* pText)
{
    const SLegacyItem* pItem = FindLegacyItem(pText);
    return pItem ? pItem->nSpriteId : kNoSpriteId;
}

int32_t HitKindOfAttackType(int32_t nAttackType)
{
    switch (nAttackType)
    {
    case 0:
        return 32;
    case 2:
        return 44;
    // Covers 1 as well as anything out of range. An unrecognised attack text therefore ends here
    // too: ParseAttackType gives 1, and 1 gives 33.
    default:
        return 33;
    }
}

bool ParseBool(const char* pText)
{
    if (!pText)
        return false;
    // Only the first character is looked at for digits, so "10" is true and "0.5" is false. Words
    // need the exact lower-case form: "True" is false.
    if (pText[0] == '0')
        return false;
    if (pText[0] == '1')
        return true;
    return std::strcmp(pText, "true") == 0;
}

int32_t FindWeapon3DBone(const char* pName)
{
    // Each bone name's id, computed the first time the table is searched.
    static const auto s_aIds = [] {
        struct SIds
        {
            uint32_t a[kWeaponBoneCount];
        } ids{};
        for (int i = 0; i < kWeaponBoneCount; ++i)
            ids.a[i] = HashStringId(kWeaponBones[i]);
        return ids;
    }();
    // HashStringId accepts null and would return 5381, so null is caught here to get its own
    // message instead of being searched for.
    if (!pName)
    {
        DataMessage("Weapon3DBone name inexistant");
        return 0;
    }
    const uint32_t nId = HashStringId(pName);
    for (int i = 0; i < kWeaponBoneCount; ++i)
        if (s_aIds.a[i] == nId)
            return i;
    // The 0 returned after this message is also the index of SK_Weapon_Slot_Back_L, so the caller
    // sees a valid bone and only the message shows the miss.
    DataMessage("Weapon3DBone name non reconnu : %s", pName);
    return 0;
}

const char* GetWeapon3DBoneName(int32_t nIndex)
{
    // Out-of-range indices are replaced before the array is read: -1 and 8 both give
    // "SK_Weapon_Slot_Back_L".
    return kWeaponBones[nIndex >= 0 && nIndex < kWeaponBoneCount ? nIndex : 0];
}
