#pragma once
// A 320 x 240 headless display on the memory device with the frame modules: a single-buffer frame arena
// of 1 MiB, the rasterizer, the draw lists and a dynamic geometry ring of 64 KiB. Recording callbacks
// note which dynamic draws ran, by the tag stored in their parameter pointer.
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/EngineExtensions/EffectInstall.h"
#include "engine/render/device/DeviceContextTable.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/device/Display.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/frame/handoff/FrameHandoff.h"
#include "engine/render/frame/views/KelvarRasterizer.h"
#include "engine/render/frame/views/RenderMatrix.h"
#include "engine/render/frame/views/Viewports.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/RenderRecord.h"
#include "platform/process/DebugOutput.h"
#include "platform/render/GpuDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace FrameTest
{
// Tags of the dynamic draws whose callback ran, in order (any thread).
inline std::mutex g_Lock;
inline std::vector<intptr_t> g_aRan;

inline int RecordTag(MorvaEngine::SDrawItem* pCtx)
{
    const auto* rec = static_cast<const RenderRecord*>(pCtx->m_pData);
    std::lock_guard<std::mutex> lock(g_Lock);
    g_aRan.push_back(reinterpret_cast<intptr_t>(rec->m_pSemantics));
    return 0;
}
// One pass that draws.
inline int DrawOnce(MorvaEngine::SDrawItem* pCtx) { return pCtx->m_nPass == 0 ? (RecordTag(pCtx), 1) : 0; }

inline std::vector<intptr_t> TakeRan()
{
    std::lock_guard<std::mutex> lock(g_Lock);
    std::vector<intptr_t> v;
    v.swap(g_aRan);
    return v;
}

inline void ProjectionIdentity(int32_t, int32_t, float* p)
{
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        p[i] = id[i];
}
inline float Fov90(int32_t) { return 90.0f; }

// The projection a draw ran with (the render matrix set's, column-vector form), noted by RecordProjection
// under g_Lock; zero until a draw notes it.
inline float g_aDrawnProjection[16] = {};
inline int RecordProjection(MorvaEngine::SDrawItem*)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    GetProjectionMatrix(g_aDrawnProjection);
    return 0;
}
inline std::vector<float> TakeDrawnProjection()
{
    std::lock_guard<std::mutex> lock(g_Lock);
    std::vector<float> v(std::begin(g_aDrawnProjection), std::end(g_aDrawnProjection));
    std::fill(std::begin(g_aDrawnProjection), std::end(g_aDrawnProjection), 0.0f);
    return v;
}
// A row-major matrix in the render matrix set's form.
inline std::vector<float> Transposed(const float* p16)
{
    std::vector<float> v(16);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            v[size_t(c * 4 + r)] = p16[r * 4 + c];
    return v;
}
// The views take their projections from the camera slots, in perspective (the field of view is in the
// projection); slot 0's camera holds its place with a fixed motion, so the camera update runs it.
// CKelvarCamera::ResetAll and SetViewProjectionSource(nullptr) undo it.
inline void UseCameraSlotProjections()
{
    SetViewProjectionSource(nullptr);
    CKelvarCamera::ResetAll();
    CKelvarRasterizer::Get()->m_nMode = 1;
    const float aEye[3] = {0.0f, 2.0f, -10.0f};
    CKelvarCamera::SetFixeMotion(0, aEye);
}
// Camera slot 0 turned to the field of view by the game's camera update; view 0's projection as the slot
// gives it now, in the render matrix set's form.
inline std::vector<float> TurnCameraFov(float fDegrees)
{
    CKelvarCamera::SetFov(0, fDegrees);
    CKelvarCamera::UpdateAll(1.0f / 30.0f);
    float p[16];
    GetViewProjection(0, 1, p);
    return Transposed(p);
}
} // namespace FrameTest

class FrameFixture : public ::testing::Test
{
protected:
    std::unique_ptr<CDisplay> m_pDisplay;

    void SetUp() override { Start(1, 1); }
    void TearDown() override { Stop(); }

    uint32_t m_nMaxFeatureLevel = 0; // the device's feature-level cap of the next Start (0: none)
    bool m_bFailDeferredContexts = false; // the next Start's device refuses deferred contexts

    void Start(int32_t nSlots, uint32_t nArenaBuffers)
    {
        RegisterEffectShaders(); // as start-up does, before any shader loads
        Gpu::ResetDeviceTestHooks();
        Gpu::DeviceTestHooks().m_nMaxFeatureLevel = m_nMaxFeatureLevel;
        Gpu::DeviceTestHooks().m_bFailDeferredContexts = m_bFailDeferredContexts;
        ASSERT_TRUE(MorvaEngine::CreateMainArena(8u << 20));
        ASSERT_TRUE(MorvaEngine::CreateFrameArena(1u << 20, nArenaBuffers));
        m_pDisplay = std::make_unique<CDisplay>();
        SDisplayCreateParams p;
        p.m_Desc.m_nWidth = 320;
        p.m_Desc.m_nHeight = 240;
        ASSERT_EQ(0, m_pDisplay->Create(p));
        m_pDisplay->m_pDevice->SetTraceEnabled(true); // the tests read what the frames drew
        ASSERT_TRUE(CreateAllSamplerStates());
        ASSERT_TRUE(CreateAllBlendStates());
        ASSERT_TRUE(CreateAllDepthStencilStates());
        ASSERT_TRUE(CreateAllRasterizerStates());
        ResetDeviceLayer();
        InitDeviceState();
        ViewportReset();
        SViewProjectionSource src{&FrameTest::ProjectionIdentity, &FrameTest::Fov90};
        SetViewProjectionSource(&src);
        CKelvarRasterizer::Create(512, 51200);
        ASSERT_TRUE(DynamicGeometry::Create(64 * 1024, nSlots));
        DrawList::EnableLock();
        SetMultiThreadedRendering(nSlots > 1);
        ResetFirstFrameDrawn();
        FrameTest::TakeRan();
    }

    void Stop()
    {
        DynamicGeometry::Release();
        CKelvarRasterizer::Destroy();
        SetViewProjectionSource(nullptr);
        SetMultiThreadedRendering(false);
        ReleaseAllStateObjects();
        m_pDisplay.reset();
        Gpu::ResetDeviceTestHooks();
    }

    Gpu::IDevice* Dev() { return m_pDisplay->m_pDevice; }

    // A dynamic draw command whose callback records the tag.
    static DrawCommand* Tagged(int32_t nList, int32_t nLayer, intptr_t nTag, float z = 0.0f,
                               MorvaEngine::MaterialDrawFunction pfn = &FrameTest::RecordTag)
    {
        DrawCommand* c = NewDrawCommand(1, nList, nLayer);
        if (!c)
            return nullptr;
        auto* d = static_cast<DynamicDraw*>(c->m_pPayload);
        d->m_pfnCallback = pfn;
        d->m_pParameters = reinterpret_cast<SemanticValue*>(nTag);
        c->m_fZ = z;
        return c;
    }

    std::vector<std::string> TraceCalls()
    {
        std::vector<std::string> v;
        for (const Gpu::STraceRecord& r : Dev()->GetTrace())
            v.push_back(r.m_sCall);
        return v;
    }
};

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/ZorvFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace FrameTest
{
// Runs the code with the program log open on "Log.txt" of a fresh folder; returns what it wrote.
template <typename F>
std::string CaptureLog(F&& run)
{
    static CZorvFile s_logFile; // the log keeps a pointer to its file object
    static int s_nRun = 0;
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("frame_log_" + std::to_string(getpid()) + "_" + std::to_string(++s_nRun));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    SetDatedLogging(false);
    OpenLog(&s_logFile);
    run();
    CloseLog();
    SetDatedLogging(true);
    std::ifstream in(dir / "Log.txt");
    std::stringstream s;
    s << in.rdbuf();
    std::filesystem::current_path(previous);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return s.str();
}
} // namespace FrameTest
