// Name tables, the text to boolean rule, weapon bones and string ids.
#include "../DataTestSupport.h"
#include "game/data/database/NameTables.h"
#include "game/data/database/StringId.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using datatest::CMessages;

TEST(NameTables, LookupsMissingTextsAndUnknownTexts)
{
    using Parse = int32_t (*)(const char*);
    // A row without a message demands silence, one with a message exactly that text. The fallback
    // belongs to the parser: an unknown slot gives 32, an unknown achievement -1. Null and unknown
    // may differ too: ParseBodyType answers null with 6 and no message, but "GIANT_MAN" with 0 and
    // a message. Case counts for the ammo types, where "ammo_type_arrow" is unknown and gives 2.
    const struct
    {
        Parse pfn;
        const char* pText;
        int32_t nExpected;
        const char* pMessage; // null: silent
    } cases[] = {
        {ParseDamageType, "DAMAGE_TYPE_GLUE", 5, nullptr},
        {ParseDamageType, "DAMAGE_TYPE_FIRE", 0, "XML sprite not found : DAMAGE_TYPE_FIRE"},
        {ParseSlot, "SLOT_PET", 14, nullptr},
        {ParseSlot, "SLOT_HANDS", 32, "XML sprite not found : SLOT_HANDS"},
        {ParseBodyType, nullptr, 6, nullptr},
        {ParseBodyType, "GIANT_MAN", 0, "XML CharacterType unknown : GIANT_MAN"},
        {ParseBodyType, "THIN_WOMAN", 5, nullptr},
        {ParseAttackType, nullptr, 1, nullptr},
        {ParseAttackType, "ALIEN_TRANSFORM", 2, nullptr},
        {ParseAmmoType, "amm0_type_arrow", 2, "XML ammoType not found : amm0_type_arrow"},
        {ParseAmmoType, "ammo_type_arrow", 2, "XML ammoType not found : ammo_type_arrow"},
        {ParseAmmoType, "AMMO_TYPE_ARROW", 0, nullptr},
        {ParseAmmoCategory, nullptr, 13, nullptr},
        {ParseAmmoCategory, "AMMO_CATEGORY_WOODEN_FULL_SILEX", 12, nullptr},
        {ParseBloodType, "alien", 1, nullptr},
        {ParseBloodType, "green", 0, "bloodType not found : green"},
        {ParseArmorSide, "ARMOR_LEFT", 2, nullptr},
        {ParseModuleType, nullptr, -1, nullptr},
        {ParseModuleType, "MODULE_SUPPRESSOR", 4, nullptr},
        {ParseNpcCategory, "NPC_CATEGORY_ZOMBIE_BEAR", 20, nullptr},
        {ParseNpcCategory, "NPC_CATEGORY_DRAGON", 27, "XML NpcCategory unknown : NPC_CATEGORY_DRAGON"},
        {ParseAchievementId, "ACHIEV_ID_PICKLOCK_X_TIMES", 48, nullptr},
        {ParseAchievementId, "ACHIEV_ID_NONE", -1, "XML achievement name unknown : ACHIEV_ID_NONE"},
        {ParseWeaponType, "WEAPON_TYPE_JAVELIN", 16, nullptr},
        {ParseCombustible, "COMBUSTIBLE_ACID", 6, nullptr},
        {ParseCombustible, nullptr, -1, nullptr},
        {GetLegacyItemTextId, "ID_WEAPON_HANDGUN_02", 0x102580E, nullptr},
        {GetLegacyItemTextId, "ID_ARMOR_ARMS_01", 0x1025814, nullptr},
        {GetLegacyItemTextId, "ID_UNKNOWN", -1, nullptr},
        {GetLegacyItemSpriteId, "ID_TOOL_PICKLOCK_01", 0x1010F, nullptr},
        {GetLegacyItemSpriteId, "ID_UNKNOWN", 0x10000, nullptr},
    };
    for (const auto& c : cases)
    {
        // Made anew for each row, so a message of one row cannot be counted for the next.
        CMessages messages;
        EXPECT_EQ(c.pfn(c.pText), c.nExpected) << (c.pText ? c.pText : "null");
        if (c.pMessage)
            EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.pMessage});
        else
            EXPECT_TRUE(messages.Texts().empty()) << (c.pText ? c.pText : "null");
    }
    // A missing attack type is read as 1 and so gives hit kind 33. The kinds are no plain offset
    // from the type: 0 gives 32, but 2 gives 44.
    EXPECT_EQ(HitKindOfAttackType(ParseAttackType(nullptr)), 33);
    EXPECT_EQ(HitKindOfAttackType(0), 32);
    EXPECT_EQ(HitKindOfAttackType(2), 44);
}

TEST(NameTables, ParseBool)
{
    // A leading "1" is enough whatever follows, so "10" is true and "01" false. The word "true"
    // must match whole and in lower case, and null counts as false.
    const struct
    {
        const char* pText;
        bool bExpected;
    } cases[] = {{"1", true},     {"10", true},    {"0", false},     {"01", false}, {"yes", false},
                 {"true", true},  {"truex", false}, {"True", false}, {"false", false}, {"", false},
                 {nullptr, false}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseBool(c.pText), c.bExpected) << (c.pText ? c.pText : "null");
}

TEST(NameTables, WeaponBones)
{
    CMessages messages;
    EXPECT_EQ(FindWeapon3DBone("SK_Weapon_Slot_Leg_R"), 7);
    EXPECT_EQ(FindWeapon3DBone("SK_Weapon_Slot_Belt_L"), 2);
    // Checked before the failing lookups below, which add their messages to the same list.
    EXPECT_TRUE(messages.Texts().empty());
    // The name differs from a known one only in case, yet it is not found: the answer is 0, with a
    // message.
    EXPECT_EQ(FindWeapon3DBone("sk_weapon_slot_back_l"), 0);
    EXPECT_EQ(messages.Last(), "Weapon3DBone name non reconnu : sk_weapon_slot_back_l");
    EXPECT_EQ(FindWeapon3DBone(nullptr), 0);
    EXPECT_EQ(messages.Last(), "Weapon3DBone name inexistant");
    EXPECT_STREQ(GetWeapon3DBoneName(5), "SK_Weapon_Slot_Chest_R");
    // Indices 8 and -1 both give this bone's name and not null.
    EXPECT_STREQ(GetWeapon3DBoneName(8), "SK_Weapon_Slot_Back_L");
    EXPECT_STREQ(GetWeapon3DBoneName(-1), "SK_Weapon_Slot_Back_L");
}

TEST(StringId, BytesAreSignExtended)
{
    // One step multiplies the hash by 33 and XORs the byte in, starting from 5381: 5381 * 33 is
    // 0x2B5A5, and XOR with 'a' (0x61) gives 0x2B5C4.
    EXPECT_EQ(HashStringId("a"), (5381u * 33u) ^ 'a');
    // 0xE9 is taken as -23: XOR with 0xFFFFFFE9, not with 0xE9.
    EXPECT_EQ(HashStringId("\xE9"), (5381u * 33u) ^ 0xFFFFFFE9u);
    // The second byte is -1, which flips all 32 bits of the running hash; taken as 0xFF it would
    // flip only the lowest eight.
    EXPECT_EQ(HashStringId("x\xFF"), (((5381u * 33u) ^ 'x') * 33u) ^ 0xFFFFFFFFu);
}
} // namespace
