/*
 * Packs entity events into a file-level record and routes draw messages to an entity's virtual
 * handler. SendNetworkEvent sizes a buffer from the list, packs into it and updates the record
 * only after both succeed, so a refused event changes nothing there.
 */
#include "game/entities/GameEntity.h"

#include "engine/foundation/Log.h"
#include "game/entities/PackList.h"
#include "platform/CallTrace.h"

namespace
{
SEntityEventSendRecord s_sendRecord; // main thread
} // namespace

bool CGameEntity::SendNetworkEvent(int32_t nNetworkId, int32_t nEventId, const Network::PackList* pList,
                                   bool bToOwnerOnly, bool bTimeStamp)
{
    if (!pList)
    {
        LogPrintf("CGameEntity::SendNetworkEvent: event %d to %d without a pack list\n", nEventId, nNetworkId);
        return false;
    }
    std::vector<uint8_t> payload(pList->GetPackedSize());
    // The size test comes first: 1024 bytes still pass, while 1025 are refused before Pack runs.
    if (payload.size() > kEntityEventMaxPayload ||
        pList->Pack(payload.data(), static_cast<uint32_t>(payload.size())) < 0)
    {
        LogPrintf("CGameEntity::SendNetworkEvent: event %d payload of %zu bytes refused\n", nEventId,
                  payload.size());
        return false;
    }
    TraceCall("CGameEntity::SendNetworkEvent");
    ++s_sendRecord.m_nSends;
    s_sendRecord.m_nLastNetworkId = nNetworkId;
    s_sendRecord.m_nLastEventId = nEventId;
    s_sendRecord.m_bLastToOwnerOnly = bToOwnerOnly;
    s_sendRecord.m_bLastTimeStamp = bTimeStamp;
    // The payload is moved out here, so its size must not be read below this line.
    s_sendRecord.m_LastPayload = std::move(payload);
    s_sendRecord.m_Sent.emplace_back(nNetworkId, nEventId);
    return true;
}

const SEntityEventSendRecord& GetEntityEventSendRecord()
{
    return s_sendRecord;
}

void ResetEntityEventSendRecord()
{
    // Assigns over the same object, so a reference from GetEntityEventSendRecord stays valid but
    // now shows the initial values.
    s_sendRecord = SEntityEventSendRecord();
}

bool CGameEntity::SendDrawMessage(CGameEntity* pEntity, int32_t nMessage, const void* pPayload, int32_t nLength)
{
    if (!pEntity)
        return false;
    pEntity->HandleDrawMessage(nMessage, pPayload, nLength);
    return true;
}

void CGameEntity::HandleDrawMessage(int32_t nMessage, const void* /*pPayload*/, int32_t /*nLength*/)
{
    TraceCall("CGameEntity::HandleDrawMessage");
    ++m_nDrawMessages;
    m_nLastDrawMessage = nMessage;
}
