// Light volumes: LightsManager's per-frame queueing of 500 engine lights beside a plain loop that reads the
// same lights and writes a record per light (the reference). Goal: at most 2x the reference.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/foundation/LightInstanceList.h"
#include "engine/foundation/MixedAllocator.h"
#include "engine/render/Display.h"
#include "engine/render/DrawList.h"
#include "engine/render/DynamicGeometry.h"
#include "engine/render/GameSemantics.h"
#include "engine/render/LightVolumes.h"
#include "engine/render/LightsManager.h"
#include "engine/render/RenderViews.h"
#include "engine/scene/EngineLight.h"
#include "platform/render/GpuDevice.h"

namespace
{
constexpr int kLights = 500;

struct SLightScene
{
    SLightScene()
    {
        MorvaEngine::CreateMainArena(8u << 20);
        MorvaEngine::CreateFrameArena(8u << 20, 1);
        // Made only when there is none yet, unlike the two arenas above.
        if (MorvaEngine::GetLevelArena() == nullptr)
            MorvaEngine::CreateLevelArena(4u << 20);
        m_pDisplay = std::make_unique<CDisplay>();
        SDisplayCreateParams p;
        p.m_Desc.m_nWidth = 64;
        p.m_Desc.m_nHeight = 48;
        m_pDisplay->Create(p);
        m_pDisplay->m_pDevice->SetTraceEnabled(false);
        // A negative base means that the semantics are not registered yet.
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll();
        DynamicGeometry::Create(16 << 20, 1);
        ObjectListClear();
        // Drops any manager left from before, so that the new one starts with the emptied object
        // list.
        LightsManager::DestroyInstance();
        m_pManager = LightsManager::GetInstance();
        ClearViews();
        const float c[3] = {0, 0, 0};
        // Far larger than the lights need: the last one, at x = 499 with a range of 599, reaches
        // 1098.
        SetViewSphere(0, c, 1e6f);
        for (int i = 0; i < kLights; ++i)
        {
            auto* pLight = new CMorvaBaseLight();
            pLight->m_nKind = i % 4; // kinds 0-3: spheres
            // Every seventh light from 0 is negative: 72 of the 500, so both signs of intensity
            // are exercised.
            pLight->m_fIntensity = (i % 7 == 0) ? -1.0f : 1.0f;
            pLight->m_fRange = 100.0f + float(i);
            pLight->m_aPosition[0] = float(i);
            pLight->m_aColour[0] = 1.0f;
            pLight->m_aColour[1] = 0.5f;
            ObjectListAdd(pLight, 0);
        }
        m_aRecords.resize(kLights * 24);
    }
    ~SLightScene()
    {
        // The manager goes before the lights it reads. The display is a member, so it is destroyed
        // after this body and still exists while the dynamic geometry is released.
        LightsManager::DestroyInstance();
        ObjectListClear();
        DynamicGeometry::Release();
    }
    void NextFrame()
    {
        // Ends the previous frame, moves the draw list on and empties the frame arena before the
        // new frame opens; without the reset, the arena's allocations would add up over the
        // iterations.
        DynamicGeometry::EndFrame();
        DrawList::Get()->NextFrame();
        MorvaEngine::GetFrameArena()->Reset();
        DynamicGeometry::BeginFrame();
        LightVolumes::BeginFrame(m_pManager);
    }
    std::unique_ptr<CDisplay> m_pDisplay;
    LightsManager* m_pManager = nullptr;
    std::vector<float> m_aRecords;
};

SLightScene& Scene()
{
    // One scene for both benchmarks, since the arenas and the manager it sets up are global. Both
    // fetch it before their timed loop, so its construction is not measured.
    static SLightScene s;
    return s;
}

void BM_QueueLightVolumes(benchmark::State& state)
{
    SLightScene& s = Scene();
    for (auto _ : state)
    {
        // The frame turnover is timed along with the queueing.
        s.NextFrame();
        LightVolumes::QueueLightVolumes(s.m_pManager);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLights);
}
BENCHMARK(BM_QueueLightVolumes);

// Reference: the same lights read and a 24-float record (matrix, position, colour, range) written each.
void BM_PlainLightLoop(benchmark::State& state)
{
    SLightScene& s = Scene();
    for (auto _ : state)
    {
        float* pOut = s.m_aRecords.data();
        for (int i = 0; i < kLights; ++i)
        {
            CMorvaBaseLight* pLight = LightsManager::GetEngineLight(i);
            float aPosition[4], aColour[4];
            pLight->GetPosition(aPosition);
            pLight->GetColor(aColour);
            const float r = pLight->GetRange(), h = 0.5f * pLight->GetIntensity();
            // Clears only the matrix. The scale goes on the diagonal and the position in the last
            // element of each row; light 0, with a range of 100, gets a scale of 120.
            std::memset(pOut, 0, 16 * sizeof(float));
            pOut[0] = pOut[5] = pOut[10] = 1.2f * r;
            pOut[3] = aPosition[0];
            pOut[7] = aPosition[1];
            pOut[11] = aPosition[2];
            pOut[15] = 1.0f;
            // A negative light writes the complement of its colour. With colour 1, 0.5 in the
            // first two channels, intensity 1 gives 0.5, 0.25 and intensity -1 gives 0, 0.25.
            for (int c = 0; c < 4; ++c)
                pOut[16 + c] = h >= 0.0f ? h * aColour[c] : -h * (1.0f - aColour[c]);
            pOut[20] = r;
            pOut += 24;
        }
        // Together with the clobber below, makes the compiler treat the records as read, so the
        // writes cannot be dropped.
        benchmark::DoNotOptimize(s.m_aRecords.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLights);
}
BENCHMARK(BM_PlainLightLoop);
} // namespace
