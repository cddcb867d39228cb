// Light volumes: LightsManager's per-frame queueing of 500 engine lights (kinds 0-3, every one in view 0)
// beside two plain loops over the same lights:
//  - BM_PlainVolumeRecordLoop, the reference of the goal (at most 2x): the records the queueing touches,
//    read and written by plain code: per light its test against view 0, then a draw command with its volume
//    payload and packed values, the same bytes from the same frame arena, linked at the head of its layer;
//  - BM_PlainLightLoop: the lights read and a 24-float record (matrix, colour, range) written per light
//    into a flat array, for comparison.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/device/Display.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/lights/LightVolumes.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/scene/world/EngineLight.h"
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
        if (MorvaEngine::GetLevelArena() == nullptr)
            MorvaEngine::CreateLevelArena(4u << 20);
        m_pDisplay = std::make_unique<CDisplay>();
        SDisplayCreateParams p;
        p.m_Desc.m_nWidth = 64;
        p.m_Desc.m_nHeight = 48;
        m_pDisplay->Create(p);
        m_pDisplay->m_pDevice->SetTraceEnabled(false);
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll();
        DynamicGeometry::Create(16 << 20, 1);
        ObjectListClear();
        LightsManager::DestroyInstance();
        m_pManager = LightsManager::GetInstance();
        ClearViews();
        const float c[3] = {0, 0, 0};
        SetViewSphere(0, c, 1e6f);
        for (int i = 0; i < kLights; ++i)
        {
            auto* pLight = new CMorvaBaseLight();
            pLight->m_nKind = i % 4; // kinds 0-3: spheres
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
        LightsManager::DestroyInstance();
        ObjectListClear();
        DynamicGeometry::Release();
    }
    void NextFrame()
    {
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
    static SLightScene s;
    return s;
}

void BM_QueueLightVolumes(benchmark::State& state)
{
    SLightScene& s = Scene();
    for (auto _ : state)
    {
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
            std::memset(pOut, 0, 16 * sizeof(float));
            pOut[0] = pOut[5] = pOut[10] = 1.2f * r;
            pOut[3] = aPosition[0];
            pOut[7] = aPosition[1];
            pOut[11] = aPosition[2];
            pOut[15] = 1.0f;
            for (int c = 0; c < 4; ++c)
                pOut[16 + c] = h >= 0.0f ? h * aColour[c] : -h * (1.0f - aColour[c]);
            pOut[20] = r;
            pOut += 24;
        }
        benchmark::DoNotOptimize(s.m_aRecords.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLights);
}
BENCHMARK(BM_PlainLightLoop);

// Reference of the goal: per light the view-0 test, then the same draw command, volume payload and packed
// values as the queueing writes, from the same frame arena, filled by plain stores and linked into its
// layer's chain.
void BM_PlainVolumeRecordLoop(benchmark::State& state)
{
    SLightScene& s = Scene();
    constexpr uint32_t kCommandBytes = (sizeof(DrawCommand) + 15u) & ~15u;
    constexpr uint32_t kVolumeBytes = offsetof(LightVolumes::SLightVolumeDraw, m_Record) +
                                      offsetof(LightVolumes::SLightVolumeRecord, m_fSpot);
    DrawCommand* apLayers[32] = {};
    const SRenderView& view0 = *GetRenderView(0);
    for (auto _ : state)
    {
        s.NextFrame();
        MorvaEngine::CMixedAllocator* pArena = MorvaEngine::GetFrameArena();
        for (int i = 0; i < kLights; ++i)
        {
            CMorvaBaseLight* pLight = LightsManager::GetEngineLight(i);
            const int32_t nKind = pLight->GetKind();
            const float fIntensity = pLight->GetIntensity();
            const float fRange = pLight->GetRange();
            if (!SphereTouchesView(view0, pLight->m_aPosition, fRange))
                continue;
            const int32_t nLayer = nKind == 0 ? (fIntensity >= 0.0f ? 14 : 15) : 11 + nKind;
            auto* p = static_cast<uint8_t*>(pArena->AllocRaw(kCommandBytes + kVolumeBytes, 16, 0, nullptr));
            auto* c = reinterpret_cast<DrawCommand*>(p);
            auto* v = reinterpret_cast<LightVolumes::SLightVolumeDraw*>(p + kCommandBytes);
            c->m_nKind = 2;
            c->m_nList = 8;
            c->m_nLayer = nLayer;
            c->m_fX = c->m_fY = c->m_fZ = 0.0f;
            c->m_fW = 1.0f;
            c->m_nViewMask = 1;
            c->m_pPayload = &v->m_Custom;
            c->m_pSortLink = nullptr;
            c->m_fDepthKey = 0.0f;
            c->m_pNext = apLayers[nLayer];
            apLayers[nLayer] = c;
            v->m_Custom.m_pfnExecute = nullptr;
            v->m_pfnCallback = nullptr;
            v->m_pStream = nullptr;
            v->m_nOffset = 0;
            v->m_nVertexCount = 100;
            v->m_nPrimitiveType = 1;
            v->m_bRefused = false;
            v->m_Node = SemanticValue{nullptr, LightVolumes::kRecordSemantic, &v->m_Record};
            LightVolumes::SLightVolumeRecord& r = v->m_Record;
            pLight->GetPosition(r.m_aPosition);
            r.m_fWorldScale = 1.2f * fRange;
            r.m_fRange = fRange;
            r.m_fVolume = pLight->GetVolumeParameter();
            float aColour[4];
            pLight->GetColor(aColour);
            LightVolumes::WeightColour(fIntensity, aColour, r.m_aWeighted);
            r.m_nId = i;
            r.m_anGBuffer[0] = r.m_anGBuffer[1] = r.m_anGBuffer[2] = -1;
            r.m_nValues = 0x1c0e00004007ull;
        }
        benchmark::DoNotOptimize(apLayers);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLights);
}
BENCHMARK(BM_PlainVolumeRecordLoop);
} // namespace
