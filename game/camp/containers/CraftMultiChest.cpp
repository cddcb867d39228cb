/*
 * Works as a queue with one request in flight and plays both ends of the exchange. Enqueue numbers
 * a request and Dispatch picks the oldest waiting one; Send splits its ingredients into the
 * player's part and the missing rest, then settles it locally or sends the try event. On the
 * receiving peer NetworkMessageReceive checks, performs and removes, then answers. Each outcome
 * (answer, local result, timeout, owner gone) ends in OnAnswer, which removes the player's part on
 * success, frees the slot, calls back and dispatches the next request. Both ends share the scratch
 * array m_apSources.
 */
#include "game/camp/containers/CraftMultiChest.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "game/camp/services/CampEntity.h"
#include "game/camp/services/CampEventDispatch.h"
#include "game/camp/services/CampManager.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/entities/session/MainGameValues.h"
#include "net/session/NetworkRights.h"
#include "online/account/LevelKinds.h"
#include "game/camp/services/CampEventRecords.h"

namespace
{
CCraftMultiChestManager* s_pMultiChestManager = nullptr; // main thread

CGameComponent_Inventory* MultiChestInventory(CGameEntity* pEntity)
{
    const int32_t n = pEntity ? pEntity->FindComponentIndex(e_ComponentKind_Inventory) : -1;
    return n >= 0 ? dynamic_cast<CGameComponent_Inventory*>(pEntity->GetComponent(n)) : nullptr;
}

// The first stack of that item in the entity's inventory: its handle (-1 none) and count.
int32_t MultiChestFirstStack(CGameEntity* pEntity, int32_t nItem, int32_t* pCount)
{
    *pCount = 0;
    // The count stays 0 on each early return, so a caller such as Send may use it without testing
    // the handle.
    CGameComponent_Inventory* pInventory = MultiChestInventory(pEntity);
    int32_t nHandle = -1;
    // The stock check and the removal both go through this lookup, so they agree on what a source
    // holds: its first stack of the item.
    if (!pInventory || pInventory->GetInventory().GetItems(nItem, &nHandle, 1) < 1)
        return -1;
    // The stack's count is unsigned; it is capped at INT32_MAX below so that it cannot turn
    // negative in the callers' signed arithmetic.
    const SItemStack* pStack = pInventory->GetInventory().GetItem(nHandle);
    if (!pStack)
        return -1;
    *pCount = int32_t(std::min<uint32_t>(pStack->GetCount(), uint32_t(INT32_MAX)));
    return nHandle;
}

// Sends the removal as an event to the entity's network id instead of editing the inventory here,
// since another peer may own the entity. pEntity must not be null.
void MultiChestRemoval(CGameEntity* pEntity, int32_t nHandle, int32_t nItem, int32_t nCount)
{
    SInventoryEvent removal;
    removal.nHandle = nHandle;
    removal.nDefinition = nItem;
    removal.nCount = nCount;
    CGameEntity::SendNetworkEvent(pEntity->GetNetworkId(), e_InventoryEventRemoved,
                                  &removal.m_PackList, false, false);
}

// ppOut needs room for kMaxChests entries. Without a building loader the camp counts as having no
// chests.
int32_t MultiChestChests(CGameEntity** ppOut)
{
    const CBuildingLoader* pLoader = CBuildingLoader::Get();
    return pLoader ? pLoader->GetChestBuildings(ppOut, CCraftMultiChestManager::kMaxChests) : 0;
}

// The crafting station a craft names, when it is one (a craft queue and an inventory, no player): its stock
// counts and is taken before the chests'. Anything else named is no stock.
CGameEntity* MultiChestStation(int32_t nNetworkId)
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pEntity = pManager && nNetworkId >= 0 ? pManager->FindByNetworkId(nNetworkId) : nullptr;
    // A player is turned down although it can carry a craft queue and an inventory too: Send has
    // already counted the player's own stock, which would otherwise be used twice.
    if (!pEntity || pEntity->GetEntityType() == kEntityTypePlayer || pEntity->FindComponentIndex(e_ComponentKind_Craft) < 0 ||
        !MultiChestInventory(pEntity))
        return nullptr;
    return pEntity;
}

// The inventories a craft's missing items come from, in order: the station's, then the camp's chests.
int32_t MultiChestSources(int32_t nKind, int32_t nTarget, CGameEntity** ppOut)
{
    // ppOut needs kMaxChests + 1 entries, one for the station and 128 for the chests. The order
    // matters: Send addresses a craft to the first entry, and the removal draws on the entries
    // from the front.
    int32_t n = 0;
    if (nKind == SCraftMultiChestRequest::e_KindCraft)
        if (CGameEntity* pStation = MultiChestStation(nTarget))
            ppOut[n++] = pStation;
    CGameEntity* apChests[CCraftMultiChestManager::kMaxChests];
    const int32_t nChests = MultiChestChests(apChests);
    // A station that is itself among the chest buildings already stands in ppOut[0]; listing it
    // again would count its stock twice.
    for (int32_t c = 0; c < nChests; ++c)
        if (apChests[c] != (n > 0 ? ppOut[0] : nullptr))
            ppOut[n++] = apChests[c];
    return n;
}

double MultiChestNow()
{
    return double(GetEngineClockTime());
}
} // namespace

void SCraftMultiChestTry::Read(LittleEndian::CReader& in)
{
    NetworkRecord::Get(in, nTarget), NetworkRecord::Get(in, nParameter), NetworkRecord::Get(in, nKind);
    NetworkRecord::Get(in, nRequest), NetworkRecord::Get(in, nRequester);
    for (SCraftMultiChestRequest::SIngredient& pair : aMissing)
        NetworkRecord::Get(in, pair.nItem), NetworkRecord::Get(in, pair.nQuantity);
    NetworkRecord::Get(in, nMissing);
}

// All ten pairs are written whatever nMissing says, which keeps the record at a fixed size: 4 + 2
// + 1 + 2 + 4 = 13 bytes, ten pairs of 8 bring it to 93 and the count to 97. Read takes the fields
// in this same order.
void SCraftMultiChestTry::Write(std::vector<uint8_t>& out) const
{
    NetworkRecord::Put(out, nTarget), NetworkRecord::Put(out, nParameter), NetworkRecord::Put(out, nKind);
    NetworkRecord::Put(out, nRequest), NetworkRecord::Put(out, nRequester);
    for (const SCraftMultiChestRequest::SIngredient& pair : aMissing)
        NetworkRecord::Put(out, pair.nItem), NetworkRecord::Put(out, pair.nQuantity);
    NetworkRecord::Put(out, nMissing);
}

// Hands the building code a static function, which finds the instance through
// s_pMultiChestManager. A manager made later takes both over.
CCraftMultiChestManager::CCraftMultiChestManager()
{
    s_pMultiChestManager = this;
    SetBuildingMultiChestReceiver(&ReceiveAtChest);
}

CCraftMultiChestManager::~CCraftMultiChestManager()
{
    // A manager that has been replaced leaves the pointer and the receiver alone, as they belong
    // to its successor.
    if (s_pMultiChestManager != this)
        return;
    s_pMultiChestManager = nullptr;
    SetBuildingMultiChestReceiver(nullptr);
}

void CCraftMultiChestManager::ReceiveAtChest(const void* pData, int32_t nLength)
{
    if (s_pMultiChestManager)
        s_pMultiChestManager->NetworkMessageReceive(pData, nLength);
}

CCraftMultiChestManager* CCraftMultiChestManager::Get()
{
    return s_pMultiChestManager;
}

// The request is copied, but pPlayer and pContext stay the caller's and must live until pfnDone is
// called. A craft that needs no network is settled inside Dispatch, so pfnDone may run before this
// returns true.
bool CCraftMultiChestManager::Enqueue(const SCraftMultiChestRequest& request)
{
    if (m_nCount >= kMaxRequests)
    {
        LogPrintf("Craft: %d requests queued, request dropped\n", kMaxRequests);
        return false;
    }
    SEntry& entry = m_aEntries[m_nCount++];
    entry = SEntry{};
    entry.request = request;
    // Limited to the size of aIngredients, because Send indexes the arrays with this count.
    entry.request.nIngredients = std::clamp(request.nIngredients, 0, SCraftMultiChestRequest::kMaxIngredients);
    entry.nRequest = m_nCounter++;
    entry.fQueued = MultiChestNow();
    entry.nState = e_StateWaiting;
    Dispatch();
    return true;
}

// Sends nothing while an entry is in flight. Otherwise the waiting entry with the lowest number
// goes; slot order says nothing about age, because OnAnswer moves the last entry into the freed
// slot.
void CCraftMultiChestManager::Dispatch()
{
    SEntry* pNext = nullptr;
    for (int32_t i = 0; i < m_nCount; ++i)
    {
        if (m_aEntries[i].nState == e_StateSent)
            return;
        if (m_aEntries[i].nState == e_StateWaiting && (!pNext || m_aEntries[i].nRequest < pNext->nRequest))
            pNext = &m_aEntries[i];
    }
    if (pNext)
        Send(*pNext);
}

// entry refers to a slot of m_aEntries that OnAnswer overwrites, so each local outcome returns at
// once and does not touch entry again.
void CCraftMultiChestManager::Send(SEntry& entry)
{
    LogPrintf("Craft %d, request sent to Dispatcher\n", entry.nRequest);
    const SCraftMultiChestRequest& request = entry.request;
    entry.nMissing = 0;
    for (int32_t i = 0; i < request.nIngredients; ++i)
    {
        const SCraftMultiChestRequest::SIngredient& need = request.aIngredients[i];
        int32_t nHave = 0;
        MultiChestFirstStack(request.pPlayer, need.nItem, &nHave);
        // With 5 needed and 3 held, 3 come from the player and 2 are missing. The inner max keeps
        // the upper bound from falling below 0, as clamp requires.
        const int32_t nTaken = std::clamp(nHave, 0, std::max(need.nQuantity, 0));
        entry.aPlayerPart[i] = {need.nItem, nTaken};
        if (nTaken < need.nQuantity)
            entry.aMissing[entry.nMissing++] = {need.nItem, need.nQuantity - nTaken};
    }
    // A craft goes to the owner of its first source: the station's own stock or, without, the first chest.
    const int32_t nSources = MultiChestSources(request.nKind, request.nTarget, m_apSources);
    // Upgrades and repairs are addressed to the camp entity. A craft without any source names the
    // player, though it is settled below without being sent.
    int32_t nDestination = -1;
    if (request.nKind == SCraftMultiChestRequest::e_KindUpgrade || request.nKind == SCraftMultiChestRequest::e_KindRepair)
        nDestination = CCampManager::Get() ? CCampManager::Get()->GetCampEntityNetworkId() : -1;
    else if (nSources > 0)
        nDestination = m_apSources[0]->GetNetworkId();
    else if (request.pPlayer)
        nDestination = request.pPlayer->GetNetworkId();
    // Marked as sent before any local answer, since FindEntry accepts only entries in this state.
    entry.nState = e_StateSent;
    entry.fSent = MultiChestNow();
    entry.nDestination = nDestination;
    const CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get();
    // The owner at this moment is kept so that Update can notice the destination changing hands;
    // 0xFF stands for no dispatcher or no destination.
    entry.nDestinationOwner = pDispatcher && nDestination >= 0 ? pDispatcher->GetOwnerPeer(nDestination) : 0xFF;
    // A craft with nothing missing succeeds right here, and one with missing items but no source
    // fails. Upgrades and repairs go out even with nothing missing, because the receiver performs
    // the work.
    if (request.nKind == SCraftMultiChestRequest::e_KindCraft && (nSources == 0 || entry.nMissing == 0))
        return OnAnswer(entry.nRequest, entry.nMissing == 0);
    if (nDestination < 0)
    {
        LogPrintf("Craft %d: no entity to send the request to\n", entry.nRequest);
        return OnAnswer(entry.nRequest, false);
    }
    LogPrintf("%.3f e_NetworkEvent_CraftMultiChests_Try\n", MultiChestNow());
    SCraftMultiChestTry message;
    message.nTarget = request.nTarget;
    message.nParameter = request.nParameter;
    message.nKind = uint8_t(request.nKind);
    // The wire holds 16 bits, so request 70000 travels as 4464; FindEntry compares in the same
    // width.
    message.nRequest = int16_t(entry.nRequest);
    message.nRequester = request.pPlayer ? request.pPlayer->GetNetworkId() : -1;
    std::copy(entry.aMissing, entry.aMissing + entry.nMissing, message.aMissing);
    message.nMissing = entry.nMissing;
    const NetworkRecord::COutgoing out(message);
    CGameEntity::SendNetworkEvent(nDestination, kEventTry, out.List(), true, false);
}

void CCraftMultiChestManager::Answer(int32_t nTarget, int32_t nRequest, bool bSuccess) const
{
    SCraftMultiChestAnswer answer;
    answer.bSuccess = bSuccess ? 1 : 0;
    answer.nRequest = int16_t(nRequest);
    const NetworkRecord::COutgoing out(answer);
    CGameEntity::SendNetworkEvent(nTarget, kEventAnswer, out.List(), true, false);
}

// The order is rights, ranges, stock, then the upgrade or repair, and the removal last, so a
// refusal at any stage takes no item. Once the record is readable each path ends in one Answer,
// which spares the requester its timeout.
void CCraftMultiChestManager::NetworkMessageReceive(const void* pData, int32_t nLength)
{
    LogPrintf("%.3f CCraftMultiChestManager::NetworkMessageReceive\n", MultiChestNow());
    SCraftMultiChestTry message;
    if (!CampEvent::Read(pData, nLength, message, SCraftMultiChestTry::kName, kEventTry))
        return;
    // The right is that of the peer that delivered the event, not of the player id inside the
    // record.
    const uint8_t nSender = CNetworkEntityEvent::GetDeliverySender();
    if (!Network::CNetworkRights::Get().HasRight(nSender, Network::kRightTakeItemsFromChest))
    {
        LogPrintf("Craft %d: peer %d may not take items from the chests\n", message.nRequest, nSender);
        return Answer(message.nRequester, message.nRequest, false);
    }
    // The count comes off the wire and indexes ten-entry arrays below.
    if (message.nMissing < 0 || message.nMissing > SCraftMultiChestRequest::kMaxIngredients)
    {
        LogPrintf("Craft %d: %d missing items refused\n", message.nRequest, message.nMissing);
        return Answer(message.nRequester, message.nRequest, false);
    }
    // A negative quantity would pass as covered with nothing found (0 >= -5).
    for (int32_t i = 0; i < message.nMissing; ++i)
        if (message.aMissing[i].nQuantity < 0)
        {
            LogPrintf("Craft %d: a negative quantity refused\n", message.nRequest);
            return Answer(message.nRequester, message.nRequest, false);
        }
    CGameEntity** apChests = m_apSources;
    const int32_t nChests = MultiChestSources(message.nKind, message.nTarget, apChests);
    // 64 bits wide, because the sum of two capped counts can already exceed an int32.
    int64_t anFound[SCraftMultiChestRequest::kMaxIngredients] = {};
    for (int32_t c = 0; c < nChests; ++c)
        for (int32_t i = 0; i < message.nMissing; ++i)
        {
            if (anFound[i] >= message.aMissing[i].nQuantity)
                continue;
            int32_t nCount = 0;
            if (MultiChestFirstStack(apChests[c], message.aMissing[i].nItem, &nCount) >= 0)
                anFound[i] += nCount;
        }
    bool bAll = true;
    for (int32_t i = 0; i < message.nMissing; ++i)
        bAll = bAll && anFound[i] >= message.aMissing[i].nQuantity;
    LogPrintf("Craft : all items available %d\n", bAll ? 1 : 0);
    if (!bAll)
        return Answer(message.nRequester, message.nRequest, false);

    const CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pTarget = pManager && message.nTarget >= 0 ? pManager->FindByNetworkId(message.nTarget) : nullptr;
    if (message.nKind == SCraftMultiChestRequest::e_KindUpgrade)
    {
        // Bytes 0 to 3 carry the level, widened from 16 to 32 bits; byte 4 is the building's
        // answer and starts at 0, so silence counts as a refusal.
        uint8_t aPayload[5] = {};
        const int32_t nLevel = message.nParameter;
        std::memcpy(aPayload, &nLevel, 4);
        if (pTarget)
            pTarget->SendGameplayMessage(kMessageUpgrade, aPayload, int32_t(sizeof(aPayload)));
        if (!pTarget || !aPayload[4])
            return Answer(message.nRequester, message.nRequest, false);
    }
    else if (message.nKind == SCraftMultiChestRequest::e_KindRepair)
    {
        LogPrintf("Craft : ok, repair\n");
        LogPrintf("Craft : building to repair %x\n", pTarget ? unsigned(message.nTarget) : 0u);
        uint8_t bAnswer = 0;
        if (pTarget)
            pTarget->SendGameplayMessage(kMessageRepair, &bAnswer, 1);
        if (!pTarget || !bAnswer)
        {
            LogPrintf("Craft : repair building failed\n");
            return Answer(message.nRequester, message.nRequest, false);
        }
    }
    // The work is done and now gets paid for, source by source: 7 missing with 4 in the station
    // and 5 in the first chest takes 4, then 3.
    int32_t anLeft[SCraftMultiChestRequest::kMaxIngredients] = {};
    for (int32_t i = 0; i < message.nMissing; ++i)
        anLeft[i] = message.aMissing[i].nQuantity;
    for (int32_t c = 0; c < nChests; ++c)
        for (int32_t i = 0; i < message.nMissing; ++i)
        {
            if (anLeft[i] <= 0)
                continue;
            int32_t nCount = 0;
            const int32_t nHandle = MultiChestFirstStack(apChests[c], message.aMissing[i].nItem, &nCount);
            const int32_t nTaken = std::min(nCount, anLeft[i]);
            if (nHandle < 0 || nTaken <= 0)
                continue;
            MultiChestRemoval(apChests[c], nHandle, message.aMissing[i].nItem, nTaken);
            anLeft[i] -= nTaken;
            LogPrintf("Craft %d: Removed item in chest %d, nb %d\n", message.nRequest, message.aMissing[i].nItem, nTaken);
        }
    Answer(message.nRequester, message.nRequest, true);
}

void CCraftMultiChestManager::NetworkAnswerReceive(const void* pData, int32_t nLength)
{
    SCraftMultiChestAnswer answer;
    if (!CampEvent::Read(pData, nLength, answer, SCraftMultiChestAnswer::kName, kEventAnswer))
        return;
    OnAnswer(answer.nRequest, answer.bSuccess != 0);
}

// Both numbers are cut to 16 bits, since an answer brings only the low half of the counter.
// Waiting entries do not match, so a stray number cannot finish a request that was not sent.
int32_t CCraftMultiChestManager::FindEntry(int32_t nRequest) const
{
    for (int32_t i = 0; i < m_nCount; ++i)
        if (int16_t(m_aEntries[i].nRequest) == int16_t(nRequest) && m_aEntries[i].nState == e_StateSent)
            return i;
    return -1;
}

void CCraftMultiChestManager::OnAnswer(int32_t nRequest, bool bSuccess)
{
    LogPrintf(bSuccess ? "Craft success %d\n" : "Craft failed %d\n", nRequest);
    const int32_t nIndex = FindEntry(nRequest);
    if (nIndex < 0)
        return Dispatch(); // an answer to nothing in flight (late, or already failed) changes nothing
    // A copy, because the slot is reused below while the callback still needs its data.
    const SEntry entry = m_aEntries[nIndex];
    if (bSuccess)
    {
        if (MainGameGetLevelKind() == e_LevelKind_Camp && CCampManager::Get() &&
            CCampManager::Get()->GetCampEntityNetworkId() >= 0)
            CGameEntity::SendNetworkEvent(CCampManager::Get()->GetCampEntityNetworkId(), CampRecords::e_CampEvent_Changed, nullptr,
                                          true, false);
        bool bRemoved = false;
        for (int32_t i = 0; i < entry.request.nIngredients && entry.request.pPlayer; ++i)
        {
            // The part was fixed when the request was sent, but no handle was kept, so the stack
            // is looked up again; an item the player no longer holds is skipped.
            const SCraftMultiChestRequest::SIngredient& part = entry.aPlayerPart[i];
            if (part.nQuantity <= 0)
                continue;
            int32_t nCount = 0;
            const int32_t nHandle = MultiChestFirstStack(entry.request.pPlayer, part.nItem, &nCount);
            if (nHandle < 0)
                continue;
            MultiChestRemoval(entry.request.pPlayer, nHandle, part.nItem, part.nQuantity);
            LogPrintf("Craft %d : Removed item in perso %d, nb %d\n", nRequest, part.nItem, part.nQuantity);
            bRemoved = true;
        }
        if (bRemoved)
            CGameEntity::SendNetworkEvent(entry.request.pPlayer->GetNetworkId(), CampRecords::e_CampEvent_Changed, nullptr, true, false);
    }
    // The last entry fills the gap and its old slot is cleared. When the finished entry is itself
    // the last, it is just cleared.
    m_aEntries[nIndex] = m_aEntries[m_nCount - 1];
    m_aEntries[--m_nCount] = SEntry{};
    // Called once the slot is free, so the callback can enqueue a follow-up even if the queue was
    // full. If that request goes out at once, the Dispatch below finds it in flight and does
    // nothing.
    if (entry.request.pfnDone)
        entry.request.pfnDone(bSuccess, entry.request.pContext);
    Dispatch();
}

void CCraftMultiChestManager::Update()
{
    for (int32_t i = 0; i < m_nCount; ++i)
    {
        const SEntry& entry = m_aEntries[i];
        if (entry.nState != e_StateSent)
            continue;
        const CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get();
        // A change of owner fails the request at once instead of letting it wait out the 30
        // seconds.
        const bool bOwnerLeft = pDispatcher && entry.nDestination >= 0 &&
                                pDispatcher->GetOwnerPeer(entry.nDestination) != entry.nDestinationOwner;
        const bool bTimedOut = MultiChestNow() - entry.fSent > kAnswerTimeOut;
        if (!bOwnerLeft && !bTimedOut)
            continue;
        LogPrintf("Craft %d: %s, request failed\n", entry.nRequest,
                  bOwnerLeft ? "the chests' owner left" : "no answer within 30 s");
        // OnAnswer reorders the entries and may send the next one, so the loop must not continue
        // after it.
        return OnAnswer(entry.nRequest, false);
    }
}
