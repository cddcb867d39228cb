/*
 * Decides whether a player may take a thrown object back, and carries the taking out. A request
 * passes two gates in Allowed: the picker must resolve to a player entity, then the peer that
 * delivered the event must be entitled to act for that player. GiveBack checks nothing itself, so
 * Allowed has to be asked first.
 */
#include "game/camp/thrown/ThrownPickUp.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/config/GameConfig.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "net/object/NetworkObject.h"
#include "net/session/NetworkRights.h"

namespace ThrownPickUp
{

// A negative id, a missing entity manager and an entity of another type all end in the same
// refusal, before the sender is looked at.
bool Allowed(const char* pObject, const CGameEntity& object, int32_t nPicker)
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pPicker = pManager && nPicker >= 0 ? pManager->FindByNetworkId(nPicker) : nullptr;
    if (!pPicker || pPicker->GetEntityType() != kEntityTypePlayer)
    {
        LogPrintf("%s %d: a pick-up by %d, not a player, is dropped\n", pObject, object.GetNetworkId(), nPicker);
        return false;
    }
    const uint8_t nSender = CNetworkEntityEvent::GetDeliverySender();
    const CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get();
    const uint8_t nOwner = pDispatcher ? pDispatcher->GetOwnerPeer(nPicker) : uint8_t(255);
    const CGameConfig* pConfig = GetGameConfig();
    const bool bRight = (pConfig && pConfig->m_nDeveloperMode) ||
                        Network::CNetworkRights::Get().HasRight(nSender, Network::kRightCraftBuildings);
    // With a picker owned by peer 3, a request from peer 2 is dropped, and one from peer 3 passes
    // if it holds the right. When the owner is 255, the sender is compared with the local peer
    // instead.
    const bool bForPicker = nOwner != 255 ? nSender == nOwner : nSender == GetLocalPeerId();
    if (nSender != 255 && (!bForPicker || !bRight))
    {
        LogPrintf("%s %d: a pick-up for player %d from peer %d (owner %d) is dropped\n", pObject,
                  object.GetNetworkId(), nPicker, int(nSender), int(nOwner));
        return false;
    }
    return true;
}

void GiveBack(const CGameEntity& object, int32_t nPicker, int32_t nItem)
{
    SItemTransferEvent given;
    given.nId = nItem;
    given.nCount = 1;
    CGameEntity::SendNetworkEvent(nPicker, e_InventoryEventAdd, &given.m_PackList, true, false);
    if (CGameEntityManager* pRecycler = CGameEntityManager::Get())
        pRecycler->RequestRecycle(object.GetNetworkId());
}

} // namespace ThrownPickUp
