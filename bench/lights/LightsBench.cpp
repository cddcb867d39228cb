// Lights: each measured operation beside a plain loop over the same data (the reference).
//  - LightsManager::Update with 30 running intensity and colour tweens; goal: at most 2x the reference.
//  - CKelvarLightSystem::QueryLights over 2,000 static lights; goal: at least 1/2 the reference's speed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/lights/LightFile.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/render/lights/StaticLightSystem.h"
#include "engine/scene/world/EngineLight.h"

namespace
{
// ---- lights manager -----------------------------------------------------------------------------------

struct SManagerScene
{
    // The benchmark library can run a benchmark function several times while it settles the
    // iteration count, and each run builds a new scene, so the old object list and manager are
    // cleared before new ones are filled.
    SManagerScene()
    {
        // The destructor leaves the level arena in place, so a later scene finds it and makes
        // none.
        if (MorvaEngine::GetLevelArena() == nullptr)
            MorvaEngine::CreateLevelArena(4u << 20);
        ObjectListClear();
        LightsManager::DestroyInstance();
        pManager = LightsManager::GetInstance();
        pManager->CreateMainLights();
        for (int i = 0; i < 30; ++i)
        {
            auto* pLight = new CMorvaBaseLight();
            pLight->m_nKind = MorvaEngine::e_LightPointShadow;
            ids.push_back(ObjectListAdd(pLight, 0));
        }
    }
    // Tween records hold plain pointers to their lights, so the manager goes before the list is
    // cleared.
    ~SManagerScene()
    {
        LightsManager::DestroyInstance();
        ObjectListClear();
    }
    // Gives each light one intensity tween and one colour tween, the latter kept as three channel
    // records. The length of 1e9 against steps of 0.016 keeps them all running throughout:
    // reaching the end would take about 62 billion iterations.
    void StartTweens()
    {
        for (int id : ids)
        {
            pManager->StartIntensityTween(id, 5.0f, 1e9f);
            pManager->StartColourTween(id, 1.0f, 0.5f, 0.25f, 1e9f);
        }
    }
    LightsManager* pManager = nullptr;
    std::vector<int> ids;
};

void BM_LightsManagerUpdate30Tweens(benchmark::State& state)
{
    SManagerScene scene;
    scene.StartTweens();
    for (auto _ : state)
    {
        // The clock moves before the update, so each iteration has a new time to evaluate.
        AdvanceEngineTime(0.016);
        scene.pManager->Update();
    }
    benchmark::DoNotOptimize(LightsManager::GetEngineLight(scene.ids[0])->m_fIntensity);
}
BENCHMARK(BM_LightsManagerUpdate30Tweens);

// Reference: a plain loop over the same tween records and lights: the eased value of each running tween
// written into its light.
void BM_LightsManagerUpdateReference(benchmark::State& state)
{
    SManagerScene scene;
    scene.StartTweens();
    LightsManager* m = scene.pManager;
    float fNow = 0.0f;
    for (auto _ : state)
    {
        fNow += 0.016f;
        // Targets are used without a null or end test, so StartTweens must have filled every slot
        // first.
        for (int j = 0; j < LightsManager::kTweenCount; ++j)
        {
            const LightTween& i = m->m_aIntensityTweens[j];
            float t = (fNow - i.m_fStartTime) / (i.m_fEndTime - i.m_fStartTime);
            // Smoothstep easing, flat at both ends: t = 0.25 gives 0.0625 * 2.5 = 0.15625, and t =
            // 0.5 gives 0.5.
            float s = t * t * (3.0f - 2.0f * t);
            i.m_pTarget->m_fIntensity = (1.0f - s) * i.m_fFrom + s * i.m_fTo;
            // The red record's target serves all three channels, which relies on a colour tween's
            // records sharing one light.
            float* pColour = m->m_aColourTweens[j][0].m_pTarget->m_aColour;
            for (int c = 0; c < 3; ++c)
            {
                const LightTween& k = m->m_aColourTweens[j][c];
                t = (fNow - k.m_fStartTime) / (k.m_fEndTime - k.m_fStartTime);
                s = t * t * (3.0f - 2.0f * t);
                pColour[c] = (1.0f - s) * k.m_fFrom + s * k.m_fTo;
            }
            pColour[3] = 0.0f;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LightsManagerUpdateReference);

// ---- static light query -------------------------------------------------------------------------------

constexpr int kStaticLights = 2000;

// Spreads the lights by fixed arithmetic, so both query benchmarks get identical data. Light 30
// lands at (1100, 300, 5900) with range 400. The pattern repeats after 1,000 lights: i and i +
// 1000 share position and range and differ only in their id.
std::vector<SLightFileRecord> StaticLights()
{
    std::vector<SLightFileRecord> lights(kStaticLights);
    for (int i = 0; i < kStaticLights; ++i)
    {
        SLightFileRecord& r = lights[size_t(i)];
        r.m_nInstanceId = uint32_t(i);
        r.m_aPosition[0] = float((i * 37) % 1000) * 10.0f;
        r.m_aPosition[1] = float((i * 11) % 50) * 10.0f;
        r.m_aPosition[2] = float((i * 53) % 1000) * 10.0f;
        r.m_fRange = 400.0f + float(i % 5) * 100.0f;
    }
    return lights;
}

void BM_StaticLightQuery(benchmark::State& state)
{
    // The process id in the name keeps benchmark processes running at the same time from sharing a
    // file. The loader takes this path without the extension.
    const std::string level =
        (std::filesystem::temp_directory_path() / ("bench_lights_" + std::to_string(::getpid()))).string();
    const std::vector<SLightFileRecord> lights = StaticLights();
    WriteLightFile((level + ".lit").c_str(), lights.data(), uint32_t(lights.size()));
    CKelvarLightSystem* pSystem = LoadLevelLightSystem(level.c_str());
    std::filesystem::remove(level + ".lit");
    float c[3] = {5000.0f, 100.0f, 5000.0f};
    for (auto _ : state)
    {
        // Moves the centre along x and wraps it below 10000, as from 9947 to 44, so successive
        // queries meet different lights. The reference steps through the same centres.
        c[0] = std::fmod(c[0] + 97.0f, 10000.0f);
        // Taken inside the loop, so the cost of getting a set counts as part of each query.
        SInstanceLights* pSet = pSystem->NextInstanceLights();
        benchmark::DoNotOptimize(pSystem->QueryLights(pSet, c, 50.0f, 4, 3));
    }
    CloseLevelLightSystem();
}
BENCHMARK(BM_StaticLightQuery);

// Reference: one plain distance test per light over the same lights.
void BM_StaticLightQueryReference(benchmark::State& state)
{
    const std::vector<SLightFileRecord> lights = StaticLights();
    float c[3] = {5000.0f, 100.0f, 5000.0f};
    for (auto _ : state)
    {
        c[0] = std::fmod(c[0] + 97.0f, 10000.0f);
        int nNear = 0;
        for (const SLightFileRecord& r : lights)
        {
            const float dx = r.m_aPosition[0] - c[0], dy = r.m_aPosition[1] - c[1], dz = r.m_aPosition[2] - c[2];
            // Two spheres overlap when their centres are closer than the sum of their radii: a
            // light of range 400 counts below a distance of 450, not at it. The comparison adds 0
            // or 1, so the count needs no branch.
            nNear += std::sqrt(dx * dx + dy * dy + dz * dz) < r.m_fRange + 50.0f;
        }
        benchmark::DoNotOptimize(nNear);
    }
}
BENCHMARK(BM_StaticLightQueryReference);
} // namespace
