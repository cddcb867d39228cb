#pragma once
// CGameEntity_Dispatcher: hands out the entities' network ids and remembers which peer owns (simulates)
// each id. Load-time ids count from 0 on every peer in the same load order; afterwards the peer holding
// the dispatch role gives out ids from 10000 upward on request, and moves ownership of entities to the
// peer whose player is nearest. It talks through network-instance events 247 to 250, 343 and 344, which
// every peer receives, the sender included. One per level, made by the game session. Main thread only.
#include <cstdint>

#include "game/entities/network/NetworkInstance.h"

class CGameEntity;

// Dispatcher events (network-instance events).
enum EDispatcherEvent : uint16_t
{
    e_NetworkEvent_Dispatcher_RequestID = 247,      // type, request number, requesting peer
    e_NetworkEvent_Dispatcher_SendID = 248,         // type, new id, request number, requesting peer
    e_NetworkEvent_Dispatcher_FreeID = 249,         // id
    e_NetworkEvent_Dispatcher_SetOwner = 250,       // id, new owner
    e_NetworkEvent_Dispatcher_Verify = 343,         // next entity number
    e_NetworkEvent_Dispatcher_Send_NextEntityId = 344, // next entity number
};

class CGameEntity_Dispatcher : public CNetworkInstance
{
public:
    static constexpr int32_t kMaxOwners = 3000;
    static constexpr int32_t kMaxRequests = 100;
    static constexpr int32_t kFirstDispatchedId = 10000;
    static constexpr float kRequestRetrySeconds = 2.0f;
    static constexpr float kOwnerCheckSeconds = 5.0f;
    static constexpr uint32_t kVerifyErrorTextId = 0x1024F3E;

    struct SOwnerEntry
    {
        int32_t nNetworkId;
        int32_t nType;
        uint8_t nOwner;
        float fCheckTimer; // seconds
    };

    CGameEntity_Dispatcher();
    ~CGameEntity_Dispatcher() override;
    // The level's dispatcher; null outside a level.
    static CGameEntity_Dispatcher* Get();

    int32_t NextLoadTimeId() { return m_nNextLoadTimeId++; }
    // Records the owner of an id, or gives an id already recorded its new owner and type (a new id is
    // refused, logged, beyond 3000); raises the next entity number past it.
    void RegisterOwner(uint8_t nOwner, int32_t nNetworkId, int32_t nType);
    // 255 / -1 when the id has no entry.
    uint8_t GetOwnerPeer(int32_t nNetworkId) const;
    int32_t GetRegisteredType(int32_t nNetworkId) const;
    // Asks the dispatching peer for an id for the entity (event 247); false (logged) with 100 pending.
    bool RequestId(CGameEntity* pEntity);
    // Event 249 for the id, to every peer.
    void SendFree(int32_t nNetworkId);
    // On the dispatching peer: event 344 with the next entity number.
    void SendNextEntityNumber();
    static bool IsDispatching();
    // The per-frame step (forced: from the session layer when the roles change).
    void Update(bool bForced);
    void ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength) override;

    int32_t GetNextEntityNumber() const { return m_nNextEntityNumber; }
    int32_t GetOwnerCount() const { return m_nOwners; }
    const SOwnerEntry* GetOwnerEntry(int32_t nIndex) const
    {
        return nIndex >= 0 && nIndex < m_nOwners ? &m_aOwners[nIndex] : nullptr;
    }
    int32_t GetPendingCount() const { return m_nRequests; }
    int32_t GetPendingRequestNumber(int32_t nIndex) const
    {
        return nIndex >= 0 && nIndex < m_nRequests ? m_aRequests[nIndex].nRequest : -1;
    }

private:
    struct SRequest
    {
        CGameEntity* pEntity;
        int32_t nRequest;
        float fTimer; // seconds since the request was sent
    };
    int32_t FindOwnerIndex(int32_t nNetworkId) const;
    // The owner entries' index by network id: open addressing with linear probing over a power of two of
    // slots, more than twice the entries; a slot holds an entry's index + 1, 0 when empty.
    static constexpr int32_t kOwnerSlots = 8192;
    static uint32_t OwnerSlotOf(int32_t nNetworkId);
    void IndexOwner(int32_t nIndex);
    // Takes the entry out of the index, then moves the last entry into its place.
    void RemoveOwner(int32_t nIndex);
    void SendRequest(const SRequest& request);
    void SendEvent(uint16_t nEventId, const void* pWire, uint32_t nBytes);
    bool CheckOwner(SOwnerEntry& entry, bool bForced);
    bool IsPlayerRecorded(uint8_t nPeer) const;

    SOwnerEntry m_aOwners[kMaxOwners];
    int32_t m_nOwners = 0;
    int32_t m_anOwnerSlots[kOwnerSlots] = {};
    SRequest m_aRequests[kMaxRequests];
    int32_t m_nRequests = 0;
    int32_t m_nNextEntityNumber = kFirstDispatchedId;
    int32_t m_nNextRequestNumber = 0;
    int32_t m_nNextLoadTimeId = 0;
    uint8_t m_bDispatchingLastFrame = 0;
    uint8_t m_bForcedCheck = 0;
    int32_t m_nFrames = 0;
};
