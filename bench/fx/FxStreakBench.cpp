// Streak quads: 1,000 bands a frame queued through DrawStreakQuad beside the reference, a plain loop that
// writes the same 4,000 vertices (positions, colours, texture coordinates) into flat arrays. Goal: the
// streaks at least 30% of the reference's speed.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/device/Display.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/frame/views/KelvarRasterizer.h"
#include "bench/fx/FxBenchRender.h"
#include "game/fx/screen/FxScreenEffects.h"
#include "game/fx/trails/FxStreakQuads.h"
#include "platform/render/GpuDevice.h"

namespace
{
// Both benchmarks take their input from one scene, built on first use and kept for the rest of the
// run, so they work on the same centres and directions. Its constructor brings up the shared
// render side and sizes the flat arrays, which keeps that work out of the timed loops. The engine
// path opens a new frame in each iteration before it queues its quads; the plain path's loop
// touches no engine state and overwrites the same arrays.
constexpr int kStreaks = 1000;

struct SStreakScene
{
    SStreakScene()
    {
        FxBenchRender();
        for (int i = 0; i < kStreaks; ++i)
        {
            // Each band turns 0.01 radians from the last. The x and y parts together have length
            // 1, so no direction is parallel to z and the plain loop's cross product with the z
            // axis can't be zero.
            const float a = 0.01f * float(i);
            m_aCentres.push_back({float(i), 10.0f, 50.0f});
            m_aDirections.push_back({std::cos(a), std::sin(a), 0.3f});
        }
        m_aPositions.resize(kStreaks * 4 * 3);
        m_aColours.resize(kStreaks * 4);
        m_aUv.resize(kStreaks * 4 * 2);
    }
    void NextFrame() { FxBenchRender().NextFrame(); }
    std::vector<std::array<float, 3>> m_aCentres, m_aDirections;
    std::vector<float> m_aPositions;
    std::vector<uint32_t> m_aColours;
    std::vector<float> m_aUv;
};

SStreakScene& Scene()
{
    static SStreakScene s;
    return s;
}

void BM_DrawStreakQuads(benchmark::State& state)
{
    SStreakScene& s = Scene();
    for (auto _ : state)
    {
        // Empties the draw lists, frame arena and dynamic geometry, or the quads of earlier
        // iterations would pile up; its cost is part of the timing.
        s.NextFrame();
        for (int i = 0; i < kStreaks; ++i)
        {
            const float(&c)[3] = *reinterpret_cast<const float(*)[3]>(s.m_aCentres[size_t(i)].data());
            const float(&d)[3] = *reinterpret_cast<const float(*)[3]>(s.m_aDirections[size_t(i)].data());
            benchmark::DoNotOptimize(
                DrawStreakQuad(c, d, 40.0f, 4.0f, -1, 0, 0, 0xFFFFFFFFu, 0x00FFFFFFu, 0, 0, 0.0f, -1));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStreaks);
}
BENCHMARK(BM_DrawStreakQuads);

// Reference: the same corners, colours and texture coordinates computed and written by plain code.
void BM_PlainStreakVertexLoop(benchmark::State& state)
{
    SStreakScene& s = Scene();
    const float F[3] = {0.0f, 0.0f, 1.0f};
    for (auto _ : state)
    {
        float* pPos = s.m_aPositions.data();
        uint32_t* pCol = s.m_aColours.data();
        float* pUv = s.m_aUv.data();
        for (int i = 0; i < kStreaks; ++i)
        {
            const auto& C = s.m_aCentres[size_t(i)];
            // A copy, since it is normalised in place and the scene's directions must stay as they
            // are for later iterations.
            auto D = s.m_aDirections[size_t(i)];
            const float fD = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
            for (float& x : D)
                x /= fD;
            float S[3] = {F[1] * D[2] - F[2] * D[1], F[2] * D[0] - F[0] * D[2], F[0] * D[1] - F[1] * D[0]};
            const float fS = std::sqrt(S[0] * S[0] + S[1] * S[1] + S[2] * S[2]);
            for (float& x : S)
                x /= fS;
            for (int k = 0; k < 3; ++k)
            {
                // Corner 0 must be written first, as the others step from it by the full width 4
                // and length 40. For band 0, D is about (0.958, 0, 0.287) and S is (0, 1, 0), so
                // corner 0 lands near (19.2, 12, 55.7) and corner 1 at y = 8.
                pPos[k] = C[size_t(k)] + D[size_t(k)] * 20.0f + S[k] * 2.0f;
                pPos[3 + k] = pPos[k] - S[k] * 4.0f;
                pPos[6 + k] = pPos[k] - D[size_t(k)] * 40.0f;
                pPos[9 + k] = pPos[3 + k] - D[size_t(k)] * 40.0f;
            }
            pCol[0] = pCol[1] = 0xFFFFFFFFu;
            pCol[2] = pCol[3] = 0x00FFFFFFu;
            const float aUv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
            for (int k = 0; k < 8; ++k)
                pUv[k] = aUv[k];
            pPos += 12, pCol += 4, pUv += 8;
        }
        benchmark::DoNotOptimize(s.m_aPositions.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStreaks);
}
BENCHMARK(BM_PlainStreakVertexLoop);
} // namespace
