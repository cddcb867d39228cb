// Time of one lit level frame of the sample data on each render device, side by side in the same run: the
// crate on the menu level's walled floor, lit by main light 0, a point light and a spot light, through
// every pass of the frame (G-buffer, lights, composition, bloom, copies) at 1280 x 720, and the present
// (which waits for the frame on the OpenGL device, so each iteration is a whole frame). The memory device
// validates and records the lit passes without drawing them. No goal ratio: the figures let later work
// follow the devices. Wall time: the OpenGL device draws on its own thread. Needs ROOKFIELD_TEST_DATA (the
// data folder).
//
// The shadowed frame is the same scene with the three lights casting their shadows (the sun's cascade, the
// point light's paraboloid map and the spot light's map, each with its screen mask and blurs). The plain
// frame on the same device in the same run is its reference: the difference is what the shadows cost.
//
// Two curves on each device: the plain frame with 1 to 256 more crates standing on the floor (the instance
// count), and with 1 to 16 more point lights (the light count). Each should grow about linearly: a crate
// is a draw in the G-buffer pass, a light a volume in the light pass.
#include "tests/engine/render/LitLevelScene.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace
{

void RunFrames(benchmark::State& state, uint32_t nChoice, bool bShadows, int nMoreCrates = 0, int nMoreLights = 0)
{
    LitScene::CLitLevelScene scene;
    scene.m_nWidth = 1280;
    scene.m_nHeight = 720;
    std::string sError;
    if (!scene.Start(nChoice, &sError))
    {
        scene.Stop();
        state.SkipWithError(("the scene cannot be made: " + sError).c_str());
        return;
    }
    scene.m_pDisplay->m_pDevice->SetTraceEnabled(false);
    scene.SetSun(0.0f, -0.894427f, -0.447214f);
    const float aPoint[3] = {0.0f, 1.0f, -2.2f}, aSpot[3] = {-6.0f, 4.0f, -2.0f};
    const int32_t nPoint = LitScene::CLitLevelScene::AddLight(3, aPoint, 5.0f);
    const int32_t nSpot = LitScene::CLitLevelScene::AddLight(5, aSpot, 8.0f);
    // More point lights along the room, and more crates in rows on its floor, each crate's item and world
    // rows kept for the whole run.
    for (int i = 0; i < nMoreLights; ++i)
    {
        const float aAt[3] = {-6.0f + 12.0f * float(i % 4) / 3.0f, 1.5f, -4.0f + 2.0f * float(i / 4)};
        LitScene::CLitLevelScene::AddLight(3, aAt, 4.0f);
    }
    std::vector<RenderItem> aCrates(static_cast<size_t>(nMoreCrates));
    std::vector<std::array<float, 12>> aWorlds(static_cast<size_t>(nMoreCrates));
    for (int i = 0; i < nMoreCrates; ++i)
        aWorlds[size_t(i)] = {1, 0, 0, -7.5f + float(i % 16), 0, 1, 0, 1, 0, 0, 1, -7.5f + float(i / 16)};
    if (nMoreCrates)
        scene.m_fnSubmitMore = [&] {
            for (size_t i = 0; i < aCrates.size(); ++i)
            {
                RenderItem* pItem = &aCrates[i];
                RenderItem::Init(pItem);
                pItem->m_nInstanceId = -1;
                pItem->m_nMesh = scene.GetCrateMesh();
                pItem->m_pBoneMatrices = aWorlds[i].data();
                pItem->m_nBoneMatrixCount = 1;
                RenderItem::SSubmit q;
                q.m_pItem = pItem;
                q.m_fBoundsRadius = 2.0f;
                RenderItem::Submit(q);
            }
        };
    if (bShadows)
    {
        scene.EnableSunShadow(120.0f);
        scene.EnableShadow(nPoint, 1);
        scene.EnableShadow(nSpot, 2);
    }
    scene.DrawFrame(); // programs, storage and targets made before the timing
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.DrawFrame().data());
    state.SetItemsProcessed(int64_t(state.iterations()));
    scene.m_fnSubmitMore = nullptr;
    scene.Stop();
}

void BM_LevelFrameMemoryDevice(benchmark::State& state) { RunFrames(state, Gpu::e_DeviceMemory, false); }
BENCHMARK(BM_LevelFrameMemoryDevice)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShadowedLevelFrameMemoryDevice(benchmark::State& state) { RunFrames(state, Gpu::e_DeviceMemory, true); }
BENCHMARK(BM_ShadowedLevelFrameMemoryDevice)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LevelFrameOpenGLDevice(benchmark::State& state) { RunFrames(state, Gpu::e_DeviceOpenGL, false); }
BENCHMARK(BM_LevelFrameOpenGLDevice)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShadowedLevelFrameOpenGLDevice(benchmark::State& state) { RunFrames(state, Gpu::e_DeviceOpenGL, true); }
BENCHMARK(BM_ShadowedLevelFrameOpenGLDevice)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

void BM_LevelFrameByCratesMemoryDevice(benchmark::State& state)
{
    RunFrames(state, Gpu::e_DeviceMemory, false, int(state.range(0)), 0);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LevelFrameByCratesMemoryDevice)->Arg(1)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity(benchmark::oN);

void BM_LevelFrameByLightsMemoryDevice(benchmark::State& state)
{
    RunFrames(state, Gpu::e_DeviceMemory, false, 0, int(state.range(0)));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LevelFrameByLightsMemoryDevice)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity(benchmark::oN);

void BM_LevelFrameByCratesOpenGLDevice(benchmark::State& state)
{
    RunFrames(state, Gpu::e_DeviceOpenGL, false, int(state.range(0)), 0);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LevelFrameByCratesOpenGLDevice)->Arg(1)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity(benchmark::oN);

void BM_LevelFrameByLightsOpenGLDevice(benchmark::State& state)
{
    RunFrames(state, Gpu::e_DeviceOpenGL, false, 0, int(state.range(0)));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LevelFrameByLightsOpenGLDevice)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity(benchmark::oN);
