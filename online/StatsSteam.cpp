/*
 * Keeps statistics by id in two maps, one of integers and one of floats, so the same id in both
 * holds two unrelated values. A name reaches the integer map through a small table: FindStatistic
 * gives the id and AddOne adds to it. Level starts, store requests and deaths are plain counters
 * beside the maps.
 */
#include "online/StatsSteam.h"

#include "engine/foundation/debug/Log.h"
#include "platform/CallTrace.h"

#include <cstring>

namespace
{
// The statistics the game layer counts by name, with their numbers.
struct SNamedStatistic
{
    const char* pName;
    int32_t nId;
};
constexpr SNamedStatistic kNamedStatistics[] = {
    {"new_NbKillWithTraps", 169},
    {"new_NbKillWithBomberExplos", 171},
    {"nbFinishMove", 97},
};
} // namespace

// Replaces the value instead of adding to it, and is the one write that GetSetCalls counts.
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

void CStatsSteam::AddInt(int32_t nStatId, int32_t nValue)
{
    // A missing entry is created as 0 by operator[], so a first add of 3 leaves 3.
    if (nStatId >= 0)
        m_Values[nStatId] += nValue;
}

void CStatsSteam::AddFloat(int32_t nStatId, float fValue)
{
    if (nStatId >= 0)
        m_FloatValues[nStatId] += fValue;
}

int32_t CStatsSteam::FindStatistic(const char* pName)
{
    if (!pName)
        return -1;
    // The match is exact and case-sensitive: "nbFinishMove" gives 97, "NbFinishMove" gives -1.
    for (const SNamedStatistic& s : kNamedStatistics)
        if (std::strcmp(s.pName, pName) == 0)
            return s.nId;
    return -1;
}

void CStatsSteam::AddOne(const char* pName)
{
    const int32_t nId = FindStatistic(pName);
    if (nId >= 0)
    {
        AddOne(nId);
        return;
    }
    // Null is given a printable text, since a std::string cannot be built from it; it is then
    // logged once like other unknown names.
    const std::string sName = pName ? pName : "(null)";
    if (m_UnknownNames.insert(sName).second)
        LogPrintf("CStatsSteam: no statistic is named \"%s\", not counted\n", sName.c_str());
}

float CStatsSteam::GetFloatValue(int32_t nStatId) const
{
    const auto it = m_FloatValues.find(nStatId);
    return it == m_FloatValues.end() ? 0.0f : it->second;
}

int32_t CStatsSteam::GetValue(int32_t nStatId) const
{
    // A lookup with find creates no entry, so HasValue stays false for an id that was only read.
    const auto it = m_Values.find(nStatId);
    return it == m_Values.end() ? 0 : it->second;
}

// The set of logged names is kept, so a name reported before the clear stays silent after it.
void CStatsSteam::Clear()
{
    m_Values.clear();
    m_FloatValues.clear();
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
