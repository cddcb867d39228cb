// The weapon modules screen's statistics table: the weapon's values by its kind, once without its fitted
// modules and once with them, the better of two different values in green and the other in red.
#include "ui/camp/items/MenuModules.h"

#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/data/items/ItemRecords.h"
#include "game/entities/items/InventoryComponent.h"
#include "ui/camp/items/PlayerTooltipOwner.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "engine/foundation/resources/FontIds.h"

#include <cstdio>

namespace
{
constexpr int32_t kKindMine = 15;
constexpr int32_t kTextColumnTitles[3] = {0x1020030, 0x1020031, 0x1020032};
// The columns leave a gap of 5 between them: 105 + 541.15 + 5 gives 651.15, and 651.15 + 118.5 + 5
// gives 774.65. The last one ends at 893.15, inside kStatClipRight (895), so a wider column must
// be paid for by another.
constexpr float kCellX[3] = {105.0f, 651.15f, 774.65f};
constexpr float kCellWidth[3] = {541.15f, 118.5f, 118.5f};
constexpr float kCellHeight = 35.0f;
// No alpha byte here; each use passes through FadeColour.
constexpr uint32_t kEqualColour = 0xF2CF39u, kBetterColour = 0x2D5D01u, kWorseColour = 0x6F1300u;

// Null for a negative index or while no game data is loaded, so callers must test the result.
const SObjectRecord* RecordAt(int32_t nIndex)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData && nIndex >= 0 ? pData->GetObjectRecord(nIndex) : nullptr;
}
} // namespace

// Asks the tooltip code for the weapon's values twice, then turns them into the rows DrawStats
// reads. The count is cleared first, so each early return leaves an empty table rather than the
// previous weapon's rows.
void CMenuModules::BuildStats()
{
    m_nStatRows = 0;
    const SItemStack* pWeapon = Weapon();
    const SObjectRecord* pRecord = pWeapon ? Record(pWeapon->nDefinition) : nullptr;
    if (!pRecord || !m_pInventory)
        return;
    CPlayerTooltipOwner owner;
    owner.SetPlayer(m_pOwner);
    STooltipQuery query;
    query.pInventory = &m_pInventory->GetInventory();
    query.nHandle = m_nWeaponHandle;
    query.nRecord = pWeapon->nDefinition;
    query.bIncludeEquipment = true;
    STooltipWeaponValues without, with;
    // One query serves both calls and only this flag changes between them, so any difference
    // between the two results comes from the fitted modules.
    query.bIncludeModules = false;
    const bool bWithout = owner.GetTooltipWeaponValues(query, without);
    query.bIncludeModules = true;
    const bool bWith = owner.GetTooltipWeaponValues(query, with);
    if (!bWithout || !bWith)
        return;
    // The ammunition: for kind 16 the first of the weapon's list; otherwise the loaded one, else the first.
    const std::vector<SCompatibleEntry>& ammunition = pRecord->weapon.compatibleAmmunition;
    const SObjectRecord* pAmmo = nullptr;
    // The weapon state is read only after the stack's kind confirms it is a weapon. A negative
    // nAmmo, or an index without a record, leaves pAmmo null and falls through to the first
    // compatible entry.
    if (m_nWeaponKind != kNoSlotsKind && pWeapon->nKind == e_StackWeapon && pWeapon->state.weapon.nAmmo >= 0)
        pAmmo = RecordAt(pWeapon->state.weapon.nAmmo);
    if (!pAmmo && !ammunition.empty())
        pAmmo = RecordAt(ammunition.front().nIndex);
    // Stands in when no ammunition record is found, so the rows below can read the reference
    // without a test. It must live as long as that reference, hence a named local.
    const SAmmunitionValues noAmmo{};
    const SAmmunitionValues& a = pAmmo ? pAmmo->ammunition : noAmmo;

    // Appends one row; the order of the calls is the order on screen. Each field is written, so
    // nothing stays from an earlier build. The format pointer is stored, not copied: pass a string
    // literal with exactly one floating-point conversion. Rows past kMaxStatRows are dropped
    // silently.
    const auto Row = [this](int32_t nText, float fWithout, float fWith, bool bHigherIsBetter = true,
                            const char* pFormat = "%.1f", bool bKnown = true) {
        if (m_nStatRows >= kMaxStatRows)
            return;
        SStatRow& row = m_aStatRows[m_nStatRows++];
        row.nTextId = nText;
        row.fWithout = fWithout;
        row.fWith = fWith;
        row.bHigherIsBetter = bHigherIsBetter;
        row.pFormat = pFormat;
        row.bKnown = bKnown;
    };
    constexpr bool kLower = false;
    switch (m_nWeaponKind)
    {
    case kMeleeKind:
        // A negative estimate means there is no value, and the row then shows dashes.
        Row(0x1020058, without.fMeleeEstimate, with.fMeleeEstimate, true, "%.1f", with.fMeleeEstimate >= 0.0f);
        Row(0x1020064, without.fMeleeDamage, with.fMeleeDamage);
        Row(0x1020066, without.fMeleeStoppingPower, with.fMeleeStoppingPower);
        Row(0x1020067, without.fMeleeStamina, with.fMeleeStamina, kLower);
        Row(0x1020035, without.fDeployment, with.fDeployment, kLower);
        break;
    case kNoSlotsKind:
        Row(0x1020058, without.fMeleeEstimate, with.fMeleeEstimate, true, "%.1f", with.fMeleeEstimate >= 0.0f);
        Row(0x1020064, without.fMeleeDamage, with.fMeleeDamage);
        Row(0x1020066, without.fMeleeStoppingPower, with.fMeleeStoppingPower);
        Row(0x102006D, without.fMeleePenetration, with.fMeleePenetration);
        Row(0x1020067, without.fMeleeStamina, with.fMeleeStamina);
        // The launcher's own figure is scaled by that of the ammunition chosen above, in both
        // columns, so the ammunition alone never makes them differ.
        Row(0x1024BAA, without.fFireDamage * a.fDamage, with.fFireDamage * a.fDamage);
        Row(0x1024BAD, without.fStoppingPower * a.fStoppingPower, with.fStoppingPower * a.fStoppingPower);
        Row(0x1024BAC, without.fPenetration * a.fPenetrationPower, with.fPenetration * a.fPenetrationPower);
        // Taken from the ammunition alone and passed twice, so the row stays gold. The division
        // turns a stored 2500 into "25.0m/s".
        Row(0x1024BAE, a.fProjectileSpeed / 100.0f, a.fProjectileSpeed / 100.0f, true, "%.1fm/s");
        Row(0x1020036, without.fFireInterval, with.fFireInterval);
        Row(0x1024BAB, pRecord->weapon.fMaxAimDist / 100.0f, pRecord->weapon.fMaxAimDist / 100.0f, true, "%.1fm");
        break;
    case kKindMine:
        // Mine values come straight from the record, which modules don't touch, so both columns
        // match.
        Row(0x1020033, pRecord->weapon.fMineNpcDamage, pRecord->weapon.fMineNpcDamage);
        Row(0x10255B6, pRecord->weapon.fMineExplodeRadius / 100.0f, pRecord->weapon.fMineExplodeRadius / 100.0f, true,
            "%.1f");
        break;
    // The remaining kinds fill exactly 16 rows, which is kMaxStatRows: one more row here needs
    // that constant raised, or the last is lost.
    default:
        // One flag covers both columns, so both estimates must be known before either is shown.
        Row(0x1020058, without.fMagazineEstimate, with.fMagazineEstimate, true, "%.1f",
            with.fMagazineEstimate >= 0.0f && without.fMagazineEstimate >= 0.0f);
        Row(0x1020064, without.fMeleeDamage, with.fMeleeDamage);
        Row(0x1020066, without.fMeleeStoppingPower, with.fMeleeStoppingPower);
        Row(0x1020057, without.fFireDamage, with.fFireDamage);
        Row(0x10255B3, without.fExplosiveBoost, with.fExplosiveBoost);
        Row(0x102005A, without.fStoppingPower, with.fStoppingPower);
        Row(0x102005B, without.fPenetration, with.fPenetration);
        Row(0x1020060, without.fCriticDamage, with.fCriticDamage);
        Row(0x102005C, without.fDisplayTime, with.fDisplayTime, kLower);
        Row(0x1020061, without.fCriticStopping, with.fCriticStopping);
        Row(0x1020062, without.fCriticPenetration, with.fCriticPenetration);
        Row(0x1020036, without.fFireInterval, with.fFireInterval);
        Row(0x1020038, without.fReloadTime, with.fReloadTime, kLower);
        Row(0x1020037, without.fCapacity, with.fCapacity);
        // Weapon noise times ammunition noise, over 100: 50 and 40 give "20.0m".
        Row(0x1020059, without.fNoise * a.fNoise / 100.0f, with.fNoise * a.fNoise / 100.0f, kLower, "%.1fm");
        Row(0x1020035, without.fDeployment, with.fDeployment, kLower);
        break;
    }
}

void CMenuModules::DrawStats(float fAlpha) const
{
    // The box and the titles are drawn before the clip zone is set, so they stay put while the
    // rows scroll beneath them.
    DrawSprite(85.0f, 575.0f, kBlankTexture, 840.0f, 405.0f, -1, 0.0f, fAlpha, 255, false, 0xE5000000u);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    // The column titles: the statistic, without modules, with modules.
    for (int32_t c = 0; c < 3; ++c)
        if (const GlyphCode* pTitle = CTextTable::GetText(kTextColumnTitles[c]))
            draw.DrawTextAligned(kCellX[c] + kCellWidth[c] / 2.0f, 578.0f, e_TextAlignCentre, pTitle, kDefaultFontId, 24.0f,
                                 FadeColour(kEqualColour, 1.0f));
    // The rows scroll (matrix 1) inside their clip zone; the scroll is the content's offset (negative once
    // scrolled down), added as every list adds it.
    const CEIHM_ButtonMatrix* pScroll = GetMatrix(kMatrixStats);
    const float fScroll = pScroll ? pScroll->GetScrollY() : 0.0f;
    const int32_t nPreviousZone = draw.GetClipZone();
    draw.SetClipZone(pScroll ? pScroll->GetScrollView().nZone : -1);
    char szValue[32];
    for (int32_t r = 0; r < m_nStatRows; ++r)
    {
        const SStatRow& row = m_aStatRows[r];
        const float y = kStatTop + kStatStep * float(r) + fScroll;
        // Skips rows wholly outside the band; those partly inside are left to the clip zone to
        // cut. Unscrolled, row 9 starts at 938 and is drawn, row 10 at 975 is not. Scrolled by
        // -74, row 10 moves to 901 and appears, while row 1 ends at 603 and drops out.
        if (y + kCellHeight <= kStatTop || y >= kStatBottom)
            continue;
        for (int32_t c = 0; c < 3; ++c)
            DrawSprite(kCellX[c], y, kBlankTexture, kCellWidth[c], kCellHeight, -1, 0.0f, fAlpha * 229.0f / 255.0f, 255,
                       false, 0xFF000000u);
        if (const GlyphCode* pLabel = CTextTable::GetText(row.nTextId))
            draw.DrawTextAligned(kCellX[0] + 10.0f, y + 2.0f, e_TextAlignLeft, pLabel, kDefaultFontId, 24.0f,
                                 FadeColour(kEqualColour, 1.0f));
        // Equal values both in gold; else the better one green and the other red.
        uint32_t nWithout = kEqualColour, nWith = kEqualColour;
        // The unrounded values are compared, so 12.31 and 12.34 are coloured although both print
        // as 12.3.
        if (row.bKnown && row.fWith != row.fWithout)
        {
            // For a reload time, where lower is better, 2.5 without and 2.0 with modules makes the
            // second green and the first red.
            const bool bWithBetter = row.bHigherIsBetter ? row.fWith > row.fWithout : row.fWith < row.fWithout;
            nWith = bWithBetter ? kBetterColour : kWorseColour;
            nWithout = bWithBetter ? kWorseColour : kBetterColour;
        }
        const float afValues[2] = {row.fWithout, row.fWith};
        const uint32_t anColours[2] = {nWithout, nWith};
        for (int32_t v = 0; v < 2; ++v)
        {
            if (row.bKnown)
                std::snprintf(szValue, sizeof(szValue), row.pFormat, double(afValues[v]));
            else
                std::snprintf(szValue, sizeof(szValue), "-");
            // Column 0 holds the label, so value v belongs to column v + 1. The buffer is shared
            // and must be drawn before the next value overwrites it.
            draw.DrawString(kCellX[v + 1] + kCellWidth[v + 1] / 2.0f, y + 2.0f, e_TextAlignCentre, szValue, kDefaultFontId, 24.0f,
                            FadeColour(anColours[v], 1.0f));
        }
    }
    // Puts back the caller's zone; an early return added above would have to do the same, or later
    // drawing would stay clipped to the table.
    draw.SetClipZone(nPreviousZone);
}
