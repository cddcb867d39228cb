/*
 * Shows the carried melee weapons as rows and the attack sequences of the chosen one. Open
 * collects the weapons into m_aWeapons, fills the rows the constructor created and selects the
 * equipped weapon's row. SelectWeaponRow marks a row and has BuildComboList fill m_Combos, which
 * DrawMain reads every frame. A row's button code is its index in m_aWeapons, so rows and array
 * must stay in the same order. Two replaceable function pointers supply the weapons and the input
 * mode, with the first local player as the fallback.
 */
#include "ui/camp/pause/MenuCombos.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/combat/MeleeCombos.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/data/items/ItemRecords.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/player/character/Personnage.h"
#include "ui/framework/buttons/ButtonListInventory.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/KeyPromptText.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"
#include "game/entities/session/MenuIds.h"

#include <cstdio>
#include <utility>

namespace
{
constexpr float kLegendTextX = 225.0f, kLegendTextY = 183.0f, kLegendStep = 55.0f, kLegendSize = 22.0f;
constexpr float kSymbolX = 125.0f;
constexpr float kListTitleBarY = 410.0f, kListTitleBarH = 30.0f;
constexpr float kNumberX = 125.0f, kNumberSize = 30.0f, kBadgeX = 200.0f, kPressX = 260.0f, kPressStep = 50.0f;

CMenuCombos::KeyboardModeSource s_pfnCombosKeyboardMode = nullptr; // main thread

// An installed source decides alone; otherwise the first local player's mode is used, and without
// a player the answer is false, which leads to the pad symbols.
bool CombosKeyboardMode()
{
    if (s_pfnCombosKeyboardMode)
        return s_pfnCombosKeyboardMode();
    const CPersonnage* pPlayer = CPersonnage::GetFirstLocalPlayer();
    return pPlayer && pPlayer->IsKeyboardMouseMode();
}

// The attack key's prompt drawn as text, glowing for a long press; false when there is no prompt text.
bool DrawAttackPrompt(CEIHM_DrawInterface& draw, float x, float y, bool bLong, uint32_t nColour)
{
    GlyphCode aPrompt[32];
    if (KeyPromptText::MakeRowPrompt(KeyPromptText::kAttackRow, aPrompt, 32) == 0)
        return false;
    // The highlight is a setting of KeyPromptText rather than an argument of the draw call, so it
    // is switched off again right after; otherwise later prompts would be lit too.
    KeyPromptText::SetHighlight(bLong);
    draw.DrawText(x, y, aPrompt, kDefaultFontId, CMenuCombos::kPromptSize, nColour, 0.0f, 0xFF000000u);
    KeyPromptText::SetHighlight(false);
    return true;
}

// The kind is tested first, so the weapon part is read only for records that are weapons.
bool IsMeleeWeapon(const SObjectRecord& record)
{
    return record.nKind == e_ItemWeapon && record.weapon.nWeaponType == 0;
}

// The first local player's melee weapons, in inventory order.
int32_t CollectPlayerWeapons(CMenuCombos::SWeapon* pOut, int32_t nCapacity, int32_t* pEquipped)
{
    *pEquipped = -1;
    const CPersonnage* pPlayer = CPersonnage::GetFirstLocalPlayer();
    const CGameDataXML* pData = CGameDataXML::Get();
    const CGameComponent_Inventory* pInventory = pPlayer ? pPlayer->GetInventory() : nullptr;
    if (!pInventory || !pData)
        return 0;
    // Turns a definition index into its record, giving null for an index outside the object table,
    // so callers need a single null test.
    auto record = [pData](int32_t nDefinition) -> const SObjectRecord* {
        return nDefinition >= 0 && nDefinition < pData->GetObjectCount() ? pData->GetObjectRecord(nDefinition) : nullptr;
    };
    const SInventory& inventory = pInventory->GetInventory();
    const int32_t nInHands = pPlayer->GetEquipment().GetInHands();
    // The equipped weapon is reported by its definition index, not by its slot or row. It stays -1
    // when the hands hold nothing or something other than a melee weapon.
    if (const SItemStack* pHeld = inventory.GetItem(pPlayer->GetEquipment().GetSlotItem(nInHands)))
        if (const SObjectRecord* pRecord = record(pHeld->nDefinition); pRecord && IsMeleeWeapon(*pRecord))
            *pEquipped = pHeld->nDefinition;
    int32_t n = 0;
    for (int32_t nSlot = 0; nSlot < inventory.GetCapacity() && n < nCapacity; ++nSlot)
    {
        // Empty slots, unknown definitions and other items are skipped without advancing n, so the
        // output has no gaps even when the inventory does.
        const SItemStack* pStack = inventory.GetItem(inventory.MakeHandle(nSlot));
        const SObjectRecord* pRecord = pStack ? record(pStack->nDefinition) : nullptr;
        if (!pRecord || !IsMeleeWeapon(*pRecord))
            continue;
        pOut[n].nItemIndex = pStack->nDefinition;
        pOut[n].nComboSet = pRecord->weapon.nMeleeComboSet;
        pOut[n].nNameTextId = pRecord->GetFirstTextId();
        // GetFirstIcon is asked only when the record has icons; -1 stands for none.
        pOut[n].nIcon = pRecord->icons.empty() ? -1 : pRecord->GetFirstIcon();
        ++n;
    }
    return n;
}

CMenuCombos::WeaponCollector s_pfnCollectWeapons = nullptr; // main thread
} // namespace

CMenuCombos::WeaponCollector CMenuCombos::SetWeaponCollector(WeaponCollector pfn)
{
    return std::exchange(s_pfnCollectWeapons, pfn);
}

CMenuCombos::KeyboardModeSource CMenuCombos::SetKeyboardModeSource(KeyboardModeSource pfn)
{
    return std::exchange(s_pfnCombosKeyboardMode, pfn);
}

CMenuCombos* CMenuCombos::Get()
{
    return FindMenu<CMenuCombos>(kMenuIndex);
}

CMenuCombos::CMenuCombos()
{
    SetMatrixCount(3);
    // Matrix 0 holds one column of kMaxRows rows. Row codes run from 0 to 1023, so kCodeClose
    // (1025) cannot be mistaken for a row.
    SetMatrix(new CGameButtonMatrix(kMaxRows, 1), 0, true);
    for (int32_t i = 0; i < kMaxRows; ++i)
    {
        // Rows are made once and start hidden; Open shows as many as there are weapons. Each row
        // is 70 high with a gap of 5, so row 2 sits at 200 + 75 * 2 = 350.
        auto* pRow = new CButtonListInventory(kRowX, kRowY + (kRowH + kRowGap) * float(i), kRowW, kRowH, -1, nullptr);
        pRow->m_bDraggable = false;
        pRow->m_bAlternatePanel = true;
        pRow->SetVisible(false);
        AddButton(pRow, 0, i, i, 0);
    }
    SetMatrix(new CGameButtonMatrix(1, 1), 1, false);
    SetMatrix(new CGameButtonMatrix(1, 1), 2, false);
    AddButton(new CButtonMenu(1310.0f, 910.0f, int32_t(kLargeFontId), CTextTable::GetText(kTextCloseButton), 200.0f, 60.0f),
              2, kCodeClose, 0, 0);
}

CButtonListInventory* CMenuCombos::GetRow(int32_t nRow) const
{
    const CEIHM_ButtonMatrix* pMatrix = GetMatrix(0);
    // The cast holds because the constructor puts nothing but CButtonListInventory rows into
    // matrix 0. An index out of range, such as the -1 of no selection, gives null.
    return pMatrix && nRow >= 0 && nRow < kMaxRows ? static_cast<CButtonListInventory*>(pMatrix->GetButton(nRow, 0))
                                                   : nullptr;
}

void CMenuCombos::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuCombos");
    // Drops the combos and weapon name of an earlier opening. With -1 the weapon search is
    // skipped, so the old row count and array are not consulted.
    BuildComboList(-1);
    // Cleared before any selection, so SelectWeaponRow finds no previous row to repaint.
    m_nSelectedRow = -1;
    int32_t nEquipped = -1;
    // The collector may write up to kMaxRows entries, exactly the size of m_aWeapons, and its
    // return value is taken as the row count.
    m_nRowCount = (s_pfnCollectWeapons ? s_pfnCollectWeapons : CollectPlayerWeapons)(m_aWeapons, kMaxRows, &nEquipped);
    int32_t nSelect = -1;
    for (int32_t i = 0; i < kMaxRows; ++i)
    {
        CButtonListInventory* pRow = GetRow(i);
        if (!pRow)
            continue;
        // Rows past the count may still be visible from an opening with more weapons, so they are
        // hidden again.
        if (i >= m_nRowCount)
        {
            pRow->SetVisible(false);
            continue;
        }
        pRow->SetItemText(CTextTable::GetText(m_aWeapons[i].nNameTextId), 0xFF000000u);
        pRow->SetItemIndex(m_aWeapons[i].nIcon);
        // Also removes the selected look a row may have kept from the last opening.
        pRow->SetPanelTexture(kRowTexture);
        pRow->SetVisible(true);
        // The first match wins: if the equipped weapon is carried twice, both rows have the same
        // definition index and the upper one is selected.
        if (nSelect < 0 && nEquipped >= 0 && m_aWeapons[i].nItemIndex == nEquipped)
            nSelect = i;
    }
    if (nSelect >= 0)
        SelectWeaponRow(nSelect);
}

void CMenuCombos::SelectWeaponRow(int32_t nRow)
{
    // SelectMenu passes its codes on unchecked, so this test is what keeps foreign codes out of
    // m_aWeapons.
    if (nRow < 0 || nRow >= m_nRowCount)
        return;
    // The old row is repainted before the new one is marked; when both are the same row, it
    // therefore ends up with the selected texture.
    if (CButtonListInventory* pPrevious = GetRow(m_nSelectedRow))
        pPrevious->SetPanelTexture(kRowTexture);
    m_nSelectedRow = nRow;
    if (CButtonListInventory* pRow = GetRow(nRow))
        pRow->SetPanelTexture(kSelectedRowTexture);
    BuildComboList(m_aWeapons[nRow].nItemIndex);
}

void CMenuCombos::BuildComboList(int32_t nItemIndex)
{
    m_Combos.Clear();
    m_nWeaponNameText = -1;
    const CMeleeCombosXML* pCombos = CMeleeCombosXML::Get();
    int32_t nSet = -1;
    // Searches by definition index rather than by row. Duplicates share one definition, so
    // stopping at the first match yields the same combo set and name.
    for (int32_t i = 0; i < m_nRowCount && nItemIndex >= 0; ++i)
        if (m_aWeapons[i].nItemIndex == nItemIndex)
        {
            nSet = m_aWeapons[i].nComboSet;
            m_nWeaponNameText = m_aWeapons[i].nNameTextId;
            break;
        }
    if (pCombos)
        m_Combos.Build(*pCombos, nSet);
}

void CMenuCombos::SelectMenu(int32_t nCode)
{
    // Only these two codes reach the base handling; any other code is tried as a weapon row and
    // the menu stays open.
    if (nCode == kMenuCodeBack || nCode == kCodeClose)
    {
        CGameMenu::SelectMenu(nCode);
        return;
    }
    SelectWeaponRow(nCode);
    if (CEIHM_ButtonMatrix* pMatrix = GetMatrix(0))
        pMatrix->ResetButtons();
}

void CMenuCombos::OnCloseStart(float)
{
    PlayMenuSound(kInterfaceSoundBack);
}

// The base closing runs first, then the pause menu is pushed, whichever of the two codes ended the
// screen.
void CMenuCombos::OnClosed()
{
    CGameMenu::OnClosed();
    if (m_pMenuList)
        m_pMenuList->PushMenu(kMenuPause, 1, 0);
}

void CMenuCombos::DrawMain()
{
    // The transition ratio is applied to the panels, texts and symbols below, so they fade
    // together.
    const float a = GetTransitionRatio();
    CEIHM_DrawInterface& draw = GetDrawInterface();
    DrawSprite(kRightPanelX, kRightPanelY, kPanelOuterTexture, kRightPanelW, kRightPanelH, 163, 5.0f, a, 178, false,
               0xFF000000u);
    DrawSprite(kLeftPanelX, kLeftPanelY, kPanelOuterTexture, kLeftPanelW, kLeftPanelH, 163, 5.0f, a, 178, false,
               0xFF000000u);
    // The legend: short, long, run, rush.
    DrawSprite(70.0f, 170.0f, kPanelInnerTexture, 660.0f, 220.0f, 171, 5.0f, a, 255, false, 0xFF000000u);
    // The four lines start at y 183, 238, 293 and 348, and their text ids are consecutive from
    // kTextLegendFirst.
    for (int32_t k = 0; k < 4; ++k)
        draw.DrawText(kLegendTextX, kLegendTextY + kLegendStep * float(k), CTextTable::GetText(kTextLegendFirst + k),
                      kDefaultFontId, kLegendSize, ApplyFade(0xFF000000u, a), 0.0f, 0xFF000000u);
    const uint32_t nTint = ApplyFade(0xFF000000u | kSymbolTint, a);
    // The presses: the attack key's prompt with keyboard and mouse (lit for the long press), else the pad's
    // attack button (in its hold ring for the long press).
    const bool bKeyboard = CombosKeyboardMode();
    GlyphCode aPrompt[32];
    float fPromptWidth = 0.0f, fPromptHeight = 0.0f;
    // Keyboard mode alone is not enough: when no prompt text can be made, bPrompts stays false and
    // both the legend and the list fall back to the pad's sprites.
    const bool bPrompts = bKeyboard && KeyPromptText::MakeRowPrompt(KeyPromptText::kAttackRow, aPrompt, 32) > 0;
    if (bPrompts)
    {
        // Measured once here because the list below spaces its presses by this width.
        CEIHM_DrawInterface::MeasureText(aPrompt, kDefaultFontId, kPromptSize, &fPromptWidth, &fPromptHeight);
        DrawAttackPrompt(draw, 75.0f, 180.0f, false, ApplyFade(0xFF000000u, a));
        DrawAttackPrompt(draw, 75.0f, 235.0f, true, ApplyFade(0xFF000000u, a));
    }
    else
    {
        draw.DrawMenuSprite(kAttackButtonSprite, true, kSymbolX, 200.0f, kPressScale, kPressScale, nTint, true);
        // The ring goes first so that the button drawn at the same spot lies over it.
        draw.DrawMenuSprite(kHoldRingSprite, true, kSymbolX, 255.0f, kPressScale, kPressScale, nTint, true);
        draw.DrawMenuSprite(kAttackButtonSprite, true, kSymbolX, 255.0f, kPressScale, kPressScale, nTint, true);
    }
    draw.DrawMenuSprite(kRunBadgeSprite, true, kSymbolX, 310.0f, kBadgeScale, kBadgeScale, nTint, true);
    draw.DrawMenuSprite(kRushBadgeSprite, true, kSymbolX, 365.0f, kBadgeScale, kBadgeScale, nTint, true);
    // The list box, its title bar and the weapon's name.
    DrawSprite(70.0f, 450.0f, kPanelInnerTexture, 660.0f, 530.0f, 171, 5.0f, a, 255, false, 0xFF000000u);
    DrawSprite(70.0f, kListTitleBarY, 0x10000u, 660.0f, kListTitleBarH, -1, 0.0f, a, 255, false, 0xFF000000u);
    // Without a chosen weapon the name id is -1 and the title bar stays empty.
    if (m_nWeaponNameText >= 0)
        draw.DrawTextCentred(400.0f, kListTitleBarY + kListTitleBarH * 0.5f, CTextTable::GetText(m_nWeaponNameText),
                             kLargeFontId, 30.0f, ApplyFade(0xFF000000u | kWeaponNameColour, a), 0.0f, 0xFF000000u);
    draw.DrawText(80.0f, 460.0f, CTextTable::GetText(kTextListTitle), kDefaultFontId, kLegendSize, ApplyFade(0xFF000000u, a),
                  0.0f, 0xFF000000u);
    // The combos: number, badge, presses; rows outside the list box are left out.
    for (int32_t k = 0; k < m_Combos.GetCount(); ++k)
    {
        // Each row needs 20 units of room on both sides of y. Row 0 at 530 passes; row 7 at 936
        // reaches 956 and fits under 975; row 8 at 994 reaches 1014 and is left out.
        const float y = kListTop + kListStep * float(k);
        if (y - 20.0f < kListClipTop || y + 20.0f > kListClipBottom)
            continue;
        const SComboEntry& combo = m_Combos.GetCombo(k);
        char aNumber[16];
        std::snprintf(aNumber, sizeof aNumber, "%i.", int(k + 1));
        draw.DrawString(kNumberX, y - 20.0f, 0, aNumber, kDefaultFontId, kNumberSize, ApplyFade(0xFF000000u, a));
        // One badge at most: a combo flagged both run and rush shows the run badge.
        if (combo.bRun || combo.bRush)
            draw.DrawMenuSprite(combo.bRun ? kRunBadgeSprite : kRushBadgeSprite, true, kBadgeX, y, kBadgeScale,
                                kBadgeScale, nTint, true);
        for (int32_t j = 0; j < combo.nPressCount; ++j)
        {
            if (bPrompts)
            {
                // Press j starts after j prompt widths plus gaps: with a prompt 40 wide, presses
                // start at 260, 305 and 350. A press value of 1 is the long one.
                DrawAttackPrompt(draw, (fPromptWidth + kPromptGap) * float(j) + kPressX, y - 20.0f, combo.aPresses[j] == 1,
                                 ApplyFade(0xFF000000u, a));
                continue;
            }
            // Pad symbols have a fixed step instead, giving 260, 310, 360.
            const float x = kPressX + kPressStep * float(j);
            if (combo.aPresses[j] == 1)
                draw.DrawMenuSprite(kHoldRingSprite, true, x, y, kPressScale, kPressScale, nTint, true);
            draw.DrawMenuSprite(kAttackButtonSprite, true, x, y, kPressScale, kPressScale, nTint, true);
        }
    }
    DrawButtonPrompt(kRightPanelX, kRightPanelY, kTextRightTitle, false, -1);
    DrawButtonPrompt(kLeftPanelX, kLeftPanelY, kTextLeftTitle, false, -1);
    // The base pass comes last so that the rows and the close button are drawn over the panels.
    CGameMenu::DrawMain();
}
