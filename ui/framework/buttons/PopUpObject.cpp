/*
 * Builds an item's tooltip as a fixed array of label-and-value lines, then measures, places and
 * draws them. SetItem and SetRecord choose the item and its owner; Rebuild empties the array and
 * refills it from the item's record, sending weapons, ammunition, modules, armour and potions to
 * their own builders. The builders append at m_nLineCount and stop at kMaxLines, so the order of
 * the calls is the order on screen. LayoutLines ends a rebuild by measuring and placing. Draw
 * rebuilds before it paints, so the lines on screen reflect the owner and the stack as they are in
 * that frame.
 */
#include "ui/framework/buttons/PopUpObject.h"

#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/data/items/ItemRecords.h"
#include "game/data/characters/GameLevels.h"
#include "game/entities/items/Inventory.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/Menu.h"
#include "engine/foundation/resources/FontIds.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace
{
// Null stands for "no such record": a negative index, one past the table, or game data that is not
// there. Callers can therefore pass -1 or a stored index without checking it first.
const SObjectRecord* TooltipRecord(int32_t nIndex)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData && nIndex >= 0 && nIndex < pData->GetObjectCount() ? pData->GetObjectRecord(nIndex) : nullptr;
}

// The bonus block's seven values and their labels, in the order they are listed; the sixth (a stopping
// power factor, 1 by default) has one decimal.
struct SBonusValue
{
    int32_t nTextId;
    // A pointer to member, so one loop in AddBonusBlockLines can read these fields from whichever
    // block it is given.
    float SGameplayModifier::*pValue;
    // The value that means "no bonus": a field equal to it adds no line.
    float fDefault;
    // Goes to snprintf with a single double, so it must hold exactly one floating-point
    // conversion.
    const char* pFormat;
};
// One source shared by the pop-ups, not one for each; null leaves the stat bonus lines out.
CPopUpObject::StatInfoSource s_pfnStatInfo = nullptr; // main thread
constexpr int32_t kPlainCapacity = 64; // glyphs of a plain-text label, the terminator included

const SBonusValue kBonusValues[] = {
    {0x102006E, &SGameplayModifier::fEffectTime, 0.0f, "%.0f"},
    {0x102006F, &SGameplayModifier::fCooldownTime, 0.0f, "%.0f"},
    {0x1020074, &SGameplayModifier::fHeal, 0.0f, "%.0f"},
    {0x1020075, &SGameplayModifier::fReviveHealth, 0.0f, "%.0f"},
    {0x1020077, &SGameplayModifier::fStoppingPower, 1.0f, "%.1f"},
    {0x1020071, &SGameplayModifier::fThirstDuration, 0.0f, "%.0f"},
    {0x1020072, &SGameplayModifier::fHungerDuration, 0.0f, "%.0f"},
};

// The modifier block's lines: each factor against 1.0, in percent form.
struct SModifierValue
{
    int32_t nTextId;
    float SWeaponModifierValues::*pValue;
};
const SModifierValue kModifierValues[] = {
    {0x1020064, &SWeaponModifierValues::fMeleeDamageMultiplier},
    {0x1020033, &SWeaponModifierValues::fFireDamageMultiplier},
    {0x102006B, &SWeaponModifierValues::fNoiseMultiplier},
    {0x1020035, &SWeaponModifierValues::fDeploymentTimeMultiplier},
    {0x1020036, &SWeaponModifierValues::fFireRateMultiplier},
};
// Apart from the first table because the magazine line, an addition and not a factor, is listed
// between the two.
const SModifierValue kModifierValuesAfterMagazine[] = {
    {0x1020038, &SWeaponModifierValues::fReloadingTimeMultiplier},
    {0x1020065, &SWeaponModifierValues::fDurabilityMultiplier},
    {0x102006C, &SWeaponModifierValues::fStoppingPowerMultiplier},
    {0x1020066, &SWeaponModifierValues::fMeleeStoppingPowerMultiplier},
    {0x102006D, &SWeaponModifierValues::fPenetrationPowerMultiplier},
};
// Listed after the automatic fire label, which is a flag and so cannot be an entry of a factor
// table.
const SModifierValue kModifierValuesAfterFlag[] = {
    {0x102005C, &SWeaponModifierValues::fDisplayTimeMultiplier},
    {0x1020060, &SWeaponModifierValues::fCriticDamageMultiplier},
    {0x1020061, &SWeaponModifierValues::fCriticStoppingPowerMultiplier},
    {0x1020062, &SWeaponModifierValues::fCriticPenetrationMultiplier},
};
} // namespace

// The text and colours handed to the base are not what shows: Draw is overridden and paints the
// lines itself.
CPopUpObject::CPopUpObject(CEIHM_Button* pOwner)
    : CEIHM_ButtonPopUp(kPopUpText, kTextColour, int32_t(kDefaultFontId), kTextSize, pOwner, 0xFF000000u, e_PopUpSide_Right)
{
    // DrawLinesAt paints the panel behind the lines, so the base's background is turned off.
    m_bDrawBackground = false;
    m_fFadeInTime = kFadeTime;
    m_fFadeOutTime = kFadeTime;
    // A pop-up may be made without a button; it then has no partner to link.
    if (pOwner)
        pOwner->LinkPartner(this);
    ClearTooltipLines();
}

// Resets the previous item before the checks, so a missing owner, a missing inventory or a stale
// handle leaves record index -1, on which Draw returns at once.
void CPopUpObject::SetItem(const IItemTooltipOwner* pOwner, const SInventory* pInventory, int32_t nHandle)
{
    m_pOwnerCharacter = pOwner;
    m_pInventory = pInventory;
    m_nSlot = nHandle;
    m_nLineCount = 0;
    m_bLaidOut = false;
    m_nRecordIndex = -1;
    if (!pOwner || !pInventory || nHandle == -1)
        return;
    const SItemStack* pStack = pInventory->GetItem(nHandle);
    if (!pStack)
        return;
    // The definition index is kept rather than the record's pointer; Rebuild looks the record up
    // again by it.
    m_nRecordIndex = pStack->nDefinition;
    const SObjectRecord* pRecord = TooltipRecord(m_nRecordIndex);
    // -1 means no description. The record still counts as the current item, and Draw builds its
    // other lines.
    m_nFirstText = -1;
    if (pRecord && !pRecord->textIds.empty() && pRecord->textIds.front() >= 0)
    {
        m_nFirstText = pRecord->textIds.front();
        Rebuild();
    }
}

// Shows a definition with no stack behind it.
void CPopUpObject::SetRecord(const IItemTooltipOwner* pOwner, int32_t nRecord)
{
    if (!pOwner)
        return;
    m_pOwnerCharacter = pOwner;
    // With no inventory and no handle, TooltipAmmunition falls back to the weapon's first
    // compatible ammunition, the weapon query is for the record alone, and a mine gets no damage
    // or radius line.
    m_pInventory = nullptr;
    m_nSlot = -1;
    m_nRecordIndex = nRecord;
    m_nLineCount = 0;
    m_bLaidOut = false;
    const SObjectRecord* pRecord = TooltipRecord(nRecord);
    m_nFirstText = -1;
    if (pRecord && !pRecord->textIds.empty() && pRecord->textIds.front() >= 0)
    {
        m_nFirstText = pRecord->textIds.front();
        Rebuild();
    }
}

// Dropping the owner is what keeps Draw from building the lines again on the next frame.
void CPopUpObject::Clear()
{
    m_nSlot = -1;
    m_pOwnerCharacter = nullptr;
    m_pInventory = nullptr;
    ClearTooltipLines();
}

void CPopUpObject::ClearTooltipLines()
{
    // Resets whole lines, not just the count, so no colour or plain label from the last build is
    // left in a slot.
    for (STooltipLine& line : m_aLines)
        line = STooltipLine{};
    m_nLineCount = 0;
}

// A default line has text id -1, which MeasureLines and DrawLinesAt take as a gap of one text
// height.
void CPopUpObject::AddSpacer()
{
    if (m_nLineCount < kMaxLines)
        m_aLines[m_nLineCount++] = STooltipLine{};
}

// Appends one value line. The percent form ignores pFormat and shows a factor as its distance from
// 1: 1.25 gives int(125 - 100), "+25%", and 0.75 gives "-25%". The fraction is cut towards zero,
// so 0.995 shows as "0%".
void CPopUpObject::AddStatLine(int32_t nTextId, float fValue, float fCompare, const char* pFormat, bool bPercent)
{
    // The comparison is exact. A caller that wants the line whatever the value is passes the value
    // plus 100 (or plus 1): a value of 0 is then compared with 100 and still prints.
    if (fValue == fCompare || m_nLineCount >= kMaxLines)
        return;
    STooltipLine& line = m_aLines[m_nLineCount];
    line = STooltipLine{};
    line.nTextId = nTextId;
    char aText[64];
    if (bPercent)
        std::snprintf(aText, sizeof(aText), "%s%d%%", fValue >= 1.0f ? "+" : "", int(fValue * 100.0f - 100.0f));
    else
        std::snprintf(aText, sizeof(aText), pFormat ? pFormat : "%f", double(fValue));
    TextToGlyphs(line.aValue, aText, STooltipLine::kValueCapacity);
    ++m_nLineCount;
}

void CPopUpObject::AddIntLine(int32_t nTextId, int32_t nValue, int32_t nCompare)
{
    if (nValue == nCompare || m_nLineCount >= kMaxLines)
        return;
    STooltipLine& line = m_aLines[m_nLineCount];
    line = STooltipLine{};
    line.nTextId = nTextId;
    char aText[16];
    std::snprintf(aText, sizeof(aText), "%d", nValue);
    TextToGlyphs(line.aValue, aText, STooltipLine::kValueCapacity);
    ++m_nLineCount;
}

// Appends a label with an empty value column. It serves description lines, the header, on/off
// properties, and values that cannot be worked out.
void CPopUpObject::AddLabelLine(int32_t nTextId, bool bFlag)
{
    if (!bFlag || m_nLineCount >= kMaxLines)
        return;
    m_aLines[m_nLineCount] = STooltipLine{};
    m_aLines[m_nLineCount++].nTextId = nTextId;
}

void CPopUpObject::AddWeightLine(float fWeight)
{
    if (m_nLineCount >= kMaxLines)
        return;
    STooltipLine& line = m_aLines[m_nLineCount];
    line = STooltipLine{};
    line.nTextId = kWeightText;
    char aText[48];
    // 0xA4 opens the font's inline icon name: the weight icon follows the number.
    std::snprintf(aText, sizeof(aText), fWeight >= 1.0f ? "%0.1f\xA4WEIGHT_W" : "%0.2f\xA4WEIGHT_W", double(fWeight));
    TextToGlyphs(line.aValue, aText, STooltipLine::kValueCapacity);
    ++m_nLineCount;
}

// Lists the ammunition's own figures, with no weapon or owner factor applied. Damage, damage over
// time and blast are left out unless above 0; noise, stopping power and penetration are listed
// even at 0.
void CPopUpObject::AddAmmunitionLines(const SObjectRecord& record)
{
    const SAmmunitionValues& a = record.ammunition;
    const CGameDataXML* pData = CGameDataXML::Get();
    const int32_t nProfile = GetGameLevels().m_nProfileLevel;
    if (a.fDamage > 0.0f)
        AddStatLine(0x102006A, a.fDamage, a.fDamage + 100.0f, "%.1f", false);
    // Damage over time; explosive ammunition's against NPCs of the profile level.
    float fOverTime = a.fDOT;
    // Category and type must both match; other ammunition keeps its plain figure.
    if (a.nAmmoCategory == kExplosiveClass && a.nAmmoType == kExplosiveKind)
        fOverTime *= pData ? pData->GetCurve(e_CurveNpcLifeFactor).Evaluate(nProfile) : 1.0f;
    if (fOverTime > 0.0f)
        AddStatLine(0x1020058, fOverTime, fOverTime + 100.0f, "%.1f", false);
    // The blast as it hits breakable objects of the profile level.
    if (a.fExplosiveDamage > 0.0f)
    {
        const float fBlast =
            a.fExplosiveDamage * (pData ? pData->GetCurve(e_CurveBreakableObjectsLifeFactor).Evaluate(nProfile) : 1.0f);
        AddStatLine(0x10255B3, fBlast, fBlast + 100.0f, "%.1f", false);
    }
    // Divided by 100 to show metres: a noise of 2500 reads "25.0m".
    AddStatLine(0x102006B, a.fNoise / 100.0f, a.fNoise / 100.0f + 100.0f, "%.1fm", false);
    AddStatLine(0x102006C, a.fStoppingPower, a.fStoppingPower + 100.0f, "%.1f", false);
    AddStatLine(0x102006D, a.fPenetrationPower, a.fPenetrationPower + 100.0f, "%.1f", false);
}

const SObjectRecord* CPopUpObject::TooltipAmmunition(const SObjectRecord& record) const
{
    // The weapon part of the stack's state is read only once the stack's kind says it is a weapon.
    const SItemStack* pStack = m_pInventory && m_nSlot != -1 ? m_pInventory->GetItem(m_nSlot) : nullptr;
    if (pStack && pStack->nKind == e_StackWeapon && pStack->state.weapon.nAmmo >= 0)
        if (const SObjectRecord* pLoaded = TooltipRecord(pStack->state.weapon.nAmmo))
            return pLoaded;
    // Also reached when the loaded index names no record, not just when nothing is loaded or there
    // is no stack.
    const std::vector<SCompatibleEntry>& list = record.weapon.compatibleAmmunition;
    return list.empty() ? nullptr : TooltipRecord(list.front().nIndex);
}

// Asks the owner for the weapon's values, then picks the lines by weapon kind. If the owner has
// none to give, no weapon line is added, and Rebuild still goes on to the weight line.
void CPopUpObject::AddWeaponLines(const SObjectRecord& record)
{
    const int32_t nKind = record.weapon.nWeaponType;
    STooltipQuery query;
    // The stack is read in the inventory that holds it (a chest's handle names nothing in the player's bag).
    query.pInventory = m_pInventory;
    query.nHandle = m_nSlot;
    query.nRecord = m_nRecordIndex;
    // Worn equipment is counted for grenades and baits only.
    query.bIncludeEquipment = nKind == kKindGrenade || nKind == kKindBait;
    STooltipWeaponValues v;
    if (!m_pOwnerCharacter || !m_pOwnerCharacter->GetTooltipWeaponValues(query, v))
        return;
    const CGameDataXML* pData = CGameDataXML::Get();
    const int32_t nProfile = GetGameLevels().m_nProfileLevel;
    // The owner's explosive boost times the breakable objects' life factor at the profile level.
    // Multiplied by an ammunition's or a mine's damage, it gives the blast line; without game data
    // the curve counts as 1.
    const float fExplosive =
        v.fExplosiveBoost * (pData ? pData->GetCurve(e_CurveBreakableObjectsLifeFactor).Evaluate(nProfile) : 1.0f);
    const SObjectRecord* pAmmo = TooltipAmmunition(record);
    const SAmmunitionValues* a = pAmmo ? &pAmmo->ammunition : nullptr;
    switch (nKind)
    {
    // Plain melee weapons return from AddMeleeLines before the ammunition and blast arguments are
    // used.
    case kKindMelee:
        AddMeleeLines(v, false, record, pAmmo, fExplosive);
        break;
    case kKindJavelin:
        AddMeleeLines(v, true, record, pAmmo, fExplosive);
        break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        AddRangedLines(v, false, pAmmo, fExplosive);
        break;
    case 8:
    case 9:
        AddRangedLines(v, true, pAmmo, fExplosive);
        break;
    case kKindGrenade:
        // The figures come from the ammunition record, so without one a grenade shows none of
        // these lines.
        if (a)
        {
            AddStatLine(0x10255B3, fExplosive * a->fExplosiveDamage, fExplosive * a->fExplosiveDamage + 100.0f, "%.1f", false);
            AddStatLine(0x10255B6, a->fExplosiveRadius / 100.0f, a->fExplosiveRadius / 100.0f + 100.0f, "%.1fm", false);
            AddStatLine(0x10255B5, a->fDelayTime, a->fDelayTime + 100.0f, "%.1fs", false);
        }
        break;
    case kKindBait:
        if (a)
        {
            AddStatLine(0x10255B7, a->fBaitRange / 100.0f, a->fBaitRange / 100.0f + 100.0f, "%.1fm", false);
            if (a->fExplosiveDamage > 0.0f)
                AddStatLine(0x10255B3, fExplosive * a->fExplosiveDamage, fExplosive * a->fExplosiveDamage + 100.0f, "%.1f",
                            false);
        }
        break;
    case kKindMine:
    {
        const SItemStack* pStack = m_pInventory && m_nSlot != -1 ? m_pInventory->GetItem(m_nSlot) : nullptr;
        // A mine's damage and radius come from the weapon record, not from ammunition, and are
        // listed only for a real weapon stack.
        if (pStack && pStack->nKind == e_StackWeapon)
        {
            const float fDamage = fExplosive * record.weapon.fMineNpcDamage;
            AddStatLine(0x10255B3, fDamage, fDamage + 100.0f, "%.1f", false);
            const float fRadius = record.weapon.fMineExplodeRadius / 100.0f;
            AddStatLine(0x10255B6, fRadius, fRadius + 100.0f, "%.1fm", false);
        }
        break;
    }
    default:
        break;
    }
}

void CPopUpObject::AddMeleeLines(const STooltipWeaponValues& v, bool bKind16, const SObjectRecord& record,
                                 const SObjectRecord* pAmmo, float fExplosive)
{
    // Forces the line by comparing the value with itself plus 100, so a 0 is listed as well.
    const auto Value = [this](int32_t nText, float f, const char* pFormat) {
        AddStatLine(nText, f, f + 100.0f, pFormat, false);
    };
    // A negative estimate means unknown and is skipped; 0 is a real result and shows.
    if (v.fMeleeEstimate >= 0.0f)
        Value(0x1020058, v.fMeleeEstimate, "%.1f");
    Value(0x1020064, v.fMeleeDamage, "%.1f");
    Value(0x1020066, v.fMeleeStoppingPower, "%.1f");
    // Kind 16 goes on to penetration and the ammunition figures below; other melee weapons end
    // here.
    if (!bKind16)
    {
        Value(0x1020067, v.fMeleeStamina, "%.1f");
        Value(0x1020035, v.fDeployment, "%.1f");
        return;
    }
    Value(0x102006D, v.fMeleePenetration, "%.1f");
    Value(0x1020067, v.fMeleeStamina, "%.1f");
    if (pAmmo)
    {
        const SAmmunitionValues& a = pAmmo->ammunition;
        // The weapon's values are multipliers on the ammunition's figures: 1.2 on a damage of 50
        // shows "60.0".
        Value(0x1024BAA, v.fFireDamage * a.fDamage, "%.1f");
        if (a.fExplosiveDamage > 0.0f)
            Value(0x10255B3, fExplosive * a.fExplosiveDamage, "%.1f");
        Value(0x1024BAD, v.fStoppingPower * a.fStoppingPower, "%.1f");
        Value(0x1024BAC, v.fPenetration * a.fPenetrationPower, "%.1f");
        Value(0x1024BAE, a.fProjectileSpeed / 100.0f, "%.1fm/s");
    }
    else
    {
        // With no ammunition the four labels stay with empty values, so the rows keep their
        // places. The blast row has no such label, as it depends on the ammunition being
        // explosive.
        for (const int32_t nText : {0x1024BAA, 0x1024BAD, 0x1024BAC, 0x1024BAE})
            AddLabelLine(nText, true);
    }
    Value(0x1020036, v.fFireInterval, "%.1f");
    Value(0x1024BAB, record.weapon.fMaxAimDist / 100.0f, "%.1fm");
}

// Lists firearms and, with bBow, the two kinds that have no magazine or reload. Figures that need
// ammunition come first, then the weapon's own multipliers in percent form.
void CPopUpObject::AddRangedLines(const STooltipWeaponValues& v, bool bBow, const SObjectRecord* pAmmo, float fExplosive)
{
    const auto Value = [this](int32_t nText, float f, const char* pFormat) {
        AddStatLine(nText, f, f + 100.0f, pFormat, false);
    };
    // Compared with itself plus 100, a multiplier of exactly 1 is still listed, as "+0%".
    const auto Percent = [this](int32_t nText, float f) { AddStatLine(nText, f, f + 100.0f, nullptr, true); };
    if (pAmmo)
    {
        const SAmmunitionValues& a = pAmmo->ammunition;
        const float fHit = v.fFireDamage * a.fDamage, fBlast = fExplosive * a.fExplosiveDamage;
        // Damage a second: a magazine's hits over its shots and its reload (a bow: one shot's interval).
        // Explosive ammunition shows its damage against NPCs of the profile level instead.
        float fRate = -1.0f;
        if (bBow)
            fRate = v.fFireInterval > 0.0f ? (fHit + fBlast) / v.fFireInterval : -1.0f;
        else if (a.nAmmoCategory == kExplosiveClass && a.nAmmoType == kExplosiveKind)
        {
            const CGameDataXML* pData = CGameDataXML::Get();
            fRate = (pData ? pData->GetCurve(e_CurveNpcLifeFactor).Evaluate(GetGameLevels().m_nProfileLevel) : 1.0f) * a.fDOT;
        }
        else
        {
            // For 30 shots of 20 damage at 0.1 s with a 2 s reload, the time is 2 + 0.1 x 30 = 5
            // s, and the rate 20 x 30 / 5 = 120. The reload is counted in full.
            const float fTime = v.fReloadTime + v.fFireInterval * v.fCapacity;
            fRate = fTime > 0.0f ? (fHit + fBlast) * v.fCapacity / fTime : -1.0f;
        }
        if (fRate >= 0.0f)
            Value(0x1020058, fRate, "%.1f");
        // A bow keeps its hit line at 0; other weapons drop it, as when the ammunition does only
        // blast damage.
        if (bBow || fHit > 0.0f)
            Value(0x1020057, fHit, "%.1f");
        if (a.fExplosiveDamage > 0.0f)
            Value(0x10255B3, fBlast, "%.1f");
        Value(0x1020059, v.fNoise * a.fNoise / 100.0f, "%.1fm");
        Value(0x102005A, v.fStoppingPower * a.fStoppingPower, "%.1f");
        Value(0x102005B, v.fPenetration * a.fPenetrationPower, "%.1f");
    }
    else
    {
        // Labels without values, for the rows that would need an ammunition record.
        for (const int32_t nText : {0x1020058, 0x1020057, 0x1020059, 0x102005A, 0x102005B})
            AddLabelLine(nText, true);
    }
    Percent(0x1020033, v.fFireDamage);
    Percent(0x102006B, v.fNoise);
    Value(0x1020035, v.fDeployment, "%.2f");
    // Turns seconds between shots into shots a second: 0.1 s shows "10.0". An interval of 0 adds
    // no line.
    if (v.fFireInterval > 0.0f)
        Value(0x1020036, 1.0f / v.fFireInterval, "%.1f");
    if (!bBow)
    {
        Value(0x1020037, v.fCapacity, "%.0f");
        Value(0x1020038, v.fReloadTime, "%.2f");
    }
    Percent(0x102006C, v.fStoppingPower);
    Percent(0x102006D, v.fPenetration);
    Percent(0x1020060, v.fCriticDamage);
    Value(0x102005C, v.fDisplayTime, "%.2f");
    Percent(0x1020061, v.fCriticStopping);
    Percent(0x1020062, v.fCriticPenetration);
}

// Shared by armour and potions, whose records hold the same kind of block.
void CPopUpObject::AddBonusBlockLines(const SGameplayModifier& block)
{
    for (const SBonusValue& v : kBonusValues)
        AddStatLine(v.nTextId, block.*v.pValue, v.fDefault, v.pFormat, false);
    AddStatBonusLines(block);
    AddModifierBlockLines(block.weaponModifiers);
}

// Returns the source that was set before, so a caller can put it back later.
CPopUpObject::StatInfoSource CPopUpObject::SetStatInfoSource(StatInfoSource pfnSource)
{
    return std::exchange(s_pfnStatInfo, pfnSource);
}

// Asks the installed source how to show each stat of the block. A stat the source does not know is
// skipped, and so is a display kind outside 0 to 4.
void CPopUpObject::AddStatBonusLines(const SGameplayModifier& block)
{
    if (!s_pfnStatInfo)
        return;
    for (const SStatBonus& bonus : block.statBonuses)
    {
        // Starts with text id -2, not -1, so a stat that has only a name is not taken for a
        // spacer.
        SStatInfo info;
        if (!s_pfnStatInfo(bonus.nStat, info))
            continue;
        // A builder may add nothing, because the value is at its default or the array is full. The
        // count taken here tells whether slot nBefore is a new line before a label is written to
        // it.
        const int32_t nBefore = m_nLineCount;
        const float fValue = bonus.fValue;
        switch (info.nDisplay)
        {
        case 0: AddStatLine(info.nTextId, fValue, info.fDefault, nullptr, true); break;
        case 1: AddLabelLine(info.nTextId, fValue != info.fDefault); break;
        case 2: AddStatLine(info.nTextId, fValue, info.fDefault, "+%.1fm", false); break;
        // A count shows the default with the bonus, an amount the bonus: both always.
        case 3: AddStatLine(info.nTextId, info.fDefault + fValue, info.fDefault + fValue + 1.0f, "%.0f", false); break;
        case 4: AddStatLine(info.nTextId, fValue, fValue + 1.0f, "%.0f", false); break;
        default: break;
        }
        // Only the pointer is kept, so the name must outlive the line. LineLabel uses it when the
        // text id gives no text.
        if (m_nLineCount > nBefore)
            m_aLines[nBefore].pLabel = info.pName;
    }
}

// Used for weapon modules and for the modifiers inside a bonus block. Factors of 1, a magazine
// addition of 0 and a cleared flag add nothing, so an untouched block adds no lines.
void CPopUpObject::AddModifierBlockLines(const SWeaponModifierValues& block)
{
    for (const SModifierValue& v : kModifierValues)
        AddStatLine(v.nTextId, block.*v.pValue, 1.0f, nullptr, true);
    AddStatLine(0x1020037, float(block.nMagazineCapacityAddition), 0.0f, "+%.0f", false);
    for (const SModifierValue& v : kModifierValuesAfterMagazine)
        AddStatLine(v.nTextId, block.*v.pValue, 1.0f, nullptr, true);
    AddLabelLine(0x10238A7, block.bAutoFire);
    for (const SModifierValue& v : kModifierValuesAfterFlag)
        AddStatLine(v.nTextId, block.*v.pValue, 1.0f, nullptr, true);
}

// Can be run again at any time, since it starts from an empty array. The order is description,
// requirement, header, values by kind, then weight.
void CPopUpObject::Rebuild()
{
    ClearTooltipLines();
    const SObjectRecord* pRecord = TooltipRecord(m_nRecordIndex);
    if (!pRecord)
    {
        // Laid out even when empty, so the size does not stay that of the item before.
        LayoutLines();
        return;
    }
    // Description: the record's texts while they exist and show something.
    for (int32_t n = 0; n < kMaxDescriptionLines && m_nFirstText >= 0; ++n)
    {
        const GlyphCode* pText = CTextTable::GetText(m_nFirstText + n);
        float w = 0.0f, h = 0.0f;
        if (!pText || !CEIHM_DrawInterface::MeasureText(pText, kDefaultFontId, m_fTextSize, &w, &h) || w <= 0.0f)
            break;
        AddLabelLine(m_nFirstText + n, true);
    }
    AddSpacer();
    const int32_t nRequirement = pRecord->levels.min.Get();
    const int32_t nBefore = m_nLineCount;
    // Compared with itself plus 100, so a requirement of 0 is listed too.
    AddIntLine(kRequirementText, nRequirement, nRequirement + 100);
    // The count is checked first: had the requirement line not been added, nBefore would not be
    // its slot.
    if (m_nLineCount > nBefore && m_pOwnerCharacter && m_pOwnerCharacter->GetTooltipLevel() < nRequirement)
        m_aLines[nBefore].nColour = kUnmetColour;
    AddSpacer();
    AddLabelLine(kHeaderText, true);
    switch (pRecord->nKind)
    {
    case e_ItemWeapon:
        AddWeaponLines(*pRecord);
        break;
    case e_ItemAmmunition:
        AddAmmunitionLines(*pRecord);
        break;
    case e_ItemWeaponModule:
        AddModifierBlockLines(pRecord->module);
        break;
    case e_ItemArmor:
        AddBonusBlockLines(pRecord->armor);
        break;
    case e_ItemPotion:
        AddBonusBlockLines(pRecord->potion);
        break;
    default:
        break;
    }
    AddWeightLine(pRecord->fVolume);
    LayoutLines();
}

// The label a line shows: its text, else its plain label as glyphs in the buffer; null for none.
static const GlyphCode* LineLabel(const STooltipLine& line, GlyphCode* pBuffer, int32_t nCapacity)
{
    // The result is either the text table's buffer, good until the next GetText, or the caller's
    // own buffer. Use it before fetching the next label.
    if (const GlyphCode* pText = line.nTextId >= 0 ? CTextTable::GetText(line.nTextId) : nullptr)
        return pText;
    if (!line.pLabel)
        return nullptr;
    TextToGlyphs(pBuffer, line.pLabel, nCapacity);
    return pBuffer;
}

// Measures first, so the width and height already match the new lines when Place runs.
void CPopUpObject::LayoutLines()
{
    MeasureLines();
    m_bLaidOut = true;
    Place();
}

void CPopUpObject::MeasureLines()
{
    float fWidth = 0.0f, fHeight = 0.0f;
    for (int32_t n = 0; n < m_nLineCount; ++n)
    {
        const STooltipLine& line = m_aLines[n];
        if (line.nTextId == -1)
        {
            fHeight += m_fTextSize;
            continue;
        }
        GlyphCode aPlain[kPlainCapacity];
        const GlyphCode* pLabel = LineLabel(line, aPlain, kPlainCapacity);
        // A line without a label is measured by its value, so it still takes up height.
        const GlyphCode* pMeasured = (!pLabel || !pLabel[0]) && line.aValue[0] ? line.aValue : pLabel;
        float w = 0.0f, h = 0.0f;
        CEIHM_DrawInterface::MeasureText(pMeasured, kDefaultFontId, m_fTextSize, &w, &h);
        // Values are centred 537 to the right of the labels, so a line with one asks for at least
        // 590, leaving 53 beyond that centre.
        fWidth = std::max(fWidth, line.aValue[0] ? std::max(w, kMinValueWidth) : w);
        fHeight += h;
    }
    m_fWidth = fWidth;
    // The extra 10 matches the gap DrawLinesAt puts under the first line.
    m_fHeight = fHeight + 10.0f;
}

void CPopUpObject::Draw()
{
    if (!m_pOwnerCharacter || m_nRecordIndex < 0 || !m_pOwner)
        return;
    // Checked before the fade state and the clip, so a button that disappears also hides its
    // tooltip.
    if (!m_pOwner->IsVisible())
    {
        Hide();
        return;
    }
    if (m_eFade == e_PopUpFade_Hidden || !m_pOwner->IsInClip())
        return;
    // Comes before the drawing because it also lays out and places the pop-up, which sets the size
    // and position used below.
    Rebuild();
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const int32_t nClip = draw.GetClipZone();
    // The tooltip lies beside its button and is not cut by the button's clip zone; the old zone is
    // put back afterwards for whatever is drawn next.
    draw.SetClipZone(-1);
    const CEIHM_Menu* pMenu = m_pOwner->GetMenu();
    const float fRatio = pMenu ? pMenu->GetTransitionRatio() : 1.0f;
    // The menu's transition and the tooltip's own fade multiply: half of each gives a quarter.
    DrawLinesAt(m_fX, m_fY, fRatio * GetFadeAlpha());
    draw.SetClipZone(nClip);
}

void CPopUpObject::DrawLinesAt(float x, float yTop, float fFade) const
{
    CEIHM_DrawInterface& draw = GetDrawInterface();
    // Clamped before the shift, so a fade outside 0 to 1 cannot spill past the alpha byte. 0.5
    // gives 127, or 0x7F000000.
    const uint32_t nAlpha = uint32_t(std::clamp(int(fFade * 255.0f), 0, 255)) << 24;
    // The panel reaches 10 past the lines on each side, hence 20 more in width and height.
    CGameMenu::DrawSprite(x - 10.0f, yTop - 10.0f, MenuSprites::kBlankTexture, m_fWidth + 20.0f, m_fHeight + 20.0f,
                          kPanelFrame, 5.0f, fFade, 178, false, kPanelColour);
    float y = yTop;
    for (int32_t n = 0; n < m_nLineCount; ++n)
    {
        const STooltipLine& line = m_aLines[n];
        if (line.nTextId == -1)
        {
            y += m_fTextSize;
            continue;
        }
        // The first line, normally the start of the description, is drawn 5 larger and has a wider
        // gap below it.
        const float fSize = n == 0 ? m_fTextSize + 5.0f : m_fTextSize;
        // The line's own alpha byte is masked off, so kUnmetColour fades with the rest despite its
        // 0xFF.
        const uint32_t nColour = (line.nColour & 0xFFFFFFu) | nAlpha;
        float w = 0.0f, h = 0.0f;
        // GetText's buffer lasts until the next call: measure and draw the label before the value.
        GlyphCode aPlain[kPlainCapacity];
        if (const GlyphCode* pLabel = LineLabel(line, aPlain, kPlainCapacity))
        {
            CEIHM_DrawInterface::MeasureText(pLabel, kDefaultFontId, fSize, &w, &h);
            draw.DrawText(x, y, pLabel, kDefaultFontId, fSize, nColour, 0.0f, 0xFF000000u);
        }
        float wValue = 0.0f, hValue = 0.0f;
        if (CEIHM_DrawInterface::MeasureText(line.aValue, kDefaultFontId, fSize, &wValue, &hValue) && wValue > 0.0f)
            draw.DrawTextCentred(x + kValueColumn, y + hValue * 0.5f, line.aValue, kDefaultFontId, fSize, nColour, 0.0f,
                                 0xFF000000u);
        y += n == 0 ? h + 10.0f : h;
    }
}
