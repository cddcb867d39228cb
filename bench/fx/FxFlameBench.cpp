// Flames and electric arcs: 200 burning flames a frame (two strips and a glow each) beside the reference, a
// plain loop that writes the same strip vertices (2 x 36 corners a flame) into flat arrays; and a
// thirteen-bolt arc updated and drawn beside a plain loop that writes its bolts' vertices. Goals: the flames
// at least 25% of the reference's speed, the arc at least 25% of its bolt vertex fill. Also the
// flamethrower's stream at full rate (every burn sprite live, four listed characters beside it) a frame,
// beside a plain loop running the same number of swept-sphere tests; goal: at least 25% of its speed.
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
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/frame/views/KelvarRasterizer.h"
#include "bench/fx/FxBenchRender.h"
#include "engine/scene/contact/InstanceCollision.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/entity/ObjectList.h"
#include "game/fx/trails/FxBulletTracers.h"
#include "game/fx/fire/FxFlamethrower.h"
#include "game/fx/pools/FxParticles.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/fx/fire/FxFlames.h"
#include "game/fx/FxManager.h"
#include "game/fx/screen/FxScreenEffects.h"
#include "platform/render/GpuDevice.h"

namespace
{
constexpr int kFlames = 200;
constexpr int kStripCorners = 36;

struct SFlameScene
{
    SFlameScene()
    {
        FxBenchRender();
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
    void NextFrame() { FxBenchRender().NextFrame(); }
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

// ---- the flamethrower's stream ----
constexpr int kStreamCharacters = 4;
constexpr float kStreamFrame = 1.0f / 60.0f;

class CStreamCharacter : public CCharacterMessage
{
public:
    CStreamCharacter(float x, float z) { m_vPosition = {x, 0.0f, z}; }
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    void GetDirection(float* pOut) override { pOut[0] = 1, pOut[1] = 0, pOut[2] = 0; }
    void SetDirection(const float*) override {}
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
    bool IsOwnedByWorld() const override { return false; }
};

// A shooter and four characters standing beside the stream (swept every update, never touched), in an
// empty world; the stream runs until every burn sprite of its life is in the air.
struct SStreamScene
{
    SStreamScene()
    {
        FlameScene();
        m_World.InitInstanceTable(8);
        m_World.SetInstanceCount(0);
        CObjectList::Get().Clear();
        CObjectList::Get().Add("ID_FLAMER", 3);
        CObjectList::Get().GetAt(0)->m_fDamage = 30.0f;
        CCharacterMessage::ResetCharacterLists();
        for (int i = 0; i <= kStreamCharacters; ++i)
        {
            m_apCharacters.push_back(std::make_unique<CStreamCharacter>(i == 0 ? 0.0f : 100.0f * float(i),
                                                                        i == 0 ? 0.0f : 200.0f));
            m_World.PlaceInstance(i + 1, m_apCharacters.back().get());
            if (i > 0)
                m_apCharacters.back()->AddToLivingList();
        }
        CCharacterMessage::SwapFrameLists();
        CFxParticles::SetCurrent(CFxParticles::GetStatic());
        CFxParticles::GetStatic()->Clear();
        for (int i = 0; i < 60; ++i)
            Frame();
    }
    void Frame()
    {
        FlameScene().NextFrame();
        CFxManager::Get().SetFrameTime(kStreamFrame, false);
        float vNozzle[3] = {0.0f, 100.0f, 0.0f};
        const float vAim[3] = {1.0f, 0.0f, 0.0f};
        m_Stream.Emit(vNozzle, vAim, 1, 0);
        CFxParticles::GetStatic()->Update(kStreamFrame);
        CFxManager::Get().SetFrameTime(0.0f, false);
    }
    int BurnSprites() const
    {
        int n = 0;
        CFxParticles* pPool = CFxParticles::GetStatic();
        for (int32_t i = 0; i < pPool->GetCount(CFxParticles::e_ListSprites); ++i)
            n += pPool->GetSprite(i)->m_pfnUpdate == &UpdateFlameBurn ? 1 : 0;
        return n;
    }
    // The characters outlive the world that lists them (members go in reverse order).
    std::vector<std::unique_ptr<CStreamCharacter>> m_apCharacters;
    CKelvarWorld m_World{nullptr};
    SFxFlamethrower m_Stream;
};

SStreamScene& StreamScene()
{
    static SStreamScene s;
    return s;
}

void BM_FlamethrowerStream(benchmark::State& state)
{
    SStreamScene& s = StreamScene();
    for (auto _ : state)
        s.Frame();
    state.counters["burn_sprites"] = double(s.BurnSprites());
    state.SetItemsProcessed(int64_t(state.iterations()) * s.BurnSprites() * kStreamCharacters);
}
BENCHMARK(BM_FlamethrowerStream);

// Reference: the frame's swept-sphere tests (each live burn sprite against each listed character) in a
// plain loop.
void BM_PlainSweptSphereLoop(benchmark::State& state)
{
    SStreamScene& s = StreamScene();
    const int nSprites = s.BurnSprites();
    std::vector<SVec3> starts, ends;
    for (int i = 0; i < nSprites; ++i)
    {
        starts.emplace_back(85.0f + 70.0f * float(i), 50.0f, 0.0f);
        ends.emplace_back(105.0f + 70.0f * float(i), 50.0f, 0.0f);
    }
    int nContacts = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < nSprites; ++i)
            for (int c = 1; c <= kStreamCharacters; ++c)
            {
                const SVec3 base(100.0f * float(c), 0.0f, 200.0f);
                nContacts += SweptSphereCapsuleTest(starts[size_t(i)], ends[size_t(i)], 25.0f + 5.0f * float(i), base,
                                                    30.0f, 180.0f);
            }
        benchmark::DoNotOptimize(nContacts);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * nSprites * kStreamCharacters);
}
BENCHMARK(BM_PlainSweptSphereLoop);
} // namespace
