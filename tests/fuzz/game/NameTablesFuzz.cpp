// The name tables of the data files: every line of the input looked up in every table, as the data readers
// turn an attribute's text into its number.
#include <string>

#include "game/data/database/NameTables.h"
#include "tests/fuzz/FuzzTarget.h"

ROOKFIELD_FUZZ_SEEDS(NameTables)
{
    return {fuzzsupport::TextSeed("AMMO_TYPE_ARROW\nSLOT_PET\ntrue\n0\n1\nNPC_CATEGORY_UNKNOWN\n\n")};
}

ROOKFIELD_FUZZ_TARGET(NameTables)
{
    const std::string sText(reinterpret_cast<const char*>(pData), nSize);
    size_t nStart = 0;
    while (nStart <= sText.size())
    {
        const size_t nEnd = std::min(sText.find('\n', nStart), sText.size());
        const std::string sLine = sText.substr(nStart, nEnd - nStart);
        const char* p = sLine.c_str();
        int64_t nSum = ParseAmmoCategory(p) + ParseAmmoType(p) + ParseBloodType(p) + ParseDamageType(p) +
                       ParseArmorSide(p) + ParseModuleType(p) + ParseNpcCategory(p) + ParseBodyType(p) + ParseSlot(p) +
                       ParseAchievementId(p) + ParseWeaponType(p) + ParseAttackType(p) + ParseCombustible(p) +
                       GetLegacyItemTextId(p) + GetLegacyItemSpriteId(p) + FindWeapon3DBone(p) + (ParseBool(p) ? 1 : 0);
        nSum += HitKindOfAttackType(ParseAttackType(p));
        (void)nSum;
        nStart = nEnd + 1;
    }
    return 0;
}
