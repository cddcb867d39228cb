/*
 * Keeps a fixed table of named counter sets and times work with the steady clock. Create appends a
 * set to the table, Find scans the table by name, and Begin, End and GetSeconds work on one
 * counter of a set. The table has no lock, so sets have to be created before other threads look
 * them up.
 */
#include "engine/render/PerfCounterSet.h"

#include "engine/foundation/Log.h"
#include "platform/CallTrace.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace
{
// Created on the main thread at start-up; looked up afterwards.
CPerfCounterSet* s_sets[CPerfCounterSet::kMaxSets] = {};
int s_nSets = 0;

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

CPerfCounterSet* CPerfCounterSet::Create(const char* pName, int nCount)
{
    TraceCall("CPerfCounterSet::Create");
    if (!pName || nCount < 1 || nCount > kMaxCounters || s_nSets >= kMaxSets)
    {
        LogPrintf("CPerfCounterSet::Create refused %s (%d counters)\n", pName ? pName : "(null)", nCount);
        return nullptr;
    }
    CPerfCounterSet* pSet = new CPerfCounterSet();
    std::snprintf(pSet->m_sName, sizeof(pSet->m_sName), "%s", pName);
    pSet->m_nCount = nCount;
    s_sets[s_nSets++] = pSet;
    return pSet;
}

CPerfCounterSet* CPerfCounterSet::Find(const char* pName)
{
    if (!pName)
        return nullptr;
    // Names are not checked for duplicates on creation; the set created first wins.
    for (int i = 0; i < s_nSets; ++i)
        if (std::strcmp(s_sets[i]->m_sName, pName) == 0)
            return s_sets[i];
    return nullptr;
}

void CPerfCounterSet::Begin(int nCounter)
{
    if (nCounter >= 0 && nCounter < m_nCount)
        m_nStart[nCounter] = NowNs();
}

void CPerfCounterSet::End(int nCounter)
{
    if (nCounter >= 0 && nCounter < m_nCount)
        m_nElapsed[nCounter] = NowNs() - m_nStart[nCounter];
}

double CPerfCounterSet::GetSeconds(int nCounter) const
{
    if (nCounter < 0 || nCounter >= m_nCount)
        return 0.0;
    // Nanoseconds to seconds: 16,000,000 stored gives 0.016.
    return static_cast<double>(m_nElapsed[nCounter]) * 1e-9;
}
