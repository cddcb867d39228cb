/*
 * Counts the reset calls made on one shared, lazily built event object.
 */
#include "game/entities/NetworkEntityEvent.h"

#include "platform/CallTrace.h"

void CNetworkEntityEvent::Reset()
{
    TraceCall("CNetworkEntityEvent::Reset");
    ++m_nResetCalls;
}

CNetworkEntityEvent& CNetworkEntityEvent::Get()
{
    static CNetworkEntityEvent s_event;
    return s_event;
}
