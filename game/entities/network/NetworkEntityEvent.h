#pragma once
// CNetworkEntityEvent: the process-wide reliable event that carries events addressed to a game entity by
// network id, optionally time-stamped so that the receiver replays them in step with the entity's
// interpolated state. Wire form: target id (packed int), event id (2 bytes), payload length (packed int),
// time stamp (4 bytes, -1 when not stamped), payload. Sent events reach the local peer inside the send.
//
// CTimedEntityEvents: the level's queue of received time-stamped events (1024 entries of at most 511
// bytes), each applied once it is as old as the interpolation time. Main thread only.
#include <cstdint>

#include "net/object/ReliableEvent.h"

namespace Network
{
class PackList;
}

class CNetworkEntityEvent : public Network::ReliableEvent
{
public:
    static constexpr int32_t kMaxPayload = 2048;

    CNetworkEntityEvent();
    static CNetworkEntityEvent& Get();

    // Fills the record (payload packed from the list, none without one; the engine clock's time when
    // time-stamped) and sends it: to every player with local delivery, or with bToOwnerOnly to the owner
    // peer of the id alone (local delivery only when the owner is on this machine). False (logged) when
    // the list does not fit the record or the owner cannot be reached.
    bool Send(int32_t nNetworkId, uint16_t nEventId, const Network::PackList* pFields, bool bToOwnerOnly,
              bool bTimeStamped);
    // Registers the event object with owner 254 (start-up).
    void RegisterEntityEvent();

    const char* GetName() const override { return "ReliableEvent"; }
    void WritePayload(Network::INetworkBufferOut& out, uint8_t nPeer) override;
    // Hands the record to its target, the sender being the delivery sender meanwhile.
    void OnEvent() override;

    // Hands an event to its target: the timed queue when stamped, else the entity (active table, then the
    // pool's awaiting list); nothing when no entity has the id. The payload is handed on without a copy: it
    // must not be the record an entity event is sent from.
    static void Deliver(int32_t nTargetId, uint16_t nEventId, const uint8_t* pPayload, int32_t nLength,
                        float fTimeStamp);
    // The peer that sent the event being handed to its entity right now (the local peer for a local
    // delivery); 255 outside a delivery from the network. Receivers that act for a peer check it.
    static uint8_t GetDeliverySender();
    // While it lives, an event another carrier hands to an entity (the event addressed to a player's owner)
    // is delivered by that peer: GetDeliverySender answers it, the outer sender coming back afterwards.
    class CDeliveryScope
    {
    public:
        explicit CDeliveryScope(uint8_t nSender);
        ~CDeliveryScope();
        CDeliveryScope(const CDeliveryScope&) = delete;
        CDeliveryScope& operator=(const CDeliveryScope&) = delete;

    private:
        uint8_t m_nOuter;
    };
    // The event being delivered comes from the peer that owns that entity (a request made for a player
    // by its own peer); true outside a delivery from the network.
    static bool IsDeliveredByOwnerOf(int32_t nNetworkId);

protected:
    bool ReadRecord(Network::INetworkBufferIn& in) override;

private:
    // Target (packed), event id (2), payload length (packed), time stamp (4): at most 5 + 2 + 5 + 4 bytes
    // before the payload.
    static constexpr uint32_t kRecordHead = 16;

    int32_t m_nTargetId = -1;
    uint16_t m_nEventId = 0;
    uint8_t m_aPayload[kMaxPayload] = {}; // what Send packs (and a local delivery hands out)
    int32_t m_nLength = 0;
    float m_fTimeStamp = -1.0f;
    // A received record as it came from the network, the one copy of its bytes on their way to the entity;
    // its payload starts at m_nReceivedAt. Records are read between deliveries, never during one, and a
    // receiver's Send packs into m_aPayload: the received bytes stay as they are while a receiver reads them.
    uint8_t m_aReceived[kRecordHead + kMaxPayload] = {};
    int32_t m_nReceivedAt = -1; // -1: the record is the one Send packed
};

class CTimedEntityEvents
{
public:
    static constexpr int32_t kEntries = 1024;
    static constexpr int32_t kMaxPayload = 511;

    CTimedEntityEvents();
    ~CTimedEntityEvents();
    CTimedEntityEvents(const CTimedEntityEvents&) = delete;
    CTimedEntityEvents& operator=(const CTimedEntityEvents&) = delete;

    // The level's queue; null outside a level.
    static CTimedEntityEvents* Get();

    // False (logged) when 1024 are queued or the payload exceeds 511 bytes.
    bool Push(float fTimeStamp, uint16_t nEventId, const void* pPayload, int32_t nLength, int32_t nTargetId);
    // Delivers, in queue order, every event whose stamp is at least the interpolation time old.
    void Update();
    int32_t GetCount() const { return m_nCount; }

private:
    struct SEntry
    {
        float fTimeStamp;
        uint16_t nEventId;
        uint8_t aPayload[512];
        int32_t nLength;
        int32_t nTargetId;
    };
    SEntry m_aEntries[kEntries];
    int32_t m_nCount = 0;
};
