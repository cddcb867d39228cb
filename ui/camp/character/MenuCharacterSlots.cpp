/*
 * Runs the equipment screen: slot buttons around a turning character preview, drag and drop with
 * the inventory list, and the status gauges. SetData supplies the player and the equipment, and
 * Refresh copies the equipment's state into the buttons, so a change of slots has to be followed
 * by it. A finished drag arrives in SelectMenu, which passes it to DropFromInventory, TakeOff or
 * SwapPairedSlots depending on where it began and ended. The preview is drawn through hooks and
 * lit by lights borrowed from a pool; they go back when the screen closes and are forgotten when
 * the level is released.
 */
#include "ui/camp/character/MenuCharacterSlots.h"
#include "ui/camp/items/PlayerTooltipOwner.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/Mouse.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/world/EngineLight.h"
#include "game/data/combat/WeaponAnimSets.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/levels/level/GameLevel.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/data/quests/AchievementsInfo.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/player/character/PersoStats.h"
#include "game/data/items/ItemRecords.h"
#include "game/entities/items/Inventory.h"
#include "game/player/character/Personnage.h"
#include "game/player/weapons/PersoEquipment.h"
#include "ui/camp/tabs/CharacterScreens.h"
#include "ui/camp/items/MenuInventory.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/ButtonInvisibleModule.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/buttons/PopUpObject.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/frontend/coop/MenuPlayerCustomization.h"
#include "ui/hud/MenuHud.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"
#include "game/player/character/PersoJaugesComponent.h"
#include "game/entities/session/MenuIds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

namespace
{
int32_t s_nReleases = 0; // main thread
CMenuCharacterSlots::SPreviewHooks s_PreviewHooks; // main thread
constexpr float kTwoPi = 6.28318530718f;
constexpr float kCaptionX = 840.0f, kCaptionY = 240.0f, kCaptionSize = 17.5f;
constexpr uint32_t kCaptionColour = 0x6E6222u;
constexpr int32_t kCustomiseIcon = 99;

// Gives null without game data or for a definition out of range, so callers test one pointer
// instead of checking the index themselves.
const SObjectRecord* SlotsRecord(int32_t nDefinition)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData && nDefinition >= 0 && nDefinition < pData->GetObjectCount() ? pData->GetObjectRecord(nDefinition)
                                                                                : nullptr;
}

// Where each slot button sits and its placeholder (a sprite-table entry); (0, 0) buttons stay hidden.
struct SSlotPlace
{
    float x, y;
    int32_t nPlaceholder;
};
// Indexed by slot number. Entries from kVanityOffset on are the vanity places of the slots before
// it, in the same order.
constexpr SSlotPlace kSlotPlaces[CMenuCharacterSlots::kSlotButtons] = {
    {0, 0, 18},     {825, 275, 20}, {0, 0, 19},     {80, 585, 22},  {825, 585, 21}, {80, 735, 23},
    {825, 735, 23}, {825, 430, 24}, {80, 430, 27},  {80, 880, 25},  {825, 880, 25}, {320, 880, 26},
    {200, 880, 28}, {705, 880, 28}, {80, 275, 29},  {0, 0, 18},     {765, 325, 20}, {0, 0, 19},
    {190, 635, 21}, {765, 635, 22}, {190, 785, 23}, {765, 785, 23}, {765, 480, 24}, {190, 480, 27},
    {0, 0, 25},     {0, 0, 25},     {0, 0, 26},     {0, 0, 28},     {0, 0, 28},     {0, 0, 28},
};
// These are the (0, 0) entries of the table above; a change to one list has to be made in the
// other.
constexpr int32_t kHiddenSlotButtons[] = {0, 2, 15, 17, 24, 25, 26, 27, 28, 29};
// Box n belongs to slot kCheckBoxSlots[n]. A box sits 50 units above a vanity slot, and as it is
// 50 high the two touch: the box at (765, 275) is above the slot at (765, 325).
constexpr float kCheckBoxPlaces[CMenuCharacterSlots::kCheckBoxes][2] = {
    {765, 275}, {190, 585}, {765, 585}, {190, 735}, {765, 735}, {765, 430}, {190, 430}};
// 128 x 0.78125 makes a main slot 100 units wide.
constexpr float kMainSlotSize = 128.0f * 0.78125f; // the placeholder at scale 0.78125
constexpr float kVanitySlotSize = 50.0f;

// A slot: its placeholder while empty, the item's icon once filled.
class CSlotButton final : public CGameButton
{
public:
    CSlotButton(float x, float y, float fSize, int32_t nPlaceholder) : m_nPlaceholder(nPlaceholder)
    {
        m_Rect = {x, y, fSize, fSize};
        m_nPlacement = 0;
        m_bDraggable = true;
        m_nPanelColour = 0xE5000000u;
        m_PanelRegion = {int32_t(kBlankPanel), 0.0f, 0.0f, 1.0f, 1.0f};
    }
    void Draw() override
    {
        if (!IsVisible())
            return;
        CGameButton::Draw();
        const CEIHM_Menu* pMenu = GetMenu();
        // While its item is being dragged, the slot is drawn at alpha 47 instead of 255, so the
        // place the item came from stays visible but faded.
        const float a = (pMenu ? pMenu->GetTransitionRatio() : 1.0f) * (m_nDragPointer != -1 ? 47.0f : 255.0f);
        const uint32_t nColour = 0x808080u | (uint32_t(a) << 24);
        float w = 0.0f, h = 0.0f;
        if (nItemIcon != -1)
        {
            CEIHM_DrawInterface::GetMenuSpriteSize(nItemIcon, false, &w, &h);
            // Scales the icon by its width to fill the slot: a 200-wide icon in a 100-unit slot
            // gets 0.5. An unknown width of 0 falls back to 1 and avoids a division by zero.
            const float s = w > 0.0f ? m_Rect.fWidth / w : 1.0f;
            GetDrawInterface().DrawMenuSprite(nItemIcon, false, m_Rect.fX, m_Rect.fY, s, s, nColour, false);
            return;
        }
        CEIHM_DrawInterface::GetMenuSpriteSize(m_nPlaceholder, true, &w, &h);
        const float s = w > 0.0f ? m_Rect.fWidth / w : 1.0f;
        GetDrawInterface().DrawMenuSprite(m_nPlaceholder, true, m_Rect.fX, m_Rect.fY, s, s, nColour, false);
    }
    static constexpr uint32_t kBlankPanel = 0x10000u;
    int32_t nItemIcon = -1;

private:
    int32_t m_nPlaceholder;
};

// A 50-unit box that shows a tick while set.
class CCheckBoxButton final : public CGameButton
{
public:
    CCheckBoxButton(float x, float y)
    {
        m_Rect = {x, y, 50.0f, 50.0f};
        m_nPlacement = 0;
        m_nPanelColour = 0xE5000000u;
        m_PanelRegion = {int32_t(0x10000u), 0.0f, 0.0f, 1.0f, 1.0f};
        m_nClickSound = kInterfaceSoundClick;
    }
    void Draw() override
    {
        if (!IsVisible())
            return;
        CGameButton::Draw();
        if (!bValue)
            return;
        static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        // 12 + 26 + 12 makes 50, so the tick is centred in the box.
        GetDrawInterface().DrawQuad(m_Rect.fX + 12.0f, m_Rect.fY + 12.0f, 26.0f, 26.0f, kWhole, 0x10000u, 0xFF79671Cu);
    }
    bool bValue = true;
};

// Gives the other slot of a pair, or -1 for a slot without one, which includes the vanity slots.
// Slots 9 and 10 hold the weapons whose ammunition lies in 12 and 13.
int32_t PartnerOf(int32_t nSlot)
{
    switch (nSlot)
    {
    case 3: return 4;
    case 4: return 3;
    case 5: return 6;
    case 6: return 5;
    case 9: return 10;
    case 10: return 9;
    default: return -1;
    }
}

bool ListsSlot(const SObjectRecord& record, int32_t nSlot)
{
    for (const int32_t s : record.slots)
        if (s == nSlot)
            return true;
    return false;
}
} // namespace

// The main slots' tooltips are given the address of this one object, so a change of player just
// replaces pPlayer and the tooltips need not be told.
class CMenuCharacterSlots::CTooltipLevel final : public IItemTooltipOwner
{
public:
    int32_t GetTooltipLevel() const override { return CPlayerTooltipOwner::QueryLevel(pPlayer); }
    bool GetTooltipWeaponValues(const STooltipQuery& query, STooltipWeaponValues& out) const override
    {
        CPlayerTooltipOwner owner;
        owner.SetPlayer(pPlayer);
        return owner.GetTooltipWeaponValues(query, out);
    }
    CPersonnage* pPlayer = nullptr;
};

// The screens outlive the level, but the player, equipment and lights they point at do not. Every
// such pointer has to be dropped here, or the next frame of a screen would follow it into freed
// objects.
void CMenuCharacterSlots::OnLevelRelease()
{
    ++s_nReleases;
    // The light pool goes with the level: its lights are forgotten, not given back.
    if (CEIHM_MenuList* pMenus = ::GetMenuList())
        if (auto* pScreen = dynamic_cast<CMenuCharacterSlots*>(pMenus->GetMenu(kMenuIndex)))
            for (SHeldLight& light : pScreen->m_aLights)
                light = SHeldLight{};
    // The players, their equipment and the inventories go with the level.
    CharacterScreens::ClearMenuPlayers();
    if (CEIHM_MenuList* pMenus = ::GetMenuList())
        for (const int32_t n : {kMenuIndex, kMenuPlayerInventory, kMenuContainerInventory})
            if (auto* pScreen = dynamic_cast<CGameMenu*>(pMenus->GetMenu(n)))
                pScreen->ClearData();
}

// The tooltips were given the inventory by Refresh, so they are emptied along with the pointers.
// The other methods take a null player or equipment as nothing to show or change.
void CMenuCharacterSlots::ClearData()
{
    m_pPlayer = nullptr;
    m_pEquipment = nullptr;
    m_pTooltipOwner->pPlayer = nullptr;
    for (CPopUpObject* pTip : m_apTooltips)
        pTip->Clear();
}

int32_t CMenuCharacterSlots::GetLevelReleases()
{
    return s_nReleases;
}

CMenuCharacterSlots::SPreviewHooks CMenuCharacterSlots::SetPreviewHooks(const SPreviewHooks& hooks)
{
    // The previous hooks are returned so that a caller can put them back.
    return std::exchange(s_PreviewHooks, hooks);
}

void CMenuCharacterSlots::TurnPreviewByPad(float d, float dt)
{
    const float fMagnitude = std::fabs(d);
    if (fMagnitude < kPadDeadZone)
        return;
    // Stretches what lies beyond the dead zone to the range 0 to 1, so the turn starts slowly
    // instead of with a jump. With a dead zone of 0.2, a pressure of 0.6 would give 0.4 / 0.8 =
    // 0.5.
    const float fAmount = std::min(1.0f, (fMagnitude - kPadDeadZone) / (1.0f - kPadDeadZone));
    m_fPreviewAngle = std::fmod(m_fPreviewAngle + dt * kPreviewTurnSpeed * (d < 0.0f ? -fAmount : fAmount), kTwoPi);
    // fmod keeps the sign of its first argument, so a turn below zero is moved up by a full
    // circle: -0.5 becomes about 5.78.
    if (m_fPreviewAngle < 0.0f)
        m_fPreviewAngle += kTwoPi;
}

void CMenuCharacterSlots::TurnPreviewByMouse()
{
    CPointerDrag::SMouse mouse;
    if (!CPointerDrag::ReadMouse(kTurnMouseButton, mouse))
        return;
    // A press that begins over the panel.
    m_PreviewDrag.Update(mouse.bHeld, mouse.fX >= kPanelX && mouse.fX <= kPanelX + kPanelWidth && mouse.fY >= kPanelY &&
                                          mouse.fY <= kPanelY + kPanelHeight);
    if (!m_PreviewDrag.IsDragging())
        return;
    const CMouseZozUre* pMouse = CMouseZozUre::Get(0);
    const float fSensitivity = pMouse ? pMouse->m_Cursor.m_fSensibility : 1.0f;
    // The mouse movement is already a distance covered since the last read, so unlike the pad's
    // turn it is not multiplied by dt.
    m_fPreviewAngle = std::fmod(m_fPreviewAngle + mouse.fMoveX * fSensitivity * kMouseTurnFactor, kTwoPi);
    if (m_fPreviewAngle < 0.0f)
        m_fPreviewAngle += kTwoPi;
}

void CMenuCharacterSlots::Update(float dt)
{
    CGameMenu::Update(dt);
    if (GetState() != e_MenuState_Open)
        return;
    TurnPreviewByMouse();
    // Without the pressure hook the pad does nothing, but the mouse has already been handled
    // above.
    if (!s_PreviewHooks.pfnGetPressure)
        return;
    // Left minus right: equal pressure on both cancels out to 0, which falls in the dead zone.
    TurnPreviewByPad(s_PreviewHooks.pfnGetPressure(m_pPlayer, kGoalTurnLeft) -
                         s_PreviewHooks.pfnGetPressure(m_pPlayer, kGoalTurnRight),
                     dt);
}

CMenuCharacterSlots::CMenuCharacterSlots() : m_pTooltipOwner(std::make_unique<CTooltipLevel>())
{
    m_fOpenTime = 0.1f;
    SetMatrixCount(1);
    SetMatrix(new CGameButtonMatrix(kButtons, 1), 0, true);
    for (int32_t i = 0; i < kSlotButtons; ++i)
    {
        const SSlotPlace& place = kSlotPlaces[i];
        auto* pButton = new CSlotButton(place.x, place.y, i < kVanityOffset ? kMainSlotSize : kVanitySlotSize,
                                        place.nPlaceholder);
        // Main slots get an item tooltip that Refresh fills, vanity slots a fixed text.
        // m_apTooltips is therefore indexed with main slots only.
        if (i < kVanityOffset)
            m_apTooltips[i] = new CPopUpObject(pButton);
        else
            pButton->LinkPartner(new CGamePopUp(0x1025262, 0, kDefaultFontId, 22.0f, pButton, 0xFF000000u,
                                                CEIHM_ButtonPopUp::e_PopUpSide_Right));
        m_apButtons[i] = pButton;
    }
    // Index 30 has no button. The loop that adds the buttons skips the null, and IsButtonShown
    // tests for it.
    m_apButtons[30] = nullptr;
    m_apButtons[kDropZone] = new CButtonInvisibleModule(970.0f, 200.0f, 848.0f, 800.0f);
    m_apButtons[kPreviewDrop] = new CButtonInvisibleModule(250.0f, 275.0f, 505.0f, 600.0f);
    auto* pCustomise = new CSlotButton(840.0f, 170.0f, 64.0f, 99);
    // This borrows the slot's drawing for its icon: nItemIcon stays -1, so the placeholder is what
    // shows. It is not a slot, so there is nothing to drag from it.
    pCustomise->m_bDraggable = false;
    m_apButtons[kCustomise] = pCustomise;
    for (int32_t n = 0; n < kCheckBoxes; ++n)
        m_apButtons[kFirstCheckBox + n] = new CCheckBoxButton(kCheckBoxPlaces[n][0], kCheckBoxPlaces[n][1]);
    // The index in m_apButtons is also the button's code, which is why SelectMenu can compare the
    // code it receives with kCustomise, kDropZone and the slot numbers.
    for (int32_t i = 0; i < kButtons; ++i)
        if (m_apButtons[i])
            AddButton(m_apButtons[i], 0, i, i, 0);
    for (const int32_t i : kHiddenSlotButtons)
        m_apButtons[i]->SetVisible(false);
}

CMenuCharacterSlots::~CMenuCharacterSlots() = default;

// Stores the pointers without touching the buttons; they go on showing the previous equipment
// until Open or Refresh runs.
void CMenuCharacterSlots::SetData(CPersonnage* pPlayer, CPersoEquipment* pEquipment)
{
    m_pPlayer = pPlayer;
    m_pEquipment = pEquipment;
    m_pTooltipOwner->pPlayer = pPlayer;
}

SInventory* CMenuCharacterSlots::Inventory() const
{
    return m_pEquipment ? m_pEquipment->GetInventory() : nullptr;
}

void CMenuCharacterSlots::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuCharacterSlots");
    m_fPreviewAngle = 0.0f;
    // Forgotten before PlayWeaponPose, which sets a pose only when it finds an animation set.
    // Otherwise the pose of an earlier opening could be played again in DrawMain.
    m_nPreviewPose = -1;
    m_PreviewDrag.Reset();
    for (CPopUpObject* pTip : m_apTooltips)
        pTip->Clear();
    PlayWeaponPose();
    Refresh();
    // The drop zone covers the list of the own inventory screen.
    if (m_pMenuList)
        if (const auto* pList = dynamic_cast<const CMenuInventory*>(m_pMenuList->GetMenu(kMenuPlayerInventory)))
        {
            // The zone takes its left edge from the list at each opening. If that screen is not
            // found, the place given in the constructor stays.
            const CEIHM_Button::SRect zone{pList->GetListLeft(), CMenuInventory::kListTop, 828.0f, 800.0f};
            m_apButtons[kDropZone]->Place(zone, 0);
        }
    for (const int32_t i : kHiddenSlotButtons)
        m_apButtons[i]->SetVisible(false);
}

// Rebuilds all the buttons from the equipment and changes nothing in it, so it can be called at
// any time. Without equipment the slots show their placeholders and the check boxes are hidden.
void CMenuCharacterSlots::Refresh()
{
    const SInventory* pBag = Inventory();
    for (int32_t i = 0; i < kSlotButtons; ++i)
    {
        auto* pButton = static_cast<CSlotButton*>(m_apButtons[i]);
        const int32_t nHandle = m_pEquipment ? m_pEquipment->GetSlotItem(i) : -1;
        if (i < kVanityOffset)
            m_apTooltips[i]->SetItem(m_pTooltipOwner.get(), pBag, nHandle);
        const SItemStack* pStack = pBag ? pBag->GetItem(nHandle) : nullptr;
        const SObjectRecord* pRecord = pStack ? SlotsRecord(pStack->nDefinition) : nullptr;
        pButton->nItemIcon = pRecord ? pRecord->GetFirstIcon() : -1;
        pButton->m_bIgnorePress = pRecord == nullptr; // an empty slot cannot be dragged
    }
    for (int32_t n = 0; n < kCheckBoxes; ++n)
    {
        auto* pBox = static_cast<CCheckBoxButton*>(m_apButtons[kFirstCheckBox + n]);
        const int32_t s = kCheckBoxSlots[n];
        // A box shows when either the main or the vanity slot is filled, as one visibility setting
        // serves both. bWorn also ensures that the equipment exists before IsSlotVisible is called
        // on it.
        const bool bWorn = m_pEquipment && (m_pEquipment->GetSlotItem(s) != -1 || m_pEquipment->GetSlotItem(s + kVanityOffset) != -1);
        pBox->SetVisible(bWorn);
        pBox->bValue = bWorn && m_pEquipment->IsSlotVisible(s);
    }
    for (const auto& [nWeapon, nAmmo] : {std::pair<int32_t, int32_t>{9, 12}, {10, 13}})
    {
        const SItemStack* pStack = pBag && m_pEquipment ? pBag->GetItem(m_pEquipment->GetSlotItem(nWeapon)) : nullptr;
        const SObjectRecord* pRecord = pStack ? SlotsRecord(pStack->nDefinition) : nullptr;
        // The ammunition slot is shown only beside a weapon that lists ammunition and whose type
        // is not kNoAmmunitionKind; an empty weapon slot hides it too.
        m_apButtons[nAmmo]->SetVisible(pRecord && !pRecord->weapon.compatibleAmmunition.empty() &&
                                       pRecord->weapon.nWeaponType != kNoAmmunitionKind);
    }
}

bool CMenuCharacterSlots::CanEquip(int32_t nHandle, int32_t nButton) const
{
    const SInventory* pBag = Inventory();
    const SItemStack* pStack = pBag ? pBag->GetItem(nHandle) : nullptr;
    const SObjectRecord* pRecord = pStack ? SlotsRecord(pStack->nDefinition) : nullptr;
    if (!pRecord || nButton < 0 || nButton >= kSlotButtons)
        return false;
    const int32_t s = nButton; // the slot table is the identity
    // The button's own number is looked up in the record, so a vanity slot accepts just the items
    // that list that vanity slot.
    if (!ListsSlot(*pRecord, s))
        return false;
    if (pRecord->nKind != e_ItemAmmunition)
        return true;
    // Ammunition needs a weapon in the paired slot that lists it.
    const int32_t nWeaponSlot = s == 13 ? 10 : 9;
    // m_pEquipment needs no test here: the record came from the bag, and Inventory gives a bag
    // only when there is equipment.
    const SItemStack* pWeapon = pBag->GetItem(m_pEquipment->GetSlotItem(nWeaponSlot));
    const SObjectRecord* pWeaponRecord = pWeapon ? SlotsRecord(pWeapon->nDefinition) : nullptr;
    return pWeaponRecord && HasCompatibleAmmunition(pWeaponRecord->weapon, pRecord->nId);
}

int32_t CMenuCharacterSlots::ChooseSlot(int32_t nHandle) const
{
    if (!m_pEquipment)
        return -1;
    // The first pass looks for an empty main slot that takes the item, so nothing worn is replaced
    // while there is room. Vanity slots are not considered in either pass.
    for (int32_t i = 0; i < kVanityOffset; ++i)
        if (m_pEquipment->GetSlotItem(i) == -1 && CanEquip(nHandle, i))
            return i;
    const SInventory* pBag = Inventory();
    const SItemStack* pDragged = pBag ? pBag->GetItem(nHandle) : nullptr;
    for (int32_t i = 0; i < kVanityOffset; ++i)
    {
        if (!CanEquip(nHandle, i))
            continue;
        const int32_t nPartner = PartnerOf(i);
        // With no free slot, an item equal to the one already worn goes to the other side: if slot
        // 3 holds the same definition, 4 is returned and the second copy joins the first. The
        // weapon slots 9 and 10 are left out of this and are simply replaced.
        if (nPartner >= 0 && i != 9 && i != 10 && pDragged)
        {
            const SItemStack* pHere = pBag->GetItem(m_pEquipment->GetSlotItem(i));
            if (pHere && pHere->nDefinition == pDragged->nDefinition)
                return nPartner;
        }
        return i;
    }
    return -1;
}

void CMenuCharacterSlots::SwapPairedSlots(int32_t a, int32_t b)
{
    // A drop on any slot but the partner changes nothing and goes straight to Refresh. That
    // includes a drop on the slot where the drag began.
    if (m_pEquipment && PartnerOf(a) == b)
    {
        // Read before the slots are written and set again below in all three cases, so the result
        // does not depend on what writing the slots does to the hands.
        const int32_t nInHands = m_pEquipment->GetInHands();
        const int32_t nA = m_pEquipment->GetSlotItem(a), nB = m_pEquipment->GetSlotItem(b);
        m_pEquipment->SetSlotItem(a, nB);
        m_pEquipment->SetSlotItem(b, nA);
        if (a == 9 || a == 10)
        {
            // The ammunition travels with its weapon: what was in 12 for the weapon in 9 moves to
            // 13 when that weapon moves to 10.
            const int32_t n12 = m_pEquipment->GetSlotItem(12), n13 = m_pEquipment->GetSlotItem(13);
            m_pEquipment->SetSlotItem(12, n13);
            m_pEquipment->SetSlotItem(13, n12);
        }
        // The hands follow the weapon they held.
        if (nInHands == a)
            m_pEquipment->SetInHands(b);
        else if (nInHands == b)
            m_pEquipment->SetInHands(a);
        else
            m_pEquipment->SetInHands(nInHands);
        // The pose is replayed only if the hands use one of the swapped slots; a swap of 3 and 4
        // leaves it alone.
        if (m_pEquipment->GetInHands() == a || m_pEquipment->GetInHands() == b)
            PlayWeaponPose();
    }
    Refresh();
}

// One item cannot be worn on both sides. When a stack with a count of 1 moves from slot 5 to slot
// 6, slot 5 is emptied; with a count of 2 or more both slots may share the handle.
void CMenuCharacterSlots::ReleasePairedSlot(int32_t t, int32_t nHandle)
{
    const int32_t nPartner = PartnerOf(t);
    const SInventory* pBag = Inventory();
    if (nPartner < 0 || !m_pEquipment || !pBag || m_pEquipment->GetSlotItem(nPartner) != nHandle)
        return;
    const SItemStack* pStack = pBag->GetItem(nHandle);
    if (!pStack || pStack->GetCount() < 2)
        m_pEquipment->SetSlotItem(nPartner, -1);
}

void CMenuCharacterSlots::OnSlotEquipped(int32_t t, int32_t nHandle)
{
    SInventory* pBag = Inventory();
    if (!m_pEquipment || !pBag)
        return;
    if (t == 9 || t == 10)
    {
        const int32_t nAmmoSlot = t == 9 ? 12 : 13;
        // Emptied first, so that the ammunition of the previous weapon does not stay behind when
        // nothing is found for the new one.
        m_pEquipment->SetSlotItem(nAmmoSlot, -1);
        const SItemStack* pStack = pBag->GetItem(nHandle);
        if (!pStack || pStack->nKind != e_StackWeapon)
            return;
        // The weapon remembers a kind of ammunition, not a stack. One matching stack is looked up
        // in the bag, and if there is none the slot stays empty. A negative value means no kind is
        // remembered, and LoadAmmunition is left to choose.
        if (pStack->state.weapon.nAmmo >= 0)
        {
            int32_t nAmmo = -1;
            if (pBag->GetItems(pStack->state.weapon.nAmmo, &nAmmo, 1) == 1)
                m_pEquipment->SetSlotItem(nAmmoSlot, nAmmo);
        }
        else
            m_pEquipment->LoadAmmunition(t);
        // A weapon put in with its ammunition comes with a full magazine.
        if (m_pEquipment->GetSlotItem(nAmmoSlot) != -1)
            FillMagazine(t);
        return;
    }
    if ((t == 12 || t == 13) && m_pPlayer)
    {
        const SItemStack* pAmmo = pBag->GetItem(nHandle);
        // Layout of the message: bytes 0 to 3 hold the weapon's handle, bytes 4 and 5 the
        // ammunition's definition as a 16-bit value or -1 for none, and the last two stay 0.
        // TakeOff fills the same layout.
        uint8_t aPayload[8] = {};
        const int32_t nWeapon = m_pEquipment->GetSlotItem(t == 12 ? 9 : 10);
        const int16_t nDefinition = int16_t(pAmmo ? pAmmo->nDefinition : -1);
        std::memcpy(aPayload, &nWeapon, 4);
        std::memcpy(aPayload + 4, &nDefinition, 2);
        m_pPlayer->SendGameplayMessage(e_MsgInventorySetAmmo, aPayload, sizeof(aPayload));
        FillMagazine(t);
    }
}

void CMenuCharacterSlots::FillMagazine(int32_t t)
{
    if (!m_pEquipment || !m_pPlayer || !m_pPlayer->GetStats())
        return;
    // Accepts the weapon's slot or its ammunition's slot: 10 and 13 lead to the weapon in 10,
    // anything else to the one in 9.
    const int32_t nWeapon = m_pEquipment->GetSlotItem(t == 10 || t == 13 ? 10 : 9);
    if (nWeapon == -1)
        return;
    SStatQuery query;
    query.nHandle = nWeapon;
    // The value is sent as a signed 16-bit number. The clamp keeps the cast from wrapping: 40000
    // becomes 32767 and not a negative count.
    const int32_t nCapacity = std::clamp(m_pPlayer->GetStats()->GetItemCapacity(&query), 0, 0x7FFF);
    m_pEquipment->SendWeaponValue(t, int16_t(nCapacity));
}

int32_t CMenuCharacterSlots::DraggedHandle(int32_t nMenu, int32_t nCode) const
{
    if (nMenu == kMenuIndex)
        return m_pEquipment && nCode >= 0 && nCode < kSlotButtons ? m_pEquipment->GetSlotItem(nCode) : -1;
    const auto* pList =
        dynamic_cast<const CMenuInventory*>(m_pMenuList && nMenu >= 0 ? m_pMenuList->GetMenu(nMenu) : nullptr);
    // The list packs a row and an action into one code, with the action in the two low bits. Row 5
    // has the codes 20 to 23, and only the one for the row itself gives a handle.
    return pList && (nCode & 3) == CMenuInventory::e_Action_Row ? pList->GetRowHandle(nCode >> 2) : -1;
}

void CMenuCharacterSlots::DropFromInventory(int32_t nCode, int32_t nHandle)
{
    const SInventory* pBag = Inventory();
    const SItemStack* pStack = pBag ? pBag->GetItem(nHandle) : nullptr;
    const SObjectRecord* pRecord = pStack ? SlotsRecord(pStack->nDefinition) : nullptr;
    if (!pRecord)
        return;
    // A drop on the preview leaves the choice of slot to ChooseSlot. If that finds none, the item
    // is used when it is a potion and otherwise ignored.
    if (nCode == kPreviewDrop)
        nCode = ChooseSlot(nHandle);
    if (nCode == -1)
    {
        if (pRecord->nKind == e_ItemPotion && m_pPlayer)
            m_pPlayer->UseSlotItem(nHandle);
        return;
    }
    if (nCode < 0 || nCode >= kSlotButtons || !CanEquip(nHandle, nCode))
        return;
    int32_t t = nCode;
    // A vanity slot is filled only over a worn main piece. With the main slot empty the item goes
    // there instead, and an item already worn in the main slot is refused.
    if (t >= kVanityOffset)
    {
        const int32_t nMain = t - kVanityOffset;
        if (m_pEquipment->GetSlotItem(nMain) == nHandle)
            return;
        if (m_pEquipment->GetSlotItem(nMain) == -1)
            t = nMain;
    }
    // The order matters: slot t is written first, then the same item is released from the partner
    // slot, then the ammunition is settled from what the slots now hold. Refresh comes after all
    // three so that the buttons show the final state.
    m_pEquipment->SetSlotItem(t, nHandle);
    ReleasePairedSlot(t, nHandle);
    OnSlotEquipped(t, nHandle);
    Refresh();
    if (t == m_pEquipment->GetInHands())
        PlayWeaponPose();
    if (t == kPetSlot)
        CGameSession::GetShell().TriggerTrophy(kTrophyPet);
    // The record's sounds are optional, so the list is tested before one of them is picked at
    // random.
    if (!pRecord->useSounds.empty())
        PlayMenuSound(pRecord->useSounds[size_t(RandomInt(int(pRecord->useSounds.size())))]);
    // The jester's hat achievement names its item first among its requirements.
    if (const CAchievementsInfoXML* pAchievements = CAchievementsInfoXML::Get())
        if (const SAchievementInfo* pInfo = pAchievements->GetAchievementInfo(kTrophyWearItem);
            pInfo && !pInfo->requirements.empty() && pInfo->requirements.front().nId == pRecord->nId)
            CGameSession::GetShell().TriggerTrophy(kTrophyWearItem);
}

void CMenuCharacterSlots::TakeOff(int32_t d)
{
    if (!m_pEquipment || d < 0 || d >= kSlotButtons)
        return;
    // Asked before the slot is emptied, because the pose at the end depends on what the hands held
    // until now.
    const bool bInHands = m_pEquipment->GetInHands() == d;
    m_pEquipment->SetSlotItem(d, -1);
    if (d < kVanityOffset)
    {
        // The vanity piece takes the main slot's place.
        const int32_t nVanity = m_pEquipment->GetSlotItem(d + kVanityOffset);
        if (nVanity != -1)
        {
            m_pEquipment->SetSlotItem(d, nVanity);
            m_pEquipment->SetSlotItem(d + kVanityOffset, -1);
        }
    }
    // Ammunition does not stay without its weapon: emptying 9 also empties 12, and emptying 10
    // also empties 13.
    if (d == 9 || d == 10)
        m_pEquipment->SetSlotItem(d == 9 ? 12 : 13, -1);
    // Taking off ammunition alone leaves the weapon in place, so the weapon is told that it now
    // has none, with a definition of -1.
    if ((d == 12 || d == 13) && m_pPlayer)
    {
        uint8_t aPayload[8] = {};
        const int32_t nWeapon = m_pEquipment->GetSlotItem(d == 12 ? 9 : 10);
        const int16_t nNone = -1;
        std::memcpy(aPayload, &nWeapon, 4);
        std::memcpy(aPayload + 4, &nNone, 2);
        m_pPlayer->SendGameplayMessage(e_MsgInventorySetAmmo, aPayload, sizeof(aPayload));
    }
    Refresh();
    if (bInHands)
        PlayWeaponPose();
}

// Looks up the pose for what is in the hands and keeps it in m_nPreviewPose, from which DrawMain
// plays it again on later frames. When no set is found, the pose before it stays.
void CMenuCharacterSlots::PlayWeaponPose()
{
    const CWeaponAnimSetsXML* pSets = CWeaponAnimSetsXML::Get();
    if (!s_PreviewHooks.pfnPlayPreviewAnim || !m_pPlayer || !m_pEquipment || !pSets)
        return;
    if (const SWeaponAnimSet* pSet = pSets->GetAnimSet(m_pEquipment->GetInHandsAnimSet()))
    {
        m_nPreviewPose = pSet->nCustomize;
        s_PreviewHooks.pfnPlayPreviewAnim(m_pPlayer, m_nPreviewPose);
    }
}

void CMenuCharacterSlots::UpdatePreviewLights(const float* pPosition, const float* pCameraRows)
{
    float fStrength = kPreviewLightStrength;
    SVec3 at(0.0f, 0.0f, 0.0f);
    if (m_pPlayer)
        m_pPlayer->GetPosition(&at);
    // Underground the lights keep their full strength; elsewhere they follow the night factor, so
    // the time of day decides how much they add. Without a player there is no place to test, and
    // the factor applies.
    if (!m_pPlayer || !IsUndergroundAt(&at))
        fStrength *= CDayNightCycle::GetNightFactor(CDayNightCycle::Get(), kPreviewNightRamp, 0);
    for (int32_t n = 0; n < kPreviewLights; ++n)
    {
        SHeldLight& held = m_aLights[n];
        if (held.pEntry && held.nGeneration != CFxLightPool::GetGeneration())
            held = SHeldLight{}; // its pool went with the last level
        if (!held.pEntry)
        {
            CFxLightPool* pPool = CFxLightPool::Get();
            held.pEntry = pPool ? pPool->Acquire(kPreviewLightKind) : nullptr;
            held.nGeneration = CFxLightPool::GetGeneration();
            if (!held.pEntry)
                continue; // none free: asked again next frame
        }
        CMorvaInstanceLight* pLight = held.pEntry->m_pLight;
        if (!pLight)
            continue;
        const SPreviewLightSpec& spec = kPreviewLightSpecs[n];
        float afAt[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // The offset is measured along the three camera rows and not the world's axes, so the
        // lights keep their place as seen on the screen. An offset of (0, 0, 2) moves the light 2
        // units along the third row.
        for (int32_t i = 0; i < 3; ++i)
            afAt[i] = pPosition[i] + spec.afOffset[0] * pCameraRows[i] + spec.afOffset[1] * pCameraRows[3 + i] +
                      spec.afOffset[2] * pCameraRows[6 + i];
        for (int32_t i = 0; i < 3; ++i)
            pLight->m_aColour[i] = spec.afColour[i];
        pLight->m_aColour[3] = 1.0f;
        pLight->m_fRange = kPreviewLightRange;
        pLight->m_fVolumeParameter = kPreviewLightSecondRange;
        pLight->SetPosition(afAt);
        pLight->SetIntensity(fStrength);
    }
}

const SFxLightEntry* CMenuCharacterSlots::GetPreviewLight(int32_t n) const
{
    // An entry of an earlier pool generation is reported as null, since its pool is gone and the
    // pointer no longer leads to a light.
    return n >= 0 && n < kPreviewLights && m_aLights[n].nGeneration == CFxLightPool::GetGeneration()
               ? m_aLights[n].pEntry
               : nullptr;
}

void CMenuCharacterSlots::ReleasePreviewLights()
{
    for (SHeldLight& held : m_aLights)
    {
        // Only lights of the current pool are given back; older ones are just forgotten. All
        // entries are cleared afterwards, so a second call releases nothing twice.
        if (held.pEntry && held.nGeneration == CFxLightPool::GetGeneration())
            CFxLightPool::Release(held.pEntry);
        held = SHeldLight{};
    }
}

void CMenuCharacterSlots::OnClosed()
{
    CGameMenu::OnClosed();
    ReleasePreviewLights();
}

void CMenuCharacterSlots::SelectMenu(int32_t nCode)
{
    CEIHM_ButtonMatrix* pMatrix = GetMatrix(0);
    if (nCode >= kFirstCheckBox && nCode < kFirstCheckBox + kCheckBoxes)
    {
        const int32_t s = kCheckBoxSlots[nCode - kFirstCheckBox];
        if (m_pEquipment)
        {
            // The main slot decides the new value and both slots receive it, so the two cannot
            // drift apart.
            const bool bVisible = !m_pEquipment->IsSlotVisible(s);
            m_pEquipment->SetSlotVisible(s, bVisible);
            m_pEquipment->SetSlotVisible(s + kVanityOffset, bVisible);
        }
        Refresh();
        ResetMatrices();
        return;
    }
    if (nCode == kCustomise)
    {
        if (pMatrix)
            pMatrix->ResetButtons();
        // Not while the party moves to another session or the first player's HUD counts down to the return.
        const auto* pHud =
            dynamic_cast<const CMenu_HUD*>(m_pMenuList ? m_pMenuList->GetMenu(CMenu_HUD::kFirstMenuIndex) : nullptr);
        if (m_pMenuList && !m_pMenuList->IsConnecting() && !(pHud && pHud->IsReturnCountdownRunning()))
        {
            // Cleared off the stack, the screen does not pass through its closing: its lights go back now.
            ReleasePreviewLights();
            m_pMenuList->ClearStack();
            // The customisation edits this screen's player, not the first local one (a split game).
            if (CMenuPlayerCustomization* pCusto = CMenuPlayerCustomization::Get())
                pCusto->SetCharacter(m_pPlayer);
            m_pMenuList->PushMenu(kMenuPlayerCustomization, 1, 1);
        }
        return;
    }
    if (nCode == kMenuCodeBack)
        CGameMenu::SelectMenu(nCode);
    CEIHM_InputStatus::SDragEntry* pDrag = CEIHM_InputStatus::GetDragEntry(m_nLastPointer);
    // From here on the code is the target of a drag. A plain press on a slot, with no drag under
    // way, does nothing.
    if (!pDrag || !pDrag->bActive || pDrag->nMenu < 0)
        return;
    const int32_t nHandle = DraggedHandle(pDrag->nMenu, pDrag->nCode);
    // A drag from another screen puts an item on. A drag that began here either takes it off, over
    // the drop zone, or swaps it with its partner, over a slot.
    if (pDrag->nMenu != kMenuIndex)
    {
        if (nHandle != -1)
            DropFromInventory(nCode, nHandle);
    }
    else if (nCode == kDropZone)
        TakeOff(pDrag->nCode);
    else if (nCode >= 0 && nCode < kSlotButtons)
        SwapPairedSlots(pDrag->nCode, nCode);
    if (pMatrix)
        pMatrix->ResetButtons();
}

bool CMenuCharacterSlots::IsButtonShown(int32_t nButton) const
{
    return nButton >= 0 && nButton < kButtons && m_apButtons[nButton] && m_apButtons[nButton]->IsVisible();
}

int32_t CMenuCharacterSlots::GetSlotIcon(int32_t nButton) const
{
    return nButton >= 0 && nButton < kSlotButtons ? static_cast<const CSlotButton*>(m_apButtons[nButton])->nItemIcon : -1;
}

bool CMenuCharacterSlots::GetCheckBoxValue(int32_t nBox) const
{
    return nBox >= 0 && nBox < kCheckBoxes && static_cast<const CCheckBoxButton*>(m_apButtons[kFirstCheckBox + nBox])->bValue;
}

bool CMenuCharacterSlots::ReadStatus(CPersonnage* pPlayer, SStatus& out)
{
    if (!pPlayer)
        return false;
    out = SStatus{};
    // Both start at 1, so a gauge reads as full when nothing answers the message.
    float afGauges[2] = {1.0f, 1.0f};
    pPlayer->SendGameplayMessage(CPersoComponent_Jauges::kMessageGet, afGauges, int32_t(sizeof(afGauges)));
    out.afGauges[0] = std::clamp(afGauges[0], 0.0f, 1.0f);
    out.afGauges[1] = std::clamp(afGauges[1], 0.0f, 1.0f);
    out.fLife = pPlayer->GetLife();
    out.fMaxLife = pPlayer->GetMaxLife();
    // Without an inventory or stats the matching values keep the defaults set above, and the call
    // still succeeds; only a missing player makes it fail.
    if (const CGameComponent_Inventory* pBag = pPlayer->GetInventory())
        out.fWeight = pBag->GetCarriedWeight();
    if (const CPersoStats* pStats = pPlayer->GetStats())
        out.fWeightLimit = pStats->GetStat(e_PersoStat_WeightBonus);
    out.fEncumbrance = pPlayer->GetEncumbrance();
    return true;
}

uint32_t CMenuCharacterSlots::GaugeColour(float v, float fAlpha)
{
    v = std::clamp(v, 0.0f, 1.0f);
    // The sine lifts the middle of the range so that it does not turn dark. v = 0 gives red 128
    // and green 0, v = 1 the reverse, and v = 0.5 gives 64 + 128 = 192 for both, a bright yellow.
    const float k = 128.0f * std::sin(3.14159265f * v);
    const uint32_t r = uint32_t(std::lround(std::clamp((1.0f - v) * 128.0f + k, 0.0f, 255.0f)));
    const uint32_t g = uint32_t(std::lround(std::clamp(v * 128.0f + k, 0.0f, 255.0f)));
    return ApplyFade((r << 16) | (g << 8), fAlpha);
}

uint32_t CMenuCharacterSlots::WeightColour(float fEncumbrance, float fAlpha)
{
    // Green fades out over an encumbrance of 0 to 4: 0 gives 128, 2 gives 64, and 4 or more gives
    // 0. Red does not fade but steps from 0x40 to 0x80 at kEncumbranceRed.
    const float f = std::clamp(fEncumbrance * 0.25f, 0.0f, 1.0f);
    const uint32_t r = fEncumbrance >= kEncumbranceRed ? 0x80u : 0x40u;
    const uint32_t g = uint32_t(std::lround((1.0f - f) * 128.0f));
    return ApplyFade((r << 16) | (g << 8), fAlpha);
}

void CMenuCharacterSlots::DrawWeightGauge(const SStatus& status, float x, float y, float fScale, float fAlpha)
{
    // The text stays readable until the frame is drawn (main thread only).
    static GlyphCode s_aText[24];
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const uint32_t nColour = WeightColour(status.fEncumbrance, fAlpha);
    draw.DrawMenuSprite(MenuSprites::kGaugeEncumbrance, true, x, y, fScale, fScale, nColour, true);
    char sz[24];
    std::snprintf(sz, sizeof(sz), "%.0f/%.0f", double(status.fWeight), double(status.fWeightLimit));
    TextToGlyphs(s_aText, sz, std::size(s_aText));
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::MeasureText(s_aText, kDefaultFontId, kStatusTextSize, &w, &h);
    // Taking off half the measured height centres the text on the icon. fScale changes the icon
    // and the distance to the text, but not the text's size.
    draw.DrawText(x + kWeightTextOffset * fScale, y - h * 0.5f, s_aText, kDefaultFontId, kStatusTextSize, nColour, 0.0f,
                  0xFF000000u);
}

void CMenuCharacterSlots::DrawStatus(const SStatus& status) const
{
    static GlyphCode s_aPercent[2][8];
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const float fAlpha = GetTransitionRatio();
    for (int32_t i = 0; i < 2; ++i)
    {
        const float v = status.afGauges[i];
        const uint32_t nColour = GaugeColour(v, fAlpha);
        draw.DrawMenuSprite(kGaugeSprites[i], true, kGaugeX[i], kGaugeY, 1.0f, 1.0f, nColour, true);
        char sz[8];
        // The percentage is cut, not rounded: 0.999 reads as 99%, so 100% appears only for a full
        // gauge.
        std::snprintf(sz, sizeof(sz), "%d%%", int(v * 100.0f));
        // Each gauge writes to its own buffer, so the second text does not replace the first
        // before the frame is drawn.
        TextToGlyphs(s_aPercent[i], sz, std::size(s_aPercent[i]));
        draw.DrawTextCentred(kGaugeX[i] + kGaugeTextOffset, kGaugeY, s_aPercent[i], kDefaultFontId, kStatusTextSize, nColour,
                             0.0f, 0xFF000000u);
    }
    DrawWeightGauge(status, kWeightX, kWeightY, 1.0f, fAlpha);
    // The health bar: a dark frame, the fill as wide as the life left (full from 0.99).
    const float fRatio = status.fMaxLife > 0.0f ? std::clamp(status.fLife / status.fMaxLife, 0.0f, 1.0f) : 0.0f;
    const float fFill = fRatio > kHealthFullRatio ? kHealthFillWidth : kHealthFillWidth * fRatio;
    // The frame's size is worked out from the gap between its corner and the fill's corner, which
    // gives the same border on opposite sides.
    DrawSprite(kHealthFrameX, kHealthFrameY, kBlankTexture, kHealthFillWidth + 2.0f * (kHealthFillX - kHealthFrameX),
               kHealthFillHeight + 2.0f * (kHealthFillY - kHealthFrameY), -1, 0.0f, fAlpha, 255, false, 0xE5000000u);
    if (fFill > 0.0f)
        DrawSprite(kHealthFillX, kHealthFillY, kBlankTexture, fFill, kHealthFillHeight, -1, 0.0f, fAlpha, 255, false,
                   0xFF000000u | GaugeColour(fRatio, 1.0f));
}

void CMenuCharacterSlots::DrawMain()
{
    if (IsHiddenByModules())
        return;
    // Drawn first, as the background: the caption, the buttons, the status and the character then
    // go over it.
    DrawSprite(kPanelX, kPanelY, kPanelOuterTexture, kPanelWidth, kPanelHeight, 163, 5.0f, GetTransitionRatio(), 178,
               true, 0xFF000000u);
    DrawButtonPrompt(kPanelX, kPanelY, 0x1020019, false, -1);
    if (const GlyphCode* pCaption = CTextTable::GetText(kCaptionText))
    {
        // Centred over the customisation button's icon.
        float w = 0.0f, h = 0.0f;
        CEIHM_DrawInterface::GetMenuSpriteSize(kCustomiseIcon, true, &w, &h);
        GetDrawInterface().DrawTextCentred(kCaptionX + 0.5f * w, kCaptionY, pCaption, kDefaultFontId, kCaptionSize,
                                           ApplyFade(kCaptionColour, GetTransitionRatio()), 0.0f, 0xFF000000u);
    }
    CGameMenu::DrawMain();
    if (SStatus status; ReadStatus(m_pPlayer, status))
        DrawStatus(status);
    if (s_PreviewHooks.pfnDrawPreview && m_pPlayer)
    {
        // The pose is kept: the instance may have been given another animation since.
        if (s_PreviewHooks.pfnPlayPreviewAnim && m_nPreviewPose >= 0)
            s_PreviewHooks.pfnPlayPreviewAnim(m_pPlayer, m_nPreviewPose);
        // Comes after the pose is set, so the character is drawn in it. The lights are updated
        // last, from the place and camera the hook reports; when it reports none they keep their
        // earlier values.
        s_PreviewHooks.pfnDrawPreview(m_pPlayer, m_fPreviewAngle);
        float afPosition[3], afCamera[9];
        if (s_PreviewHooks.pfnGetPreviewPlace && s_PreviewHooks.pfnGetPreviewPlace(afPosition, afCamera))
            UpdatePreviewLights(afPosition, afCamera);
    }
}
