#include "game/entities/network/EntitySessionListener.h"

#include "engine/foundation/debug/Log.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/network/EntityOwner.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObject.h"
#include "net/connection/WDM2Connection.h"

namespace
{
FPlayerEnteredSession s_pfnPlayerEntered = nullptr; // main thread

// A peer that played before it had an owner id (a direct-start host until its first peer links) recorded
// what it simulates under no owner (255). Once it plays under an id, those entities are recorded under it,
// the network objects of its players say so, and it is a player of the owner table: the other peers then
// take it as the owner of what it sends, and the ownership checks weigh its players.
void AdoptOfflineEntities()
{
    const uint8_t nLocal = GetLocalPeerId();
    if (nLocal >= Network::kMaxOwners)
        return;
    if (CGameEntity_Owner* pOwner = CGameEntity_Owner::Get())
        if (!pOwner->HasPlayer(nLocal))
            pOwner->AddPlayer(nLocal);
    CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get();
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    if (!pDispatcher || !pManager)
        return;
    int32_t nAdopted = 0;
    for (int32_t i = 0; i < pDispatcher->GetOwnerCount(); ++i)
    {
        const CGameEntity_Dispatcher::SOwnerEntry* pEntry = pDispatcher->GetOwnerEntry(i);
        if (!pEntry || pEntry->nOwner != Network::kPeerNone)
            continue;
        CGameEntity* pEntity = pManager->FindByNetworkId(pEntry->nNetworkId);
        if (!pEntity || !pEntity->IsSimulatedHere())
            continue;
        pDispatcher->RegisterOwner(nLocal, pEntry->nNetworkId, pEntry->nType);
        if (auto* pObject = dynamic_cast<Network::NetworkObject*>(pEntity))
            pObject->SetOwner(nLocal);
        ++nAdopted;
    }
    if (nAdopted)
        LogPrintf("CGameEntity_Dispatcher: %d entities made offline now owned by peer %d\n", nAdopted, nLocal);
}

class CEntitySessionListener : public Network::ISessionListener
{
public:
    void OnPeerJoined(uint8_t nPeer) override
    {
        AdoptOfflineEntities();
        if (CGameEntity_Owner* pOwner = CGameEntity_Owner::Get())
            if (!pOwner->HasPlayer(nPeer))
                pOwner->AddPlayer(nPeer);
    }
    void OnPeerLeft(uint8_t nPeer) override
    {
        if (CGameEntity_Owner* pOwner = CGameEntity_Owner::Get())
            pOwner->RemovePlayer(nPeer);
    }
    void OnPlayerEnteredSession(uint8_t nPeer) override
    {
        if (CGameEntity_Owner* pOwner = CGameEntity_Owner::Get())
            pOwner->PlayerEnteredSession(nPeer);
        if (s_pfnPlayerEntered)
            s_pfnPlayerEntered(nPeer);
    }
    void OnPlayerLeftSession(uint8_t nPeer) override
    {
        if (CGameEntity_Owner* pOwner = CGameEntity_Owner::Get())
            pOwner->RemovePlayer(nPeer);
    }
    void OnRolesChanged() override
    {
        if (CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get())
            pDispatcher->Update(true);
    }
};

CEntitySessionListener s_Listener; // main thread
} // namespace

void InstallEntitySessionListener()
{
    Network::CNetworkSessions::SetListener(&s_Listener);
}

FPlayerEnteredSession SetPlayerEnteredSessionHook(FPlayerEnteredSession pfn)
{
    const FPlayerEnteredSession pfnPrevious = s_pfnPlayerEntered;
    s_pfnPlayerEntered = pfn;
    return pfnPrevious;
}
