#pragma once
// CNetworkInstanceOwnerEvent: the process-wide reliable event addressed to the peer that owns a given
// player. It carries an event id and an optional payload (a pack list of at most 1536 bytes) and is handed
// to the entity of the first player controlled on the receiving peer, through the entity's event entry,
// with the sending peer as the delivery sender (CNetworkEntityEvent::GetDeliverySender): the receivers
// check who sent it as they do for entity events. An event whose target is this peer is delivered here
// (by this peer) and never reaches the network.
//
// Wire form (behind the object header): event id (i16), payload length (packed int), the payload bytes
// when the length is at least 1. A receiver drops (and logs) a length out of 0..1536, a payload cut short
// and an event from a peer it is not connected to. It belongs to no session; the connection registers it
// with its own objects (Network::AddConnectionObject).
//
// Main thread only.
#include <cstdint>

#include "net/object/ReliableEvent.h"

namespace Network
{
class PackList;
}

class CNetworkInstanceOwnerEvent : public Network::ReliableEvent
{
public:
    static constexpr int32_t kMaxPayload = 1536;

    CNetworkInstanceOwnerEvent();
    static CNetworkInstanceOwnerEvent& Get();

    // Packs the list (none: no payload) and sends the event to the peer holding the target owner id, or
    // delivers it here when that is this peer. False (logged) when the list does not fit, when this peer may
    // not write the event, or when no connected peer holds the owner id.
    bool Send(uint8_t nTargetOwner, int32_t nEventId, const Network::PackList* pFields);

    void ReadEntry(Network::INetworkBufferIn& in, uint8_t nPeer, float fTime, bool bFull) override;
    void WriteEntry(Network::INetworkBufferOut& out, uint8_t nPeer) override;
    void AfterWrite() override {}
    void AfterRead() override {}
    uint8_t GetSessionNumber() const override { return Network::kSessionlessObject; }
    const char* GetName() const override { return "CNetworkInstanceOwnerEvent"; }

    // The network id of the entity of the first player controlled here, -1 without one; installed by
    // the game (null: no player, nothing is delivered).
    using FLocalPlayerEntity = int32_t (*)();
    static FLocalPlayerEntity SetLocalPlayerFinder(FLocalPlayerEntity pfn);
    // Registers the event with the connection's objects (once per process).
    static void Install();

private:
    // Hands the payload to the local player's entity, as sent by that peer.
    void Deliver(const uint8_t* pPayload, uint8_t nSender);

    int16_t m_nEventId = 0;
    uint8_t m_aPayload[kMaxPayload] = {}; // what Send packs
    int32_t m_nLength = 0;
    // A received payload as it came from the network, the one copy of its bytes on their way to the entity
    // (a receiver's Send packs into m_aPayload, never here).
    uint8_t m_aReceived[kMaxPayload] = {};
};
