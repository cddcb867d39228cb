/*
 * Keeps the active entities in one array sorted by network id, so lookups by id are binary
 * searches and the update pass runs in id order. Add inserts an entity and decides from the
 * dispatcher's owner whether this peer simulates it; Free takes it out, hands it to the pool and
 * notes its id in a ring of recently freed ids. The order holds only while the id of a listed
 * entity does not change, which Free has to work around.
 */
#include "game/entities/entity/GameEntityManager.h"

#include "engine/foundation/debug/Log.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/network/EntityOwner.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/MainGameValues.h"
#include "net/object/NetworkObject.h"
#include "platform/process/CallTrace.h"

#include <algorithm>

namespace
{
CGameEntityManager* s_pManager = nullptr; // main thread
} // namespace

CGameEntityManager::CGameEntityManager()
{
    // -1 marks an unused slot; a zero fill would make id 0 look recently freed.
    std::fill(m_anFreed, m_anFreed + kFreedIds, -1);
    if (s_pManager)
        LogPrintf("CGameEntityManager: a second manager replaces the level's\n");
    s_pManager = this;
}

CGameEntityManager::~CGameEntityManager()
{
    // A newer manager may have taken the pointer, and destroying the older one must not clear it.
    if (s_pManager == this)
        s_pManager = nullptr;
}

CGameEntityManager* CGameEntityManager::Get()
{
    return s_pManager;
}

// Returns the first position whose id is not below the given one, or the count if there is none:
// with ids 3, 7, 9, id 7 gives 1, id 8 gives 2 and id 10 gives 3. Callers must check what is at
// that position.
int32_t CGameEntityManager::LowerBound(int32_t nNetworkId) const
{
    int32_t nLow = 0, nHigh = m_nCount;
    while (nLow < nHigh)
    {
        const int32_t nMid = (nLow + nHigh) / 2;
        if (m_apActive[nMid]->GetNetworkId() < nNetworkId)
            nLow = nMid + 1;
        else
            nHigh = nMid;
    }
    return nLow;
}

bool CGameEntityManager::Add(CGameEntity* pEntity)
{
    if (!pEntity)
        return false;
    // Read first because Deactivate in the full case sets the id to -1 before the entity goes to
    // the pool.
    const int32_t nId = pEntity->GetNetworkId();
    if (m_nCount >= kCapacity)
    {
        LogPrintf("CGameEntityManager::Add: %d entities active, entity %d (type %d) returns to the pool\n", kCapacity,
                  nId, pEntity->GetEntityType());
        pEntity->Deactivate();
        if (CEntityPool* pPool = CEntityPool::Get())
            pPool->AddEntity(pEntity);
        return false;
    }
    const int32_t nAt = LowerBound(nId);
    for (int32_t i = m_nCount; i > nAt; --i)
        m_apActive[i] = m_apActive[i - 1];
    m_apActive[nAt] = pEntity;
    ++m_nCount;
    const CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get();
    // The owner must be registered with the dispatcher before Add, since this is where the
    // simulating side is decided.
    const uint8_t nOwner = pDispatcher ? pDispatcher->GetOwnerPeer(nId) : Network::kPeerNone;
    pEntity->SetSimulatedHere(nOwner == GetLocalPeerId());
    if (pEntity->IsSimulatedHere())
        if (CGameEntity_Owner* pOwners = CGameEntity_Owner::Get())
            pOwners->AddOwned(nId);
    return true;
}

bool CGameEntityManager::AddWhileLoading(CGameEntity* pEntity)
{
    return MainGameIsLoading() && Add(pEntity);
}

CGameEntity* CGameEntityManager::FindByNetworkId(int32_t nNetworkId) const
{
    const int32_t nAt = LowerBound(nNetworkId);
    return nAt < m_nCount && m_apActive[nAt]->GetNetworkId() == nNetworkId ? m_apActive[nAt] : nullptr;
}

CGameEntity* CGameEntityManager::FindByType(int32_t nType) const
{
    for (int32_t i = 0; i < m_nCount; ++i)
        if (m_apActive[i]->GetEntityType() == nType)
            return m_apActive[i];
    return nullptr;
}

// Fills ppOut in ascending id order and stops at nMax, so a result equal to nMax may mean that
// more exist.
int32_t CGameEntityManager::FindAllByType(int32_t nType, CGameEntity** ppOut, int32_t nMax) const
{
    int32_t n = 0;
    for (int32_t i = 0; i < m_nCount && n < nMax; ++i)
        if (m_apActive[i]->GetEntityType() == nType)
            ppOut[n++] = m_apActive[i];
    return n;
}

CGameEntity* CGameEntityManager::GetByIndex(int32_t nIndex) const
{
    return nIndex >= 0 && nIndex < m_nCount ? m_apActive[nIndex] : nullptr;
}

void CGameEntityManager::UpdateAll()
{
    TraceCall("CGameEntityManager::UpdateAll");
    const CEntityPool* pPool = CEntityPool::Get();
    ScreenPrintf("Entities : Nb Actives : %d, Nb Inactives : %d", m_nCount, pPool ? pPool->GetInactiveCount() : 0);
    for (int32_t i = 0; i < m_nCount; ++i)
    {
        CGameEntity* pEntity = m_apActive[i];
        // Kept from before the update, which may free this entity and reset its id to -1.
        const int32_t nId = pEntity->GetNetworkId();
        pEntity->Update();
        // The update may have freed entities before or at i: go on with the first id above this one's.
        if (i < m_nCount && m_apActive[i]->GetNetworkId() > nId)
            while (i > 0 && m_apActive[i]->GetNetworkId() > nId)
                --i;
    }
}

void CGameEntityManager::RequestRecycle(int32_t nNetworkId)
{
    if (CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get())
        pDispatcher->SendFree(nNetworkId);
    else
        Free(nNetworkId);
}

void CGameEntityManager::Free(int32_t nNetworkId)
{
    // Done before the lookup, so the ownership entry goes even when no active entity has the id.
    if (CGameEntity_Owner* pOwners = CGameEntity_Owner::Get())
        pOwners->RemoveOwned(nNetworkId);
    CGameEntity* pEntity = FindByNetworkId(nNetworkId);
    if (!pEntity)
        return;
    pEntity->Deactivate();
    // Deactivate set the id to -1, which breaks the sort order. Freeing 7 among 4, 7, 9 would
    // search 4, -1, 9 and land on position 2 instead of 1, so the id is put back for the search
    // and cleared again after it.
    pEntity->SetNetworkId(nNetworkId);
    const int32_t nAt = LowerBound(nNetworkId);
    pEntity->SetNetworkId(-1);
    if (CEntityPool* pPool = CEntityPool::Get())
        pPool->AddEntity(pEntity);
    if (nAt < m_nCount && m_apActive[nAt] == pEntity)
    {
        for (int32_t i = nAt + 1; i < m_nCount; ++i)
            m_apActive[i - 1] = m_apActive[i];
        m_apActive[--m_nCount] = nullptr;
    }
    if (nNetworkId >= 0)
    {
        // The ring overwrites its oldest id once full, so an id counts as recently freed only
        // until kFreedIds further ones follow.
        m_anFreed[m_nFreedPos] = nNetworkId;
        m_nFreedPos = (m_nFreedPos + 1) % kFreedIds;
    }
}

bool CGameEntityManager::RecycleOne(int32_t nType)
{
    CGameEntity* pBest = nullptr;
    float fBest = 0.0f;
    for (int32_t i = 0; i < m_nCount; ++i)
    {
        CGameEntity* pEntity = m_apActive[i];
        if (pEntity->GetEntityType() != nType)
            continue;
        const float fPriority = pEntity->GetRecyclePriority();
        // Negative priorities opt out and a tie keeps the earlier entity: with 5, -1, 2, 2 the
        // third is chosen.
        if (fPriority < 0.0f || (pBest && !(fPriority < fBest)))
            continue;
        pBest = pEntity;
        fBest = fPriority;
    }
    if (!pBest)
        return false;
    // True means that a request was made; with a dispatcher the free goes through SendFree.
    RequestRecycle(pBest->GetNetworkId());
    return true;
}

bool CGameEntityManager::IsRecentlyFreed(int32_t nNetworkId) const
{
    // The sign check keeps -1 from matching the unused slots.
    return nNetworkId >= 0 && std::find(m_anFreed, m_anFreed + kFreedIds, nNetworkId) != m_anFreed + kFreedIds;
}

void CGameEntityManager::CopyDrawStateToGameplayAll()
{
    for (int32_t i = 0; i < m_nCount; ++i)
        m_apActive[i]->CopyDrawStateToGameplay();
}

// The order matters: the id comes first because the owner is registered under it and Add sorts by
// it, and the owner comes before Add, which reads it. Reset and Activate come last, when the
// simulating side is already set for an entity that was added.
void RegisterStandalone(CGameEntity* pEntity)
{
    if (!pEntity)
        return;
    CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get();
    if (!pDispatcher)
    {
        LogPrintf("RegisterStandalone: entity of type %d outside a level\n", pEntity->GetEntityType());
        return;
    }
    pEntity->SetNetworkId(pDispatcher->NextLoadTimeId());
    const uint8_t nOwner = CGameEntity_Dispatcher::IsDispatching() ? GetLocalPeerId() : Network::kPeerNone;
    pDispatcher->RegisterOwner(nOwner, pEntity->GetNetworkId(), pEntity->GetEntityType());
    if (CGameEntityManager* pManager = CGameEntityManager::Get())
        pManager->AddWhileLoading(pEntity);
    pEntity->Reset();
    pEntity->Activate();
}
