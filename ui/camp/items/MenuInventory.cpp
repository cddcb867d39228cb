/*
 * Lists one inventory's items in a scrolling panel and turns presses and drops on it into network
 * requests. SetData binds the inventory, Open fills the filter tabs, and Update rebuilds the rows
 * through RefreshList on a timer and when the tab changes. SelectMenu splits a button's code into
 * an action and a row position. Two such screens can be open together: a drop or a store-all asks
 * the entity that holds the items to give them up, and a drop from a larger stack first waits in
 * Update for the quantity screen's answer. The screen itself never edits an inventory.
 */
#include "ui/camp/items/MenuInventory.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/data/items/ItemRecords.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/network/PackList.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/player/character/Personnage.h"
#include "game/player/weapons/PersoEquipment.h"
#include "net/object/NetworkObject.h"
#include "net/session/NetworkRights.h"
#include "ui/camp/character/MenuCharacterSlots.h"
#include "ui/camp/items/MenuFilter.h"
#include "ui/camp/items/MenuManageObject.h"
#include "ui/camp/items/MenuStacksSelection.h"
#include "ui/framework/buttons/ButtonListInventory.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuClipZones.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/session/MenuIds.h"
#include "game/camp/services/CampEventRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
CMenuInventory::CampPlayerHook s_pfnCampMenuPlayer = nullptr; // main thread
// Both modes can be on screen at once, so each needs a zone of its own.
int32_t s_anListClip[2] = {-1, -1};                             // each mode's list clip zone; main thread
void (*s_pfnReturnToPlay)() = nullptr;                         // main thread

// Event 251: a packed building handed to the player who places it. Fields travel in the order building id,
// item handle, definition, count, inventory's entity, flag (the last declared travels first).
struct SPlaceItemEvent
{
    SPlaceItemEvent()
    {
        Network::PackList::Begin(&m_PackList);
        Network::PackList::AddField(&m_PackList, &nFlag, sizeof(nFlag), &aNodes[0]);
        Network::PackList::AddField(&m_PackList, &nInventoryId, sizeof(nInventoryId), &aNodes[1]);
        Network::PackList::AddField(&m_PackList, &nCount, sizeof(nCount), &aNodes[2]);
        Network::PackList::AddField(&m_PackList, &nDefinition, sizeof(nDefinition), &aNodes[3]);
        Network::PackList::AddField(&m_PackList, &nHandle, sizeof(nHandle), &aNodes[4]);
        Network::PackList::AddField(&m_PackList, &nBuilding, sizeof(nBuilding), &aNodes[5]);
    }
    // The pack list is built over the addresses of this object's own fields and nodes, so a copy's
    // list would still refer to the first object.
    SPlaceItemEvent(const SPlaceItemEvent&) = delete;
    SPlaceItemEvent& operator=(const SPlaceItemEvent&) = delete;
    Network::PackList m_PackList;
    int32_t nBuilding = 0, nHandle = -1, nDefinition = -1, nCount = 0, nInventoryId = -1;
    uint8_t nFlag = 0;
    Network::SPackField aNodes[6];
};

// Null before the game data is there and for a definition outside it. Callers must test the
// result, since a stack's definition may come from a peer.
const SObjectRecord* InventoryRecord(int32_t nDefinition)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData && nDefinition >= 0 && nDefinition < pData->GetObjectCount() ? pData->GetObjectRecord(nDefinition)
                                                                                : nullptr;
}

// A drop target that draws nothing.
class CButtonInvisible final : public CEIHM_Button
{
public:
    CButtonInvisible(float x, float y, float w, float h)
    {
        m_Rect = {x, y, w, h};
        m_nPlacement = 0;
        m_bDraggable = true;
        m_bIgnorePress = true;
    }
    void Draw() override {}
};

// The drag record of the screen's last pointer; null when it has none.
CEIHM_InputStatus::SDragEntry* PointerDrag(const CEIHM_Menu& menu)
{
    return CEIHM_InputStatus::GetDragEntry(menu.m_nLastPointer);
}

// The row's text: "<count>x <name>".
void FormatRowName(GlyphCode* pOut, int32_t nCapacity, uint32_t nCount, int32_t nNameText)
{
    // The largest count, 4294967295, takes 10 digits, then "x " and the terminator: 13 characters,
    // within the 16.
    char aCount[16];
    std::snprintf(aCount, sizeof(aCount), "%ux ", nCount);
    // The glyphs written for the count tell where the name starts: "3x " puts it at index 3, with
    // the capacity reduced by as much.
    const int32_t n = TextToGlyphs(pOut, aCount, size_t(nCapacity));
    CopyCaption(pOut + n, nCapacity - n, nNameText >= 0 ? CTextTable::GetText(nNameText) : nullptr);
}

bool LocalPeerHasRight(int32_t nRight)
{
    return Network::CNetworkRights::Get().HasRight(GetLocalPeerId(), nRight);
}
} // namespace

CMenuInventory::CampPlayerHook CMenuInventory::SetCampMenuPlayerHook(CampPlayerHook pfnHook)
{
    const CampPlayerHook pPrevious = s_pfnCampMenuPlayer;
    s_pfnCampMenuPlayer = pfnHook;
    return pPrevious;
}

CMenuInventory::ReturnToPlayHook CMenuInventory::SetReturnToPlayHook(ReturnToPlayHook pfnHook)
{
    const ReturnToPlayHook pPrevious = s_pfnReturnToPlay;
    s_pfnReturnToPlay = pfnHook;
    return pPrevious;
}

// Mode 0 puts the panel at x 970; any other value becomes mode 1 at x 65, so m_nMode can index the
// two clip zones. All kRows rows are made here once, hidden, and RefreshList only refills them.
// Matrix 0 holds the rows, their options and the drop target; matrix 1 holds the store-all button,
// which keeps it out of the scrolled list.
CMenuInventory::CMenuInventory(int32_t nMode) : m_nMode(nMode == 0 ? 0 : 1), m_fPanelX(nMode == 0 ? 970.0f : 65.0f)
{
    m_fOpenTime = 0.2f;
    SetMatrixCount(2);
    auto* pList = new CGameButtonMatrix(4, kRows);
    SetMatrix(pList, 0, true);
    SetMatrix(new CGameButtonMatrix(1, 1), 1, false);
    const float fLeft = GetListLeft();
    GlyphCode kNoName[1] = {0};
    for (int32_t p = 0; p < kRows; ++p)
    {
        const float y = kListTop + kRowStep * float(p);
        auto* pRow = new CButtonListInventory(fLeft + 10.0f, y, kRowWidth, kRowHeight, -1, kNoName);
        pRow->SetVisible(false);
        m_apTooltips[p] = new CPopUpObject(pRow);
        m_apRows[p] = pRow;
        // A code carries the position above its two low bits and the action in them: row 5 gives
        // 20 plus the action. SelectMenu undoes this with nCode >> 2 and nCode & 3, so an action's
        // value has to stay within 0 to 3.
        AddButton(pRow, 0, 4 * p + e_Action_Row, 0, p);
        auto* pOption = new CButtonSprite(fLeft + 10.0f + kRowWidth, y, kRowHeight, kRowHeight, 32);
        pOption->SetVisible(false);
        m_apOptions[p] = pOption;
        AddButton(pOption, 0, 4 * p + e_Action_Option, 1, p);
    }
    // One target as wide as the panel lets a drag end between or below the rows. Its code carries
    // position 0, which the drop action does not use.
    AddButton(new CButtonInvisible(m_fPanelX, kPanelY, kPanelWidth, kRowStep * float(kRows) + kPanelY), 0, e_Action_Drop,
              2, 0);
    auto* pStoreAll = new CButtonSprite(1737.0f, 158.0f, 60.0f, 60.0f, kStoreAllSprite);
    pStoreAll->LinkPartner(new CGamePopUp(kStoreAllTextId, 0, kDefaultFontId, 20.0f, pStoreAll, 0xFF000000u,
                                          CEIHM_ButtonPopUp::e_PopUpSide_Below));
    pStoreAll->SetVisible(false);
    m_pStoreAll = pStoreAll;
    // Made without a button: PlaceNoRightsPopUp lends this single pop-up to the option that needs
    // it, and the member owns it in between.
    m_pNoRightsPopUp = std::make_unique<CGamePopUp>(kNoRightsTextId, kNoRightsColour, kDefaultFontId, 22.0f, nullptr,
                                                    0xFF000000u, CEIHM_ButtonPopUp::e_PopUpSide_Right);
    AddButton(pStoreAll, 1, e_Action_StoreAll, 0, 0);
}

CMenuInventory::~CMenuInventory() = default;

// To be called before Open: the tabs are emptied here and only Open fills them, using the menu
// name hash given here. The pointers are held until the next SetData or ClearData, so the caller
// must clear the screen before what they point to goes away.
void CMenuInventory::SetData(int32_t nOwnerId, CGameComponent_Inventory* pInventory, CGameEntity* pOwner,
                             CMenuFilter* pFilterMenu, int32_t nFlags, uint32_t nMenuNameHash)
{
    m_nOwnerId = nOwnerId;
    m_pInventory = pInventory;
    m_pOwner = pOwner;
    m_pFilterMenu = pFilterMenu;
    m_nFlags = nFlags;
    m_nMenuNameHash = nMenuNameHash;
    m_bReportedBadItem = false;
    if (m_pFilterMenu)
    {
        m_pFilterMenu->MoveTo(m_fPanelX, kPanelY - m_pFilterMenu->GetTabWidth());
        m_pFilterMenu->ClearTabs();
    }
    m_pStoreAll->SetVisible(false);
    RefreshList();
}

void CMenuInventory::ClearData()
{
    m_nOwnerId = -1;
    m_pInventory = nullptr;
    m_pOwner = nullptr;
    m_pFilterMenu = nullptr;
    // Zero makes the next Update refresh at once instead of waiting out the period.
    m_dNextRefresh = 0.0;
    m_nShownCount = 0;
    m_pSourceMenu = nullptr;
    m_nSourceHandle = -1;
    m_nWaitState = 0;
    for (int32_t p = 0; p < kRows; ++p)
    {
        m_apRows[p]->SetVisible(false);
        m_apOptions[p]->SetVisible(false);
        m_apTooltips[p]->Clear();
        m_aRowData[p] = SRowData{};
    }
    // The shown count is already zero, so no option qualifies and this call takes the pop-up back
    // from the option that holds it.
    PlaceNoRightsPopUp();
}

void CMenuInventory::Open()
{
    if (CEIHM_ButtonMatrix* pList = GetMatrix(0))
    {
        pList->SetVisible(true);
        // Scrolling back by the present offset returns the list to its start without knowing how
        // far it had gone.
        pList->ScrollBy(-pList->GetScrollX(), -pList->GetScrollY());
    }
    CGameMenu::Open();
    LogOpen("CMenuInventory");
    // With tabs, the first one becomes current at index 0, which differs from -1, so the first
    // Update rebuilds the list for it. Without a filter menu both values are -1 and the timer
    // alone refreshes.
    m_nFilterIndex = -1;
    m_nShownCount = 0;
    m_bPlaceBuilding = false;
    m_pSourceMenu = nullptr;
    m_nSourceHandle = -1;
    m_nWaitState = 0;
    if (!m_pFilterMenu)
        return;
    // The tab row's height of 45 and a gap of 10 put its top 55 above the list.
    m_pFilterMenu->MoveTo(GetListLeft() + 6.0f, kListTop - m_pFilterMenu->GetHeight() - 10.0f);
    m_pFilterMenu->ClearTabs();
    // One tab per filter named by an item of the game data for this screen's menu.
    const SFilter* apFilters[CMenuFilter::kMaxTabs];
    const int32_t nFilters = CMenuFilter::CollectObjectFilters(m_nMenuNameHash, apFilters, CMenuFilter::kMaxTabs);
    for (int32_t n = 0; n < nFilters; ++n)
        m_pFilterMenu->AddTab(apFilters[n]);
}

// False both when no inventory is bound and when the bound one is not synchronised yet. Code that
// has passed this test may use m_pInventory without checking it for null.
bool CMenuInventory::ContentsArrived() const
{
    return m_pInventory && m_pInventory->GetInventory().IsSynchronised();
}

CButtonListInventory* CMenuInventory::GetRow(int32_t nPosition) const
{
    return nPosition >= 0 && nPosition < kRows ? m_apRows[nPosition] : nullptr;
}

// Row data past the shown count can be left over from a longer list, so those positions give -1
// and not an old handle.
int32_t CMenuInventory::GetRowHandle(int32_t nPosition) const
{
    return nPosition >= 0 && nPosition < m_nShownCount ? m_aRowData[nPosition].nHandle : -1;
}

bool CMenuInventory::IsRowInUse(int32_t nPosition) const
{
    return nPosition >= 0 && nPosition < m_nShownCount && m_aRowData[nPosition].bInUse;
}

bool CMenuInventory::IsStoreAllShown() const
{
    return m_pStoreAll->IsVisible();
}

CEIHM_Menu* CMenuInventory::OtherScreen() const
{
    return m_pMenuList ? m_pMenuList->GetMenu(m_nMenuIndex == kMenuPlayerInventory ? kMenuContainerInventory : kMenuPlayerInventory) : nullptr;
}

// When the owner is not a player, the items' level limits are measured against the first local
// player instead. Null when there is no session or no entity manager.
CGameEntity* CMenuInventory::TooltipPlayer() const
{
    if (m_pOwner && m_pOwner->GetEntityType() == kEntityTypePlayer)
        return m_pOwner;
    const CGameSession* pSession = CGameSession::Get();
    const CGameEntityManager* pEntities = CGameEntityManager::Get();
    return pSession && pEntities ? pEntities->FindByNetworkId(pSession->GetFirstLocalPlayerNetworkId()) : nullptr;
}

int32_t CMenuInventory::QueryPlayerLevel(CGameEntity* pPlayer) const
{
    return CPlayerTooltipOwner::QueryLevel(pPlayer);
}

// Only a player's bag can have items in use. Modules are matched by definition and everything else
// by handle: one mounted module marks every stack of its definition, while a spare weapon of the
// same definition as an equipped one stays free. StoreAll leaves the marked rows behind.
bool CMenuInventory::IsInUse(const SItemStack& stack, int32_t nHandle) const
{
    if (!m_pOwner || m_pOwner->GetEntityType() != kEntityTypePlayer || !m_pInventory)
        return false;
    const SObjectRecord* pRecord = InventoryRecord(stack.nDefinition);
    if (pRecord && pRecord->nKind == e_ItemWeaponModule)
    {
        // A module mounted on any weapon of the bag.
        const SInventory& bag = m_pInventory->GetInventory();
        for (int32_t i = 0; i < bag.GetHighWater(); ++i)
        {
            const SItemStack& weapon = bag.Slot(i);
            if (weapon.nDefinition < 0 || weapon.nKind != e_StackWeapon)
                continue;
            for (const int16_t nModule : weapon.state.weapon.aModules)
                if (nModule >= 0 && nModule == stack.nDefinition)
                    return true;
        }
        return false;
    }
    const auto* pPlayer = dynamic_cast<const CPersonnage*>(m_pOwner);
    return pPlayer && pPlayer->GetEquipment().FindSlotOfItem(nHandle) >= 0;
}

// Compares squared distances, which rank the players as real distances would without a square
// root: an offset of 3, 4, 0 counts as 25. At most 16 players are looked at. The result is -1 when
// the owner is not a player or is alone.
int32_t CMenuInventory::NearestOtherPlayer() const
{
    const CGameEntityManager* pEntities = CGameEntityManager::Get();
    if (!pEntities || !m_pOwner || m_pOwner->GetEntityType() != kEntityTypePlayer)
        return -1;
    CGameEntity* apPlayers[16];
    const int32_t nPlayers = pEntities->FindAllByType(kEntityTypePlayer, apPlayers, 16);
    SEntityPosition own;
    m_pOwner->GetPosition(&own);
    int32_t nBest = -1;
    float fBest = 0.0f;
    for (int32_t i = 0; i < nPlayers; ++i)
    {
        if (apPlayers[i] == m_pOwner)
            continue;
        SEntityPosition at;
        apPlayers[i]->GetPosition(&at);
        const float dx = at.x - own.x, dy = at.y - own.y, dz = at.z - own.z;
        const float fDistance = dx * dx + dy * dy + dz * dz;
        if (nBest < 0 || fDistance < fBest)
            nBest = apPlayers[i]->GetNetworkId(), fBest = fDistance;
    }
    return nBest;
}

// Keeps the one no-rights pop-up on the option that is highlighted and barred, if there is one.
// Ownership moves with it: it is taken back from the old option before it is given to the new one,
// so a single object serves every row. When the right option already holds it, nothing is touched.
void CMenuInventory::PlaceNoRightsPopUp()
{
    int32_t nLit = -1;
    for (int32_t p = 0; p < m_nShownCount && nLit < 0; ++p)
        if (m_aRowData[p].bNoRights && m_apOptions[p]->GetState() == e_ButtonState_Highlighted)
            nLit = p;
    if (nLit == m_nNoRightsRow)
        return;
    if (m_nNoRightsRow >= 0)
    {
        std::unique_ptr<CEIHM_ButtonPopUp> pPopUp = m_apOptions[m_nNoRightsRow]->ReleasePartner();
        if (pPopUp)
            m_pNoRightsPopUp = std::move(pPopUp);
    }
    m_nNoRightsRow = -1;
    if (nLit >= 0 && m_pNoRightsPopUp)
    {
        // After release() the option owns the pop-up and the member is null until the pop-up is
        // taken back.
        m_apOptions[nLit]->LinkPartner(m_pNoRightsPopUp.release());
        m_nNoRightsRow = nLit;
    }
}

// Has to follow every change of m_fContentBottom, which gives the scrolled content its height. It
// edits the matrix's present view, so settings not named here are kept.
void CMenuInventory::SetListView()
{
    CEIHM_ButtonMatrix* pList = GetMatrix(0);
    if (!pList)
        return;
    SClipZoneRect zone;
    const float fLeft = GetListLeft();
    SClipZoneRect::Set(&zone, fLeft, kListTop, fLeft + kListWidth, kListBottom, kListClipFeather, kListClipFeather,
                       e_ClipAlignCentre);
    CEIHM_ButtonMatrix::SScrollView view = pList->GetScrollView();
    view.nZone = CEIHM_ClipZone::Ensure(s_anListClip[m_nMode], zone);
    view.content = {fLeft, kListTop, fLeft + kListWidth, m_fContentBottom};
    pList->SetScrollView(view);
    pList->ScrollBy(0.0f, 0.0f);
}

// Refills the row buttons from the bag's slots. A position can name a different item after each
// call, so code that must remember an item keeps its handle, as DropFrom does.
void CMenuInventory::RefreshList()
{
    for (int32_t p = 0; p < kRows; ++p)
    {
        m_apRows[p]->SetVisible(false);
        m_apRows[p]->m_bDraggable = (m_nFlags & e_Flag_Draggable) != 0;
        m_apOptions[p]->SetVisible(false);
    }
    m_nShownCount = 0;
    m_fContentBottom = kListTop;
    // Until the contents arrive the list stays empty, but its clip zone and its content area are
    // still set.
    if (!ContentsArrived())
    {
        SetListView();
        return;
    }
    // The row the screen's pointer drags keeps being dragged when it moves to another position.
    int32_t nDraggedHandle = -1;
    CEIHM_InputStatus::SDragEntry* pDrag = PointerDrag(*this);
    if (pDrag && pDrag->bActive && pDrag->nMenu == m_nMenuIndex)
        nDraggedHandle = GetRowHandle(pDrag->nCode >> 2);

    CGameEntity* pPlayer = TooltipPlayer();
    m_TooltipOwner.SetPlayer(pPlayer);
    m_TooltipOwner.SetLevel(QueryPlayerLevel(pPlayer));
    // With no filter menu or no current tab this is -1, and the filter test below then lets every
    // item through.
    const int64_t nFilter = m_pFilterMenu ? m_pFilterMenu->GetCurrentFilterId() : -1;
    const SInventory& bag = m_pInventory->GetInventory();
    const bool bEquipmentOpen = m_pMenuList && m_pMenuList->IsMenuInStack(kMenuCharacterSlots);
    GlyphCode aName[CButtonListInventory::kNameCapacity];
    GlyphCode aWeight[CButtonListInventory::kSecondLineCapacity];
    // Slots and positions run separately, so a slot that is left out makes no gap: slots 0, 3 and
    // 4 fill rows 0, 1 and 2. The loop also ends when all kRows rows are taken, and later slots
    // are not listed.
    for (int32_t i = 0; i < bag.GetHighWater() && m_nShownCount < kRows; ++i)
    {
        const SItemStack& stack = bag.Slot(i);
        if (stack.nDefinition < 0 || stack.nKind == e_StackCraft)
            continue;
        const SObjectRecord* pRecord = InventoryRecord(stack.nDefinition);
        if (!pRecord)
        {
            // Contents from a peer may name a definition this game data does not hold.
            if (!m_bReportedBadItem)
                LogPrintf("CMenuInventory: slot %d names no item (definition %d), not listed\n", i, stack.nDefinition);
            // Cleared only by SetData, so the timed refresh does not log the same contents again
            // at each pass.
            m_bReportedBadItem = true;
            continue;
        }
        if (pRecord->nKind == e_ItemDebug || (nFilter >= 0 && !pRecord->filters.Contains(uint32_t(nFilter))))
            continue;
        const int32_t p = m_nShownCount;
        const int32_t nHandle = bag.MakeHandle(i);
        CButtonListInventory& row = *m_apRows[p];
        SRowData& data = m_aRowData[p];
        data = SRowData{};
        data.nHandle = nHandle;
        row.SetItemIndex(pRecord->icons.empty() ? -1 : pRecord->GetFirstIcon());
        if (nHandle == nDraggedHandle && pDrag)
            pDrag->nCode = 4 * p + e_Action_Row;
        row.SetVisible(true);
        // For an event item its own flag replaces the general draggable one. The level test that
        // follows can only take dragging away, never grant it.
        if (pRecord->bEventItem)
            row.m_bDraggable = (m_nFlags & e_Flag_EventItems) != 0;
        uint32_t nColour = 0xFF000000u;
        if (m_TooltipOwner.GetTooltipLevel() < pRecord->levels.min.Get())
        {
            row.m_bDraggable = row.m_bDraggable && (m_nFlags & e_Flag_AboveLevel) != 0;
            nColour = kLockedColour;
        }
        FormatRowName(aName, CButtonListInventory::kNameCapacity, stack.GetCount(), pRecord->GetFirstTextId());
        row.SetItemText(aName, nColour);
        char aWeightText[32];
        std::snprintf(aWeightText, sizeof(aWeightText), "\xA4WEIGHT%0.1f", double(stack.GetTotalWeight()));
        TextToGlyphs(aWeight, aWeightText, CButtonListInventory::kSecondLineCapacity);
        row.SetSecondLine(aWeight);
        m_apTooltips[p]->SetItem(&m_TooltipOwner, &bag, nHandle);
        data.bInUse = IsInUse(stack, nHandle);
        // Has to come after the event and level tests, because it reads the row's final draggable
        // state.
        data.bNoRights = m_pOwner && m_pOwner->GetEntityType() == kEntityTypeCampBuilding && !row.m_bDraggable;
        // These bits go to the actions screen with the item. Bits 2, 4 and 8 are added only for a
        // player's bag while the equipment screen is in the stack. An ordinary potion then gets 1
        // + 4 + 2 = 7, a weapon of type 3 gets 1 + 4 + 8 = 13, and one of type 14 gets 5; a
        // raid-only item goes without the 1.
        data.nOptionFlags = pRecord->bRaidOnly ? 0 : 1;
        if (m_pOwner && m_pOwner->GetEntityType() == kEntityTypePlayer && bEquipmentOpen)
        {
            if (!pRecord->bEventItem)
                data.nOptionFlags |= 4;
            if (pRecord->nKind == e_ItemWeapon && (pRecord->weapon.nWeaponType < 13 || pRecord->weapon.nWeaponType > 15))
                data.nOptionFlags |= 8;
            if (pRecord->nKind == e_ItemPotion || pRecord->nKind == e_ItemFood || pRecord->nKind == e_ItemHeal)
                data.nOptionFlags |= 2;
        }
        m_apOptions[p]->SetVisible(true);
        ++m_nShownCount;
    }
    // The spacing after the last row is taken off, so the content ends with that row. An empty
    // list has no height at all.
    m_fContentBottom = m_nShownCount > 0 ? kRowStep * float(m_nShownCount) + kListTop - kRowSpacing : kListTop;
    SetListView();
    PlaceNoRightsPopUp();
}

void CMenuInventory::SelectMenu(int32_t nCode)
{
    if (CEIHM_ButtonMatrix* pList = GetMatrix(0))
        pList->ResetButtons();
    if (!ContentsArrived())
        return; // the waiting box: every action waits for the contents
    // Must be tested before the code is split: back is -2, and -2 & 3 is 2, which would read as
    // one of the four actions.
    if (nCode == kMenuCodeBack)
    {
        // While an item is being dragged from this screen, back only cancels the drag; otherwise
        // the base class handles it.
        CEIHM_InputStatus::SDragEntry* pDrag = PointerDrag(*this);
        if (pDrag && pDrag->bActive && pDrag->nMenu == m_nMenuIndex)
            *pDrag = CEIHM_InputStatus::SDragEntry{};
        else
            CGameMenu::SelectMenu(nCode);
        ResetMatrices();
        return;
    }
    const int32_t nAction = nCode & 3, p = nCode >> 2;
    switch (nAction)
    {
    case e_Action_Row:
    {
        const SItemStack* pStack = m_pInventory->GetInventory().GetItem(GetRowHandle(p));
        // Pressing a row does something only for a packed building; other stacks are reached
        // through their option button.
        if (pStack && pStack->nKind == e_StackBuilding)
        {
            m_PlaceEvent.nBuilding = pStack->state.FirstWord();
            m_PlaceEvent.nHandle = GetRowHandle(p);
            m_PlaceEvent.nDefinition = pStack->nDefinition;
            m_PlaceEvent.nCount = int32_t(pStack->GetCount());
            m_PlaceEvent.nInventoryId = m_pInventory->GetEntity() ? m_pInventory->GetEntity()->GetNetworkId() : -1;
            // Nothing is sent yet. The values are copied now because the list may be rebuilt
            // before the screen closes; OnClosed then has PlaceBuilding send them.
            m_bPlaceBuilding = true;
            CGameMenu::SelectMenu(nCode);
        }
        break;
    }
    case e_Action_Option:
        // For a camp building even the actions screen needs the take right; other owners skip this
        // test.
        if (m_pOwner && m_pOwner->GetEntityType() == kEntityTypeCampBuilding && !LocalPeerHasRight(kTakeRight))
            break;
        if (m_pMenuList && GetRowHandle(p) != -1)
        {
            auto* pActions = dynamic_cast<CMenuManageObject*>(m_pMenuList->GetMenu(kMenuManageObject));
            if (!pActions)
                break;
            const CEIHM_Button* pOption = m_apOptions[p];
            const CEIHM_ButtonMatrix* pList = GetMatrix(0);
            const float fScroll = pList ? pList->GetScrollY() : 0.0f;
            const CEIHM_Button::SRect rect = pOption->GetRect();
            // The data goes in before the push, so the actions screen already has its item when it
            // opens.
            pActions->SetData(rect.fX, rect.fY - fScroll + rect.fHeight / 2.0f, rect.fHeight,
                              m_aRowData[p].nOptionFlags, m_pInventory, GetRowHandle(p), NearestOtherPlayer());
            m_pMenuList->PushMenu(kMenuManageObject, 1, 1);
        }
        break;
    case e_Action_Drop:
    {
        CEIHM_InputStatus::SDragEntry* pDrag = PointerDrag(*this);
        // Only a drag that began in the other inventory screen counts; letting go over the list it
        // started from does nothing.
        if (!pDrag || !pDrag->bActive || pDrag->nMenu == m_nMenuIndex ||
            (pDrag->nMenu != kMenuPlayerInventory && pDrag->nMenu != kMenuContainerInventory))
            break;
        auto* pSource = dynamic_cast<CMenuInventory*>(m_pMenuList ? m_pMenuList->GetMenu(pDrag->nMenu) : nullptr);
        if (pSource)
            DropFrom(*pSource, pDrag->nCode);
        break;
    }
    case e_Action_StoreAll:
        StoreAll();
        break;
    default:
        break;
    }
    ResetMatrices();
}

// Runs on the receiving screen, with source as the screen the drag began in. A single item is
// asked for at once; for more, the source and the handle are stored and Update finishes the job
// when a quantity has been chosen. SelectMenu has already checked this screen's contents, so
// m_pInventory is set here.
void CMenuInventory::DropFrom(CMenuInventory& source, int32_t nSourceCode)
{
    if (m_pInventory->GetInventory().IsFull())
    {
        MainGameShowStartMenuError(uint32_t(kFullTextId));
        return;
    }
    if (!source.ContentsArrived() || (nSourceCode & 3) != e_Action_Row)
        return;
    // The screen keeps a building's rows from being dragged without the right; a drop checks it again.
    if (source.m_pOwner && source.m_pOwner->GetEntityType() == kEntityTypeCampBuilding && !LocalPeerHasRight(kTakeRight) &&
        source.m_nFlags != -1)
    {
        LogPrintf("CMenuInventory: no right to take from building %d, nothing moved\n", source.m_nOwnerId);
        return;
    }
    const int32_t nHandle = source.GetRowHandle(nSourceCode >> 2);
    const SItemStack* pStack = source.m_pInventory->GetInventory().GetItem(nHandle);
    if (!pStack)
    {
        LogPrintf("CMenuInventory: the dragged row names no item any more (handle %d), nothing moved\n", nHandle);
        return;
    }
    // The screen and the handle are kept rather than the stack's pointer, so that Update can look
    // the item up again after the player has picked a quantity.
    m_pSourceMenu = &source;
    m_nSourceHandle = nHandle;
    m_nSourceDefinition = pStack->nDefinition;
    const uint32_t nCount = pStack->GetCount();
    if (nCount <= 1)
    {
        TransferFrom(pStack->nDefinition, 1);
        RefreshList();
        source.RefreshList();
        return;
    }
    // When the quantity screen cannot be pushed, the wait state is left alone and nothing is asked
    // for.
    if (!m_pMenuList || m_pMenuList->PushMenu(kMenuStacksSelection, 1, 0) != CEIHM_MenuList::kPushDone)
        return;
    if (auto* pStacks = dynamic_cast<CMenuStacksSelection*>(m_pMenuList->GetMenu(kMenuStacksSelection)))
        pStacks->SetData(pStack->nDefinition, 1, int32_t(nCount));
    // From here Update stops following the tabs and watches for the quantity screen to leave the
    // stack.
    m_nWaitState = kWaitingQuantity;
}

// Sends the request to the source's owner and names this screen's owner as the one who takes. The
// item moves only if the request is acted on, so a refresh straight afterwards may still show the
// old contents. It relies on the source and handle set by DropFrom, and a count of zero or less
// sends nothing.
void CMenuInventory::TransferFrom(int32_t nDefinition, int32_t nCount)
{
    if (!m_pSourceMenu || nCount <= 0)
        return;
    SInventoryEvent ask;
    ask.nHandle = m_nSourceHandle;
    ask.nDefinition = nDefinition;
    ask.nCount = nCount;
    ask.nRequester = m_nOwnerId;
    ask.nFlag = 1;
    const int32_t nSourceOwner = m_pSourceMenu->m_nOwnerId;
    CGameEntity::SendNetworkEvent(nSourceOwner, e_InventoryEventTryTake, &ask.m_PackList, true, false);
    CGameEntity::SendNetworkEvent(nSourceOwner, CampRecords::e_CampEvent_Changed, nullptr, true, false);
    CGameEntity::SendNetworkEvent(m_nOwnerId, CampRecords::e_CampEvent_Changed, nullptr, true, false);
}

// Asks the bag's owner to hand each listed stack, whole, to the chest. Only shown rows are
// visited, so the current filter limits what is stored. With five rows, one in use and one whose
// handle no longer finds a stack, three requests go out, followed by one change notice to each
// side.
void CMenuInventory::StoreAll()
{
    if (!m_pMenuList || !m_pMenuList->IsMenuInStack(kMenuContainerInventory) || !ContentsArrived())
        return;
    auto* pChest = dynamic_cast<CMenuInventory*>(m_pMenuList->GetMenu(kMenuContainerInventory));
    if (!pChest || !pChest->m_pInventory || !pChest->m_pInventory->GetEntity())
        return;
    const int32_t nTarget = pChest->m_pInventory->GetEntity()->GetNetworkId();
    const SInventory& bag = m_pInventory->GetInventory();
    for (int32_t p = 0; p < m_nShownCount; ++p)
    {
        const SRowData& data = m_aRowData[p];
        const SItemStack* pStack = bag.GetItem(data.nHandle);
        if (data.bInUse || !pStack)
            continue;
        // An event item stays in the bag unless the screen's flags allow event items, the same
        // flag that lets its row be dragged.
        const SObjectRecord* pRecord = InventoryRecord(pStack->nDefinition);
        if (!pRecord || (pRecord->bEventItem && (m_nFlags & e_Flag_EventItems) == 0))
            continue;
        SInventoryEvent ask;
        ask.nHandle = data.nHandle;
        ask.nDefinition = pStack->nDefinition;
        ask.nCount = int32_t(pStack->GetCount());
        ask.nRequester = nTarget;
        ask.nFlag = 1;
        CGameEntity::SendNetworkEvent(m_nOwnerId, e_InventoryEventTryTake, &ask.m_PackList, true, false);
    }
    CGameEntity::SendNetworkEvent(nTarget, CampRecords::e_CampEvent_Changed, nullptr, true, false);
    CGameEntity::SendNetworkEvent(m_nOwnerId, CampRecords::e_CampEvent_Changed, nullptr, true, false);
    RefreshList();
    pChest->RefreshList();
}

// Rounding down to whole steps makes the spinner jump rather than glide: if the step were 30, a
// product of 70 would give floor(2.33) = 2 steps, so -60.
float CMenuInventory::SpinnerAngle(float fSeconds)
{
    // Clockwise on the screen (the draw interface turns counter-clockwise).
    return -std::floor(kSpinnerSpeed * fSeconds / kSpinnerStep) * kSpinnerStep;
}

void CMenuInventory::Update(float dt)
{
    CGameMenu::Update(dt);
    // The wait clock feeds the spinner's angle and starts from zero again each time the contents
    // go missing.
    m_fWaitTime = ContentsArrived() ? 0.0f : m_fWaitTime + dt;
    if (m_nWaitState != kWaitingQuantity)
    {
        const int32_t nTab = m_pFilterMenu ? m_pFilterMenu->GetCurrentTab() : -1;
        if (nTab != m_nFilterIndex)
        {
            m_nFilterIndex = nTab;
            ResetMatrices();
            // Drag codes hold row positions, and the new filter gives those positions to other
            // items, so a running drag cannot be kept.
            CEIHM_InputStatus::ClearDragTable();
            RefreshList();
            // Moving the deadline on keeps the timed refresh further down from rebuilding the same
            // list again in this update.
            m_dNextRefresh = GetPerfTimeSeconds() + kRefreshPeriod;
            if (CEIHM_ButtonMatrix* pList = GetMatrix(0))
                pList->ScrollBy(-pList->GetScrollX(), -pList->GetScrollY());
        }
    }
    else if (m_pMenuList && !m_pMenuList->IsMenuInStack(kMenuStacksSelection))
    {
        // The quantity screen has gone, so its result is final. Zero, or no such screen, means
        // nothing is moved. The handle is looked up again because the item may have left the
        // source while the player was choosing.
        const auto* pStacks = dynamic_cast<const CMenuStacksSelection*>(m_pMenuList->GetMenu(kMenuStacksSelection));
        const int32_t nResult = pStacks ? pStacks->GetResult() : 0;
        const bool bSourceThere = m_pSourceMenu && m_pSourceMenu->m_pInventory &&
                                  m_pSourceMenu->m_pInventory->GetInventory().GetItem(m_nSourceHandle);
        if (bSourceThere && nResult > 0)
        {
            TransferFrom(m_nSourceDefinition, nResult);
            RefreshList();
            m_pSourceMenu->RefreshList();
        }
        // The wait ends whether or not anything was asked for; otherwise the tabs would stay
        // ignored.
        m_nWaitState = 0;
    }
    const double dNow = GetPerfTimeSeconds();
    // The timer also runs while a quantity is awaited. It is how contents changed by the network,
    // including the outcome of earlier requests, reach the rows.
    if (dNow >= m_dNextRefresh)
    {
        m_dNextRefresh = dNow + kRefreshPeriod;
        RefreshList();
    }
    // Highlighting can change between two refreshes, so the pop-up is checked on every update.
    PlaceNoRightsPopUp();
    const bool bBothOpen = m_pMenuList && m_pMenuList->IsMenuInStack(kMenuPlayerInventory) &&
                           m_pMenuList->IsMenuInStack(kMenuContainerInventory);
    // The button is shown only on the player's side, once both inventory screens are in the stack
    // and some flag is set; SetData hides it. StoreAll checks for the chest's screen itself.
    if (m_pOwner && m_pOwner->GetEntityType() == kEntityTypePlayer && bBothOpen && m_nFlags != 0)
        m_pStoreAll->SetVisible(true);
}

// Sends the building recorded by SelectMenu to the player named by the camp menu hook. A missing
// hook counts as no player, and then the building is dropped with a log line, before the layer is
// closed or play resumes. Otherwise the layer closes first, the event goes out, and the return to
// play comes last.
void CMenuInventory::PlaceBuilding()
{
    const int32_t nPlayer = s_pfnCampMenuPlayer ? s_pfnCampMenuPlayer() : -1;
    if (nPlayer < 0)
    {
        // Nobody has opened the camp's menus yet: there is no player to hand the building to.
        LogPrintf("CMenuInventory: packed building %d chosen before any player opened the camp menus, not placed\n",
                  m_PlaceEvent.nBuilding);
        return;
    }
    if (m_pMenuList)
        m_pMenuList->CloseLayer(GetLayer());
    SPlaceItemEvent event;
    event.nBuilding = m_PlaceEvent.nBuilding;
    event.nHandle = m_PlaceEvent.nHandle;
    event.nDefinition = m_PlaceEvent.nDefinition;
    event.nCount = m_PlaceEvent.nCount;
    event.nInventoryId = m_PlaceEvent.nInventoryId;
    event.nFlag = m_PlaceEvent.nFlag;
    CGameEntity::SendNetworkEvent(nPlayer, kPlaceBuildingEvent, &event.m_PackList, true, false);
    if (s_pfnReturnToPlay)
        s_pfnReturnToPlay();
}

void CMenuInventory::OnClosed()
{
    if (m_bPlaceBuilding)
    {
        // Cleared before the call because PlaceBuilding closes the whole layer: should that lead
        // back here, the building must not be sent twice.
        m_bPlaceBuilding = false;
        PlaceBuilding();
    }
    CGameMenu::OnClosed();
}

// Draws from back to front: the panel, the buttons, the caption, the weight gauge and last the
// waiting box, which therefore covers the list.
void CMenuInventory::DrawMain()
{
    if (IsHiddenByModules())
        return;
    const float fRatio = GetTransitionRatio();
    DrawSprite(m_fPanelX, kPanelY, kPanelOuterTexture, kPanelWidth, kPanelHeight, 163, 5.0f, fRatio, 178, false,
               0xFF000000u);
    CGameMenu::DrawMain();
    const bool bChest = m_pOwner && (m_pOwner->GetEntityType() == kEntityTypeCampBuilding ||
                                     m_pOwner->GetEntityType() == kEntityTypePrivateChest);
    DrawButtonPrompt(m_fPanelX, kPanelY, bChest ? 0x102015F : 0x10200C3, false, -1);
    // A player's bag beside a chest: what the player carries against the limit.
    if (m_pOwner && m_pOwner->GetEntityType() == kEntityTypePlayer && m_pMenuList &&
        m_pMenuList->IsMenuInStack(kMenuPlayerInventory) && m_pMenuList->IsMenuInStack(kMenuContainerInventory))
        if (CMenuCharacterSlots::SStatus status;
            CMenuCharacterSlots::ReadStatus(dynamic_cast<CPersonnage*>(m_pOwner), status))
            CMenuCharacterSlots::DrawWeightGauge(status, m_fPanelX + kWeightGaugeX * kPanelWidth, kWeightGaugeY, 1.0f, fRatio);
    if (!ContentsArrived())
    {
        // The waiting box, centred on the panel: the spinner at its left, then the text.
        const GlyphCode* pText = CTextTable::GetText(kWaitingTextId);
        float tw = 0.0f, th = 0.0f;
        CEIHM_DrawInterface::MeasureText(pText, kDefaultFontId, kWaitTextSize, &tw, &th);
        const SSpriteRecord& spinner = GetMenuSprite(MenuSprites::kWaitPointer);
        float sw = 0.0f, sh = 0.0f;
        CEIHM_DrawInterface::GetSpriteSize(spinner, &sw, &sh);
        sw *= kSpinnerScale;
        sh *= kSpinnerScale;
        // The box is the text and the spinner side by side plus a margin, and as high as the
        // taller of the two. If the margin were 40, the spinner would start 10 in and the text 20
        // plus the spinner's width in, leaving 20 free at the right.
        const float w = tw + sw + kWaitMarginX, h = std::max(th, sh) + kWaitMarginY;
        const float x = m_fPanelX + (kPanelWidth - w) * 0.5f, y = kPanelY + (kPanelHeight - h) * 0.5f;
        DrawSprite(x, y, kBlankTexture, w, h, 179, 5.0f, fRatio, 255, false, kWaitBoxColour);
        CEIHM_DrawInterface& draw = GetDrawInterface();
        const float aUv[4] = {spinner.m_fLeft, spinner.m_fTop, spinner.m_fRight, spinner.m_fBottom};
        // A spinner picture without a size is skipped, and the text is still drawn.
        if (sw > 0.0f && sh > 0.0f)
            draw.DrawQuadTurned(x + kWaitMarginX * 0.25f, y + (h - sh) * 0.5f, sw, sh, aUv, uint32_t(spinner.m_nResourceId),
                                ApplyFade(0xFF808080u, fRatio), 0, SpinnerAngle(m_fWaitTime));
        if (pText)
            draw.DrawText(x + kWaitMarginX * 0.5f + sw, y + (h - th) * 0.5f, pText, kDefaultFontId, kWaitTextSize,
                          ApplyFade(0xFFFFFFFFu, fRatio), 0.0f, 0xFF000000u);
    }
}
