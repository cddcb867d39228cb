#pragma once
// The one head of the camp components' event and message handlers. A network event's record is read at
// its exact length (NetworkRecord::ReadExact); a payload that does not fit is refused with the record's own
// line and the common "Network Event Unpack: error reading data." line, and nothing then acts on it.
// An event without fields is refused the same way when it carries any. Requests are answered only where
// their entity is simulated; elsewhere they are passed over unlogged; the answer goes to the requester.
// The save and load messages go to the component half's Save and Load.
#include <cstdint>

#include "engine/foundation/debug/Log.h"
#include "game/camp/services/CampEventRecords.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/network/EventRecord.h"

namespace CampEvent
{

// Reads the record for event nEvent (by default the record's own id); false, logged, when the payload is
// not exactly the record.
template <class TRecord>
bool Read(const void* pData, int32_t nLength, TRecord& record, const char* pReceiver,
          uint16_t nEvent = TRecord::kId)
{
    if (NetworkRecord::ReadExact(pData, nLength, record, pReceiver, nEvent))
        return true;
    LogPrintf("Network Event Unpack: error reading data.\n");
    return false;
}

// As Read, for a request that only the peer simulating pEntity answers: false, unlogged, when there is
// no entity or it is simulated elsewhere.
template <class TRecord>
bool ReadRequest(const CGameEntity* pEntity, const void* pData, int32_t nLength, TRecord& record,
                 const char* pReceiver, uint16_t nEvent = TRecord::kId)
{
    if (!pEntity || !pEntity->IsSimulatedHere())
        return false;
    return Read(pData, nLength, record, pReceiver, nEvent);
}

// An event that carries no fields: false, logged, when the payload is not empty.
inline bool ReadEmpty(int32_t nLength)
{
    if (nLength == 0)
        return true;
    LogPrintf("Network Event Unpack: error reading data.\n");
    return false;
}

// Sends the owner's answer to a request (CampRecords::SRequestAnswer, 1 success or 0) as event nEvent to
// the requester; nothing when the request named none (a negative id).
inline void Answer(int32_t nRequester, uint16_t nEvent, bool bSuccess)
{
    if (nRequester < 0)
        return;
    CampRecords::SRequestAnswer answer;
    answer.nSuccess = bSuccess ? 1 : 0;
    const NetworkRecord::COutgoing out(answer);
    CGameEntity::SendNetworkEvent(nRequester, nEvent, out.List(), true, false);
}

// As ReadRequest, where a refused payload is logged with the record's own line alone.
template <class TRecord>
bool ReadRequestRecord(const CGameEntity* pEntity, const void* pData, int32_t nLength, TRecord& record,
                       const char* pReceiver, uint16_t nEvent = TRecord::kId)
{
    if (!pEntity || !pEntity->IsSimulatedHere())
        return false;
    return NetworkRecord::ReadExact(pData, nLength, record, pReceiver, nEvent);
}

// Hands the save message to the half's Save and the load message to its Load; true when nId was either.
template <class THalf, class TSave, class TLoad>
bool SaveOrLoad(THalf& half, TSave save, TLoad load, int32_t nId, void* pPayload, int32_t nLength)
{
    if (nId == e_MsgSaveXML)
        (half.*save)(pPayload, nLength);
    else if (nId == e_MsgLoadXML)
        (half.*load)(pPayload, nLength);
    else
        return false;
    return true;
}

} // namespace CampEvent
