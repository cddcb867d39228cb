/*
 * Answers rights queries from bits stored inverted: a set bit marks a right the peer lacks, so the
 * zero-filled table grants everything. Withholding right 3 stores 0x008, and HasRight then fails
 * for 3 alone.
 */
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

bool CNetworkRights::HasRight(uint8_t nPeer, int nRight) const
{
    if (nPeer == kNobody)
        return true;
    if (nRight < 0 || nRight >= kRights)
        return false;
    return (m_anWithheld[nPeer] & (1u << nRight)) == 0;
}

CNetworkRights& CNetworkRights::Get()
{
    static CNetworkRights s_rights;
    return s_rights;
}

} // namespace Network
