/*
 * Answers the questions of the game conditions by looking up the running game's singletons and the
 * given player's components at the moment of each call, so no answer is cached between calls.
 * Install registers one static object, through which the conditions then reach these methods. When
 * a singleton, player or inventory is absent, the queries that depend on it fall back to zero or
 * false instead of failing.
 */
#include "game/player/character/ConditionWorld.h"

#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/player/character/Personnage.h"
#include "net/connection/NetworkTime.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int32_t kMaxConditionBuildings = 4096;

CConditionWorld s_World; // main thread
} // namespace

void CConditionWorld::Install()
{
    SetConditionWorld(&s_World);
}

// Players that are null, of another class or inactive take no slot, so the output is packed and an
// index in it need not match the session's player index.
int32_t CConditionWorld::GetActivePlayers(const CPersonnage** ppOut, int32_t nMax) const
{
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    int32_t n = 0;
    for (int32_t i = 0; pPlayers && i < pPlayers->GetPlayerCount() && n < nMax; ++i)
    {
        const auto* pPlayer = dynamic_cast<const CPersonnage*>(pPlayers->GetPlayer(i));
        if (pPlayer && pPlayer->IsActive())
            ppOut[n++] = pPlayer;
    }
    return n;
}

// False means there is no tracker. True with no quest state behind the answer sets only the id and
// leaves aStates untouched, so the caller must initialise that array beforehand.
bool CConditionWorld::GetTrackedQuest(int32_t* pQuestId, int32_t (&aStates)[kObjectives]) const
{
    CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pTracker = pManager ? pManager->FindByType(kEntityTypeQuestTracker) : nullptr;
    if (!pTracker)
        return false;
    SQuestTrackerAnswer answer;
    pTracker->SendDrawMessage(e_MsgQuestTrackerState, &answer, sizeof(answer));
    *pQuestId = answer.nQuestId;
    if (!answer.pState)
        return true;
    // The block from the record id on: record id, completion time, quest state, end result, objectives.
    const auto* pObjectives = reinterpret_cast<const uint8_t*>(answer.pState) + 16;
    // Only the first four bytes of each objective's record are taken; objective 2, for example, is
    // read at 16 + 2 * sizeof(SObjectiveProgress) from the record id.
    for (int32_t i = 0; i < kObjectives; ++i)
        std::memcpy(&aStates[i], pObjectives + i * static_cast<int32_t>(sizeof(SObjectiveProgress)), 4);
    return true;
}

int32_t CConditionWorld::GetQuestState(const CPersonnage* pPlayer, uint32_t nQuestId) const
{
    return pPlayer ? pPlayer->GetQuestState(nQuestId) : 0;
}

int32_t CConditionWorld::GetBuildingIds(uint32_t* pIds, int32_t nMax) const
{
    const CBuildingLoader* pLoader = CBuildingLoader::Get();
    if (!pLoader)
        return 0;
    // Being static, the scratch array is shared by all calls, which rules out use from a second
    // thread.
    static CGameEntity* s_apBuildings[kMaxConditionBuildings]; // main thread
    const int32_t nBuildings = pLoader->GetBuildings(s_apBuildings, std::min(nMax, kMaxConditionBuildings));
    for (int32_t i = 0; i < nBuildings; ++i)
        pIds[i] = static_cast<uint32_t>(static_cast<CGameEntity_Building*>(s_apBuildings[i])->GetInfo(false).nBuildingId);
    return nBuildings;
}

int32_t CConditionWorld::GetPlayerLevel(const CPersonnage* pPlayer) const
{
    return pPlayer ? const_cast<CPersonnage*>(pPlayer)->QueryLevel() : 0;
}

bool CConditionWorld::IsEquipped(const CPersonnage* pPlayer, uint32_t nDefinitionId) const
{
    const CGameComponent_Inventory* pInventory = pPlayer ? pPlayer->GetInventory() : nullptr;
    if (!pInventory)
        return false;
    for (int32_t nSlot = 0; nSlot < CPersoEquipment::kSlots; ++nSlot)
        if (const SItemStack* pItem = pInventory->GetInventory().GetItem(pPlayer->GetEquipment().GetSlotItem(nSlot)))
            if (static_cast<uint32_t>(pItem->nId) == nDefinitionId)
                return true;
    return false;
}

uint16_t CConditionWorld::CountObject(const CPersonnage* pPlayer, int32_t nDefinition) const
{
    const CGameComponent_Inventory* pInventory = pPlayer ? pPlayer->GetInventory() : nullptr;
    if (!pInventory)
        return 0;
    int32_t aHandles[16];
    const int32_t nStacks = pInventory->GetInventory().GetItems(nDefinition, aHandles, 16);
    // The sum is kept to 16 bits and wraps: stacks of 40000 and 30000 give 70000 - 65536 = 4464.
    uint16_t nSum = 0;
    for (int32_t i = 0; i < nStacks; ++i)
        nSum = static_cast<uint16_t>(nSum + (pInventory->GetInventory().GetItem(aHandles[i])->GetCount() & 0xFFFFu));
    return nSum;
}

float CConditionWorld::GetHour() const
{
    const CDayNightCycle* pCycle = CDayNightCycle::Get();
    return pCycle ? pCycle->GetHour() : 0.0f;
}

int64_t CConditionWorld::GetServerTime() const
{
    // The leading :: selects the global function; without it the method would call itself
    // endlessly.
    return ::GetServerTime();
}

int64_t CConditionWorld::SecondsSinceYearStart(int64_t nTime) const
{
    return ::SecondsSinceYearStart(nTime);
}
