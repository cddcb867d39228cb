/*
 * Times named or numbered steps and keeps the sets that hold them in a process-wide registry. A
 * set enters the registry in its constructor and is looked up by name; callers then bracket work
 * with Start and Stop, or Begin and End, on the set's stopwatches. Readers take the difference of
 * the two stored clock readings. The frame stopwatch is separate, with two plain readings that
 * each lap shifts along.
 */
#include "engine/render/frame/handoff/PerfCounterSet.h"

#include "engine/foundation/debug/Log.h"
#include "platform/process/CallTrace.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace
{
// Filled on the main thread at start-up, in creation order; read afterwards from any thread. The count is
// published after the slot is written.
CPerfCounterSet* s_sets[CPerfCounterSet::kMaxSets] = {};
std::atomic<int> s_nSets{0};

// The frame stopwatch belongs to the main thread.
int64_t s_nFrameLast = 0;
int64_t s_nFramePrevious = 0;
} // namespace

// The clock is monotonic, so changes to the system time do not disturb a measurement. The
// nanosecond unit must agree with kPerfCounterFrequency, by which the readings are divided.
int64_t PerfCounterNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

CPerfCounterSet::CPerfCounterSet(const char* pName, int nCount)
{
    std::snprintf(m_sName, sizeof(m_sName), "%s", pName ? pName : "");
    m_nCount = nCount > 0 ? nCount : 0;
    // A count of zero or less still allocates one stopwatch, but m_nCount stays 0, so the index
    // checks and loops never reach it.
    m_pStopwatches = std::make_unique<SStopwatch[]>(static_cast<size_t>(m_nCount > 0 ? m_nCount : 1));
    const int n = s_nSets.load(std::memory_order_relaxed);
    if (n >= kMaxSets)
    {
        LogPrintf("CPerfCounterSet: no room for set %s (%d sets)\n", m_sName, kMaxSets);
        // m_bRegistered stays false here, which keeps the destructor from touching the registry.
        return;
    }
    s_sets[n] = this;
    s_nSets.store(n + 1, std::memory_order_release);
    m_bRegistered = true;
}

CPerfCounterSet::~CPerfCounterSet()
{
    if (!m_bRegistered)
        return;
    // Sets normally live until exit; one destroyed earlier leaves the registry, keeping the order.
    const int n = s_nSets.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
    {
        if (s_sets[i] != this)
            continue;
        // Closes the gap: with sets A, B, C, ending B leaves A, C, null and a count of 2.
        for (int j = i; j + 1 < n; ++j)
            s_sets[j] = s_sets[j + 1];
        s_sets[n - 1] = nullptr;
        s_nSets.store(n - 1, std::memory_order_release);
        break;
    }
}

CPerfCounterSet* CPerfCounterSet::Create(const char* pName, int nCount)
{
    TraceCall("CPerfCounterSet::Create");
    // The registry's room is tested before allocating, so the constructor does not end up with an
    // unregistered set.
    if (!pName || nCount < 1 || nCount > kMaxCounters || s_nSets.load(std::memory_order_relaxed) >= kMaxSets)
    {
        LogPrintf("CPerfCounterSet::Create refused %s (%d counters)\n", pName ? pName : "(null)", nCount);
        return nullptr;
    }
    return new CPerfCounterSet(pName, nCount);
}

CPerfCounterSet* CPerfCounterSet::Find(const char* pName)
{
    if (!pName)
        return nullptr;
    // Pairs with the constructor's release store: a counted slot is seen with its set and name
    // already written.
    const int n = s_nSets.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (std::strcmp(s_sets[i]->m_sName, pName) == 0)
            return s_sets[i];
    return nullptr;
}

CPerfCounterSet* FindPerfCounterSet(const char* pName)
{
    return CPerfCounterSet::Find(pName);
}

void CPerfCounterSet::Start(const char* pStep)
{
    if (!pStep)
        return;
    // The first free stopwatch is only remembered until the whole set has been searched, so a step
    // already timed does not get a second one. Nothing gives a stopwatch back, so a step keeps its
    // index.
    SStopwatch* pFree = nullptr;
    for (int i = 0; i < m_nCount; ++i)
    {
        SStopwatch& w = m_pStopwatches[i];
        const char* pName = w.m_pStep.load(std::memory_order_relaxed);
        if (!pName)
        {
            if (!pFree)
                pFree = &w;
            continue;
        }
        if (std::strcmp(pName, pStep) == 0)
        {
            w.m_pStep.store(pStep, std::memory_order_relaxed);
            w.m_nStart.store(PerfCounterNow(), std::memory_order_relaxed);
            return;
        }
    }
    if (pFree)
    {
        pFree->m_pStep.store(pStep, std::memory_order_relaxed);
        pFree->m_nStart.store(PerfCounterNow(), std::memory_order_relaxed);
    }
}

// A step that was never started, or found no room, matches nothing and is ignored.
void CPerfCounterSet::Stop(const char* pStep)
{
    if (!pStep)
        return;
    for (int i = 0; i < m_nCount; ++i)
    {
        SStopwatch& w = m_pStopwatches[i];
        const char* pName = w.m_pStep.load(std::memory_order_relaxed);
        if (pName && std::strcmp(pName, pStep) == 0)
        {
            w.m_nStop.store(PerfCounterNow(), std::memory_order_relaxed);
            return;
        }
    }
}

const char* CPerfCounterSet::GetName(int i) const
{
    if (i < 0 || i >= m_nCount)
        return nullptr;
    return m_pStopwatches[i].m_pStep.load(std::memory_order_relaxed);
}

float CPerfCounterSet::GetMilliseconds(int i) const
{
    if (i < 0 || i >= m_nCount)
        return 1.0f;
    const SStopwatch& w = m_pStopwatches[i];
    // Start 1,000,000 and stop 3,500,000 differ by 2,500,000 ticks, which gives 2.5 ms. The
    // arithmetic is done in double and narrowed last.
    const int64_t nTicks = w.m_nStop.load(std::memory_order_relaxed) - w.m_nStart.load(std::memory_order_relaxed);
    return static_cast<float>(static_cast<double>(nTicks) / kPerfCounterFrequency * 1000.0);
}

// Timing by index sets no step name, so the stopwatch still counts as free: GetName returns null,
// the screen log skips it, and Start may claim it.
void CPerfCounterSet::Begin(int nCounter)
{
    if (nCounter >= 0 && nCounter < m_nCount)
        m_pStopwatches[nCounter].m_nStart.store(PerfCounterNow(), std::memory_order_relaxed);
}

void CPerfCounterSet::End(int nCounter)
{
    if (nCounter >= 0 && nCounter < m_nCount)
        m_pStopwatches[nCounter].m_nStop.store(PerfCounterNow(), std::memory_order_relaxed);
}

double CPerfCounterSet::GetSeconds(int nCounter) const
{
    if (nCounter < 0 || nCounter >= m_nCount)
        return 0.0;
    const SStopwatch& w = m_pStopwatches[nCounter];
    const int64_t nTicks = w.m_nStop.load(std::memory_order_relaxed) - w.m_nStart.load(std::memory_order_relaxed);
    return static_cast<double>(nTicks) / kPerfCounterFrequency;
}

int PrintPerfCountersToScreenLog(const CPerfCounterSet& set)
{
    int nLines = 0;
    for (int i = 0; i < set.GetCount(); ++i)
    {
        const char* pStep = set.GetName(i);
        if (!pStep)
            continue;
        ScreenPrintf("%s: %.2f ms", pStep, static_cast<double>(set.GetMilliseconds(i)));
        ++nLines;
    }
    return nLines;
}

void FrameStopwatchReset()
{
    // One reading goes to both, so the first lap is measured from this reset.
    s_nFrameLast = s_nFramePrevious = PerfCounterNow();
}

// After a reset at 0 ms, laps at 16 ms and 33 ms return 0.016 and 0.017.
float FrameStopwatchLap()
{
    s_nFramePrevious = s_nFrameLast;
    s_nFrameLast = PerfCounterNow();
    return static_cast<float>(static_cast<double>(s_nFrameLast - s_nFramePrevious) / kPerfCounterFrequency);
}
