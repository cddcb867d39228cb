/*
 * Keeps a level's spare entities in one list and, in a second, those that carry a load-time id but
 * are not active yet. TakeEntity draws from the first list: while the load-time flag is set the
 * entity also joins the second, otherwise an id is requested for it. GetOrCreateForNetworkId and
 * ActivateAwaitingEntities take entities off the second list and hand them to the entity manager.
 * When a type runs out, both taking methods have the manager recycle one and search again.
 */
#include "game/entities/entity/EntityPool.h"

#include "engine/foundation/debug/Log.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "net/object/NetworkObject.h"
#include "platform/process/CallTrace.h"

namespace
{
CEntityPool* s_pPool = nullptr; // main thread
} // namespace

CEntityPool::CEntityPool()
{
    if (s_pPool)
        LogPrintf("CEntityPool: a second pool replaces the level's\n");
    s_pPool = this;
}

CEntityPool::~CEntityPool()
{
    // A pool that has been replaced must not withdraw its successor.
    if (s_pPool == this)
        s_pPool = nullptr;
}

CEntityPool* CEntityPool::Get()
{
    return s_pPool;
}

// Linear search for the first match. The index holds only until the next RemoveInactive, which
// reorders the list.
int32_t CEntityPool::FindInactiveIndex(int32_t nType) const
{
    for (int32_t i = 0; i < m_nInactive; ++i)
        if (m_apInactive[i]->GetEntityType() == nType)
            return i;
    return -1;
}

// Fills the gap with the last entry: with 5 held, removing index 1 moves entry 4 there and leaves
// 4. The index must lie below the count, which is not checked here.
void CEntityPool::RemoveInactive(int32_t nIndex)
{
    m_apInactive[nIndex] = m_apInactive[--m_nInactive];
    m_apInactive[m_nInactive] = nullptr;
}

CGameEntity* CEntityPool::TakeEntity(int32_t nType)
{
    CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get();
    for (;;)
    {
        const int32_t nIndex = FindInactiveIndex(nType);
        if (nIndex >= 0)
        {
            CGameEntity* pEntity = m_apInactive[nIndex];
            RemoveInactive(nIndex);
            pEntity->Reset();
            if (m_nLoadTimeIds)
            {
                pEntity->SetNetworkId(pDispatcher ? pDispatcher->NextLoadTimeId() : -1);
                m_apAwaiting[m_nAwaiting++] = pEntity; // the awaiting list holds at most what the pool gave out
                return pEntity;
            }
            if (!pDispatcher || !pDispatcher->RequestId(pEntity))
            {
                LogPrintf("CEntityPool::TakeEntity: no id can be asked for an entity of type %d, it stays in the "
                          "pool\n",
                          nType);
                // Undoes the Reset above before the entity goes back; the slot freed by
                // RemoveInactive leaves room for it.
                pEntity->Deactivate();
                AddEntity(pEntity);
                return nullptr;
            }
            return pEntity;
        }
        // Only a successful recycling repeats the search, so a type with nothing to recycle ends
        // the loop.
        if (!pManager || !pManager->RecycleOne(nType))
            return nullptr;
    }
}

// Neither deactivates the entity nor looks for duplicates: the caller adds it once, already out of
// use.
int32_t CEntityPool::AddEntity(CGameEntity* pEntity)
{
    if (!pEntity)
        return -1;
    if (m_nInactive >= kCapacity)
    {
        LogPrintf("CEntityPool::AddEntity: %d inactive entities, entity of type %d dropped\n", kCapacity,
                  pEntity->GetEntityType());
        return -1;
    }
    m_apInactive[m_nInactive] = pEntity;
    return m_nInactive++;
}

CGameEntity* CEntityPool::GetOrCreateForNetworkId(int32_t nType, int32_t nNetworkId)
{
    CGameEntityManager* pManager = CGameEntityManager::Get();
    if (!pManager)
        return nullptr;
    for (;;)
    {
        // Asked again on each pass, since the recycling below can change which ids count as freed.
        if (pManager->IsRecentlyFreed(nNetworkId))
            return nullptr;
        for (int32_t i = 0; i < m_nAwaiting; ++i)
        {
            CGameEntity* pEntity = m_apAwaiting[i];
            if (pEntity->GetNetworkId() != nNetworkId || pEntity->GetEntityType() != nType)
                continue;
            m_apAwaiting[i] = m_apAwaiting[--m_nAwaiting];
            m_apAwaiting[m_nAwaiting] = nullptr;
            // No Reset on this path: TakeEntity did it before the entity began to wait.
            pEntity->SetNetworkId(nNetworkId);
            pEntity->Activate();
            return pManager->Add(pEntity) ? pEntity : nullptr;
        }
        const int32_t nIndex = FindInactiveIndex(nType);
        if (nIndex >= 0)
        {
            CGameEntity* pEntity = m_apInactive[nIndex];
            RemoveInactive(nIndex);
            // The id goes in before Reset, the reverse of TakeEntity, so code run by Reset already
            // sees it.
            pEntity->SetNetworkId(nNetworkId);
            pEntity->Reset();
            pEntity->Activate();
            return pManager->Add(pEntity) ? pEntity : nullptr;
        }
        if (!pManager->RecycleOne(nType))
            return nullptr;
    }
}

void CEntityPool::ActivateAwaitingEntities()
{
    TraceCall("CEntityPool::ActivateAwaitingEntities");
    // A joining peer made the same load-time entities as the dispatcher, which owns and simulates them:
    // taking them as its own here would simulate them twice and send states the owner drops.
    if (!CGameEntity_Dispatcher::IsDispatching())
        return;
    CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get();
    for (int32_t i = 0; i < m_nAwaiting; ++i)
    {
        CGameEntity* pEntity = m_apAwaiting[i];
        m_apAwaiting[i] = nullptr;
        if (!pManager || pManager->FindByNetworkId(pEntity->GetNetworkId()))
            continue;
        // The owner is on record before the entity is added and activated.
        if (pDispatcher)
            pDispatcher->RegisterOwner(GetLocalPeerId(), pEntity->GetNetworkId(), pEntity->GetEntityType());
        if (pManager->Add(pEntity))
            pEntity->Activate();
    }
    m_nAwaiting = 0;
}

CGameEntity* CEntityPool::FindInactiveByType(int32_t nType) const
{
    const int32_t nIndex = FindInactiveIndex(nType);
    return nIndex >= 0 ? m_apInactive[nIndex] : nullptr;
}

CGameEntity* CEntityPool::FindAwaitingByNetworkId(int32_t nNetworkId) const
{
    for (int32_t i = 0; i < m_nAwaiting; ++i)
        if (m_apAwaiting[i]->GetNetworkId() == nNetworkId)
            return m_apAwaiting[i];
    return nullptr;
}
