#include "app/session/SharedRecords.h"

namespace
{
int32_t s_nNextNetworkInstance = 0; // main thread
} // namespace

void SPlayerSlotHeader::Clear()
{
    m_nValue = 0;
    m_nValue64 = 0;
}

void NetworkInstanceId::Invalidate(NetworkInstanceId* pId)
{
    if (!pId)
        return;
    pId->m_nNumber = -1;
    pId->m_nZero = -1;
}

void NetworkInstanceId::Next(NetworkInstanceId* pId)
{
    if (!pId)
        return;
    pId->m_nNumber = s_nNextNetworkInstance;
    pId->m_nZero = 0;
    // The running number never reaches the invalid value's -1: after the last positive one it restarts.
    s_nNextNetworkInstance = (s_nNextNetworkInstance == INT32_MAX) ? 0 : s_nNextNetworkInstance + 1;
}

void NetworkInstanceId::ResetCounter()
{
    s_nNextNetworkInstance = 0;
}
