/*
 * Sends an event to the peer holding a given owner id, where it is handed to the local player's
 * entity. Send packs the fields into m_aPayload and then takes one of two routes: straight to
 * Deliver when this peer is the target, or a firing on the target's channel, written by WriteEntry
 * and checked on arrival by ReadEntry. Both routes end in Deliver, which takes the event id and
 * length from the members, so these must be set before it is called. Without a finder set through
 * SetLocalPlayerFinder, Deliver drops events silently.
 */
#include "game/entities/network/NetworkInstanceOwnerEvent.h"

#include "engine/foundation/debug/Log.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/entities/network/PackList.h"
#include "net/socket/NetworkBuffer.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObjectManager.h"
#include "net/object/NetworkOwnerEvent.h"
#include "net/connection/WDM2Connection.h"

#include <cstring>

namespace
{
CNetworkInstanceOwnerEvent::FLocalPlayerEntity s_pfnLocalPlayer = nullptr; // main thread
} // namespace

CNetworkInstanceOwnerEvent::CNetworkInstanceOwnerEvent() : Network::ReliableEvent(0)
{
    SetFixedSlot(Network::e_FixedSlotInstanceOwnerEvent);
}

CNetworkInstanceOwnerEvent& CNetworkInstanceOwnerEvent::Get()
{
    static CNetworkInstanceOwnerEvent s_Event; // main thread
    return s_Event;
}

CNetworkInstanceOwnerEvent::FLocalPlayerEntity CNetworkInstanceOwnerEvent::SetLocalPlayerFinder(FLocalPlayerEntity pfn)
{
    // The previous finder is returned so that a caller can put it back later.
    const FLocalPlayerEntity pfnPrevious = s_pfnLocalPlayer;
    s_pfnLocalPlayer = pfn;
    return pfnPrevious;
}

void CNetworkInstanceOwnerEvent::Install()
{
    static bool s_bInstalled = false;
    if (s_bInstalled)
        return;
    s_bInstalled = true;
    Network::AddConnectionObject(&Get());
    Get().Reattach(Network::kOwnerNone);
    Get().SetOwner(Network::kOwnerNone);
}

bool CNetworkInstanceOwnerEvent::Send(uint8_t nTargetOwner, int32_t nEventId, const Network::PackList* pFields)
{
    if (!IsLocallyOwned())
        return false;
    int32_t nLength = 0;
    if (pFields)
    {
        // A negative result means the list did not fit; m_nEventId and m_nLength are changed only
        // after this test.
        nLength = pFields->Pack(m_aPayload, kMaxPayload);
        if (nLength < 0)
        {
            LogPrintf("CNetworkInstanceOwnerEvent::Send: event %d of %u bytes does not fit, not sent\n", nEventId,
                      pFields->GetPackedSize());
            return false;
        }
    }
    // The id travels as a signed 16-bit value and Deliver casts it back: 40000 is stored as -25536
    // and reaches the entity as 40000.
    m_nEventId = int16_t(nEventId);
    m_nLength = nLength;
    if (nTargetOwner == GetLocalPeerId())
    {
        // A copy of what was packed: the receiver may send an event, which packs into the record.
        uint8_t aPayload[kMaxPayload];
        if (m_nLength > 0)
            std::memcpy(aPayload, m_aPayload, size_t(m_nLength));
        // True is returned even when no local entity exists to take the event.
        Deliver(aPayload, GetLocalPeerId());
        return true;
    }
    const Network::CWDM2Connection::SPlayerInfo* pInfo = Network::CWDM2Connection::GetPlayerInfo(nTargetOwner);
    // The channel becomes a bit of a 32-bit mask below, and a shift by 32 or more would be
    // undefined.
    if (!pInfo || pInfo->nChannel >= 32)
    {
        LogPrintf("CNetworkInstanceOwnerEvent::Send: no connected peer holds owner %d, event %d not sent\n",
                  nTargetOwner, nEventId);
        return false;
    }
    // One bit addresses one peer: channel 3 gives the mask 8.
    Fire(1u << pInfo->nChannel, true);
    return true;
}

void CNetworkInstanceOwnerEvent::ReadEntry(Network::INetworkBufferIn& in, uint8_t nPeer, float fTime, bool bFull)
{
    BaseTrigger::ReadPayload(in, nPeer, fTime, bFull); // one firing
    // nPeer is a channel number here; the checks, the logs and the delivery use the owner id
    // behind it.
    const uint8_t nSender = Network::OwnerOfChannel(nPeer);
    if (!Network::IsConnectedPeer(nSender))
    {
        LogPrintf("CNetworkInstanceOwnerEvent: event from peer %d, not connected, dropped\n", nSender);
        RefuseRead();
        return;
    }
    uint16_t nEventId = 0;
    int32_t nLength = 0;
    const char* pWhy = "";
    // The id and length go into locals first, so a refused record leaves the members as they were.
    if (!Network::ReadEventRecord(in, kMaxPayload, &nEventId, m_aReceived, &nLength, &pWhy))
    {
        LogPrintf("CNetworkInstanceOwnerEvent: event from peer %d with %s dropped\n", nSender, pWhy);
        RefuseRead();
        return;
    }
    m_nEventId = int16_t(nEventId);
    m_nLength = nLength;
    Deliver(m_aReceived, nSender);
}

void CNetworkInstanceOwnerEvent::WriteEntry(Network::INetworkBufferOut& out, uint8_t)
{
    out.WriteShort(m_nEventId).WritePackedInt(m_nLength);
    if (m_nLength > 0)
        out.WriteBytes(m_aPayload, uint32_t(m_nLength));
}

void CNetworkInstanceOwnerEvent::Deliver(const uint8_t* pPayload, uint8_t nSender)
{
    const int32_t nNetworkId = s_pfnLocalPlayer ? s_pfnLocalPlayer() : -1;
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pEntity = nNetworkId >= 0 && pManager ? pManager->FindByNetworkId(nNetworkId) : nullptr;
    if (!pEntity)
        return;
    // This must stay a named object: it has to live until ProcessNetworkEvent returns for the
    // entity to see nSender as the delivery sender.
    const CNetworkEntityEvent::CDeliveryScope delivery(nSender);
    pEntity->ProcessNetworkEvent(uint16_t(m_nEventId), m_nLength > 0 ? pPayload : nullptr, m_nLength);
}
