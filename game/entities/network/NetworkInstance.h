#pragma once
// CNetworkInstance: the base of every network-addressable object of a level. Its id is its creation index
// within the level, equal on every peer because every peer builds the level's objects in the same order.
// Events addressed to an instance travel through the level's one CNetworkInstanceEvent, whose wire form is
// the target id (8 bytes: index, 0), the event id (2 bytes), the payload length (packed int) and the
// payload (at most 1536 bytes); sent events reach the local peer inside the send. Main thread only.
#include <cstdint>

#include "net/object/ReliableEvent.h"

namespace Network
{
class PackList;
}

struct SNetworkInstanceId
{
    int32_t nIndex = -1;
    int32_t nZero = 0;
};

class CNetworkInstance
{
public:
    static constexpr int32_t kMaxInstances = 3072;

    // Takes the next id and its table entry (creating the level's instance event with the first); the
    // 3073rd id of a level ends the program.
    CNetworkInstance();
    // Takes only this instance out of the table: the others keep their ids. When the last instance of the
    // table goes, the ids start again at 0.
    virtual ~CNetworkInstance();
    CNetworkInstance(const CNetworkInstance&) = delete;
    CNetworkInstance& operator=(const CNetworkInstance&) = delete;

    // A received event; pData is null when nLength is below 1.
    virtual void ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength);

    const SNetworkInstanceId& GetNetworkInstanceId() const { return m_Id; }

    // The instance of that id; null for an id not handed out or whose instance is gone.
    static CNetworkInstance* GetByIndex(int32_t nIndex);
    static SNetworkInstanceId GetId(int32_t nIndex);
    // The instances alive in the table.
    static int32_t GetCount();
    // The level close: the table is discarded and the next instance built takes id 0 again.
    static void ResetIds();
    // Packs the list (none: no payload) into the instance event and fires it to every player, the local
    // peer included. False (logged) without an instance event or when the payload does not fit.
    static bool SendEvent(const SNetworkInstanceId& id, uint16_t nEventId, const Network::PackList* pFields);
    // The local peer has no network session or is the host peer.
    static bool IsHostPeerOrOffline();

private:
    SNetworkInstanceId m_Id;
};

class CNetworkInstanceEvent : public Network::ReliableEvent
{
public:
    static constexpr int32_t kMaxPayload = 1536;

    CNetworkInstanceEvent();
    // The level's event; null when no instance was built since the last level close.
    static CNetworkInstanceEvent* Get();

    bool Send(const SNetworkInstanceId& id, uint16_t nEventId, const Network::PackList* pFields);
    // The peer whose event is being delivered (valid inside ProcessNetworkEvent).
    static uint8_t GetDeliveringPeer();
    const char* GetName() const override { return "CNetworkInstanceEvent"; }
    void WritePayload(Network::INetworkBufferOut& out, uint8_t nPeer) override;
    // Hands the record to its instance, the sender being the delivering peer meanwhile.
    void OnEvent() override;

protected:
    bool ReadRecord(Network::INetworkBufferIn& in) override;

private:
    // Target, event id (2), payload length (packed, at most 5) before the payload.
    static constexpr uint32_t kRecordHead = sizeof(SNetworkInstanceId) + 2 + 5;

    SNetworkInstanceId m_Target;
    uint16_t m_nEventId = 0;
    uint8_t m_aPayload[kMaxPayload] = {}; // what Send packs (and a local delivery hands out)
    int32_t m_nLength = 0;
    // A received record as it came from the network, the one copy of its bytes on their way to the
    // instance; its payload starts at m_nReceivedAt. Records are read between deliveries, never during one,
    // and a receiver's Send packs into m_aPayload: the received bytes stay as they are while it reads them.
    uint8_t m_aReceived[kRecordHead + kMaxPayload] = {};
    int32_t m_nReceivedAt = -1; // -1: the record is the one Send packed
};

// The level close's deletion of the level's instance event.
void DestroyInstanceEvent();
