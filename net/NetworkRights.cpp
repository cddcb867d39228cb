#include "net/NetworkRights.h"

#include "platform/CallTrace.h"

namespace Network
{

void CNetworkRights::Reset()
{
    TraceCall("CNetworkRights::Reset");
    ++m_nResetCalls;
}

void CNetworkRights::UpdateRequests()
{
    TraceCall("CNetworkRights::UpdateRequests");
    ++m_nUpdateCalls;
}

CNetworkRights& CNetworkRights::Get()
{
    static CNetworkRights s_rights;
    return s_rights;
}

} // namespace Network
