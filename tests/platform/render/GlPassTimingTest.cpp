// The OpenGL device timed pass by pass: with the timing hook set, each change of the immediate context's
// label path reports the time of the path that was open, in order, and the presented frame's read-back is
// reported on its own; without the hook, and on the memory device, nothing is reported.
#include "platform/render/GpuDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

using namespace Gpu;

namespace
{

struct SPassReports
{
    std::mutex m_Mutex;
    std::vector<std::string> m_aLabels;
    bool m_bNegative = false;

    static void OnPass(void* pUser, const char* sLabels, double fSeconds)
    {
        auto* p = static_cast<SPassReports*>(pUser);
        std::lock_guard<std::mutex> lock(p->m_Mutex);
        p->m_aLabels.emplace_back(sLabels);
        p->m_bNegative = p->m_bNegative || fSeconds < 0.0;
    }
    std::vector<std::string> Labels()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_aLabels;
    }
};

class GlPassTimingTest : public ::testing::TestWithParam<uint32_t>
{
protected:
    void SetUp() override
    {
        ResetDeviceTestHooks();
        SetDeviceChoice(GetParam());
        SSwapChainDesc d;
        d.m_nWidth = 32;
        d.m_nHeight = 16;
        const HResult hr =
            CreateDeviceAndSwapChain(e_DriverHardware, 0, nullptr, 0, &d, &m_pChain, &m_pDevice, nullptr, &m_pContext);
        SetDeviceChoice(e_DeviceMemory);
        if (hr != e_Ok && GetParam() == e_DeviceOpenGL && std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
            GTEST_SKIP() << "no OpenGL device on this machine: " << LastDeviceChoiceReport().m_sFallbackReason;
        ASSERT_EQ(e_Ok, hr) << LastDeviceChoiceReport().m_sFallbackReason;
        ITexture2D* pBack = nullptr;
        ASSERT_EQ(e_Ok, m_pChain->GetBuffer(0, &pBack));
        ASSERT_EQ(e_Ok, m_pDevice->CreateRenderTargetView(pBack, nullptr, &m_pBackView));
        pBack->Release();
    }
    void TearDown() override
    {
        SafeRelease(m_pBackView);
        SafeRelease(m_pChain);
        SafeRelease(m_pContext);
        SafeRelease(m_pDevice);
        ResetDeviceTestHooks();
    }
    // Two passes, the second with a pass inside, each clearing the back buffer; then the present.
    void Frame()
    {
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        m_pContext->BeginEvent("Sky");
        m_pContext->ClearRenderTargetView(m_pBackView, grey);
        m_pContext->EndEvent();
        m_pContext->BeginEvent("Lights");
        m_pContext->BeginEvent("Sun");
        m_pContext->ClearRenderTargetView(m_pBackView, grey);
        m_pContext->EndEvent();
        m_pContext->EndEvent();
        ASSERT_EQ(e_Ok, m_pChain->Present(0, 0));
    }

    IDevice* m_pDevice = nullptr;
    IContext* m_pContext = nullptr;
    ISwapChain* m_pChain = nullptr;
    IRenderTargetView* m_pBackView = nullptr;
};

TEST_P(GlPassTimingTest, EachLabelChangeReportsThePathThatWasOpen)
{
    SPassReports reports;
    Frame(); // untimed
    DeviceTestHooks().m_pfnPassTimed = &SPassReports::OnPass;
    DeviceTestHooks().m_pPassTimedUser = &reports;
    Frame();
    Frame();
    DeviceTestHooks().m_pfnPassTimed = nullptr;
    Frame(); // untimed again
    if (GetParam() == e_DeviceMemory)
    {
        EXPECT_TRUE(reports.Labels().empty()); // it draws on the calling thread: nothing to wait for
        return;
    }
    // The first change opens the timing; from then on each change closes the path open before it.
    const std::vector<std::string> aFrame = {"", "Sky", "", "Lights", "Lights/Sun", "Lights", "", kPassPresent};
    std::vector<std::string> aExpected(aFrame.begin() + 1, aFrame.end());
    aExpected.insert(aExpected.end(), aFrame.begin(), aFrame.end());
    EXPECT_EQ(aExpected, reports.Labels());
    EXPECT_FALSE(reports.m_bNegative);
    // The frames still reach the presented image.
    ASSERT_FALSE(m_pChain->GetFrameImage().empty());
    const uint32_t nTexel = m_pChain->GetFrameImage()[0];
    EXPECT_NEAR(double(nTexel & 0xFFu), 127.5, 0.5);
    EXPECT_EQ(0xFFu, nTexel >> 24);
}

INSTANTIATE_TEST_SUITE_P(Devices, GlPassTimingTest, ::testing::Values(uint32_t(e_DeviceOpenGL), uint32_t(e_DeviceMemory)),
                         [](const ::testing::TestParamInfo<uint32_t>& i) {
                             return i.param == e_DeviceOpenGL ? std::string("OpenGL") : std::string("Memory");
                         });

} // namespace
