// Rain splashes on characters and the see-through hole state. Four characters' splashes (seven rows of two)
// run as one job each on the job workers beside the same work in a plain loop on one thread (goal: the jobs
// at least 50% of the loop's speed); the frame's hole-state write beside a memcpy of the same bytes (goal: at
// most twice its time).
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/foundation/math/Random.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/threads/JobWorker.h"
#include "engine/render/device/Display.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/frame/views/KelvarRasterizer.h"
#include "bench/fx/FxBenchRender.h"
#include "game/fx/screen/FxHoleRenderState.h"
#include "game/fx/FxManager.h"
#include "game/fx/water/FxRainSplash.h"
#include "game/fx/screen/FxScreenEffects.h"

namespace
{
constexpr int kCharacters = 4;

struct SSplashScene
{
    SSplashScene()
    {
        FxBenchRender();
        // The splashes run on job workers: the frame arena locks too (for the benchmarks after these as well).
        MorvaEngine::GetFrameArena()->AttachLock();
        RandomSeed(1);
        for (SCharacterRainSplash& r : m_aRecords)
        {
            SCharacterRainSplash::Init(&r);
            AddPlayerRainSplashRows(&r);
            SCharacterRainSplash::PrepareFrame(&r, SRainSplashFrame{1.0f, 0.0f, 1.0f / 60.0f});
        }
        m_pJobs = std::make_unique<CJobManager>(4);
        for (int32_t i = 0; i < 4; ++i)
            m_Inputs.m_aPlayers[m_Inputs.m_nPlayers++] = SHolePlayer{true, i, {float(i), 100.0f, 1400.0f}, 700.0f};
        m_Inputs.m_bHasFirstPlayer = true;
    }
    ~SSplashScene()
    {
        m_pJobs.reset();
        for (SCharacterRainSplash& r : m_aRecords)
            SCharacterRainSplash::Free(&r);
    }
    void NextFrame() { FxBenchRender().NextFrame(); }
    std::array<SCharacterRainSplash, kCharacters> m_aRecords;
    std::unique_ptr<CJobManager> m_pJobs;
    SHoleFrameInputs m_Inputs;
};

SSplashScene& SplashScene()
{
    static SSplashScene s;
    return s;
}

void SplashJob(void* pArgument, SJob*)
{
    SCharacterRainSplash::Update(static_cast<SCharacterRainSplash*>(pArgument));
}

void BM_RainSplashJobs(benchmark::State& state)
{
    SSplashScene& s = SplashScene();
    for (auto _ : state)
    {
        s.NextFrame();
        for (SCharacterRainSplash& r : s.m_aRecords)
            s.m_pJobs->AddJob(&SplashJob, &r, -1, -1, "CFX_Rain_SplashCharacter");
        s.m_pJobs->WaitAll();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
}
BENCHMARK(BM_RainSplashJobs)->UseRealTime();

// Reference: the same four updates one after the other on this thread.
void BM_RainSplashPlainLoop(benchmark::State& state)
{
    SSplashScene& s = SplashScene();
    for (auto _ : state)
    {
        s.NextFrame();
        for (SCharacterRainSplash& r : s.m_aRecords)
            SCharacterRainSplash::Update(&r);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
}
BENCHMARK(BM_RainSplashPlainLoop)->UseRealTime();

void BM_HoleStateWrite(benchmark::State& state)
{
    SSplashScene& s = SplashScene();
    for (auto _ : state)
    {
        WriteHoleRenderState(s.m_Inputs);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HoleStateWrite);

// Reference: a copy of the same bytes. Both ends are handed to the optimiser as escaping, or it sees that
// nothing reads the target and copies nothing.
void BM_HoleStateMemcpy(benchmark::State& state)
{
    static SHoleRenderState source, target;
    SHoleRenderState *pSource = &source, *pTarget = &target;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(pSource);
        std::memcpy(pTarget, pSource, sizeof(target));
        benchmark::DoNotOptimize(pTarget);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HoleStateMemcpy);
} // namespace
