// The rain and the water levels. One rain frame in a full storm (3000 drops falling and written as streaks
// drawn in nine cells, 1500 ground splashes) with its two jobs on the job workers, beside the same frame
// with both jobs run one after the other on this thread (goal: the workers at least 50% of its speed, in
// wall time); GetWaterLevelAt over a level of 16 x 16 sectors beside a plain 2-D array lookup of the same
// heights (goal: at least 50% of its speed).
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "bench/fx/FxBenchRender.h"
#include "engine/foundation/math/Random.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/threads/JobWorker.h"
#include "engine/scene/world/SceneVector.h"
#include "game/fx/FxManager.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/fx/water/FxRain.h"
#include "game/fx/water/WaterLevels.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/HeatMaps.h"

namespace
{
struct SRainScene
{
    SRainScene()
    {
        FxBenchRender();
        // The jobs write the frame's streams from the workers: the frame arena locks.
        MorvaEngine::GetFrameArena()->AttachLock();
        RandomSeed(3);
        CFxManager::Get().SetFrameTime(1.0f / 30.0f, false);
        m_pMeteo = CFX_Meteo::Create();
        m_pMeteo->SetInitialWeather(4, false); // a wet storm that stays
        m_pRain = CFxRain::Init();
        m_pJobs = std::make_unique<CJobManager>(2);
    }
    ~SRainScene()
    {
        m_pJobs.reset();
        CFxRain::Release();
        CFX_Meteo::Destroy();
    }
    void NextFrame() { FxBenchRender().NextFrame(); }
    CFX_Meteo* m_pMeteo = nullptr;
    CFxRain* m_pRain = nullptr;
    std::unique_ptr<CJobManager> m_pJobs;
};

SRainScene& RainScene()
{
    static SRainScene s;
    return s;
}

void BM_RainFrameJobs(benchmark::State& state)
{
    SRainScene& s = RainScene();
    CJobManager* pKept = g_pJobManager;
    g_pJobManager = s.m_pJobs.get();
    for (auto _ : state)
    {
        s.NextFrame();
        CFxRain::Prepare(s.m_pRain);
        s.m_pJobs->WaitAll();
    }
    g_pJobManager = pKept;
    if (s.m_pRain->m_nDropCount != CFxRain::kDrops)
        state.SkipWithError("the storm drew no full block");
    state.SetItemsProcessed(int64_t(state.iterations()) * CFxRain::kDrops);
}
BENCHMARK(BM_RainFrameJobs)->UseRealTime();

// Reference: the same frame with its two jobs run in turn on this thread.
void BM_RainFramePlainLoop(benchmark::State& state)
{
    SRainScene& s = RainScene();
    CJobManager* pKept = g_pJobManager;
    g_pJobManager = nullptr;
    for (auto _ : state)
    {
        s.NextFrame();
        CFxRain::Prepare(s.m_pRain);
    }
    g_pJobManager = pKept;
    state.SetItemsProcessed(int64_t(state.iterations()) * CFxRain::kDrops);
}
BENCHMARK(BM_RainFramePlainLoop)->UseRealTime();

constexpr int32_t kSide = 16;
constexpr float kSector = 2000.0f;
constexpr int32_t kPoints = 4096;

struct SWaterScene
{
    SWaterScene()
    {
        RandomSeed(5);
        ResetWaterLevels();
        m_Level.InitGrid(kSide);
        auto pMaps = std::make_unique<CHeatMaps>(kSide);
        for (int32_t nRow = 0; nRow < kSide; ++nRow)
            for (int32_t nColumn = 0; nColumn < kSide; ++nColumn)
            {
                const int32_t nClass = RandomInt(kWaterClasses);
                pMaps->SetValue(CHeatMaps::kWaterMap, nColumn, nRow, nClass);
                m_aHeights[size_t(nRow)][size_t(nColumn)] = GetWaterLevelOfClass(nClass);
            }
        m_Level.AdoptHeatMaps(std::move(pMaps));
        // Points over the level and a little beyond its edges.
        const float fReach = kSide * kSector * 0.55f;
        for (SVec3& v : m_aPoints)
            v = SVec3((RandomFloat() * 2.0f - 1.0f) * fReach, 0.0f, (RandomFloat() * 2.0f - 1.0f) * fReach);
    }
    CGameLevel m_Level;
    std::array<std::array<float, kSide>, kSide> m_aHeights{};
    std::array<SVec3, kPoints> m_aPoints;
};

SWaterScene& WaterScene()
{
    static SWaterScene s;
    return s;
}

void BM_WaterLevelAt(benchmark::State& state)
{
    SWaterScene& s = WaterScene();
    for (auto _ : state)
    {
        float fSum = 0.0f;
        for (const SVec3& v : s.m_aPoints)
            fSum += GetWaterLevelAt(v);
        benchmark::DoNotOptimize(fSum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_WaterLevelAt);

// Reference: the sector's height read from a plain array of the same grid (no water outside it).
void BM_PlainWaterGridLookup(benchmark::State& state)
{
    SWaterScene& s = WaterScene();
    const float fHalf = kSide * kSector * 0.5f;
    for (auto _ : state)
    {
        float fSum = 0.0f;
        for (const SVec3& v : s.m_aPoints)
        {
            const float fx = (v.x + fHalf) / kSector, fz = (v.z + fHalf) / kSector;
            const bool bIn = fx >= 0.0f && fz >= 0.0f && fx < float(kSide) && fz < float(kSide);
            fSum += bIn ? s.m_aHeights[size_t(fz)][size_t(fx)] : kNoWaterHeight;
        }
        benchmark::DoNotOptimize(fSum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_PlainWaterGridLookup);
} // namespace
