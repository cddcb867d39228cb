/*
 * Gives each render test a 64 by 48 display of its own, with arenas, state rows and a current
 * device record, and takes them down afterwards. SetUp builds in order of need: shaders and debug
 * sink, arenas, display, then the state rows and the device layer's first record. Debug text
 * travels through Sink into a list on the fixture object, which DebugSaid searches, while
 * DeviceSaid searches the messages held by the device. A derived fixture that overrides SetUp or
 * TearDown has to call these versions too.
 */
#pragma once
// A headless display on the memory device, with the arenas and state rows the device layer needs.
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/EngineExtensions/EffectInstall.h"
#include "engine/render/device/DeviceContextTable.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/device/Display.h"
#include "platform/process/DebugOutput.h"
#include "platform/render/GpuDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class RenderFixture : public ::testing::Test
{
protected:
    std::unique_ptr<CDisplay> m_pDisplay;
    std::vector<std::string> m_aDebugLines;

    static void Sink(const char* pText, void* pUser)
    {
        static_cast<RenderFixture*>(pUser)->m_aDebugLines.emplace_back(pText);
    }

    void SetUp() override
    {
        RegisterEffectShaders(); // as start-up does, before any shader loads
        Gpu::ResetDeviceTestHooks();
        // The sink keeps a raw pointer to this fixture, so TearDown must clear it before the
        // object dies.
        SetDebugOutputSink(&Sink, this);
        ASSERT_TRUE(MorvaEngine::CreateMainArena(8u << 20));
        ASSERT_TRUE(MorvaEngine::CreateFrameArena(1u << 20, 1));
        m_pDisplay = std::make_unique<CDisplay>();
        ASSERT_EQ(0, m_pDisplay->Create(Params(64, 48)));
        Dev()->SetTraceEnabled(true); // the tests read what the frames drew
        ASSERT_TRUE(CreateAllSamplerStates());
        ASSERT_TRUE(CreateAllBlendStates());
        ASSERT_TRUE(CreateAllDepthStencilStates());
        ASSERT_TRUE(CreateAllRasterizerStates());
        ResetDeviceLayer();
        // Needs the display first: without one, target 0 of the record stays null.
        InitDeviceState();
    }
    void TearDown() override
    {
        // State objects go before the display whose device made them; the sink outlives both and
        // still catches text from the shutdown.
        ReleaseAllStateObjects();
        m_pDisplay.reset();
        SetDebugOutputSink(nullptr, nullptr);
        Gpu::ResetDeviceTestHooks();
    }

    static SDisplayCreateParams Params(uint32_t w, uint32_t h)
    {
        SDisplayCreateParams p;
        p.m_Desc.m_nWidth = w;
        p.m_Desc.m_nHeight = h;
        return p;
    }
    Gpu::IContext* Ctx() { return m_pDisplay->GetContext(); }
    Gpu::IDevice* Dev() { return m_pDisplay->m_pDevice; }
    uint64_t Calls(uint32_t call) { return Ctx()->GetCallCount(call); }
    bool DebugSaid(const char* part) const
    {
        for (const std::string& s : m_aDebugLines)
            if (s.find(part) != std::string::npos)
                return true;
        return false;
    }
    bool DeviceSaid(const char* part)
    {
        for (const Gpu::SDeviceMessage& m : Dev()->GetMessages())
            if (m.m_sText.find(part) != std::string::npos)
                return true;
        return false;
    }
    // A render target with a debug name, released by the caller.
    Gpu::IRenderTargetView* Target(const char* name, uint32_t w = 16, uint32_t h = 16)
    {
        Gpu::STexture2DDesc t;
        t.m_nWidth = w;
        t.m_nHeight = h;
        t.m_nFormat = Gpu::e_FormatR8G8B8A8Unorm;
        t.m_nBindFlags = Gpu::e_BindRenderTarget | Gpu::e_BindShaderResource;
        Gpu::ITexture2D* tex = nullptr;
        EXPECT_EQ(Gpu::e_Ok, Dev()->CreateTexture2D(t, nullptr, &tex));
        tex->SetDebugName(name);
        Gpu::IRenderTargetView* v = nullptr;
        EXPECT_EQ(Gpu::e_Ok, Dev()->CreateRenderTargetView(tex, nullptr, &v));
        // The view holds its own reference to the texture, so one Release of the view by the
        // caller frees both.
        tex->Release();
        return v;
    }
};
