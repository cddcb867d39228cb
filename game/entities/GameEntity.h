#pragma once
// CGameEntity: a game entity as the shell's services see it: its type number and network id, and the
// network send of entity events. The entity-event record and its delivery to the peers belong to the
// network layer; until the sessions exist, SendNetworkEvent records what it was asked (a count, the
// last arguments and the packed payload) so that callers can be observed.
#include <cstdint>
#include <utility>
#include <vector>

namespace Network
{
class PackList;
}

class CGameEntity
{
public:
    CGameEntity() = default;
    CGameEntity(int32_t nTypeNumber, int32_t nNetworkId) : m_nTypeNumber(nTypeNumber), m_nNetworkId(nNetworkId) {}
    virtual ~CGameEntity() = default;

    int32_t GetTypeNumber() const { return m_nTypeNumber; }
    int32_t GetNetworkId() const { return m_nNetworkId; }

    // Hands the entity a draw message (id, payload of nLength bytes or null); false for a null entity.
    static bool SendDrawMessage(CGameEntity* pEntity, int32_t nMessage, const void* pPayload, int32_t nLength);
    // The entity's handling of a draw message; the entities' own come with their kinds, the base counts
    // them.
    virtual void HandleDrawMessage(int32_t nMessage, const void* pPayload, int32_t nLength);

    // Packs the list into the entity-event record and sends it reliably to the players of the local
    // session or, with bToOwnerOnly, only to the peer that owns the entity. False (logged) when the list
    // is missing or its payload exceeds the record's capacity.
    static bool SendNetworkEvent(int32_t nNetworkId, int32_t nEventId, const Network::PackList* pList,
                                 bool bToOwnerOnly, bool bTimeStamp);

    int32_t m_nTypeNumber = 0;
    int32_t m_nNetworkId = -1;
    // Draw messages handled by the base, and the last one's id (tests).
    int32_t m_nDrawMessages = 0;
    int32_t m_nLastDrawMessage = -1;
};

// Payload capacity of the entity-event record.
constexpr uint32_t kEntityEventMaxPayload = 1024;

// What SendNetworkEvent was asked so far (main thread).
struct SEntityEventSendRecord
{
    int m_nSends = 0;
    int32_t m_nLastNetworkId = -1;
    int32_t m_nLastEventId = -1;
    bool m_bLastToOwnerOnly = false;
    bool m_bLastTimeStamp = false;
    std::vector<uint8_t> m_LastPayload;
    // Every send's (network id, event id), in order.
    std::vector<std::pair<int32_t, int32_t>> m_Sent;
};
const SEntityEventSendRecord& GetEntityEventSendRecord();
void ResetEntityEventSendRecord();
