#pragma once
// GPU time of each frame from timestamp queries, read three frames late so that reading normally does
// not wait, with the pipeline statistics of the measured frame. Runs on whichever thread draws.
#include <cstdint>
#include <vector>

namespace Gpu
{
class IDevice;
class IContext;
class IQuery;
} // namespace Gpu

class GpuPerformanceQueries
{
public:
    enum : uint32_t
    {
        e_InUse = 1,
        e_Pending = 2,
        e_Begun = 4,
    };
    struct STimingQuery
    {
        Gpu::IQuery* m_apQueries[4] = {};
        uint64_t m_aResult[11] = {}; // a timestamp, or the eleven pipeline counters
        int32_t m_nFrame = -1;       // frame counter at the last result
        uint32_t m_nFlags = 0;
        int32_t m_nKind = 0;         // 2 timestamp, 4 pipeline statistics
    };

    ~GpuPerformanceQueries();
    // Four disjoint queries and the frame-start, frame-end and pipeline records; 0 or the device's error.
    int32_t Create(Gpu::IDevice* pDevice);
    // Index of a record (the first not in use, or appended), or the negative device error.
    int32_t CreateTimingQuery(int32_t nKind);
    void BeginFrame(Gpu::IContext* pContext);
    void OnNewFrame(Gpu::IContext* pContext);

    Gpu::IDevice* m_pDevice = nullptr;
    Gpu::IQuery* m_apDisjoint[4] = {};
    uint64_t m_nFrequency = 0;
    double m_fInverseFrequency = 0.0;
    uint32_t m_nFrameCounter = 0;
    uint32_t m_nSlot = 0;
    bool m_bVerbose = false;
    int32_t m_nFrameStart = -1, m_nFrameEnd = -1, m_nPipeline = -1;
    std::vector<STimingQuery> m_aRecords;
    // Published results.
    float m_fGpuFrameTime = 0.0f; // seconds
    uint64_t m_aPipelineStats[11] = {};
    // Upper bound of the 1 ms waits for one result; a device that never answers must not hang the frame.
    int m_nMaxWaitMs = 1000;

private:
    // Reads a result, waiting with 1 ms sleeps while it is not ready; false on a device error or time-out.
    bool ReadBlocking(Gpu::IContext* pContext, Gpu::IQuery* pQuery, void* pData, uint32_t nSize, const char* sVerbose);
};
