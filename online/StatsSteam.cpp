#include "online/StatsSteam.h"

#include "platform/CallTrace.h"

void CStatsSteam::SetValue(int32_t nStatId, int32_t nValue)
{
    m_Values[nStatId] = nValue;
    ++m_nSetCalls;
}

void CStatsSteam::RegisterDeath(float fX, float fY, float fZ)
{
    ++m_nDeathRecords;
    m_afLastDeath[0] = fX;
    m_afLastDeath[1] = fY;
    m_afLastDeath[2] = fZ;
}

void CStatsSteam::AddOne(int32_t nStatId)
{
    ++m_Values[nStatId];
}

int32_t CStatsSteam::GetValue(int32_t nStatId) const
{
    const auto it = m_Values.find(nStatId);
    return it == m_Values.end() ? 0 : it->second;
}

void CStatsSteam::Clear()
{
    m_Values.clear();
    m_nSetCalls = 0;
}

CStatsSteam& CStatsSteam::Get()
{
    static CStatsSteam s_stats;
    return s_stats;
}

void CStatsSteam::LevelStart()
{
    TraceCall("CStatsSteam::LevelStart");
    ++m_nLevelStarts;
}

void CStatsSteam::LevelEnd()
{
    TraceCall("CStatsSteam::LevelEnd");
}

void CStatsSteam::RequestStore()
{
    TraceCall("CStatsSteam::RequestStore");
    ++m_nStoreRequests;
}
