#pragma once
// The fixed name tables of the data files: enumerated values named by text ("AMMO_TYPE_ARROW", "SLOT_PET")
// turned into the numbers the records store (a text's number is its position in its table), the text to
// boolean rule of the readers, the legacy item tables and the weapon bone names. Lookups are exact and
// case-sensitive. A text that a table lacks gives the table's not-found value, with its data message where
// the table has one; a missing text (null) gives the table's missing value silently.
#include <cstdint>

int32_t ParseAmmoCategory(const char* pText);   // 14 entries; missing and unknown 13
int32_t ParseAmmoType(const char* pText);       // 7 entries; missing and unknown 2
int32_t ParseBloodType(const char* pText);      // 2 entries; missing and unknown 0
int32_t ParseDamageType(const char* pText);     // 6 entries; missing and unknown 0
int32_t ParseArmorSide(const char* pText);      // 3 entries; missing and unknown 0
int32_t ParseModuleType(const char* pText);     // 5 entries; missing and unknown -1
int32_t ParseNpcCategory(const char* pText);    // 28 entries; missing and unknown 27
int32_t ParseBodyType(const char* pText);       // 6 entries; missing 6 (no type), unknown 0
int32_t ParseSlot(const char* pText);           // 15 entries; missing and unknown 32 (the table's capacity)
int32_t ParseAchievementId(const char* pText);  // 49 entries; missing and unknown -1
int32_t ParseWeaponType(const char* pText);     // 17 entries; missing and unknown -1
int32_t ParseAttackType(const char* pText);     // 3 entries; missing and unknown 1
int32_t ParseCombustible(const char* pText);    // 7 entries; missing and unknown -1
// The legacy item tables (29 names): packed text id, -1 for another name; packed sprite id, 0x10000 (no
// icon) for another name. Silent.
int32_t GetLegacyItemTextId(const char* pText);
int32_t GetLegacyItemSpriteId(const char* pText);

constexpr int kSlotCapacity = 32;
constexpr int32_t kNoSpriteId = 0x10000;

// Hit kinds of the attack effect types: 0 (acid) 32, 1 (glue) 33, 2 (alien transform) 44; 33 outside.
int32_t HitKindOfAttackType(int32_t nAttackType);

// A text beginning with '0' is false, with '1' true; otherwise true only for exactly "true". A missing
// text is false.
bool ParseBool(const char* pText);

// Weapon bones: index of the bone whose name has the same HashStringId; 0 with a message for a null or
// unknown name.
constexpr int kWeaponBoneCount = 8;
int32_t FindWeapon3DBone(const char* pName);
// The bone's name; bone 0's for an index outside 0 to 7.
const char* GetWeapon3DBoneName(int32_t nIndex);
