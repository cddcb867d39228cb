// GPU frame timing with timestamp queries.
#include "engine/render/device/GpuPerformanceQueries.h"

#include "engine/foundation/debug/Log.h"
#include "platform/process/ProcessPC.h"
#include "platform/render/GpuDevice.h"

// Measures GPU frames with a ring of four query sets, so that one set can be read while newer ones
// are still in flight. After Create, BeginFrame opens the current slot's disjoint interval and
// stamps the start; OnNewFrame stamps the end, closes the interval, reads the oldest slot and
// moves on to the next. The two calls must come in that order within a frame, since both work on
// m_nSlot and only OnNewFrame advances it.
GpuPerformanceQueries::~GpuPerformanceQueries()
{
    for (Gpu::IQuery*& q : m_apDisjoint)
        Gpu::SafeRelease(q);
    for (STimingQuery& r : m_aRecords)
        for (Gpu::IQuery*& q : r.m_apQueries)
            Gpu::SafeRelease(q);
}

int32_t GpuPerformanceQueries::Create(Gpu::IDevice* pDevice)
{
    m_pDevice = pDevice;
    if (!pDevice)
        return Gpu::e_Fail;
    for (Gpu::IQuery*& q : m_apDisjoint)
    {
        const int32_t hr = pDevice->CreateQuery({Gpu::e_QueryTimestampDisjoint, 0}, &q);
        if (hr != Gpu::e_Ok)
        {
            DebugPrintfPlain("GpuPerformanceQueries::Create: failed to create a query %x\n", static_cast<unsigned>(hr));
            return hr;
        }
    }
    m_nFrameStart = CreateTimingQuery(Gpu::e_QueryTimestamp);
    m_nFrameEnd = CreateTimingQuery(Gpu::e_QueryTimestamp);
    m_nPipeline = CreateTimingQuery(Gpu::e_QueryPipelineStatistics);
    // The three creations are all attempted before any is checked; a negative index is the error
    // code itself, and the first one found is returned.
    if (m_nFrameStart < 0)
        return m_nFrameStart;
    if (m_nFrameEnd < 0)
        return m_nFrameEnd;
    return m_nPipeline < 0 ? m_nPipeline : 0;
}

int32_t GpuPerformanceQueries::CreateTimingQuery(int32_t nKind)
{
    size_t index = 0;
    while (index < m_aRecords.size() && (m_aRecords[index].m_nFlags & e_InUse))
        ++index;
    // Appending may move the records in memory, so the class remembers them by index and takes
    // references only afterwards.
    if (index == m_aRecords.size())
        m_aRecords.emplace_back();
    STimingQuery& r = m_aRecords[index];
    r.m_nFlags = e_InUse;
    r.m_nKind = nKind;
    for (Gpu::IQuery*& q : r.m_apQueries)
    {
        Gpu::SafeRelease(q);
        const int32_t hr = m_pDevice ? m_pDevice->CreateQuery({uint32_t(nKind), 0}, &q) : Gpu::e_Fail;
        if (hr != Gpu::e_Ok)
        {
            DebugPrintfPlain("GpuPerformanceQueries::CreateTimingQuery: failed to create a query %x\n",
                             static_cast<unsigned>(hr));
            // A non-zero but positive code becomes -1, as the caller would otherwise take it for a
            // valid record index.
            return hr < 0 ? hr : -1;
        }
    }
    return int32_t(index);
}

void GpuPerformanceQueries::BeginFrame(Gpu::IContext* pContext)
{
    if (!pContext || !m_apDisjoint[m_nSlot])
        return;
    // The disjoint query has to open before the first timestamp, because timestamps are only
    // comparable inside its interval.
    pContext->Begin(m_apDisjoint[m_nSlot]);
    if (m_nFrameStart >= 0 && m_aRecords[m_nFrameStart].m_apQueries[m_nSlot])
    {
        STimingQuery& r = m_aRecords[m_nFrameStart];
        // A timestamp query has no Begin; End alone marks the moment.
        pContext->End(r.m_apQueries[m_nSlot]);
        r.m_nFlags |= e_Pending;
    }
    if (m_nPipeline >= 0 && m_aRecords[m_nPipeline].m_apQueries[m_nSlot])
    {
        STimingQuery& r = m_aRecords[m_nPipeline];
        pContext->Begin(r.m_apQueries[m_nSlot]);
        r.m_nFlags |= e_Begun;
    }
}

bool GpuPerformanceQueries::ReadBlocking(Gpu::IContext* pContext, Gpu::IQuery* pQuery, void* pData, uint32_t nSize,
                                         const char* sVerbose)
{
    for (int waited = 0;; ++waited)
    {
        const int32_t hr = pContext->GetData(pQuery, pData, nSize, 0);
        if (hr == Gpu::e_Ok)
            return true;
        if (hr != Gpu::e_False)
            return false;
        // Counts sleeps, not measured time: with a limit of 1000 the result is asked for up to
        // 1001 times, and the real wait is longer if a sleep overruns 1 ms.
        if (waited >= m_nMaxWaitMs)
        {
            DebugPrintf("GpuPerformanceQueries::OnNewFrame: no query result after %d ms; frame skipped", waited);
            return false;
        }
        if (m_bVerbose)
            DebugPrintfPlain("%s", sVerbose);
        PlatformSleep(1);
    }
}

void GpuPerformanceQueries::OnNewFrame(Gpu::IContext* pContext)
{
    if (!pContext || !m_apDisjoint[m_nSlot])
        return;
    if (m_nFrameEnd >= 0 && m_aRecords[m_nFrameEnd].m_apQueries[m_nSlot])
    {
        STimingQuery& r = m_aRecords[m_nFrameEnd];
        pContext->End(r.m_apQueries[m_nSlot]);
        r.m_nFlags |= e_Pending;
    }
    // Closed after the end timestamp so that both stamps lie inside the interval.
    pContext->End(m_apDisjoint[m_nSlot]);
    // e_Begun ensures that End is issued only for a pipeline query that BeginFrame really started.
    if (m_nPipeline >= 0 && (m_aRecords[m_nPipeline].m_nFlags & e_Begun))
    {
        STimingQuery& r = m_aRecords[m_nPipeline];
        pContext->End(r.m_apQueries[m_nSlot]);
        r.m_nFlags = (r.m_nFlags & ~uint32_t(e_Begun)) | e_Pending;
    }
    if (m_nFrameCounter >= 3)
    {
        // The slot after the current one in the ring is the oldest and the next to be overwritten.
        // In frame 5 the slot is 1 and the oldest is 2, filled in frame 2; the first read, in
        // frame 3, takes slot 0.
        const uint32_t oldest = (m_nSlot + 1) & 3;
        Gpu::SQueryDataDisjoint disjoint{};
        bool read = ReadBlocking(pContext, m_apDisjoint[oldest], &disjoint, sizeof disjoint,
                                 "GpuPerformanceQueries::OnNewFrame: blocking while trying to get a disjoint query result\n");
        if (!read)
            DebugPrintfPlain("Warning: XSF couldn't query timing frequency!\n");
        else if (!disjoint.m_bDisjoint && disjoint.m_nFrequency)
        {
            // Kept between frames; until a first usable frequency arrives the inverse is 0 and so
            // is the published time.
            m_nFrequency = disjoint.m_nFrequency;
            m_fInverseFrequency = 1.0 / double(disjoint.m_nFrequency);
        }
        else if (m_bVerbose)
            DebugPrintfPlain("GpuPerformanceQueries::OnNewFrame: frame disjoint\n");
        for (STimingQuery& r : m_aRecords)
        {
            if (!(r.m_nFlags & e_Pending) || !r.m_apQueries[oldest])
                continue;
            // Sizes in bytes: eleven 8-byte counters make 88, a single timestamp 8.
            const uint32_t size = r.m_nKind == Gpu::e_QueryPipelineStatistics ? 88 : 8;
            if (ReadBlocking(pContext, r.m_apQueries[oldest], r.m_aResult, size,
                             "GpuPerformanceQueries::OnNewFrame: blocking while trying to get a query result\n"))
            {
                r.m_nFlags &= ~uint32_t(e_Pending);
                // The frame in which the result was read, three later than the one it measures.
                r.m_nFrame = int32_t(m_nFrameCounter);
            }
        }
        if (m_nFrameStart >= 0 && m_nFrameEnd >= 0)
        {
            const uint64_t start = m_aRecords[m_nFrameStart].m_aResult[0];
            const uint64_t end = m_aRecords[m_nFrameEnd].m_aResult[0];
            // Ticks are subtracted as integers before the conversion, which keeps their precision:
            // 250000 ticks at 25000000 per second give 0.01 s. An end before the start would wrap
            // around, so it yields 0.
            m_fGpuFrameTime = end >= start ? float(double(end - start) * m_fInverseFrequency) : 0.0f;
        }
        if (m_nPipeline >= 0)
            for (int i = 0; i < 11; ++i)
                m_aPipelineStats[i] = m_aRecords[m_nPipeline].m_aResult[i];
    }
    ++m_nFrameCounter;
    // The ring stays in step even when the 32-bit counter wraps, as 2^32 is a multiple of 4;
    // reading then pauses for three frames.
    m_nSlot = m_nFrameCounter & 3;
}
