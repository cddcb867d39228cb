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
#include "tests/engine/render/LitLevelScene.h"

#include <benchmark/benchmark.h>

namespace
{

void RunFrames(benchmark::State& state, uint32_t nChoice, bool bShadows)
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
