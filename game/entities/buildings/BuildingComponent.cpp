/*
 * Runs a building as two halves, each with its own SBuildingState: the gameplay half decides
 * level, repairs, alerts and refunds, and the draw half feeds the presentation and the entity
 * grid. After the gameplay half alters its state, Changed copies it to the draw half and marks the
 * entity for replication. Upgrade and repair events only record a request; Update later pays for
 * it from the entity's inventory component. Life itself belongs to another component and is read
 * and set by messages. A definition must be set before a level, since costs and durability come
 * from its record.
 */
#include "game/entities/buildings/BuildingComponent.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/material/Semantic.h"
#include "game/data/camp/BuildingRecords.h"
#include "game/data/camp/RecipeRecords.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SessionPlayers.h"
#include "net/object/NetworkLayer.h"
#include "net/session/NetworkRights.h"
#include "game/entities/session/MenuIds.h"

#include <cmath>
#include <cstring>

namespace
{
// Without the world items no refund can be placed.
class CNoRefunds final : public IBuildingServices
{
public:
    bool PlaceRefund(int32_t nObjectIndex, int32_t nCount, const SVec3& vCentre, float fRadius) override;
};
CNoRefunds s_BaseBuildingServices;                                 // main thread
// Not null at any time: it starts at the fallback, and SetBuildingServices puts the fallback back
// when given null, so GetBuildingServices can return a reference.
IBuildingServices* s_pBuildingServices = &s_BaseBuildingServices;  // main thread

// Tested by RequestCampSave, so that only the machine in this role asks for a save.
constexpr int32_t kHostRole = 0;
constexpr uint32_t kBuildingDataInvalidTextId = 0x01024F3D;

// The "now" of alerts and request time-outs: the game clock, which the frame loop steps.
double BuildingNow()
{
    return double(GetEngineClockTime());
}

void LogUnpackError()
{
    LogPrintf("Network Event Unpack: error reading data.\n");
}

// Whether the sender of the event being delivered holds the right; logged when not.
bool SenderHasRight(int32_t nRight, const char* pWhat, int32_t nEntity)
{
    // Has a meaning only while an event is being delivered, so this check belongs in
    // ProcessNetworkEvent and not in the later Update that carries the request out.
    const uint8_t nSender = CNetworkEntityEvent::GetDeliverySender();
    if (Network::CNetworkRights::Get().HasRight(nSender, nRight))
        return true;
    LogPrintf("Building: peer %d may not %s building %d, request refused\n", int32_t(nSender), pWhat, nEntity);
    return false;
}

// A heal of the building sent to its owner (the life component takes it there).
void SendHeal(int32_t nTarget, float fAmount)
{
    SLifeHealEvent heal;
    heal.fAmount = fAmount;
    const NetworkRecord::COutgoing out(heal);
    CGameEntity::SendNetworkEvent(nTarget, SLifeHealEvent::kId, out.List(), true, false);
}
} // namespace

// The answer false keeps SpawnResources from counting this object as placed.
bool CNoRefunds::PlaceRefund(int32_t nObjectIndex, int32_t nCount, const SVec3&, float)
{
    LogPrintf("Building: refund of %d x object %d not placed (no world items)\n", nCount, nObjectIndex);
    return false;
}

void SetBuildingServices(IBuildingServices* pServices)
{
    s_pBuildingServices = pServices ? pServices : &s_BaseBuildingServices;
}

IBuildingServices& GetBuildingServices()
{
    return *s_pBuildingServices;
}

namespace
{
// While this is null, a craft request that reaches the simulating machine is logged and dropped.
FBuildingMultiChestReceiver s_pfnMultiChestReceiver = nullptr; // main thread
}

void SetBuildingMultiChestReceiver(FBuildingMultiChestReceiver pfnReceiver)
{
    s_pfnMultiChestReceiver = pfnReceiver;
}

void SBuildingState::Reset()
{
    afPosition[0] = 0.0f;
    // Parked far below the level until a real position arrives; the cleared flags make the state
    // invalid, and UpdateGridCell keeps an invalid building out of the grid.
    afPosition[1] = -10000.0f;
    afPosition[2] = 0.0f;
    fAngle = 0.0f;
    SetLevel(1);
    nFlags = 0;
    nMaxLife = 0;
    nBuildingId = 0;
    nRequiredQuest = -1;
    // Zero lets the first hit send a full alert as soon as the clock is past 0.
    fNextAlertTime = 0.0;
}

CGameComponent_Building::CGameComponent_Building() : CGameComponent(e_ComponentKind_Building, nullptr, nullptr)
{
    // The draw half is made first because the gameplay half keeps a pointer to it for Changed.
    CDrawClass* pDraw = new CDrawClass;
    m_pDraw = pDraw;
    m_pGameplay = new CGameplayClass(pDraw);
}

// ---- presentation half ---------------------------------------------------------------------------------

CGameComponent_Building::CDrawClass::CDrawClass()
{
    SetNetworkRecord(&m_State);
}

void CGameComponent_Building::CDrawClass::Reset()
{
    // Resetting the state does not take the entity out of its cell; without this call the grid
    // would go on listing it there.
    LeaveGrid();
    m_State.Reset();
    m_Presentation.Reset();
    m_bStateApplied = 0;
    m_bPresented = 0;
    m_bErrorShown = 0;
}

void CGameComponent_Building::CDrawClass::Deactivate()
{
    m_Presentation.Deactivate(m_pEntity);
    LeaveGrid();
}

void CGameComponent_Building::CDrawClass::LeaveGrid()
{
    // A negative key means the entity is in no cell, so a second call does nothing. The key is
    // cleared even when the grid is already gone, as there is then nothing left to remove from.
    if (m_nGridKey >= 0)
        if (CEntityGrid* pGrid = CEntityGrid::Get())
            pGrid->Remove(m_pEntity, m_nGridKey);
    m_nGridKey = -1;
}

void CGameComponent_Building::CDrawClass::UpdateGridCell()
{
    CEntityGrid* pGrid = CEntityGrid::Get();
    if (!pGrid)
        return;
    const SVec3 vAt(m_State.afPosition[0], m_State.afPosition[1], m_State.afPosition[2]);
    // An invalid state counts as outside whatever its position says.
    const int32_t nKey = m_State.IsValid() ? pGrid->GetKey(vAt) : CEntityGrid::kOutside;
    // Comparing keys first spares a building that stands still a removal and a new entry on each
    // update.
    if (nKey == m_nGridKey)
        return;
    // The old cell is left before the new one is entered, because LeaveGrid needs the old key and
    // then clears it.
    LeaveGrid();
    if (nKey != CEntityGrid::kOutside)
        m_nGridKey = pGrid->Add(m_pEntity, vAt);
}

void CGameComponent_Building::CDrawClass::Update()
{
    m_bPresented = 1;
    if (!m_pEntity)
        return;
    UpdateGridCell();
    const CGameDataXML* pData = CGameDataXML::Get();
    const SBuildingRecord* pDefinition = nullptr;
    int32_t nDefinition = -1;
    // The state carries the id and not the table index, so the record is searched anew on each
    // update. Without game data or a match the presentation gets a null record and index -1.
    for (int32_t i = 0; pData && i < pData->GetBuildingCount(); ++i)
        if (const SBuildingRecord* p = pData->GetBuilding(i); p && p->nId == uint32_t(m_State.nBuildingId))
        {
            pDefinition = p;
            nDefinition = i;
            break;
        }
    // The question and its answer share this buffer: a float preset to -1 and one more byte. If
    // nobody answers, the presentation receives a life of -1. The copies through memcpy avoid
    // reading a byte array as a float.
    uint8_t aLife[5] = {};
    const float fPreset = -1.0f;
    std::memcpy(aLife, &fPreset, 4);
    m_pEntity->SendDrawMessage(e_MsgBuildingLife, aLife, int32_t(sizeof(aLife)));
    float fLife = 0.0f;
    std::memcpy(&fLife, aLife, 4);
    m_Presentation.Update(*m_pEntity, m_State, pDefinition, nDefinition, m_bStateApplied != 0, fLife, GetGameFrameTime());
    // Cleared only after the presentation has seen it, so each applied state is reported once.
    m_bStateApplied = 0;
}

// The order and widths of the fields are the wire layout and must match Write line by line; the
// two unused fields are read so that those after them keep their offsets.
void SBuildingState::Read(LittleEndian::CReader& in)
{
    using NetworkRecord::Get;
    Get(in, afPosition);
    Get(in, fAngle);
    Get(in, nLevelWord);
    Get(in, nFlags);
    Get(in, nUnused);
    Get(in, nMaxLife);
    Get(in, nUnused2);
    Get(in, nBuildingId);
    Get(in, nRequiredQuest);
    Get(in, fNextAlertTime);
}

// Put in the same order as Read takes them; a field added here must also be added there and
// counted in SBuildingState::kBytes.
void SBuildingState::Write(std::vector<uint8_t>& out) const
{
    using NetworkRecord::Put;
    Put(out, afPosition);
    Put(out, fAngle);
    Put(out, nLevelWord);
    Put(out, nFlags);
    Put(out, nUnused);
    Put(out, nMaxLife);
    Put(out, nUnused2);
    Put(out, nBuildingId);
    Put(out, nRequiredQuest);
    Put(out, fNextAlertTime);
}

int32_t CGameComponent_Building::CDrawClass::ReceiveTimedState(const void* pSrc, int32_t nLeft, float)
{
    // Read into a local, so that a short or contradictory block leaves m_State untouched.
    SBuildingState incoming;
    LittleEndian::CReader in = NetworkRecord::Payload(pSrc, nLeft);
    incoming.Read(in);
    if (in.Short())
        return RefuseBlock(nLeft, SBuildingState::kBytes);
    // Two valid states with different ids cannot describe one building, so the block is refused
    // with -1. While either side is not yet valid the ids are not compared.
    if (m_State.IsValid() && incoming.IsValid() && m_State.nBuildingId != incoming.nBuildingId)
    {
        // The error screen appears at most once between two resets, and not while an error menu is
        // already in the stack or the game is closing. The refusal below happens in any case.
        if (!m_bErrorShown && !MainGameIsMenuInStack(kMenuError) && !MainGameIsClosing())
        {
            m_bErrorShown = 1;
            LogPrintf("Building: ReadPredictiveData: Data invalid. Entity: %d\n",
                      m_pEntity ? m_pEntity->GetNetworkId() : -1);
            MainGameShowStartMenuError(kBuildingDataInvalidTextId);
        }
        return -1;
    }
    m_bStateApplied = 1;
    return SBuildingState::kBytes;
}

void CGameComponent_Building::CDrawClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    if (nId == kMessageUse && m_pEntity)
    {
        // The screens open for the player who used the building (-1: unnamed, the first local player).
        SUseRequest use;
        // A missing or short payload leaves the request at its default player.
        if (pPayload && nLength >= int32_t(sizeof(SUseRequest)))
            use = *static_cast<const SUseRequest*>(pPayload);
        m_Presentation.OnInteractionMenuOpened();
        return GetBuildingPresentationServices().OpenInteractionMenu(*m_pEntity, use.nPlayer, true, 0.0f, 0.0f);
    }
    if (nId == kMessageHighlight)
        return m_Presentation.RequestHighlight();
    if (nId == kMessageSlotInstance)
    {
        // When the meshes are ready, the slot's normal instance; else null.
        struct SSlotInstance
        {
            CMorvaInstance* pInstance;
            int32_t nSlot;
        };
        // The payload carries the slot in and the instance out, so the size is checked before
        // either is touched.
        if (!pPayload || nLength < int32_t(sizeof(SSlotInstance)))
            return;
        auto* pQuery = static_cast<SSlotInstance*>(pPayload);
        pQuery->pInstance = m_Presentation.GetSlotInstance(pQuery->nSlot);
        return;
    }
    if (nId == kMessageHighlightDraw)
    {
        // A player aimed at the building this frame: its shown mesh is drawn once more, as the silhouette the
        // scene pass gives a hidden object where the scene stands before it.
        if (m_Presentation.TakeHighlight())
            if (CMorvaInstance* pShown = m_Presentation.GetShownInstance())
                RefreshInstanceSemantic(*pShown, kTransparencyHiddenObject);
        return;
    }
    if (nId != e_MsgBuildingInfo || !pPayload || nLength < int32_t(sizeof(SBuildingInfo)))
        return;
    auto* pInfo = static_cast<SBuildingInfo*>(pPayload);
    std::memcpy(pInfo->aPosition, m_State.afPosition, sizeof(pInfo->aPosition));
    pInfo->fRotation = m_State.fAngle;
    pInfo->nLevel = int16_t(m_State.GetLevel());
    pInfo->nMaxLife = m_State.nMaxLife;
    pInfo->nBuildingId = m_State.nBuildingId;
    pInfo->nRequiredQuestId = m_State.nRequiredQuest;
    // A raw copy of the leading bytes of the alert time, not a conversion to a number.
    std::memcpy(&pInfo->nValue, &m_State.fNextAlertTime, sizeof(pInfo->nValue));
    pInfo->bFlag = m_bPresented;
}

// ---- gameplay half -------------------------------------------------------------------------------------

CGameComponent_Building::CGameplayClass::CGameplayClass(CDrawClass* pDraw) : m_pDraw(pDraw)
{
    SetNetworkRecord(&m_State);
}

void CGameComponent_Building::CGameplayClass::Reset()
{
    m_State.Reset();
    // SBuildingState::Reset leaves the level at 1, but the gameplay half starts at 0, so the first
    // upgrade step leads to level 1.
    m_State.SetLevel(0);
    m_nDefinition = -1;
    m_nRepairs = 0;
    m_bSaveOnChange = 1;
    m_bUpgradeRequested = 0;
    m_fUpgradeTime = 0.0;
    m_nLowLife = 0;
    m_fTimeOut = kRequestTimeOut;
}

// Null without game data or while no definition is set. Callers fetch the record again each time
// instead of keeping the pointer.
const SBuildingRecord* CGameComponent_Building::CGameplayClass::Definition() const
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData && m_nDefinition >= 0 ? pData->GetBuilding(m_nDefinition) : nullptr;
}

// Both ends of a range count as inside and the first match wins: with ranges 1 to 3 and 4 to 6,
// level 4 gives the second and level 7 gives null.
const SUpgradeLevel* CGameComponent_Building::CGameplayClass::RangeHolding(int32_t nLevel) const
{
    const SBuildingRecord* pRecord = Definition();
    if (!pRecord)
        return nullptr;
    for (const SUpgradeLevel& range : pRecord->upgrades)
        if (range.levels.min.Get() <= nLevel && nLevel <= range.levels.max.Get())
            return &range;
    return nullptr;
}

CGameComponent_Inventory* CGameComponent_Building::CGameplayClass::Inventory() const
{
    const int32_t n = m_pEntity ? m_pEntity->FindComponentIndex(e_ComponentKind_Inventory) : -1;
    return n >= 0 ? dynamic_cast<CGameComponent_Inventory*>(m_pEntity->GetComponent(n)) : nullptr;
}

// Must follow every edit of m_State that others should see; without it the draw half and the peers
// keep the old values. SetLevel and SetDefinition leave this call to their callers.
void CGameComponent_Building::CGameplayClass::Changed()
{
    if (m_pDraw)
        m_pDraw->SetState(m_State); // the owner's own draw half sees what the replication carries
    if (m_pEntity)
        m_pEntity->SetStateChanged();
}

// Sends the preset in the payload and returns whatever the payload holds afterwards, so an
// unanswered question gives the preset back. Callers pick presets that make the missing answer
// harmless to their own test. The entity must not be null.
float CGameComponent_Building::CGameplayClass::AskLife(int32_t nMessage, float fPreset) const
{
    uint8_t aPayload[8] = {};
    std::memcpy(aPayload, &fPreset, 4);
    m_pEntity->SendGameplayMessage(nMessage, aPayload, 8);
    float fValue = fPreset;
    std::memcpy(&fValue, aPayload, 4);
    return fValue;
}

void CGameComponent_Building::CGameplayClass::SetDefinition(int32_t nBuildingId)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    const int32_t nIndex = pData ? pData->FindObjectIndexById(uint32_t(nBuildingId)) : -1;
    const SBuildingRecord* pRecord = pData ? pData->GetBuilding(nIndex) : nullptr;
    // The record has to carry the very id that was asked for. Otherwise the definition is cleared,
    // and SetLevel, Update and GatherRefund then do nothing, while the id in the state stays as it
    // was.
    if (!pRecord || pRecord->nId != uint32_t(nBuildingId))
    {
        LogPrintf("Building: unknown building id %d, entity %d\n", nBuildingId,
                  m_pEntity ? m_pEntity->GetNetworkId() : -1);
        m_nDefinition = -1;
        return;
    }
    m_nDefinition = nIndex;
    m_State.nBuildingId = nBuildingId;
    // Only the base durability; the share of the levels is added when SetLevel runs.
    m_State.nMaxLife = uint16_t(pRecord->nBaseDurability);
}

// Adds up the durability of all levels reached. With a base of 100, levels 1 to 3 giving 50 each
// and 4 to 6 giving 80 each, level 5 makes 100 + 3 * 50 = 250 in the first range and 250 + 2 * 80
// = 410 in the second. The sum is held in 16 bits, so the data must keep it at or below 65535.
void CGameComponent_Building::CGameplayClass::SetLevel(int32_t nLevel)
{
    const SBuildingRecord* pRecord = Definition();
    if (!pRecord)
        return;
    m_State.SetLevel(nLevel);
    // Read back because the state keeps only the bits of kLevelBits; the ranges are compared with
    // what was really stored.
    const int32_t nStored = m_State.GetLevel();
    uint16_t nMax = uint16_t(pRecord->nBaseDurability);
    for (const SUpgradeLevel& range : pRecord->upgrades)
    {
        const int32_t nMin = range.levels.min.Get();
        const int32_t nRangeMax = range.levels.max.Get();
        if (nStored > nRangeMax)
        {
            nMax = uint16_t(nMax + (nRangeMax - nMin + 1) * range.nDurabilityPerLevel);
            continue;
        }
        if (nStored < nMin)
            continue;
        nMax = uint16_t(nMax + (nStored - nMin + 1) * range.nDurabilityPerLevel);
        m_State.nMaxLife = nMax;
        if (m_pEntity)
        {
            // The new maximum is sent first and then a life of the same value, so reaching a level
            // leaves the building at full life. The draw side is told the life directly as well.
            float fMax = float(nMax);
            uint8_t aMaximum[8] = {};
            std::memcpy(aMaximum, &fMax, 4); // keep no ratio
            m_pEntity->SendGameplayMessage(e_MsgLifeSetMaximum, aMaximum, 8);
            uint8_t aLife[8] = {};
            std::memcpy(aLife, &fMax, 4);
            m_pEntity->SendGameplayMessage(e_MsgLifeSet, aLife, 8);
            m_pEntity->SendDrawMessage(e_MsgLifeSet, aLife, 8);
        }
        m_bUpgradeRequested = 0;
        return;
    }
    // Reached when no range holds the level, such as level 0: the maximum goes into the state, but
    // the life messages are not sent.
    m_State.nMaxLife = nMax;
    m_bUpgradeRequested = 0;
}

void CGameComponent_Building::CGameplayClass::RequestCampSave()
{
    // The save flag is off between the load-start and load-end messages, so that restoring a camp
    // does not trigger a save of the half-restored one.
    if (m_bSaveOnChange && Network::CNetworkSessions::Get().LocalPlayerHasRole(kHostRole))
        CGameSession::GetShell().RequestSaveCamp();
}

// Checks the whole price before anything is taken, so a request is paid in full or not at all. The
// handles run parallel to the costs, with -1 for an entry that is required but not consumed; such
// an entry is not looked up here.
template <class TCost>
bool CGameComponent_Building::CGameplayClass::FindPayment(const std::vector<TCost>& costs,
                                                         CGameComponent_Inventory& inventory,
                                                         std::vector<int32_t>& handles) const
{
    handles.assign(costs.size(), -1);
    for (size_t i = 0; i < costs.size(); ++i)
    {
        if (!costs[i].bConsumed)
            continue;
        int32_t nHandle = -1;
        // Only one stack is fetched, and it must cover the entry alone: a cost of 30 fails when
        // the stack found holds 20, even if a second stack holds another 20.
        if (inventory.GetInventory().GetItems(costs[i].nObjectIndex, &nHandle, 1) < 1)
            return false;
        const SItemStack* pStack = inventory.GetInventory().GetItem(nHandle);
        if (!pStack || int64_t(pStack->GetCount()) < int64_t(costs[i].nCount))
            return false;
        handles[i] = nHandle;
    }
    return true;
}

// Expects the handles that FindPayment filled for the same cost list. The inventory is not touched
// here; one removal event per consumed entry goes to the building's own entity.
template <class TCost>
void CGameComponent_Building::CGameplayClass::Pay(const std::vector<TCost>& costs, const std::vector<int32_t>& handles)
{
    for (size_t i = 0; i < costs.size(); ++i)
    {
        if (handles[i] < 0)
            continue;
        SInventoryEvent removed;
        removed.nHandle = handles[i];
        removed.nDefinition = costs[i].nObjectIndex;
        removed.nCount = costs[i].nCount;
        removed.nRequester = m_pEntity->GetNetworkId();
        CGameEntity::SendNetworkEvent(m_pEntity->GetNetworkId(), e_BuildingEventItemsRemoved, &removed.m_PackList,
                                      false, false);
    }
}

void CGameComponent_Building::CGameplayClass::Update()
{
    const SBuildingRecord* pRecord = Definition();
    if (!pRecord || !m_pEntity)
        return;
    const double fNow = BuildingNow();
    if (m_pEntity->GetEntityType() == kEntityTypeSpecialBuilding)
    {
        const int32_t nCampLevel = GetGameLevels().m_nCampLevel;
        // The camp level is masked like the stored one; unmasked, a level with higher bits would
        // differ on each update and mark the entity changed every time.
        if (m_State.GetLevel() != (nCampLevel & SBuildingState::kLevelBits))
        {
            m_State.SetLevel(nCampLevel);
            Changed();
        }
    }
    else
    {
        // Upgrades run before repairs, so a level gained now already decides which queued repairs
        // are out of date.
        if (m_bUpgradeRequested)
            RunUpgradeRequest(fNow);
        if (m_nRepairs > 0)
            RunRepairRequests(fNow);
    }
    // Set on the first update with a definition, which is the point from which the draw half
    // treats the state as real.
    if (!m_State.IsValid())
    {
        m_State.nFlags |= SBuildingState::kValidFlag;
        Changed();
    }
}

// Tries to raise the building by one level. Without a range for the next level, or with a price
// but no inventory, the request is dropped; without a price it succeeds at once; otherwise it
// stays and is tried again on each update until the objects are there or the time is up.
void CGameComponent_Building::CGameplayClass::RunUpgradeRequest(double fNow)
{
    const SBuildingRecord* pRecord = Definition();
    const int32_t nTarget = m_State.GetLevel() + 1;
    const SUpgradeLevel* pRange = RangeHolding(nTarget);
    if (!pRecord || !pRange)
        m_bUpgradeRequested = 0;
    else if (pRange->upgradeCosts.empty())
    {
        SetLevel(nTarget);
        Changed();
        RequestCampSave();
    }
    else if (CGameComponent_Inventory* pInventory = Inventory())
    {
        std::vector<int32_t> handles;
        if (FindPayment(pRange->upgradeCosts, *pInventory, handles))
        {
            Pay(pRange->upgradeCosts, handles);
            // Also clears m_bUpgradeRequested, which ends the request and keeps the time-out test
            // below from firing.
            SetLevel(nTarget);
            Changed();
            RequestCampSave();
        }
    }
    else
        m_bUpgradeRequested = 0;
    if (m_bUpgradeRequested && fNow - m_fUpgradeTime > double(m_fTimeOut))
    {
        LogPrintf("Building: upgrade request of entity %d timed out\n", m_pEntity->GetNetworkId());
        m_bUpgradeRequested = 0;
    }
}

// Serves at most one queued repair per update, oldest first. A request that cannot be paid yet
// stays at the head and holds back those behind it until it is paid, outdated or timed out.
void CGameComponent_Building::CGameplayClass::RunRepairRequests(double fNow)
{
    const float fLife = AskLife(e_MsgLifeGet, -1.0f);
    // The preset lies one below the life, so a missing answer is not mistaken for full life by the
    // equality test.
    const float fMax = AskLife(e_MsgLifeGetMaximum, fLife - 1.0f);
    // At full life the whole queue goes, so that no objects are spent on a repair that heals
    // nothing.
    if (fLife == fMax)
    {
        m_nRepairs = 0;
        return;
    }
    auto dropOldest = [this]() {
        for (uint16_t i = 1; i < m_nRepairs; ++i)
            m_aRepairs[i - 1] = m_aRepairs[i];
        --m_nRepairs;
    };
    // A reference to the first entry, not a copy: after dropOldest it would name the next request,
    // so each path returns once it has dropped.
    const SRepairRequest& oldest = m_aRepairs[0];
    const int32_t nLevel = m_State.GetLevel();
    // A request made for a lower level is out of date, as reaching the new level already restored
    // the life.
    if (int32_t(oldest.nLevel) < nLevel || fNow - oldest.fTime > double(m_fTimeOut))
        return dropOldest();
    // A request for a higher level waits: one for level 3 on a building at level 2 is served once
    // the upgrade has happened, or dropped by the time-out.
    if (int32_t(oldest.nLevel) != nLevel)
        return;
    const SUpgradeLevel* pRange = RangeHolding(nLevel);
    if (!pRange)
        return;
    CGameComponent_Inventory* pInventory = Inventory();
    if (pRange->repairCosts.empty() || !pInventory)
        return dropOldest();
    uint16_t nHeal = 0;
    // Each cost entry adds its durability once, whatever its object count: entries of 20 and 30
    // heal 50.
    for (const SRepairCostEntry& cost : pRange->repairCosts)
        nHeal = uint16_t(nHeal + cost.nDurabilityPerObject);
    std::vector<int32_t> handles;
    if (!FindPayment(pRange->repairCosts, *pInventory, handles))
        return;
    Pay(pRange->repairCosts, handles);
    SendHeal(m_pEntity->GetNetworkId(), float(nHeal));
    dropOldest();
    RequestCampSave();
}

// Heals by the same amount as a queued repair but takes no objects and leaves the queue alone.
// True means that the heal was sent, not that it has been applied.
bool CGameComponent_Building::CGameplayClass::RepairOneStep()
{
    LogPrintf("CGameComponent_Buildin::RepairOneStep\n");
    if (!m_pEntity)
        return false;
    const float fLife = AskLife(e_MsgLifeGet, -1.0f);
    const float fMax = AskLife(e_MsgLifeGetMaximum, fLife - 1.0f);
    // If the life questions go unanswered the values are -1 and -2, which lands here as full life,
    // so nothing is healed.
    if (fLife >= fMax)
    {
        LogPrintf("CGameComponent_Buildin::RepairOneStep failed : full life\n");
        return false;
    }
    const SUpgradeLevel* pRange = RangeHolding(m_State.GetLevel());
    if (!pRange)
    {
        LogPrintf("CGameComponent_Buildin::RepairOneStep failed, no level found\n");
        return false;
    }
    uint16_t nHeal = 0;
    for (const SRepairCostEntry& cost : pRange->repairCosts)
        nHeal = uint16_t(nHeal + cost.nDurabilityPerObject);
    LogPrintf("CGameComponent_Buildin::RepairOneStep try heal %d\n", int32_t(nHeal));
    SendHeal(m_pEntity->GetNetworkId(), float(nHeal));
    return true;
}

// Lists what the building has cost so far: the consumed ingredients of its recipe and the consumed
// upgrade costs of each level up to the current one, one pair per object. These are full amounts;
// SpawnResources applies the refund share.
int32_t CGameComponent_Building::CGameplayClass::GatherRefund(SBuildingRefund* pOut, int32_t nMax) const
{
    const SBuildingRecord* pRecord = Definition();
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pRecord || !pData)
        return 0;
    nMax = nMax < kMaxRefundPairs ? nMax : kMaxRefundPairs;
    int32_t n = 0;
    bool bFull = false;
    // Merges equal objects into one pair. Once the array is full, a new object is left out and
    // logged a single time, while amounts for objects already listed still add up.
    auto add = [&](int32_t nObject, int32_t nCount) {
        for (int32_t i = 0; i < n; ++i)
            if (pOut[i].nObjectIndex == nObject)
            {
                pOut[i].nCount += nCount;
                return;
            }
        if (n >= nMax)
        {
            if (!bFull)
                LogPrintf("Building: refund of entity %d stops at %d objects\n", m_pEntity ? m_pEntity->GetNetworkId() : -1,
                          nMax);
            bFull = true;
            return;
        }
        pOut[n++] = {nObject, nCount};
    };
    if (const SRecipeRecord* pRecipe = pData->GetRecipe(pRecord->nBuildingRecipe))
        for (const SRecipeIngredient& ingredient : pRecipe->ingredients)
            if (ingredient.bConsumed)
                add(ingredient.nObjectIndex, ingredient.nCount);
    const int32_t nLevel = m_State.GetLevel();
    for (const SUpgradeLevel& range : pRecord->upgrades)
    {
        const int32_t nMin = range.levels.min.Get();
        const int32_t nRangeMax = range.levels.max.Get();
        // Relies on the ranges being sorted by level: the first one that starts above the current
        // level ends the search.
        if (nMin > nLevel)
            break;
        // The number of levels paid for within this range: at level 5, the range 1 to 3 gives 3
        // and the range 4 to 6 gives 5 - 4 + 1 = 2.
        const int32_t nLevels = (nLevel < nRangeMax ? nLevel : nRangeMax) - nMin + 1;
        for (const SCostEntry& cost : range.upgradeCosts)
            if (cost.bConsumed)
                add(cost.nObjectIndex, nLevels * cost.nCount);
        if (nRangeMax >= nLevel)
            break;
    }
    return n;
}

// Returns how many kinds of object were placed, not how many pieces.
int32_t CGameComponent_Building::CGameplayClass::SpawnResources()
{
    const CGameDataXML* pData = CGameDataXML::Get();
    SBuildingRefund aPairs[kMaxRefundPairs];
    const int32_t nPairs = GatherRefund(aPairs, kMaxRefundPairs);
    const SVec3 vCentre(m_State.afPosition[0], m_State.afPosition[1], m_State.afPosition[2]);
    int32_t nPlaced = 0;
    for (int32_t i = 0; i < nPairs; ++i)
    {
        // Rounded up, so that a positive share of even a single object still gives back one piece.
        const int32_t nCount = int32_t(std::ceil(float(aPairs[i].nCount) * kRefundShare));
        if (nCount <= 0 || !pData || !pData->GetObjectRecord(aPairs[i].nObjectIndex))
            continue;
        if (GetBuildingServices().PlaceRefund(aPairs[i].nObjectIndex, nCount, vCentre, kRefundRadius))
            ++nPlaced;
    }
    return nPlaced;
}

void CGameComponent_Building::CGameplayClass::SendAlert(uint8_t nState, int32_t nDefinition)
{
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    SBuildingAlert alert;
    alert.nState = nState;
    alert.nDefinition = nDefinition;
    // Packed once and sent to each player entity in turn; without installed session players nobody
    // is told.
    const NetworkRecord::COutgoing out(alert);
    for (int32_t i = 0; pPlayers && i < pPlayers->GetPlayerCount(); ++i)
        if (const CGameEntity* pPlayer = pPlayers->GetPlayer(i))
            CGameEntity::SendNetworkEvent(pPlayer->GetNetworkId(), SBuildingAlert::kId, out.List(), true, false);
}

// Collects the record's sounds of the asked kind and plays one at random, or none when there is no
// match. OnDamaged asks for kind 0 and OnKilled for kind 1.
void CGameComponent_Building::CGameplayClass::SendRandomSound(int32_t nKind)
{
    const SBuildingRecord* pRecord = Definition();
    if (!pRecord)
        return;
    int32_t anSounds[SBuildingRecord::kMaxSounds];
    int32_t n = 0;
    for (int32_t i = 0; i < pRecord->nSoundCount && i < SBuildingRecord::kMaxSounds; ++i)
        if (pRecord->aSounds[i].nKind == nKind)
            anSounds[n++] = pRecord->aSounds[i].nSound;
    if (n > 0)
        m_pEntity->SendFloatEvent(anSounds[RandomInt(n)], 1.0f, true);
}

void CGameComponent_Building::CGameplayClass::OnDamaged(const HitInfo& hit)
{
    // Only the simulating machine reacts, so that a hit is announced once. The negated comparison
    // also turns away a damage that is not a number.
    if (!m_pEntity->IsSimulatedHere() || !(hit.m_fDamage > 0.0f))
        return;
    const float fLife = AskLife(e_MsgLifeGet, -1.0f);
    // With both presets at -1, unanswered questions give a ratio of 1, which does not count as low
    // life.
    const float fMax = AskLife(e_MsgLifeGetMaximum, -1.0f);
    const int32_t nLow = fLife / fMax <= kLowLifeFraction ? 1 : 0;
    uint8_t nState = SBuildingAlert::e_Damaged;
    int32_t nDefinition = -1;
    const double fNow = BuildingNow();
    // A full alert, with the definition and the low-life state, goes out when the interval has
    // passed or the life has crossed the low mark in either direction. Hits in between send the
    // plain damaged state with definition -1. The next time is kept in the shared state and not in
    // a local member.
    if (fNow > m_State.fNextAlertTime || nLow != m_nLowLife)
    {
        nDefinition = m_nDefinition;
        nState = uint8_t(nLow);
        m_State.fNextAlertTime = fNow + kAlertInterval;
        m_nLowLife = nLow;
        Changed();
    }
    if (m_pEntity->GetEntityType() == kEntityTypeCampBuilding)
        SendAlert(nState, nDefinition);
    SendRandomSound(0);
}

void CGameComponent_Building::CGameplayClass::OnKilled()
{
    if (m_pEntity->IsSimulatedHere())
    {
        const int32_t nId = m_pEntity->GetNetworkId();
        LogPrintf("%.3f componentBuilding life at 0, entity %d\n", double(GetEngineClockTime()), nId);
        if (m_pEntity->GetEntityType() == kEntityTypeCampBuilding)
            SendAlert(SBuildingAlert::e_Destroyed, m_nDefinition);
        else if (m_pEntity->GetEntityType() == kEntityTypeCampTrap)
        {
            LogPrintf("%.3f componentBuilding life at 0, entity %d, defense, spawn resources\n",
                      double(GetEngineClockTime()), nId);
            SpawnResources();
        }
        SendRandomSound(1);
        Changed();
    }
    // Outside the ownership test on purpose: the host may not be the machine that simulates this
    // building, and RequestCampSave itself lets only the host through.
    RequestCampSave();
}

void CGameComponent_Building::CGameplayClass::Deactivate()
{
    if (!m_pEntity)
        return;
    const int32_t nType = m_pEntity->GetEntityType();
    // Entities also go away while the game loads; saving then would record a camp with buildings
    // missing.
    if ((nType == kEntityTypeCampBuilding || nType == kEntityTypeCampTrap) && !MainGameIsLoading())
        RequestCampSave();
}

void CGameComponent_Building::CGameplayClass::OnNetworkDataReceived()
{
    const CGameDataXML* pData = CGameDataXML::Get();
    const int32_t nIndex = pData ? pData->FindObjectIndexById(uint32_t(m_State.nBuildingId)) : -1;
    const SBuildingRecord* pRecord = pData ? pData->GetBuilding(nIndex) : nullptr;
    // The table index is not part of the record, so it is worked out from the received id. Unlike
    // SetDefinition, this leaves the received maximum life alone.
    m_nDefinition = pRecord && pRecord->nId == uint32_t(m_State.nBuildingId) ? nIndex : -1;
}

// Craft, upgrade, repair and tear-down events count only on the machine that simulates the
// building; the save and heal events are handled wherever they arrive. Length and rights are
// checked before a request is recorded.
void CGameComponent_Building::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData,
                                                                  int32_t nLength)
{
    if (!m_pEntity)
        return;
    const int32_t nId = m_pEntity->GetNetworkId();
    switch (nEventId)
    {
    case e_BuildingEventMultiChestTry:
        if (!m_pEntity->IsSimulatedHere())
            return;
        if (s_pfnMultiChestReceiver)
            s_pfnMultiChestReceiver(pData, nLength);
        else
            LogPrintf("Building: craft request to entity %d dropped, no camp to take it\n", nId);
        break;
    case e_BuildingEventCampSave:
        if (nLength != 0)
            return LogUnpackError();
        RequestCampSave();
        break;
    case e_BuildingEventHeal:
    {
        // Read only to check that the event is well formed; the amount is not used here, and the
        // entity is just marked as changed.
        SLifeHealEvent heal; // the life component applies it
        if (nLength == SLifeHealEvent::kBytes && NetworkRecord::ReadExact(pData, nLength, heal, "Building"))
            m_pEntity->SetStateChanged();
        break;
    }
    case e_BuildingEventUpgrade:
        if (!m_pEntity->IsSimulatedHere())
            return;
        if (nLength != 0)
            return LogUnpackError();
        if (!SenderHasRight(Network::kRightLevelUpBuildings, "upgrade", nId))
            return;
        if (const SBuildingRecord* pRecord = Definition())
            if (m_State.GetLevel() < pRecord->levels.max.Get())
            {
                m_bUpgradeRequested = 1;
                // There is a single upgrade slot, so a second request before the first is served
                // restarts the time-out and does not add another level.
                m_fUpgradeTime = BuildingNow();
            }
        break;
    case e_BuildingEventRepair:
    {
        if (!m_pEntity->IsSimulatedHere())
            return;
        SBuildingRepairEvent repair;
        if (!NetworkRecord::ReadExact(pData, nLength, repair, SBuildingRepairEvent::kName))
            return LogUnpackError();
        const int32_t nLevel = repair.nLevel;
        if (!SenderHasRight(Network::kRightLevelUpBuildings, "repair", nId))
            return;
        if (m_nDefinition < 0)
            return;
        // The queue is a fixed array, and this test keeps the append below within it.
        if (m_nRepairs >= kMaxRepairRequests)
        {
            LogPrintf("Building: repair queue of entity %d is full, request ignored\n", nId);
            return;
        }
        // The level the sender saw is stored with the request, which lets RunRepairRequests tell
        // outdated repairs from early ones.
        m_aRepairs[m_nRepairs++] = {uint16_t(nLevel), BuildingNow()};
        break;
    }
    case e_BuildingEventTearDown:
        if (!m_pEntity->IsSimulatedHere())
            return;
        if (nLength != 0)
            return LogUnpackError();
        if (!SenderHasRight(Network::kRightDestroyBuildings, "tear down", nId))
            return;
        SpawnResources();
        break;
    default:
        break;
    }
}

// Most payloads are both question and answer, written in place, so each case checks the length
// before it touches them.
void CGameComponent_Building::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    if (!m_pEntity)
        return;
    switch (nId)
    {
    case e_MsgLifeBeforeDamage:
        if (pPayload && nLength >= int32_t(sizeof(HitInfo)))
        {
            auto* pHit = static_cast<HitInfo*>(pPayload);
            // An attacker that is unnamed or no longer found leaves the damage as it is.
            const CGameEntityManager* pManager = CGameEntityManager::Get();
            const CGameEntity* pAttacker = pManager && pHit->m_nAttackerId >= 0
                                               ? pManager->FindByNetworkId(pHit->m_nAttackerId)
                                               : nullptr;
            if (pAttacker && (pAttacker->GetEntityType() == kEntityTypePlayer ||
                              pAttacker->GetEntityType() == kEntityTypeGrenade))
                pHit->m_fDamage = 0.0f;
        }
        break;
    case e_MsgLifeDamaged:
        if (pPayload && nLength >= int32_t(sizeof(HitInfo)))
            OnDamaged(*static_cast<const HitInfo*>(pPayload));
        break;
    case e_MsgLifeKilled:
        OnKilled();
        break;
    case e_MsgBuildingDefinition:
        if (pPayload && nLength >= 4)
            std::memcpy(pPayload, &m_nDefinition, 4);
        break;
    case e_MsgBuildingSetInfo:
        if (pPayload && nLength >= int32_t(sizeof(SBuildingInfo)))
        {
            SBuildingInfo info;
            std::memcpy(&info, pPayload, sizeof(info));
            // The definition has to come first, because SetLevel does nothing without one.
            // SetLevel also refills the life when a range holds the level, so a sender that wants
            // another life value must set it after this message.
            SetDefinition(info.nBuildingId);
            SetLevel(info.nLevel);
            m_State.fAngle = info.fRotation;
            m_State.nRequiredQuest = info.nRequiredQuestId;
            std::memcpy(m_State.afPosition, info.aPosition, sizeof(m_State.afPosition));
            Changed();
        }
        break;
    case e_MsgBuildingLoadStart:
        m_bSaveOnChange = 0;
        break;
    case e_MsgBuildingLoadEnd:
        m_bSaveOnChange = 1;
        break;
    case e_MsgBuildingUpgradeTo:
        if (pPayload && nLength >= 5)
        {
            int32_t nLevel = 0;
            std::memcpy(&nLevel, pPayload, 4);
            uint8_t nAnswer = 0;
            // Accepts only the step to the next level, at no cost; the fifth byte of the payload
            // tells the sender whether it was taken. No save is requested here.
            if (m_nDefinition >= 0 && nLevel == m_State.GetLevel() + 1)
            {
                SetLevel(nLevel);
                Changed();
                nAnswer = 1;
            }
            static_cast<uint8_t*>(pPayload)[4] = nAnswer;
        }
        break;
    case e_MsgBuildingRepairStep:
        if (pPayload && nLength >= 1)
            *static_cast<uint8_t*>(pPayload) = RepairOneStep() ? 1 : 0;
        break;
    case e_MsgBuildingInfo:
        if (pPayload && nLength >= int32_t(sizeof(SBuildingInfo)))
        {
            // The required quest, nValue and bFlag are left as the sender preset them; the draw
            // half fills those in its own answer.
            auto* pInfo = static_cast<SBuildingInfo*>(pPayload);
            std::memcpy(pInfo->aPosition, m_State.afPosition, sizeof(pInfo->aPosition));
            pInfo->fRotation = m_State.fAngle;
            pInfo->nLevel = int16_t(m_State.GetLevel());
            pInfo->nMaxLife = m_State.nMaxLife;
            pInfo->nBuildingId = m_State.nBuildingId;
        }
        break;
    default:
        break;
    }
}
