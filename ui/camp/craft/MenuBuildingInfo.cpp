/*
 * Shows one camp building's level, life and costs, and turns clicks into upgrade, repair and
 * destroy requests. SetData names the building and the paying inventories and has to come before
 * Open, which takes a first reading and starts the timed Refresh. Refresh finds the building's
 * record and caches button states and cost slots; Update and DrawMain work from that cache, while
 * SelectMenu asks for rights and camp level again before it queues an upgrade. Entities, rights
 * and inventories are reached through the function table s_InfoSources, whose entries are tested
 * for null before use.
 */
#include "ui/camp/craft/MenuBuildingInfo.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/ZorvFont.h"
#include "game/camp/containers/CraftMultiChest.h"
#include "game/data/camp/BuildingRecords.h"
#include "game/data/characters/GameLevels.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/player/actions/PersoPlacement.h"
#include "net/object/NetworkObject.h"
#include "net/session/NetworkRights.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "engine/foundation/resources/FontIds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{

// A float answer of a draw message: preset, asked, read back.
float AskBuildingFloat(CGameEntity* pBuilding, int32_t nMessage, float fPreset)
{
    // The buffer carries the preset out and the answer back, so a building that leaves it
    // untouched yields the preset. The first four bytes are the float; an answer that is NaN or
    // infinite is replaced by the preset as well.
    uint8_t aPayload[8] = {};
    std::memcpy(aPayload, &fPreset, sizeof(fPreset));
    pBuilding->SendDrawMessage(nMessage, aPayload, int32_t(sizeof(aPayload)));
    float fValue = fPreset;
    std::memcpy(&fValue, aPayload, sizeof(fValue));
    return std::isfinite(fValue) ? fValue : fPreset;
}

// Success is judged by the building id alone. On a failed read pOut is still overwritten, with
// whatever level and life came back; a null building leaves it as it was.
bool GameReadBuilding(CGameEntity* pBuilding, CMenuBuildingInfo::SBuildingReading* pOut)
{
    if (!pBuilding)
        return false;
    SBuildingInfo info;
    // Zeroed before the message goes out, so that an entity that does not fill in the record
    // leaves id 0, the value tested at the end.
    info.nBuildingId = 0;
    info.nLevel = 0;
    pBuilding->SendDrawMessage(e_MsgBuildingInfo, &info, int32_t(sizeof(info)));
    pOut->nNetworkId = pBuilding->GetNetworkId();
    pOut->nBuildingId = info.nBuildingId;
    pOut->nLevel = info.nLevel;
    // Both presets are -1, so a building that answers neither message reads as life equal to
    // maximum, and Refresh then offers no repair.
    pOut->fLife = AskBuildingFloat(pBuilding, e_MsgBuildingLife, -1.0f);
    pOut->fMaxLife = AskBuildingFloat(pBuilding, e_MsgBuildingMaxLife, -1.0f);
    return info.nBuildingId != 0;
}

const SBuildingRecord* GameFindRecord(int32_t nBuildingId)
{
    return FindBuildingById(uint32_t(nBuildingId));
}

int32_t GameCampLevel()
{
    return GetGameLevels().m_nCampLevel;
}

bool GameHasRight(int32_t nRight)
{
    return Network::CNetworkRights::Get().HasRight(GetLocalPeerId(), nRight);
}

// Asks for a single handle, so the result is the size of one stack even when the inventory holds
// several of the object; 0 when there is none.
int32_t GameFirstStackCount(const CGameComponent_Inventory* pInventory, int32_t nObject)
{
    int32_t nHandle = -1;
    const SInventory& inventory = pInventory->GetInventory();
    if (inventory.GetItems(nObject, &nHandle, 1) < 1)
        return 0;
    const SItemStack* pStack = inventory.GetItem(nHandle);
    // Limited before the cast: an unsigned count above 0x7FFFFFFF would otherwise come out
    // negative and lower the totals in FillSlots.
    return pStack ? int32_t(std::min<uint32_t>(pStack->GetCount(), 0x7FFFFFFF)) : 0;
}

// An inventory without an owning entity is not a chest here, so FillSlots adds its stock to the
// player's share.
bool GameIsChest(const CGameComponent_Inventory* pInventory)
{
    const CGameEntity* pOwner = pInventory->GetEntity();
    return pOwner && pOwner->GetEntityType() != kEntityTypePlayer;
}

CGameEntity* GamePlayerOf(const CGameComponent_Inventory* pInventory)
{
    CGameEntity* pOwner = pInventory->GetEntity();
    return pOwner && pOwner->GetEntityType() == kEntityTypePlayer ? pOwner : nullptr;
}

// False when there is no manager or the manager turns the request down; the upgrade branch of
// SelectMenu relies on this to know whether a level change is pending.
bool GameQueueRequest(const SCraftMultiChestRequest& request)
{
    CCraftMultiChestManager* pManager = CCraftMultiChestManager::Get();
    return pManager && pManager->Enqueue(request);
}

void GameDestroy(CGameEntity* pBuilding, int32_t nNetworkId)
{
    (void)pBuilding; // reached by its network id: the event goes to its owner
    // Sent by network id without a payload, before the recycle is requested. The event goes out
    // even when there is no entity manager.
    CGameEntity::SendNetworkEvent(nNetworkId, e_BuildingEventTearDown, nullptr, true, false);
    if (CGameEntityManager* pManager = CGameEntityManager::Get())
        pManager->RequestRecycle(nNetworkId);
}

double GameClock()
{
    return double(GetEngineClockTime());
}

CMenuBuildingInfo::SSources s_InfoSources = CMenuBuildingInfo::GameSources(); // main thread

// Half-open test: the left and top edges belong to the box, the right and bottom ones do not. With
// x 755 and size 165, 755 is a hit and 920 is not.
bool BoxHolds(float fX, float fY, float x, float y, float fSize)
{
    return fX >= x && fX < x + fSize && fY >= y && fY < y + fSize;
}
} // namespace

// Builds the table from addresses of functions without calling them, which is why it can already
// run while s_InfoSources is being initialised. Entries not assigned here keep their null default.
CMenuBuildingInfo::SSources CMenuBuildingInfo::GameSources()
{
    SSources s;
    s.pfnReadBuilding = &GameReadBuilding;
    s.pfnFindRecord = &GameFindRecord;
    s.pfnGetCampLevel = &GameCampLevel;
    s.pfnHasRight = &GameHasRight;
    s.pfnFirstStackCount = &GameFirstStackCount;
    s.pfnIsChest = &GameIsChest;
    s.pfnPlayerOf = &GamePlayerOf;
    s.pfnQueueRequest = &GameQueueRequest;
    s.pfnDestroy = &GameDestroy;
    s.pfnClock = &GameClock;
    s.pfnNetworkIdOf = [](const CGameEntity* pEntity) { return pEntity->GetNetworkId(); };
    return s;
}

// Hands back the table that was in force, so a caller can put it back later.
CMenuBuildingInfo::SSources CMenuBuildingInfo::SetSources(const SSources& sources)
{
    return std::exchange(s_InfoSources, sources);
}

CMenuBuildingInfo* CMenuBuildingInfo::Get()
{
    return FindMenu<CMenuBuildingInfo>(kMenuIndex);
}

// Keeps bare pointers and takes no ownership: the building and the inventories have to stay alive
// until ClearData or the next SetData. The record and the reading are not touched here; Open and
// Refresh bring them up to date.
void CMenuBuildingInfo::SetData(CGameEntity* pBuilding, CGameComponent_Inventory* pOwnInventory,
                                CGameComponent_Inventory* const* ppOthers, int32_t nOthers, bool bIsBuilding)
{
    LogPrintf("%.3f CMenuBuildingInfo : SetData, entityId %d\n", s_InfoSources.pfnClock ? s_InfoSources.pfnClock() : 0.0,
              pBuilding && s_InfoSources.pfnNetworkIdOf ? s_InfoSources.pfnNetworkIdOf(pBuilding) : -1);
    m_bDestroyShown = bIsBuilding;
    m_pBuilding = pBuilding;
    m_nInventories = 0;
    if (pOwnInventory)
        m_apInventories[m_nInventories++] = pOwnInventory;
    // Null entries are skipped without using up a place. When the building has its own inventory
    // it takes the first of the 60 places and leaves 59 for the others.
    for (int32_t n = 0; ppOthers && n < nOthers && m_nInventories < kMaxInventories; ++n)
        if (ppOthers[n])
            m_apInventories[m_nInventories++] = ppOthers[n];
    // FillSlots stops at the first null, and no pointer of an earlier building may linger behind
    // the new count.
    std::fill(m_apInventories + m_nInventories, m_apInventories + kMaxInventories, nullptr);
}

// Dropping the record together with the building makes HasBuilding false, which stops drawing of
// the content and leaves Back as the one code SelectMenu accepts.
void CMenuBuildingInfo::ClearData()
{
    m_pBuilding = nullptr;
    m_pRecord = nullptr;
    m_nInventories = 0;
    std::fill(m_apInventories, m_apInventories + kMaxInventories, nullptr);
}

void CMenuBuildingInfo::Open()
{
    CGameMenu::Open();
    // Cleared ahead of the early return, because a question left open by an earlier showing would
    // keep Update from taking input.
    m_bAsking = false;
    if (!m_pBuilding)
        return;
    // Holds the placeholder until Refresh finds a record with upgrade ranges and replaces it.
    m_nRequiredCampLevel = kNoCampLevel;
    m_Reading = SBuildingReading{};
    if (s_InfoSources.pfnReadBuilding)
        s_InfoSources.pfnReadBuilding(m_pBuilding, &m_Reading);
    // Starts level with the building, so that Refresh sees no upgrade under way until SelectMenu
    // queues one. This has to precede Refresh, which compares the two.
    m_nLevelRequested = int16_t(m_Reading.nLevel);
    // Refresh adds the period to this value: opened at 50.0, the next reading falls due at 50.2. A
    // deadline left from an earlier showing would lie far back and cause a reading on each frame
    // until it caught up.
    m_fNextRefresh = s_InfoSources.pfnClock ? s_InfoSources.pfnClock() : 0.0;
    Refresh();
    LogOpen("CMenuBuildingInfo");
}

void CMenuBuildingInfo::OnClosed()
{
    CGameMenu::OnClosed();
    LogPrintf("%.3f close CMenuBuildingInfo\n", s_InfoSources.pfnClock ? s_InfoSources.pfnClock() : 0.0);
}

// Bounds are inclusive and the first matching range wins. With ranges 1 to 3 and 4 to 6, level 3
// finds the first and level 4 the second; level 7 gives null, as does a missing record. The
// pointer points into the record.
const SUpgradeLevel* CMenuBuildingInfo::FindRange(int32_t nLevel) const
{
    if (!m_pRecord)
        return nullptr;
    for (const SUpgradeLevel& range : m_pRecord->upgrades)
        if (range.levels.min.Get() <= nLevel && nLevel <= range.levels.max.Get())
            return &range;
    return nullptr;
}

// A template because upgrade and repair costs are lists of different entry types, both readable as
// SCostEntry. Costs beyond nMax are neither shown nor tested, slots beyond the list are left
// alone, and an empty list counts as covered.
template <class TCost>
bool CMenuBuildingInfo::FillSlots(const TCost& costs, SCostSlot* pSlots, int32_t nMax, float fY, bool bPositive)
{
    const int32_t nCount = std::min(int32_t(costs.size()), nMax);
    // Centres the row without the gap after the last slot. Three costs span 105 x 3 - 15 = 300, so
    // the first slot starts at 400 - 150 = 250 and the others at 355 and 460.
    const float fLeft = kSlotCentreX - (kSlotPitch * float(nCount) - 15.0f) / 2.0f;
    bool bCovered = true;
    for (int32_t n = 0; n < nCount; ++n)
    {
        const SCostEntry& cost = costs[size_t(n)];
        SCostSlot& slot = pSlots[n];
        slot = SCostSlot{};
        slot.bShown = true;
        slot.fX = fLeft + kSlotPitch * float(n);
        slot.fY = fY;
        slot.nObject = cost.nObjectIndex;
        slot.nSprite = cost.nSpriteId;
        slot.nTextId = cost.nTextId;
        slot.nQuantity = cost.nCount;
        // Only the first stack of each inventory counts.
        for (int32_t i = 0; i < m_nInventories && m_apInventories[i]; ++i)
        {
            const int32_t nStack =
                s_InfoSources.pfnFirstStackCount ? s_InfoSources.pfnFirstStackCount(m_apInventories[i], cost.nObjectIndex) : 0;
            if (s_InfoSources.pfnIsChest && s_InfoSources.pfnIsChest(m_apInventories[i]))
                slot.nChest += nStack;
            else
                slot.nOwn += nStack;
        }
        const int32_t nTotal = slot.nOwn + slot.nChest;
        // A cost of 10 with 4 in stock fails for an upgrade but passes for a repair, which needs
        // just something of each item. The loop goes on after a failure so that the remaining
        // slots are still filled.
        if (bPositive ? nTotal <= 0 : nTotal < cost.nCount)
            bCovered = false;
    }
    return bCovered;
}

void CMenuBuildingInfo::Refresh()
{
    // Steps from the old deadline, not from the present time, so a late frame is caught up by the
    // next ones, and a refresh asked for by SelectMenu moves the timed one back by a period.
    m_fNextRefresh += kRefreshPeriod;
    m_pRecord = nullptr;
    // The record was cleared just before, so leaving here makes HasBuilding false. Slots and
    // button states keep their old values, which DrawMain and SelectMenu then pass over.
    if (!m_pBuilding || !s_InfoSources.pfnReadBuilding || !s_InfoSources.pfnReadBuilding(m_pBuilding, &m_Reading))
        return;
    m_pRecord = s_InfoSources.pfnFindRecord ? s_InfoSources.pfnFindRecord(m_Reading.nBuildingId) : nullptr;
    if (!m_pRecord)
        return; // a building the game data does not know: no content
    // FillSlots writes just the slots it needs, and some paths below do not call it; without this,
    // costs of the previous level would stay on screen.
    for (SCostSlot& slot : m_aUpgrade)
        slot = SCostSlot{};
    for (SCostSlot& slot : m_aRepair)
        slot = SCostSlot{};
    m_bRepairPossible = false;
    m_nRepairAmount = 0;
    m_bUpgradeTopLevel = false;
    // Repair costs are stored in the upgrade ranges too, so without ranges neither action exists.
    // Leaving here also keeps back() below from being called on an empty list.
    if (m_pRecord->upgrades.empty())
    {
        m_eUpgrade = e_Action_Hidden;
        m_eRepair = e_Action_Disabled;
        return;
    }
    const int32_t nCampLevel = s_InfoSources.pfnGetCampLevel ? s_InfoSources.pfnGetCampLevel() : 1;
    const int32_t nNext = m_Reading.nLevel + 1;
    m_nRequiredCampLevel = m_pRecord->GetCampLevelRequired(nNext);
    // The camp has to reach both the building's next level and the level the record asks for. For
    // a building at 3 with a requirement of 5, a camp at 4 passes the first test and fails the
    // second. A negative requirement bars the upgrade.
    m_bUpgradeAllowed = nCampLevel >= nNext && m_nRequiredCampLevel >= 0 && m_nRequiredCampLevel <= nCampLevel;
    const SUpgradeLevel* pNext = FindRange(nNext);
    // Takes the last range as the highest, so the record's ranges have to be in ascending order.
    m_bUpgradeTopLevel = m_Reading.nLevel == m_pRecord->upgrades.back().levels.max.Get();
    // With level 4 requested and 3 still read, the button stays disabled and no upgrade costs are
    // filled in, so a second click cannot queue the same step. It ends once the reading reaches 4.
    if (m_Reading.nLevel < m_nLevelRequested) // an upgrade is under way
        m_eUpgrade = pNext ? e_Action_Disabled : e_Action_Hidden;
    else if (!pNext)
        m_eUpgrade = e_Action_Hidden;
    else
    {
        // Filled even when the camp level forbids the upgrade, so the player sees the price beside
        // a disabled button.
        bool bAffordable = FillSlots(pNext->upgradeCosts, m_aUpgrade, kMaxUpgradeSlots, kUpgradeSlotY, false);
        if (m_nRequiredCampLevel < 0)
            for (SCostSlot& slot : m_aUpgrade)
                slot.bShown = false;
        m_eUpgrade = m_bUpgradeAllowed && bAffordable ? e_Action_Normal : e_Action_Disabled;
    }
    // Repair: only below full life, with the costs of the range that holds the current level.
    const SUpgradeLevel* pCurrent = FindRange(m_Reading.nLevel);
    if (m_Reading.fLife != m_Reading.fMaxLife && pCurrent)
    {
        m_bRepairPossible = FillSlots(pCurrent->repairCosts, m_aRepair, kMaxRepairSlots, kRepairSlotY, true);
        // Sums what one object of each cost restores, including costs beyond the four slots:
        // entries of 50 and 30 show as +80.
        for (const SRepairCostEntry& cost : pCurrent->repairCosts)
            m_nRepairAmount += cost.nDurabilityPerObject;
    }
    m_eRepair = m_bRepairPossible ? e_Action_Normal : e_Action_Disabled;
}

// The order of tests decides which text wins. The camp level is asked for anew, while the required
// level is the one cached by Refresh.
int32_t CMenuBuildingInfo::GetLevelNotice() const
{
    if (!HasBuilding() || m_pRecord->upgrades.empty())
        return 0;
    const int32_t nCampLevel = s_InfoSources.pfnGetCampLevel ? s_InfoSources.pfnGetCampLevel() : 1;
    const int32_t nNext = m_Reading.nLevel + 1;
    if (m_bUpgradeTopLevel || m_nRequiredCampLevel < 0)
        return kTextTopLevel;
    // Building at 4, requirement 5, camp at 4: the requirement equals the next level, so this text
    // is chosen. With a requirement of 7 the test fails and the next one picks the other text.
    if (m_nRequiredCampLevel == nNext && nNext < 100 && nCampLevel < nNext)
        return kTextCampLevelTooLow;
    if (nCampLevel < m_nRequiredCampLevel)
        return kTextCampLevelRequired;
    return 0;
}

void CMenuBuildingInfo::Update(float dt)
{
    const double fNow = s_InfoSources.pfnClock ? s_InfoSources.pfnClock() : 0.0;
    if (m_pBuilding && GetState() != e_MenuState_Closed && fNow >= m_fNextRefresh)
        Refresh();
    m_bDestroyNoRight = !(s_InfoSources.pfnHasRight && s_InfoSources.pfnHasRight(Network::kRightDestroyBuildings));
    m_bUpgradeNoRight = !(s_InfoSources.pfnHasRight && s_InfoSources.pfnHasRight(Network::kRightLevelUpBuildings));
    CGameMenu::Update(dt);
    SMouseRead mouse;
    const bool bMouse = ReadMenuMouse(mouse);
    // The state is tested after the base update, so input counts just while the menu is open and
    // on top. While the destroy question waits for its answer, neither Back nor a click gets
    // through.
    if (GetState() != e_MenuState_Open || !IsInTopLayer() || m_bAsking)
        return;
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
    {
        SelectMenu(kMenuCodeBack);
        return;
    }
    if (!bMouse || !mouse.bClick)
        return;
    // The three boxes share their x and are 165 high at 390, 565 and 740, so they do not overlap.
    // The destroy box checks no right here; SelectMenu does that.
    if (m_eUpgrade == e_Action_Normal && BoxHolds(mouse.fX, mouse.fY, kActionX, kUpgradeY, kActionSize))
        SelectMenu(kCodeUpgrade);
    else if (m_eRepair == e_Action_Normal && BoxHolds(mouse.fX, mouse.fY, kActionX, kRepairY, kActionSize))
        SelectMenu(kCodeRepair);
    else if (m_bDestroyShown && BoxHolds(mouse.fX, mouse.fY, kActionX, kDestroyY, kActionSize))
        SelectMenu(kCodeDestroy);
}

bool CMenuBuildingInfo::QueueRequest(int32_t nKind, const SUpgradeLevel& range, int16_t nLevel)
{
    SCraftMultiChestRequest request;
    request.nKind = nKind;
    request.nTarget = m_Reading.nNetworkId;
    request.nParameter = nLevel;
    // Costs that are not consumed have to be in stock but are left out of the payment. The count
    // test keeps the writes inside the request's array.
    const auto Add = [&request](const SCostEntry& cost) {
        if (cost.bConsumed && request.nIngredients < SCraftMultiChestRequest::kMaxIngredients)
            request.aIngredients[request.nIngredients++] = {cost.nObjectIndex, cost.nCount};
    };
    if (nKind == SCraftMultiChestRequest::e_KindUpgrade)
        for (const SCostEntry& cost : range.upgradeCosts)
            Add(cost);
    else
        for (const SRepairCostEntry& cost : range.repairCosts)
            Add(cost);
    // Stops at the first inventory that belongs to a player; that player becomes the one the
    // request is made for.
    for (int32_t i = 0; i < m_nInventories && !request.pPlayer; ++i)
        request.pPlayer = s_InfoSources.pfnPlayerOf ? s_InfoSources.pfnPlayerOf(m_apInventories[i]) : nullptr;
    return s_InfoSources.pfnQueueRequest && s_InfoSources.pfnQueueRequest(request);
}

void CMenuBuildingInfo::SelectMenu(int32_t nCode)
{
    // A menu on its way out takes no more codes, so a second press cannot start another action.
    if (GetState() == e_MenuState_Closing || GetState() == e_MenuState_Closed)
        return;
    if (!HasBuilding())
    {
        if (nCode == kMenuCodeBack)
            CGameMenu::SelectMenu(nCode);
        return;
    }
    const double fNow = s_InfoSources.pfnClock ? s_InfoSources.pfnClock() : 0.0;
    switch (nCode)
    {
    case kCodeDestroy:
        LogPrintf("%.3f CMenuBuildingInfo : Destroy\n", fNow);
        if (!m_bDestroyShown || !s_InfoSources.pfnHasRight || !s_InfoSources.pfnHasRight(Network::kRightDestroyBuildings))
            break; // the no-right pop-up explains
        if (s_InfoSources.pfnAskConfirmation)
        {
            // Set before asking, so that an answer delivered during the call would still end with
            // the flag cleared. The callback is a plain function pointer and cannot carry this
            // menu, so it looks the menu up again and copes with its absence.
            m_bAsking = true;
            s_InfoSources.pfnAskConfirmation(kTextDestroyQuestion, [](int32_t nAnswer) {
                if (CMenuBuildingInfo* pMenu = CMenuBuildingInfo::Get())
                    pMenu->AnswerDestroy(nAnswer);
            });
        }
        break;
    case kCodeUpgrade:
    {
        if (!s_InfoSources.pfnHasRight || !s_InfoSources.pfnHasRight(Network::kRightLevelUpBuildings))
            break;
        const int32_t nNext = m_Reading.nLevel + 1;
        // Worked out afresh instead of using the cached result, since the camp level may have
        // changed since the last reading. Stock is not tested here: on the click path the button
        // state has already done so.
        const int32_t nRequired = m_pRecord->GetCampLevelRequired(nNext);
        const int32_t nCampLevel = s_InfoSources.pfnGetCampLevel ? s_InfoSources.pfnGetCampLevel() : 1;
        const SUpgradeLevel* pRange = FindRange(nNext);
        if (nRequired < 0 || nRequired > nCampLevel || !pRange)
            break;
        // The requested level rises just when the request was accepted; that is what makes Refresh
        // disable the button until the building reaches it.
        if (QueueRequest(SCraftMultiChestRequest::e_KindUpgrade, *pRange, int16_t(nNext)))
            m_nLevelRequested = int16_t(nNext);
        PlayMenuSound(kSoundRequest);
        break;
    }
    case kCodeRepair:
    {
        LogPrintf("Repair %d\n", int32_t(m_pRecord->upgrades.size()));
        if (m_pRecord->upgrades.empty())
            break;
        // A repair is paid from the range of the current level, whereas an upgrade uses the range
        // of the next one.
        const SUpgradeLevel* pRange = FindRange(m_Reading.nLevel);
        if (!pRange)
        {
            LogPrintf("Repair, no lvl infos\n");
            PlayMenuSound(kSoundRequest);
            break;
        }
        QueueRequest(SCraftMultiChestRequest::e_KindRepair, *pRange, int16_t(m_Reading.nLevel));
        PlayMenuSound(kSoundRequest);
        break;
    }
    case kCodeSetZeroLife:
        if (s_InfoSources.pfnHit)
            s_InfoSources.pfnHit(m_pBuilding, m_Reading.fMaxLife);
        break;
    case kMenuCodeBack: CGameMenu::SelectMenu(nCode); return;
    default: break;
    }
    // Reached by every code that leaves the switch through break, including refused ones, so
    // buttons and costs are current at once. Back returns earlier.
    ResetMatrices();
    Refresh();
}

void CMenuBuildingInfo::AnswerDestroy(int32_t nAnswer)
{
    // Cleared for every answer, otherwise the menu would stay deaf after a refusal.
    m_bAsking = false;
    LogPrintf("%.3f DestroyBuildingCallback\n", s_InfoSources.pfnClock ? s_InfoSources.pfnClock() : 0.0);
    if (nAnswer != 0 || !m_pBuilding)
    {
        ResetMatrices();
        return;
    }
    LogPrintf("%.3f CMenuBuildingInfo :: DestroyBuilding\n", s_InfoSources.pfnClock ? s_InfoSources.pfnClock() : 0.0);
    if (s_InfoSources.pfnDestroy)
        s_InfoSources.pfnDestroy(m_pBuilding, m_Reading.nNetworkId);
    // Every other screen of this layer closes: the category bar and the other tabs with this one.
    CEIHM_MenuList* pMenus = ::GetMenuList();
    // Asks the other screens of this layer that are in the stack to go back, and skips this one,
    // which closes last through the base class.
    for (int32_t n = 0; pMenus && n < pMenus->GetMenuCount(); ++n)
    {
        CEIHM_Menu* pMenu = pMenus->GetMenu(n);
        if (pMenu && pMenu != this && pMenu->GetLayer() == GetLayer() && pMenus->IsMenuInStack(n))
            pMenu->SelectMenu(kMenuCodeBack);
    }
    CGameMenu::SelectMenu(kMenuCodeBack);
}

void CMenuBuildingInfo::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    DrawTitledPanel(kPanelX, kPanelY, kPanelWidth, kPanelHeight, kPanelHeight - 20.0f, 0x1023c82, false);
    CGameMenu::DrawMain();
    if (!HasBuilding())
        return;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    if (!m_pRecord->icons.empty())
        draw.DrawMenuSprite(m_pRecord->icons.front(), false, 102.0f, 192.0f, 0.75f, 0.75f,
                            FadeColour(kUntinted, 1.0f), false);
    char szLine[64];
    std::snprintf(szLine, sizeof(szLine), "%s %d", m_pRecord->sId.c_str(), m_Reading.nLevel);
    draw.DrawString(210.0f, 190.0f, 1, szLine, kDefaultFontId, 30.0f, FadeColour(0x808080u, 1.0f));
    std::snprintf(szLine, sizeof(szLine), " %0.0f / %0.0f", double(m_Reading.fLife), double(m_Reading.fMaxLife));
    draw.DrawString(90.0f, 350.0f, 1, szLine, kDefaultFontId, 25.0f, FadeColour(0xDDC445u, 1.0f));
    // The cost slots: the item's icon, then what the player and the chests hold of the quantity.
    const auto DrawSlots = [&](const SCostSlot* pSlots, int32_t nCount) {
        for (int32_t n = 0; n < nCount; ++n)
        {
            const SCostSlot& slot = pSlots[n];
            if (!slot.bShown)
                continue;
            DrawSprite(slot.fX, slot.fY, kBlankTexture, kSlotSize, kSlotSize, -1, 0.0f, fAlpha, 255, false, 0xC0101010u);
            draw.DrawMenuSprite(slot.nSprite, false, slot.fX + kSlotSize / 2, slot.fY + kSlotSize / 2, 1.0f, 1.0f,
                                FadeColour(kUntinted, 1.0f), true);
            std::snprintf(szLine, sizeof(szLine), "%d/%d", slot.nOwn + slot.nChest, slot.nQuantity);
            // The colour compares with the full quantity for both kinds of slot. A repair slot at
            // 4/10 is red although the repair can be started.
            const bool bEnough = slot.nOwn + slot.nChest >= slot.nQuantity;
            draw.DrawString(slot.fX, slot.fY + kSlotSize + 4.0f, 1, szLine, kDefaultFontId, 20.0f,
                            FadeColour(bEnough ? 0xDDC445u : 0xCC0000u, 1.0f));
        }
    };
    DrawSlots(m_aUpgrade, kMaxUpgradeSlots);
    DrawSlots(m_aRepair, kMaxRepairSlots);
    const auto DrawAction = [&](float fY, int32_t eState, const char* pCaption) {
        if (eState == e_Action_Hidden)
            return;
        GlyphCode aCaption[16] = {};
        CZorvFont::ToGlyphs(pCaption, aCaption, 16);
        // A disabled action stays visible at half opacity; a hidden one has already returned
        // above.
        DrawMenuButton(kActionX, fY, kActionSize, kActionSize, aCaption, kLargeFontId, eState == e_Action_Normal,
                       eState == e_Action_Normal ? fAlpha : fAlpha * 0.5f);
    };
    DrawAction(kUpgradeY, m_eUpgrade, "+");
    DrawAction(kRepairY, m_eRepair, "R");
    DrawAction(kDestroyY, m_bDestroyShown ? e_Action_Normal : e_Action_Hidden, "X");
    if (m_bRepairPossible)
    {
        std::snprintf(szLine, sizeof(szLine), " ( +%d )", m_nRepairAmount);
        draw.DrawString(kSectionX + 5.0f, kRepairY + 5.0f, 1, szLine, kLargeFontId, 27.5f, FadeColour(0xFFFFFFu, 1.0f));
    }
}
