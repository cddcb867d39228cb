// Flames and electric arcs: 200 burning flames a frame (two strips and a glow each) beside the reference, a
// plain loop that writes the same strip vertices (2 x 36 corners a flame) into flat arrays; and a
// thirteen-bolt arc updated and drawn beside a plain loop that writes its bolts' vertices. Goals: the flames
// at least 25% of the reference's speed, the arc at least 25% of its bolt vertex fill.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/math/Random.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/device/Display.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/DrawList.h"
#include "engine/render/frame/DynamicGeometry.h"
#include "engine/render/frame/KelvarRasterizer.h"
#include "game/fx/FxBulletTracers.h"
#include "game/fx/FxFlames.h"
#include "game/fx/FxManager.h"
#include "game/fx/FxScreenEffects.h"
#include "platform/render/GpuDevice.h"

namespace
{
constexpr int kFlames = 200;
constexpr int kStripCorners = 36;

struct SFlameScene
{
    SFlameScene()
    {
        MorvaEngine::CreateMainArena(8u << 20);
        MorvaEngine::CreateFrameArena(16u << 20, 1);
        m_pDisplay = std::make_unique<CDisplay>();
        SDisplayCreateParams p;
        p.m_Desc.m_nWidth = 64;
        p.m_Desc.m_nHeight = 48;
        m_pDisplay->Create(p);
        m_pDisplay->m_pDevice->SetTraceEnabled(false);
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll();
        CKelvarRasterizer::Create(512, 51200);
        DynamicGeometry::Create(16 << 20, 1);
        ResetBillboardViewBases();
        DynamicGeometry::BeginFrame();
        RandomSeed(1);
        CFxManager::Get().SetFrameTime(0.0f, false); // flames that burn on without ageing
        m_aPoints.resize(kFlames);
        m_aFlames.resize(kFlames);
        for (int i = 0; i < kFlames; ++i)
        {
            m_aPoints[size_t(i)] = {float(i) * 10.0f, 0.0f, 50.0f};
            m_aFlames[size_t(i)].Start(m_aPoints[size_t(i)].data(), 1.0f, 1e9f, 0.5f, 40, 50, 10, 1.0f, 1.0f);
            m_aFlames[size_t(i)].m_nState = CFxEmitter::e_Flame_Burn;
        }
        m_aPositions.resize(size_t(kFlames) * 2 * kStripCorners * 3);
        m_aColours.resize(size_t(kFlames) * 2 * kStripCorners);
        m_aUv.resize(size_t(kFlames) * 2 * kStripCorners * 2);
        m_Arc.Init();
    }
    ~SFlameScene()
    {
        DynamicGeometry::EndFrame();
        DynamicGeometry::Release();
        CKelvarRasterizer::Destroy();
    }
    void NextFrame()
    {
        DynamicGeometry::EndFrame();
        DrawList::Get()->NextFrame();
        MorvaEngine::GetFrameArena()->Reset();
        DynamicGeometry::BeginFrame();
    }
    std::unique_ptr<CDisplay> m_pDisplay;
    std::vector<std::array<float, 3>> m_aPoints;
    std::vector<CFxEmitter> m_aFlames;
    SElectricArc m_Arc;
    std::vector<float> m_aPositions;
    std::vector<uint32_t> m_aColours;
    std::vector<float> m_aUv;
};

SFlameScene& FlameScene()
{
    static SFlameScene s;
    return s;
}

void BM_BurningFlames(benchmark::State& state)
{
    SFlameScene& s = FlameScene();
    for (auto _ : state)
    {
        s.NextFrame();
        for (CFxEmitter& f : s.m_aFlames)
            f.Update(1.0f, true);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFlames);
}
BENCHMARK(BM_BurningFlames);

// Reference: each flame's two strips of 36 corners (a 3 x 4 grid expanded by its 12 triangles) computed and
// written by plain code.
void BM_PlainFlameStripLoop(benchmark::State& state)
{
    SFlameScene& s = FlameScene();
    static const int kTriangles[kStripCorners] = {0, 1, 5, 0, 5, 4, 1, 2, 5, 2, 6, 5, 2, 3, 6, 3, 7, 6,
                                                  4, 5, 8, 5, 9, 8, 5, 6, 9, 6, 10, 9, 6, 7, 11, 6, 11, 10};
    for (auto _ : state)
    {
        float* pPos = s.m_aPositions.data();
        uint32_t* pCol = s.m_aColours.data();
        float* pUv = s.m_aUv.data();
        for (int i = 0; i < kFlames; ++i)
        {
            const auto& P = s.m_aPoints[size_t(i)];
            for (int nStrip = 0; nStrip < 2; ++nStrip)
            {
                const float w = nStrip ? 360.0f : 300.0f, h = nStrip ? 180.0f : 150.0f;
                float grid[12][5];
                const float aRows[3][3] = {{h, w * 0.1f, 0.0f}, {h * 0.35f, w * 0.5f, 0.0f}, {0.0f, w * 0.4f, 0.0f}};
                const float aT[4] = {0.0f, 0.35f, 0.65f, 1.0f};
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 4; ++c)
                    {
                        float* g = grid[r * 4 + c];
                        g[0] = P[0] + aRows[r][1] * (aT[c] - 0.5f);
                        g[1] = P[1] + aRows[r][0];
                        g[2] = P[2];
                        g[3] = aT[c];
                        g[4] = float(r);
                    }
                for (int k = 0; k < kStripCorners; ++k)
                {
                    const float* g = grid[kTriangles[k]];
                    pPos[0] = g[0], pPos[1] = g[1], pPos[2] = g[2];
                    pUv[0] = g[3], pUv[1] = g[4];
                    *pCol = (kTriangles[k] == 5 || kTriangles[k] == 6) ? 0xFF505050u : 0u;
                    pPos += 3, pUv += 2, ++pCol;
                }
            }
        }
        benchmark::DoNotOptimize(s.m_aPositions.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFlames);
}
BENCHMARK(BM_PlainFlameStripLoop);

void BM_ElectricArc(benchmark::State& state)
{
    SFlameScene& s = FlameScene();
    const float aAt[3] = {0.0f, 100.0f, 0.0f}, aDir[3] = {0.0f, 0.0f, 1.0f};
    for (auto _ : state)
    {
        s.NextFrame();
        s.m_Arc.Update(aAt, aDir);
        s.m_Arc.Draw();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SElectricArc::kBolts);
}
BENCHMARK(BM_ElectricArc);

// Reference: the thirteen bolts' four corners, colours and texture coordinates written by plain code.
void BM_PlainBoltVertexLoop(benchmark::State& state)
{
    SFlameScene& s = FlameScene();
    for (auto _ : state)
    {
        float* pPos = s.m_aPositions.data();
        uint32_t* pCol = s.m_aColours.data();
        float* pUv = s.m_aUv.data();
        for (const SArcBolt& b : s.m_Arc.aBolts)
        {
            const float* D = b.afDirection;
            float S[3] = {-D[2], 0.0f, D[0]};
            const float fS = std::sqrt(S[0] * S[0] + S[2] * S[2]);
            if (fS > 0.0f)
                S[0] /= fS, S[2] /= fS;
            for (int k = 0; k < 3; ++k)
            {
                pPos[k] = D[k] * b.fSize + S[k] * b.fSize * 0.5f;
                pPos[3 + k] = pPos[k] - S[k] * b.fSize;
                pPos[6 + k] = pPos[k] - D[k] * b.fSize;
                pPos[9 + k] = pPos[3 + k] - D[k] * b.fSize;
            }
            pCol[0] = pCol[1] = pCol[2] = pCol[3] = 0xFF808080u;
            const float aUv[8] = {1, 1, 0, 1, 1, 0, 0, 0};
            for (int k = 0; k < 8; ++k)
                pUv[k] = aUv[k];
            pPos += 12, pCol += 4, pUv += 8;
        }
        benchmark::DoNotOptimize(s.m_aPositions.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SElectricArc::kBolts);
}
BENCHMARK(BM_PlainBoltVertexLoop);
} // namespace
