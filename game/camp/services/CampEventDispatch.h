#pragma once
// The one head of the camp components' event and message handlers. A network event's record is read at
// its exact length (NetworkRecord::ReadExact); a payload that does not fit is refused with the record's own
// line and the common "Network Event Unpack: error reading data." line, and nothing then acts on it.
// Requests are answered only where their entity is simulated; elsewhere they are passed over unlogged.
// The save and load messages go to the component half's Save and Load.
#include <cstdint>

#include "engine/foundation/debug/Log.h"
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
