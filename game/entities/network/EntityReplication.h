#pragma once
// Entity state replication. The peer that simulates an entity sends its state packet (the concatenated
// network blocks of its gameplay halves, at most 1024 bytes) through two process-wide network objects:
// CEntity_NetworkUnreliable for the regular stream, at a rate that falls with the distance to each peer's
// nearest player, and CEntity_NetworkReliable for the full state a peer must not miss (the owner table
// decides). Every unreliable packet also loops back to this peer's own entity after a small random delay
// (CEntityLoopback), so the owner shows its entities through the same path as everybody else.
//
// Wire forms (packet count as a packed int, then per packet):
//   reliable:   network id (packed int), session (1), type (2), time stamp (4), length (2), payload
//   unreliable: session (1), network id (packed int), time stamp (4), length (2), type (2), payload
// Main thread only.
#include <cstdint>

#include "net/object/NetworkObject.h"
#include "net/object/NetworkObjectManager.h"

class CGameEntity;

class CEntityPacketQueue : public Network::NetworkObject
{
public:
    static constexpr int32_t kEntries = 5000;
    static constexpr int32_t kMaxPacket = 1024;

    // Packets waiting for at least one channel.
    int32_t GetQueuedCount() const { return m_nCount; }
    // The channels of a queued packet, 0 outside the queue.
    uint32_t GetQueuedMask(int32_t nIndex) const { return nIndex >= 0 && nIndex < m_nCount ? m_aEntries[nIndex].nMask : 0u; }
    void ClearQueue();

    bool WantsWrite() const override { return m_nCount != 0; }
    uint32_t GetPeerMask() const override { return m_nCombinedMask; }
    bool IsFullUpdate(uint32_t) const override { return false; }
    void WritePayload(Network::INetworkBufferOut& out, uint8_t nPeer) override;
    void ReadPayload(Network::INetworkBufferIn& in, uint8_t nPeer, float fTime, bool bFull) override;
    void AfterWrite() override;
    // The record forms of the payload: the packets queued for the stream's receiver (a player); the
    // packets of a received message (its sender). False (logged) when the message is dropped.
    bool WriteRecord(Network::CNetworkStream& stream);
    bool ReadRecord(Network::CNetworkStream& stream);

protected:
    CEntityPacketQueue() : Network::NetworkObject(0, Network::kPeerNone) {}
    // Fills the next entry; false when the packet is refused.
    bool Fill(const void* pPayload, int32_t nLength, const CGameEntity* pEntity, uint32_t nMask);
    void Commit(uint32_t nMask);

    struct SEntry
    {
        uint8_t aPayload[kMaxPacket];
        uint16_t nLength;
        uint8_t nSession;
        int32_t nNetworkId;
        int16_t nType;
        float fTimeStamp;
        uint32_t nMask;
    };
    virtual bool IsReliable() const = 0;
    void WritePacket(Network::CNetworkStream& stream, const SEntry& entry) const;

    SEntry m_aEntries[kEntries];
    int32_t m_nCount = 0;
    uint32_t m_nCombinedMask = 0;
};

class CEntity_NetworkReliable : public CEntityPacketQueue
{
public:
    static CEntity_NetworkReliable& Get();
    // Refused beyond 1024 bytes or 5000 queued; loops back locally when asked; sent when the mask is set.
    void Queue(const void* pPayload, int32_t nLength, const CGameEntity* pEntity, uint32_t nMask, bool bLoopBack);
    // Registers the object with owner 254 in its fixed slot (start-up).
    void RegisterShared()
    {
        SetFixedSlot(Network::e_FixedSlotEntityReliable);
        Register(Network::kPeerUnassigned);
    }
    const char* GetName() const override { return "CEntity_NetworkReliable"; }
    uint32_t GetChannel() const override { return 0; }

protected:
    bool IsReliable() const override { return true; }
};

class CEntity_NetworkUnreliable : public CEntityPacketQueue
{
public:
    static CEntity_NetworkUnreliable& Get();
    // A packet over 1024 bytes is refused (logged); with 5000 queued the queue is emptied. Every packet
    // loops back locally; it is sent when the mask is set.
    void Queue(const void* pPayload, int32_t nLength, const CGameEntity* pEntity, uint32_t nMask);
    void RegisterShared()
    {
        SetFixedSlot(Network::e_FixedSlotEntityUnreliable);
        Register(Network::kPeerUnassigned);
    }
    const char* GetName() const override { return "CEntity_NetworkUnreliable"; }
    uint32_t GetChannel() const override { return 1; }
    // The network debug display line (when the main game's switch is on).
    void DrawDebug() const;

protected:
    bool IsReliable() const override { return false; }
};

// The lag simulator: this peer's own packets come back to its entities after 0.015 to 0.04 s (reliable
// ones at the next update).
class CEntityLoopback
{
public:
    static constexpr int32_t kUnreliableEntries = 5000;
    static constexpr int32_t kReliableEntries = 1000;

    static CEntityLoopback& Get();
    bool LoopUnreliable(const void* pPayload, int32_t nLength, const CGameEntity* pEntity, float fTimeStamp);
    bool LoopReliable(const void* pPayload, int32_t nLength, const CGameEntity* pEntity, float fTimeStamp);
    void Update();
    void Clear();
    int32_t GetUnreliableCount() const { return m_nUnreliable; }
    int32_t GetReliableCount() const { return m_nReliable; }
    // Bytes looped back since the start.
    int64_t GetLoopedBytes() const { return m_nBytes; }

private:
    struct SEntry
    {
        uint8_t aPayload[CEntityPacketQueue::kMaxPacket];
        int32_t nLength;
        float fDelay; // seconds left
        int32_t nNetworkId;
        float fTimeStamp;
        uint8_t bDropped;
    };
    static void Deliver(const SEntry& entry);
    bool Append(SEntry* pEntries, int32_t* pCount, int32_t nCapacity, const void* pPayload, int32_t nLength,
                const CGameEntity* pEntity, float fTimeStamp, float fDelay);

    SEntry m_aUnreliable[kUnreliableEntries];
    int32_t m_nUnreliable = 0;
    SEntry m_aReliable[kReliableEntries];
    int32_t m_nReliable = 0;
    int64_t m_nBytes = 0;
};

// The game session's player character of that peer nearest to the point (the first on ties), or null.
CGameEntity* FindNearestPlayerOfPeer(uint8_t nPeer, float x, float y, float z);

// "IA TIME BETWEEN UPDATES" (0.1 s): the period of an entity's periodic state packet.
float GetEntityPeriodicSendTime();
