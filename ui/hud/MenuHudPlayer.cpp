// CMenu_HUD's elements of its own player: the life and stamina bars, the portrait, and the quick
// inventory's list, cycling and strip.
#include "ui/hud/MenuHud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/foundation/debug/Log.h"
#include "game/data/config/TuningFile.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/foundation/text/ZorvFont.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/player/actions/PersoTutorials.h"
#include "game/player/character/PersoComponents.h"
#include "game/player/character/PersoJaugesComponent.h"
#include "game/player/character/Personnage.h"
#include "game/data/database/TextTable.h"
#include "game/data/items/ItemRecords.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/menus/ListNavigation.h"
#include "engine/foundation/resources/FontIds.h"

namespace
{
constexpr int32_t kLevelMessage = 125;     // draw message: the character's level, preset to 1
constexpr int16_t kStackKindExcluded = 3;  // stacks of this kind never go to the quick inventory
// The order matters: an odd index is on the right and an index from 2 up is at the bottom.
// PlaceLifeBar and PlaceQuickInventory derive their directions from the index by that rule.
constexpr float kCorners[4][2] = {{50.0f, 50.0f}, {1870.0f, 50.0f}, {50.0f, 980.0f}, {1870.0f, 980.0f}};

// The HUD reaches the game through these function pointers. Filling the table at start-up only
// stores pointers; no game object is touched until one of them is called.
CMenu_HUD::SPlayerSources s_PlayerSources = CMenu_HUD::GameSources(); // main thread

constexpr int32_t kTuningGaugeWarning = 127; // the gauges' warning threshold, in percent

// The id fills the first four bytes and the answer comes back in the fifth. The buffer starts at
// zero, so a query nobody answers reads as not seen.
bool IsTutorialSeen(CPersonnage& player, int32_t nTutorial)
{
    // {tutorial in, seen byte out}
    uint8_t aQuery[8] = {};
    std::memcpy(aQuery, &nTutorial, sizeof(nTutorial));
    player.SendGameplayMessage(CPersoComponent_Tutorials::kMessageQuery, aQuery, int32_t(sizeof(aQuery)));
    return aQuery[4] != 0;
}

// Returns -1 when there is no stack, which keeps that case apart from a count of 0.
int32_t StackCount(const CPersonnage& player, int32_t nHandle)
{
    const CGameComponent_Inventory* pComponent = nHandle >= 0 ? player.GetInventory() : nullptr;
    const SItemStack* pStack = pComponent ? pComponent->GetInventory().GetItem(nHandle) : nullptr;
    return pStack ? int32_t(pStack->GetCount()) : -1;
}

// The weapon in hands and its ammunition.
void ReadEquipmentView(const CPersonnage& player, CMenu_HUD::SPlayerView& out)
{
    const CPersoEquipment& equipment = player.GetEquipment();
    CMenu_HUD::SAmmoSource source;
    source.nSlot = equipment.GetInHands();
    // Only slots from e_Slot_Weapon_01 to e_Slot_Grenade are looked up. With something else in
    // hands the record stays null and the source keeps its defaults apart from the slot.
    const SObjectRecord* pWeapon =
        source.nSlot >= e_Slot_Weapon_01 && source.nSlot <= e_Slot_Grenade ? equipment.GetSlotRecord(source.nSlot) : nullptr;
    if (pWeapon && pWeapon->weapon.nWeaponType >= 0)
    {
        source.nWeaponKind = pWeapon->weapon.nWeaponType;
        source.nWeaponIcon = pWeapon->GetFirstIcon();
        source.nWeaponCount = StackCount(player, equipment.GetSlotItem(source.nSlot));
        // Only e_Slot_Weapon_02 draws on the second ammunition slot; each other slot let through
        // above, the grenade's included, is paired with the first.
        const int32_t nAmmoSlot = source.nSlot == e_Slot_Weapon_02 ? e_Slot_Ammo_02 : e_Slot_Ammo_01;
        source.nAmmoCount = StackCount(player, equipment.GetSlotItem(nAmmoSlot));
        source.nLoaded = equipment.GetLoadedAmmoCount(nAmmoSlot);
    }
    // Called without a weapon too, so the view is handed the empty case as well.
    CMenu_HUD::FillAmmunition(source, out);
}

// The first potion buffs and how many run.
void ReadBuffView(const CPersonnage& player, CMenu_HUD::SPlayerView& out)
{
    // Set before the early return, so a player without the potion component shows no buffs.
    out.nBuffCount = 0;
    const int32_t nIndex = player.FindComponentIndex(e_ComponentKind_Potion);
    const auto* pComponent = nIndex >= 0 ? dynamic_cast<const CPersoComponent_Potion*>(player.GetComponent(nIndex)) : nullptr;
    const CPersoComponent_Potion::CGameplayClass* pBuffs = pComponent ? pComponent->GetBuffs() : nullptr;
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pBuffs)
        return;
    // This is the full number of buffs and can exceed kShownBuffs, while the array is filled only
    // up to kShownBuffs. Code that walks aBuffs has to respect both limits.
    out.nBuffCount = pBuffs->GetCount();
    for (int32_t n = 0; n < out.nBuffCount && n < CMenu_HUD::kShownBuffs; ++n)
    {
        const SPotionBuff& buff = pBuffs->GetBuff(n);
        const SObjectRecord* pRecord =
            pData && buff.nItem >= 0 && buff.nItem < pData->GetObjectCount() ? pData->GetObjectRecord(buff.nItem) : nullptr;
        out.aBuffs[n].nIcon = pRecord ? pRecord->GetFirstIcon() : int32_t(CGameMenu::kBlankTexture);
        out.aBuffs[n].fSecondsLeft = buff.fTime;
        out.aBuffs[n].bActive = buff.IsRunning();
    }
}


// A filled rectangle from (x, y), fWidth wide in the direction (mirrored to the left for -1).
void FillBar(float x, float y, float fWidth, float fHeight, float fDirection, uint32_t nColour, float fAlpha)
{
    if (fWidth <= 0.0f)
        return;
    // With direction -1, x is the right end of the bar: x = 1840 and a width of 100 fill 1740 to
    // 1840.
    const float fLeft = fDirection < 0.0f ? x - fWidth : x;
    CGameMenu::DrawSprite(fLeft, y, CGameMenu::kBlankTexture, fWidth, fHeight, -1, 0.0f, fAlpha, 255, false, nColour);
}

// A whole texture centred on (x, y) at the scale, in the colour, with the vertical alignment of the HUD's
// row (1 top, 2 bottom).
void DrawTextureCentred(int32_t nTexture, float x, float y, float fScale, uint32_t nColour, int32_t nAlignment)
{
    const SSpriteRecord record{nTexture, 0.0f, 0.0f, 1.0f, 1.0f};
    GetDrawInterface().DrawSpriteCentred(x, y, record, fScale, fScale, nColour, nAlignment);
}

} // namespace

// Blends each of the four bytes on its own, alpha included, and cuts off the fraction: from 128 to
// 255 at t = 0.5 gives 191. t itself is not limited, but the clamp on each byte keeps a result
// outside 0 to 255 from spilling into the neighbouring channel.
uint32_t CMenu_HUD::LerpColour(uint32_t a, uint32_t b, float t)
{
    uint32_t nOut = 0;
    for (int32_t nShift = 0; nShift < 32; nShift += 8)
    {
        const float ca = float((a >> nShift) & 0xFFu);
        const float cb = float((b >> nShift) & 0xFFu);
        const int32_t c = std::clamp(int32_t(ca + (cb - ca) * t), 0, 255);
        nOut |= uint32_t(c) << nShift;
    }
    return nOut;
}

// An index out of range gets the nearest corner instead of reading past the table; this relies on
// kHudCount being no larger than the four rows of kCorners.
void CMenu_HUD::GetCorner(int32_t nLocalIndex, float& fX, float& fY)
{
    const int32_t n = std::clamp(nLocalIndex, 0, kHudCount - 1);
    fX = kCorners[n][0];
    fY = kCorners[n][1];
}

// The place is the end the bar grows from, not always its left edge. On a split screen player 1
// has the corner (1870, 50) and direction -1, so his bar starts at (1840, 70) and extends to the
// left. The stamina bar and the portrait take their position from here.
CMenu_HUD::SBarPlace CMenu_HUD::PlaceLifeBar(const SPlayerView& view)
{
    SBarPlace place;
    if (!view.IsSplit())
    {
        // Unsplit, players stand side by side in one row, a fixed step apart, beginning at 130 for
        // player 0.
        place.x = CMenu_HUD::SPlayerView::kSingleStepX * float(view.nLocalIndex) + 130.0f;
        place.y = 66.0f;
        return place;
    }
    float cx = 0.0f, cy = 0.0f;
    GetCorner(view.nLocalIndex, cx, cy);
    place.fDirection = (view.nLocalIndex & 1) ? -1.0f : 1.0f;
    place.x = cx + 30.0f * place.fDirection;
    place.y = cy + 20.0f;
    return place;
}

CMenu_HUD::SBarPlace CMenu_HUD::PlaceStaminaBar(const SPlayerView& view)
{
    // Built on the life bar's place so that both share x and direction; moving the life bar moves
    // this one too.
    SBarPlace place = PlaceLifeBar(view);
    place.y += 18.0f; // 84 single, corner + 38 split
    return place;
}

// Returns the table that was in use, so a caller can put it back later. The code here tests each
// pointer before calling it, so a null entry switches off that part of the HUD or selects a
// fallback.
CMenu_HUD::SPlayerSources CMenu_HUD::SetPlayerSources(const SPlayerSources& sources)
{
    return std::exchange(s_PlayerSources, sources);
}

CMenu_HUD::SPlayerSources CMenu_HUD::GameSources()
{
    SPlayerSources sources;
    sources.pfnReadView = [](const CPersonnage* pPlayer, SPlayerView& out) {
        if (!pPlayer)
            return false;
        // Sending a message needs a non-const player, though the view is otherwise only read from
        // him.
        CPersonnage& player = const_cast<CPersonnage&>(*pPlayer);
        out.fLife = player.GetLife();
        out.fMaxLife = player.GetMaxLife();
        out.fStamina = pPlayer->GetStamina();
        out.nLocalIndex = pPlayer->GetLocalIndex();
        const CGameSession* pSession = CGameSession::Get();
        // Without a session the layout is that of one local player.
        out.nLocalPlayers = pSession ? pSession->GetLocalPlayerCount() : 1;
        out.bKeyboardMouse = pPlayer->IsKeyboardMouseMode();
        out.nPad = pPlayer->GetPadIndex();
        out.bCanUseItems = pPlayer->CanUseQuickItemNow();
        out.nActionState = pPlayer->GetActionState();
        out.nPreviousActionState = pPlayer->GetPreviousActionState();
        out.fDownProgress = pPlayer->GetLastStandGauge();
        out.fDeathCountdown = pPlayer->GetRespawnCountdown();
        out.nLostExperience = pPlayer->GetLostExperience();
        out.nCampPenaltyPercent = CPersonnage::GetCampPenaltyPercent();
        out.nQuestPenaltyPercent = CPersonnage::GetRaidXpPenaltyPercent();
        out.bShown = pPlayer->IsHudShown();
        ReadEquipmentView(player, out);
        ReadBuffView(player, out);
        // Preset to full: if no component answers the message, the gauges read 1 and stay above a
        // warning threshold below 100 percent.
        float afGauges[2] = {1.0f, 1.0f};
        player.SendGameplayMessage(CPersoComponent_Jauges::kMessageGet, afGauges, int32_t(sizeof(afGauges)));
        // The message's array is ordered by the e_Jauge values; the view fixes hunger at 0 and
        // thirst at 1, whatever those values are.
        out.afGauges[0] = afGauges[e_Jauge_Hunger];
        out.afGauges[1] = afGauges[e_Jauge_Thirst];
        // The tuning value is a percentage and the gauges are fractions: 25 becomes 0.25, which
        // StepPlayer compares with them directly.
        out.fGaugeWarning = CFileVar::GetValue(kTuningGaugeWarning) * 0.01f;
        out.fEncumbrance = pPlayer->GetEncumbrance();
        out.bQuestTutorialSeen = IsTutorialSeen(player, e_Tutorial_Quests);
        out.bXpTutorialSeen = IsTutorialSeen(player, e_Tutorial_XP);
        return true;
    };
    sources.pfnReadParty = &CMenu_HUD::ReadParty;
    sources.pfnReadQuickTypes = &CMenu_HUD::ReadQuickTypes;
    // -1 stands for no choice; CycleQuickItem then falls back on the first entry of the list.
    sources.pfnGetQuickType = [](const CPersonnage* pPlayer) { return pPlayer ? pPlayer->GetQuickItem() : -1; };
    sources.pfnSetQuickType = [](CPersonnage* pPlayer, int32_t nType) {
        if (pPlayer)
            pPlayer->SetQuickItem(nType);
    };
    sources.pfnIsGoalJustPressed = [](int32_t nPad, int32_t nGoal) {
        const CPaddleManager* pPads = CPaddleManager::Get();
        return pPads && pPads->IsJustPressed(nPad, nGoal);
    };
    sources.pfnGetItemIcon = [](int32_t nType) {
        const CGameDataXML* pData = CGameDataXML::Get();
        const SObjectRecord* pRecord =
            pData && nType >= 0 && nType < pData->GetObjectCount() ? pData->GetObjectRecord(nType) : nullptr;
        // An unknown type gets the blank texture, so the strip always has a texture id to ask the
        // size of.
        return pRecord ? pRecord->GetFirstIcon() : int32_t(CGameMenu::kBlankTexture);
    };
    sources.pfnIsQuickUsable = [](const CPersonnage* pPlayer, int32_t nHandle) {
        return pPlayer && pPlayer->CanQuickUse(nHandle);
    };
    sources.pfnGetStackCount = [](const CPersonnage* pPlayer, int32_t nHandle) {
        const CGameComponent_Inventory* pComponent = pPlayer ? pPlayer->GetInventory() : nullptr;
        const SItemStack* pStack = pComponent ? pComponent->GetInventory().GetItem(nHandle) : nullptr;
        return pStack ? int32_t(pStack->GetCount()) : -1;
    };
    sources.pfnGetItemName = [](int32_t nType) -> const GlyphCode* {
        const CGameDataXML* pData = CGameDataXML::Get();
        const SObjectRecord* pRecord =
            pData && nType >= 0 && nType < pData->GetObjectCount() ? pData->GetObjectRecord(nType) : nullptr;
        const int32_t nText = pRecord ? pRecord->GetFirstTextId() : -1;
        // Null when the type has no record or no text; DrawQuickCountAndName then draws neither
        // count nor name.
        return nText != -1 ? CTextTable::GetText(nText) : nullptr;
    };
    sources.pfnIsGameplayBlocked = [] {
        const CEIHM_MenuList* pMenus = ::GetMenuList();
        // Outside the play state the quick item is blocked whatever the menus do; during play only
        // an open blocking menu blocks it. CycleQuickItem then leaves the selection alone.
        return MainGameGetState() != IMainGameValues::e_StatePlay || (pMenus && pMenus->IsAnyOpenMenuBlocking());
    };
    return sources;
}

// Walks the inventory in slot order and writes types and handles in parallel, so entry n of both
// arrays describes the same stack. Stops at nCapacity and returns how many were written; a missing
// player, inventory, database or type array gives 0.
int32_t CMenu_HUD::ReadQuickTypes(const CPersonnage* pPlayer, int32_t* pTypes, int32_t* pHandles, int32_t nCapacity)
{
    const CGameComponent_Inventory* pComponent = pPlayer ? pPlayer->GetInventory() : nullptr;
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pComponent || !pData || !pTypes)
        return 0;
    // Hashed once, on the first call, since the list is rebuilt at every step.
    static const uint32_t s_nFastId = HashStringId("FAST_INVENTORY");
    int32_t aLevel[2] = {1, 0};
    // If nothing answers, the preset stands and the player counts as level 1, so items with a
    // higher minimum are left out.
    const_cast<CPersonnage*>(pPlayer)->SendDrawMessage(kLevelMessage, aLevel, int32_t(sizeof(aLevel)));
    const SInventory& inventory = pComponent->GetInventory();
    int32_t n = 0;
    // Every slot below the capacity: a stack in the last slot is listed too.
    for (int32_t nSlot = 0; nSlot < int32_t(inventory.GetCapacity()) && n < nCapacity; ++nSlot)
    {
        const SItemStack& stack = inventory.Slot(nSlot);
        // Passes over empty slots and used-up stacks before the record is looked up, so a negative
        // definition is not used as an index.
        if (stack.nDefinition < 0 || stack.GetCount() == 0 || stack.nKind == kStackKindExcluded)
            continue;
        const SObjectRecord* pRecord = pData->GetObjectRecord(stack.nDefinition);
        // The item must be open to the player's level and carry the quick inventory's filter: a
        // minimum of 5 is rejected at level 4 and accepted at level 5.
        if (!pRecord || pRecord->levels.min.Get() > aLevel[0] || !pRecord->filters.Contains(s_nFastId))
            continue;
        // The handles are optional. They must be written before n advances on the next line, or
        // they would be one entry off from the types.
        if (pHandles)
            pHandles[n] = inventory.MakeHandle(nSlot);
        pTypes[n++] = stack.nDefinition;
    }
    return n;
}

// Refreshes what the draw methods read. The order counts: CycleQuickItem needs this step's view
// and list, and the party is read only when the view succeeded. The view flag is cleared first, so
// without a player no old view passes as current.
void CMenu_HUD::StepPlayer(float dt)
{
    m_bHasView = false;
    if (!m_pPlayer)
        return;
    const SPlayerSources& sources = s_PlayerSources;
    m_bHasView = sources.pfnReadView && sources.pfnReadView(m_pPlayer, m_View);
    m_nQuickCount = sources.pfnReadQuickTypes
                        ? sources.pfnReadQuickTypes(m_pPlayer, m_aQuickTypes, m_aQuickHandles, kQuickCapacity)
                        : 0;
    // The clocks advance before the cycling, so a change made in this step starts its slide at age
    // 0 and not at dt.
    m_fClock += dt;
    m_fQuickChangeAge += dt;
    CycleQuickItem();
    if (m_fItemNameTime > 0.0f)
        m_fItemNameTime = std::max(0.0f, m_fItemNameTime - dt);
    m_bHasParty = m_bHasView && sources.pfnReadParty && sources.pfnReadParty(m_pPlayer, m_Party);
    if (!m_bHasView)
        return;
    // The hint's time stands still until the XP tutorial has been seen.
    if (m_View.bXpTutorialSeen && m_fXpHintTime > 0.0f)
        m_fXpHintTime -= dt;
    // The gauge warnings pulse faster as a critical gauge falls (from 1 to 5 turns a second at empty).
    const float w = m_View.fGaugeWarning;
    for (int32_t i = 0; i < 2; ++i)
    {
        // With a threshold of 0.25, a gauge at 0.25 adds 1 turn a second, one at 0.125 adds 3 and
        // an empty one 5. Both gauges feed the same phase, so two critical ones add up. Testing w
        // first avoids a division by zero.
        if (w > 0.0f && m_View.afGauges[i] <= w)
            m_fGaugePulse += (5.0f - 4.0f * m_View.afGauges[i] / w) * dt;
        if (m_aGaugeTime[i] > 0.0f)
            m_aGaugeTime[i] -= dt;
    }
    if (m_fEncumbranceTime > 0.0f)
        m_fEncumbranceTime -= dt;
    // Above the limit the phase advances at the encumbrance itself, held at 4: 2.5 times the limit
    // gives 2.5 a second, 6 times gives 4.
    if (m_View.fEncumbrance > 1.0f)
        m_fEncumbrancePulse += std::min(std::max(m_View.fEncumbrance, 1.0f), 4.0f) * dt;
}

// Finds the player's chosen type in the fresh list, moves it on a press and writes the result
// back. When gameplay is blocked it returns early and m_nQuickAt keeps its old value, which is why
// DrawQuickInventory tests the index again.
void CMenu_HUD::CycleQuickItem()
{
    const SPlayerSources& sources = s_PlayerSources;
    if (!m_bHasView || !sources.pfnGetQuickType || !sources.pfnSetQuickType ||
        (sources.pfnIsGameplayBlocked && sources.pfnIsGameplayBlocked()))
        return;
    int32_t nType = sources.pfnGetQuickType(m_pPlayer);
    // Only a missing choice falls back on the first entry. A chosen type that has run out is not
    // found below and is cleared to -1, so the next step that gets this far takes the first entry.
    if (nType < 0 && m_nQuickCount > 0)
        nType = m_aQuickTypes[0];
    int32_t nAt = -1;
    for (int32_t n = 0; n < m_nQuickCount && nAt < 0; ++n)
        if (m_aQuickTypes[n] == nType)
            nAt = n;
    m_nQuickAt = nAt;
    if (nAt < 0)
    {
        sources.pfnSetQuickType(m_pPlayer, -1);
        return;
    }
    if (m_View.bCanUseItems && sources.pfnIsGoalJustPressed)
    {
        int32_t nStep = 0;
        // Previous is asked first and wins if both are pressed in the same step.
        if (sources.pfnIsGoalJustPressed(m_View.nPad, kGoalQuickPrevious))
            nStep = -1;
        else if (sources.pfnIsGoalJustPressed(m_View.nPad, kGoalQuickNext))
            nStep = 1;
        if (nStep != 0 && m_nQuickCount > 0)
        {
            nAt = ListNavigation::Wrap(nAt, nStep, m_nQuickCount);
            m_nQuickAt = nAt;
            m_fItemNameTime = kItemNameSeconds;
            // Age and direction restart the slide that GetQuickSlide computes; a second press
            // during a slide begins a new one from its full offset.
            m_fQuickChangeAge = 0.0f;
            m_fQuickChangeDirection = float(nStep);
            PlayMenuSound(kSoundQuickChange);
        }
    }
    // Written on steps without a press too, so the fallback to the first entry becomes the
    // player's actual choice.
    sources.pfnSetQuickType(m_pPlayer, m_aQuickTypes[nAt]);
}

// Compares the life with that of the last drawn frame to start the damage flash, and so changes
// state: it should run once a frame, with that frame's time.
void CMenu_HUD::DrawLifeBar(float fFrameTime)
{
    if (GetState() == e_MenuState_Closing)
        return;
    const SBarPlace place = PlaceLifeBar(m_View);
    const float fAlpha = 1.0f;
    FillBar(place.x, place.y, kLifeBarWidth, kLifeBarHeight, place.fDirection, kPanelColour, fAlpha);
    // A maximum of 0 gives an empty ratio instead of a division by zero, and so the down display.
    const float r = m_View.fMaxLife > 0.0f ? std::clamp(m_View.fLife / m_View.fMaxLife, 0.0f, 1.0f) : 0.0f;
    if (r > 0.0f)
    {
        // The last life is negative while none is recorded, so the first frame cannot flash. The
        // flash runs from 0, the damage colour, to 1, untinted; another hit restarts it.
        if (m_fLastLife >= 0.0f && m_View.fLife < m_fLastLife)
            m_fDamageFlash = 0.0f;
        if (m_fDamageFlash < 1.0f)
            m_fDamageFlash = std::min(1.0f, m_fDamageFlash + fFrameTime / kDamageFlashSeconds);
        const uint32_t nColour = LerpColour(kLifeDamageColour, kUntinted | 0xFF000000u, m_fDamageFlash);
        // The fill is inset by 4 in the direction of growth. For split player 1 it starts at 1836
        // and runs to the left, shortened in proportion to the life.
        FillBar(place.x + 4.0f * place.fDirection, place.y + 4.0f, kLifeFillWidth * r, kLifeFillHeight,
                place.fDirection, nColour, fAlpha);
    }
    else
    {
        // Down: the fill shows the time left to be helped up, in red.
        FillBar(place.x + 4.0f * place.fDirection, place.y + 4.0f,
                kLifeFillWidth * std::clamp(m_View.fDownProgress, 0.0f, 1.0f), kLifeFillHeight, place.fDirection,
                kLifeDamageColour, fAlpha);
    }
    // Drawn after the bar so that it covers the bar's end; it shows the down version when the
    // ratio is 0.
    DrawPortrait(place, r <= 0.0f);
    // Has to stay behind the comparison above, or no loss of life would be noticed.
    m_fLastLife = m_View.fLife;
}

void CMenu_HUD::DrawPortrait(const SBarPlace& place, bool bDown) const
{
    const bool bSplit = m_View.IsSplit();
    const float fScale = bSplit ? kPortraitScaleSplit : kPortraitScaleSingle;
    const int32_t nAlignment = m_View.RowAlignment();
    const float y = place.y + kLifeBarHeight * 0.5f;
    if (!bDown)
    {
        // Split portraits are taken as consecutive texture ids from kPortraitSplitFirst; the clamp
        // keeps nPortrait inside that run.
        const int32_t nTexture = bSplit ? kPortraitSplitFirst + std::clamp(m_View.nPortrait, 0, kHudCount - 1)
                                        : kPortraitSingle;
        DrawTextureCentred(nTexture, place.x, y, fScale, kUntinted | 0xFF000000u, nAlignment);
        return;
    }
    // Down: the down portrait pulses between red and untinted, its red overlay fading against it.
    const float fPulse = std::fabs(std::cos(2.0f * m_fClock));
    const uint32_t nColour = LerpColour(kLifeDamageColour, kUntinted | 0xFF000000u, fPulse);
    DrawTextureCentred(bSplit ? kPortraitSplitDown : kPortraitSingleDown, place.x, y, fScale, nColour, nAlignment);
    // The overlay's alpha is the reverse of the pulse: at 0.25 it is 191 of 255, and it is
    // strongest when the portrait is reddest.
    const uint32_t nOverlay = (uint32_t((1.0f - fPulse) * 255.0f) << 24) | 0x800000u;
    DrawTextureCentred(bSplit ? kPortraitOverlaySplit : kPortraitOverlaySingle, place.x, y, fScale, nOverlay,
                       nAlignment);
}

// Gives the centre of the current entry. On a split screen it is measured inwards from the
// player's corner: player 3, at (1870, 980), gets (1832, 820) with bottom alignment, and player 0,
// at (50, 50), gets (88, 230) with top alignment.
CMenu_HUD::SQuickPlace CMenu_HUD::PlaceQuickInventory(const SPlayerView& view)
{
    SQuickPlace place;
    if (!view.IsSplit())
    {
        place.x = CMenu_HUD::SPlayerView::kSingleStepX * float(view.nLocalIndex) + kQuickX;
        place.y = kQuickY;
        place.nAlignment = 2;
        return place;
    }
    float cx = 0.0f, cy = 0.0f;
    GetCorner(view.nLocalIndex, cx, cy);
    const bool bRight = (view.nLocalIndex & 1) != 0;
    const bool bBottom = view.nLocalIndex >= 2;
    place.x = cx + (bRight ? -38.0f : 38.0f);
    place.y = cy + (bBottom ? -160.0f : 180.0f);
    place.nAlignment = bBottom ? 2 : 1;
    return place;
}

// Offset of the strip in entries, shrinking evenly to 0. After a step to the next item it starts
// at 1, so the new current entry is first drawn where it stood as the right neighbour and moves to
// the centre; halfway through the time it is 0.5.
float CMenu_HUD::GetQuickSlide() const
{
    return m_fQuickChangeAge < kQuickSlideSeconds ? (1.0f - m_fQuickChangeAge / kQuickSlideSeconds) * m_fQuickChangeDirection
                                                  : 0.0f;
}

void CMenu_HUD::DrawQuickInventory() const
{
    // The list may have shrunk since the index was set, and a count of 0 would break the modulo
    // below.
    if (m_nQuickAt < 0 || m_nQuickAt >= m_nQuickCount || m_nQuickCount <= 0)
        return;
    const SPlayerSources& sources = s_PlayerSources;
    const SQuickPlace place = PlaceQuickInventory(m_View);
    const bool bSplit = m_View.IsSplit();
    const float e = GetQuickSlide();
    // Unsplit, the entry and its two neighbours are drawn; a split screen shows the current one
    // alone.
    for (int32_t j = bSplit ? 0 : -1; j <= (bSplit ? 0 : 1); ++j)
    {
        // Adding the count keeps the left operand from going negative: at entry 0 of 3, j = -1
        // gives 2. With a single entry all three places show the same item.
        const int32_t nEntry = (m_nQuickAt + j + m_nQuickCount) % m_nQuickCount;
        const int32_t nIcon = sources.pfnGetItemIcon ? sources.pfnGetItemIcon(m_aQuickTypes[nEntry])
                                                     : int32_t(kBlankTexture);
        float w = 0.0f, h = 0.0f;
        // The width is a divisor below, so an icon of unknown or zero width is left out.
        if (!CEIHM_DrawInterface::GetSpriteSize(SSpriteRecord{nIcon, 0.0f, 0.0f, 1.0f, 1.0f}, &w, &h) || w <= 0.0f)
            continue;
        const float fOffset = bSplit ? 0.0f : float(j) + e;
        // Opaque in the centre, half at one step and invisible at two. After a step to the next
        // item the right neighbour starts at offset 2, so it fades in as it slides up.
        const float fAlpha = bSplit ? 0.7f : std::clamp(1.0f - std::fabs(fOffset) * 0.5f, 0.0f, 1.0f);
        const uint32_t nColour = (uint32_t(fAlpha * 255.0f) << 24) | kUntinted;
        const float fX = place.x + kQuickStep * fOffset;
        // One scale for both axes brings the icon to the common width and keeps its proportions.
        DrawTextureCentred(nIcon, fX, place.y, kQuickIconWidth / w, nColour, place.nAlignment);
        // A split screen shows no unavailable mark, and without the hook an item counts as usable.
        if (bSplit || !sources.pfnIsQuickUsable || sources.pfnIsQuickUsable(m_pPlayer, m_aQuickHandles[nEntry]))
            continue;
        // The unavailable mark over the icon, at its size.
        const SSpriteRecord& mark = GetMenuSprite(MenuSprites::kUnavailable);
        float mw = 0.0f, mh = 0.0f;
        // The mark is stretched on each axis to cover the icon as drawn. If kQuickIconWidth were
        // 64, a 128 by 64 icon would be drawn 64 by 32, and a 32 by 32 mark would get the scales 2
        // and 1.
        if (CEIHM_DrawInterface::GetSpriteSize(mark, &mw, &mh) && mw > 0.0f && mh > 0.0f)
            GetDrawInterface().DrawSpriteCentred(fX, place.y, mark, kQuickIconWidth / mw, h * (kQuickIconWidth / w) / mh,
                                                 nColour, place.nAlignment);
    }
    // Stands before the split return because count and name belong to both layouts, unlike the
    // arrows and the key.
    DrawQuickCountAndName(place, bSplit);
    if (bSplit)
        return;
    // The arrows either side of the current entry: the previous arrow, and the same turned by pi.
    const SSpriteRecord& arrow = GetMenuSprite(MenuSprites::kArrowPrevious);
    // Swapping left with right and top with bottom in the texture coordinates turns the picture by
    // half a turn without a second sprite.
    const SSpriteRecord turned{arrow.m_nResourceId, arrow.m_fRight, arrow.m_fBottom, arrow.m_fLeft, arrow.m_fTop};
    GetDrawInterface().DrawSpriteCentred(place.x - kQuickArrowOffset, place.y, arrow, kQuickArrowScale,
                                         kQuickArrowScale, 0xFF000000u | kUntinted, place.nAlignment);
    GetDrawInterface().DrawSpriteCentred(place.x + kQuickArrowOffset, place.y, turned, kQuickArrowScale,
                                         kQuickArrowScale, 0xFF000000u | kUntinted, place.nAlignment);
    // The key that uses the quick item, centred 73 above the strip: the prompt of its bound key (keyboard and
    // mouse) or the pad's button named by its text.
    GlyphCode aPrompt[kQuickKeyPromptCapacity];
    // Stays null when the text is missing or the prompt yields no glyphs; the key is then left
    // out. aPrompt must outlive the drawing below, as pKey may point into it.
    const GlyphCode* pKey = nullptr;
    if (!m_View.bKeyboardMouse)
        pKey = CTextTable::GetText(kTextQuickKey);
    else if (CZorvFont::ToGlyphs(kQuickKeyPrompt, aPrompt, kQuickKeyPromptCapacity) > 0)
        pKey = aPrompt;
    if (pKey)
    {
        float w = 0.0f, h = 0.0f;
        CEIHM_DrawInterface::MeasureText(pKey, kDefaultFontId, 20.0f, &w, &h);
        GetDrawInterface().DrawText(place.x - w * 0.5f, place.y - 73.0f - h * 0.5f, pKey, kDefaultFontId, 20.0f,
                                    kTextColour, 0.0f, kShadowColour);
    }
}

void CMenu_HUD::DrawStaminaBar() const
{
    const float s = std::clamp(m_View.fStamina, 0.0f, 1.0f);
    // Full stamina hides the whole bar, panel included.
    if (s >= 1.0f)
        return;
    const SBarPlace place = PlaceStaminaBar(m_View);
    FillBar(place.x, place.y, kStaminaBarWidth, kStaminaBarHeight, place.fDirection, kPanelColour, 1.0f);
    FillBar(place.x + 4.0f * place.fDirection, place.y + 4.0f, kStaminaFillWidth * s, kStaminaFillHeight,
            place.fDirection, kStaminaColour, 1.0f);
}

// Indexes the lists with m_nQuickAt unchecked, so it relies on the range test at the top of
// DrawQuickInventory.
void CMenu_HUD::DrawQuickCountAndName(const SQuickPlace& place, bool bSplit) const
{
    const SPlayerSources& sources = s_PlayerSources;
    const int32_t nType = m_aQuickTypes[m_nQuickAt];
    const GlyphCode* pName = sources.pfnGetItemName ? sources.pfnGetItemName(nType) : nullptr;
    if (!pName)
        return; // the record names no item
    const float fHalf = kQuickIconWidth * 0.5f;
    const int32_t nCount = sources.pfnGetStackCount ? sources.pfnGetStackCount(m_pPlayer, m_aQuickHandles[m_nQuickAt]) : -1;
    // No number for a single item, nor for the -1 that means no stack was found.
    if (nCount > 1)
    {
        char sCount[16];
        std::snprintf(sCount, sizeof(sCount), "%i", static_cast<int>(nCount));
        GetDrawInterface().DrawString(place.x + fHalf + 4.0f, place.y - kQuickTextSize, e_TextAlignLeft, sCount, kDefaultFontId, kQuickTextSize,
                                      kTextColour);
    }
    if (m_fItemNameTime <= 0.0f)
        return;
    // Opaque until the remaining time drops below kItemNameFadeSeconds, then fading evenly: with
    // half of that time left, alpha is 127.
    const float fAlpha = std::min(1.0f, m_fItemNameTime / kItemNameFadeSeconds);
    const uint32_t nColour = (uint32_t(fAlpha * 255.0f) << 24) | (kTextColour & 0xFFFFFFu);
    // Text and shadow take the same alpha in place of their own, so the shadow does not outlast
    // the name.
    const uint32_t nShadow = (uint32_t(fAlpha * 255.0f) << 24) | (kShadowColour & 0xFFFFFFu);
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::MeasureText(pName, kDefaultFontId, kQuickTextSize, &w, &h);
    float x = 0.0f, y = 0.0f;
    if (bSplit)
    {
        // Beside the icon, 40 to the side away from the screen's edge.
        const bool bRight = place.x > kDesignWidth * 0.5f;
        // x is the text's left edge, so a name to the left of the icon has to be moved back by its
        // measured width as well.
        x = bRight ? place.x - fHalf - 40.0f - w : place.x + fHalf + 40.0f;
        y = place.y - h * 0.5f;
    }
    else
    {
        // Centred under the icon, but a long name is stopped at kItemNameMinX and then extends
        // further to the right.
        x = std::max(kItemNameMinX, place.x - w * 0.5f);
        y = place.y + kItemNameBelow - h * 0.5f;
    }
    GetDrawInterface().DrawText(x, y, pName, kDefaultFontId, kQuickTextSize, nColour, 0.0f, nShadow);
}
