// The render devices in a steady frame: once a draw and a deferred context's command list have run once,
// drawing the same again makes no heap allocation on the drawing thread; on the OpenGL device too, whose
// draws, buffer writes, presents and read-backs go to its context thread. A counting operator new
// (support/CountingOperatorNew.h, this test binary's) counts the allocations of the thread that turns it on.
#include "platform/render/GpuDevice.h"
#include "platform/render/ShaderBlob.h"
#include "support/CountingOperatorNew.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
using testalloc::AllocationsDuring;
using namespace Gpu;

class MemoryDeviceAllocationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetDeviceTestHooks();
        SetDeviceChoice(m_nDevice);
        SSwapChainDesc d;
        d.m_nWidth = 64;
        d.m_nHeight = 32;
        const uint32_t levels[] = {e_FeatureLevel11_0};
        const HResult hr = CreateDeviceAndSwapChain(e_DriverHardware, 0, levels, 1, &d, &m_pChain, &m_pDevice,
                                                    nullptr, &m_pContext);
        SetDeviceChoice(e_DeviceMemory);
        if (hr != e_Ok && m_nDevice == e_DeviceOpenGL && std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
            GTEST_SKIP() << "no OpenGL device on this machine: " << LastDeviceChoiceReport().m_sFallbackReason;
        ASSERT_EQ(e_Ok, hr) << LastDeviceChoiceReport().m_sFallbackReason;
        m_pDevice->SetTraceEnabled(false); // as the game runs: tracing is for tests that read it
    }
    void TearDown() override
    {
        SafeRelease(m_pChain);
        SafeRelease(m_pContext);
        SafeRelease(m_pDevice);
        ResetDeviceTestHooks();
    }
    template <class T>
    T* Shader(const char* szProgram, bool bVertex)
    {
        SShaderBlobInfo info;
        info.m_bVertex = bVertex;
        info.m_sProgram = szProgram;
        if (const char* sGlsl = BuiltInGlslSource(szProgram, bVertex))
            info.m_sGlsl = sGlsl; // what the OpenGL device draws
        info.m_aInputs.resize(1);
        info.m_aInputs[0].m_sName = "POSITION";
        const std::vector<uint8_t> blob = WriteShaderBlob(info);
        T* p = nullptr;
        if constexpr (std::is_same_v<T, IVertexShader>)
            EXPECT_EQ(e_Ok, m_pDevice->CreateVertexShader(blob.data(), blob.size(), &p));
        else
            EXPECT_EQ(e_Ok, m_pDevice->CreatePixelShader(blob.data(), blob.size(), &p));
        return p;
    }
    // The red channel of the 16 x 16 target's texel (x, y).
    float Texel(ITexture2D* pTarget, int x, int y)
    {
        STexture2DDesc sd = pTarget->GetDesc();
        sd.m_nUsage = e_UsageStaging;
        sd.m_nBindFlags = 0;
        sd.m_nCpuAccess = e_CpuAccessRead;
        ITexture2D* pStaging = nullptr;
        EXPECT_EQ(e_Ok, m_pDevice->CreateTexture2D(sd, nullptr, &pStaging));
        m_pContext->CopyResource(pStaging, pTarget);
        SMapped m;
        EXPECT_EQ(e_Ok, m_pContext->Map(pStaging, 0, e_MapRead, 0, &m));
        const float f = static_cast<const float*>(m.m_pData)[size_t(y) * (m.m_nRowPitch / 4) + size_t(x)];
        m_pContext->Unmap(pStaging, 0);
        pStaging->Release();
        return f;
    }

    // Frames of two additive draws of a quad over the left half of a 16 x 16 target, the pixel colour
    // (one) written each frame into a dynamic constant buffer, then a present: the first frame grows what
    // it needs, the next ones allocate nothing on the drawing thread.
    void CheckSteadyFramesAllocateNothing();

    uint32_t m_nDevice = e_DeviceMemory;
    IDevice* m_pDevice = nullptr;
    IContext* m_pContext = nullptr;
    ISwapChain* m_pChain = nullptr;
};

class GlDeviceAllocationTest : public MemoryDeviceAllocationTest
{
protected:
    GlDeviceAllocationTest() { m_nDevice = e_DeviceOpenGL; }
};

// A depth-tested quad drawn additively into a 16 x 16 target: each draw adds one to the pixels it covers.
void MemoryDeviceAllocationTest::CheckSteadyFramesAllocateNothing()
{
    STexture2DDesc td;
    td.m_nWidth = td.m_nHeight = 16;
    td.m_nFormat = e_FormatR32Float;
    td.m_nBindFlags = e_BindRenderTarget | e_BindShaderResource;
    ITexture2D* pTarget = nullptr;
    ASSERT_EQ(e_Ok, m_pDevice->CreateTexture2D(td, nullptr, &pTarget));
    IRenderTargetView* pRtv = nullptr;
    ASSERT_EQ(e_Ok, m_pDevice->CreateRenderTargetView(pTarget, nullptr, &pRtv));
    td.m_nFormat = e_FormatD24UnormS8Uint;
    td.m_nBindFlags = e_BindDepthStencil;
    ITexture2D* pDepth = nullptr;
    ASSERT_EQ(e_Ok, m_pDevice->CreateTexture2D(td, nullptr, &pDepth));
    IDepthStencilView* pDsv = nullptr;
    ASSERT_EQ(e_Ok, m_pDevice->CreateDepthStencilView(pDepth, nullptr, &pDsv));
    SDepthStencilDesc dd;
    dd.m_bDepthEnable = true;
    dd.m_nDepthFunc = e_CmpAlways;
    IDepthStencilState* pDs = nullptr;
    ASSERT_EQ(e_Ok, m_pDevice->CreateDepthStencilState(dd, &pDs));
    SBlendDesc bd;
    bd.m_aTargets[0].m_bEnable = true;
    bd.m_aTargets[0].m_nSrc = bd.m_aTargets[0].m_nDest = e_BlendOne;
    IBlendState* pAdd = nullptr;
    ASSERT_EQ(e_Ok, m_pDevice->CreateBlendState(bd, &pAdd));
    SRasterizerDesc rs;
    rs.m_nCull = e_CullNone;
    IRasterizerState* pRs = nullptr;
    ASSERT_EQ(e_Ok, m_pDevice->CreateRasterizerState(rs, &pRs));

    IVertexShader* pVs = Shader<IVertexShader>("CopyShader", true);
    IPixelShader* pPs = Shader<IPixelShader>("FlatShader", false);
    SShaderBlobInfo info;
    info.m_bVertex = true;
    info.m_aInputs.resize(1);
    info.m_aInputs[0].m_sName = "POSITION";
    const std::vector<uint8_t> blob = WriteShaderBlob(info);
    SInputElementDesc el{"POSITION", 0, e_FormatR32G32B32A32Float, 0, 0, e_PerVertex, 0};
    IInputLayout* pLayout = nullptr;
    ASSERT_EQ(e_Ok, m_pDevice->CreateInputLayout(&el, 1, blob.data(), blob.size(), &pLayout));
    // Two triangles covering the left half of the target.
    const float aQuad[] = {-1, 1, 0.5f, 1, 0, 1, 0.5f, 1, -1, -1, 0.5f, 1, 0, 1, 0.5f, 1, 0, -1, 0.5f, 1, -1, -1, 0.5f, 1};
    SBufferDesc vd;
    vd.m_nByteWidth = sizeof aQuad;
    vd.m_nBindFlags = e_BindVertexBuffer;
    SSubresourceData init{aQuad, 0, 0};
    IBuffer* pVb = nullptr;
    ASSERT_EQ(e_Ok, m_pDevice->CreateBuffer(vd, &init, &pVb));
    SBufferDesc cd;
    cd.m_nByteWidth = 16;
    cd.m_nUsage = e_UsageDynamic;
    cd.m_nBindFlags = e_BindConstantBuffer;
    cd.m_nCpuAccess = e_CpuAccessWrite;
    IBuffer* pColour = nullptr;
    ASSERT_EQ(e_Ok, m_pDevice->CreateBuffer(cd, nullptr, &pColour));

    const float aZero[4] = {0, 0, 0, 0};
    m_pContext->ClearRenderTargetView(pRtv, aZero);
    SViewport vp;
    vp.m_fWidth = vp.m_fHeight = 16;
    const uint32_t nStride = 16, nOffset = 0;
    auto draw = [&] {
        m_pContext->OMSetRenderTargets(1, &pRtv, pDsv);
        m_pContext->OMSetDepthStencilState(pDs, 0);
        m_pContext->OMSetBlendState(pAdd, nullptr, 0xFFFFFFFF);
        m_pContext->RSSetState(pRs);
        m_pContext->RSSetViewports(1, &vp);
        m_pContext->IASetVertexBuffers(0, 1, &pVb, &nStride, &nOffset);
        m_pContext->IASetInputLayout(pLayout);
        m_pContext->IASetPrimitiveTopology(e_TopologyTriangleList);
        m_pContext->VSSetShader(pVs);
        m_pContext->PSSetShader(pPs);
        SMapped m;
        ASSERT_EQ(e_Ok, m_pContext->Map(pColour, 0, e_MapWriteDiscard, 0, &m));
        const float aOne[4] = {1, 1, 1, 1};
        std::memcpy(m.m_pData, aOne, sizeof aOne);
        m_pContext->Unmap(pColour, 0);
        m_pContext->PSSetConstantBuffers(0, 1, &pColour);
        m_pContext->Draw(6, 0);
        m_pContext->Draw(6, 0);
        m_pChain->Present(0, 0);
    };
    draw(); // the first frame grows the drawing thread's buffers
    draw();
    EXPECT_EQ(AllocationsDuring(draw), 0u);
    EXPECT_EQ(AllocationsDuring(draw), 0u);
    EXPECT_EQ(AllocationsDuring(draw), 0u);
    // Ten draws reached the pixels: the left half holds 10, the right half nothing.
    EXPECT_EQ(Texel(pTarget, 3, 8), 10.0f);
    EXPECT_EQ(Texel(pTarget, 12, 8), 0.0f);

    for (IObject* p : std::initializer_list<IObject*>{pColour, pVb, pLayout, pPs, pVs, pRs, pAdd, pDs, pDsv, pDepth, pRtv,
                                                      pTarget})
        p->Release();
}

TEST_F(MemoryDeviceAllocationTest, ASteadyFrameAllocatesNothing)
{
    CheckSteadyFramesAllocateNothing();
}

TEST_F(GlDeviceAllocationTest, ASteadyFrameAllocatesNothingOnTheDrawingThread)
{
    CheckSteadyFramesAllocateNothing();
}

// A deferred context finishing one command list a frame, executed and released by the immediate context.
TEST_F(MemoryDeviceAllocationTest, ASteadyCommandListAllocatesNothing)
{
    IContext* pDeferred = nullptr;
    ASSERT_EQ(e_Ok, m_pDevice->CreateDeferredContext(0, &pDeferred));
    STexture2DDesc td;
    td.m_nWidth = td.m_nHeight = 16;
    td.m_nFormat = e_FormatR32Float;
    td.m_nBindFlags = e_BindRenderTarget | e_BindShaderResource;
    ITexture2D* pTarget = nullptr;
    ASSERT_EQ(e_Ok, m_pDevice->CreateTexture2D(td, nullptr, &pTarget));
    IRenderTargetView* pRtv = nullptr;
    ASSERT_EQ(e_Ok, m_pDevice->CreateRenderTargetView(pTarget, nullptr, &pRtv));

    float fValue = 0.0f;
    ICommandList* pList = nullptr;
    auto finishAndRun = [&] {
        ASSERT_EQ(e_Ok, pDeferred->FinishCommandList(false, &pList));
        m_pContext->ExecuteCommandList(pList, false);
        pList->Release();
        pList = nullptr;
    };
    for (int nFrame = 0; nFrame < 4; ++nFrame)
    {
        fValue = float(nFrame + 1);
        const float aClear[4] = {fValue, 0, 0, 0};
        pDeferred->ClearRenderTargetView(pRtv, aClear); // recording is outside the count
        if (nFrame == 0)
            finishAndRun();
        else
            EXPECT_EQ(AllocationsDuring(finishAndRun), 0u) << "frame " << nFrame;
        EXPECT_EQ(Texel(pTarget, 5, 5), fValue) << "frame " << nFrame;
    }

    // A list still held when the next one is finished stays as it was; the next is a list of its own.
    const float aFive[4] = {5, 0, 0, 0}, aSix[4] = {6, 0, 0, 0};
    ICommandList* pHeld = nullptr;
    pDeferred->ClearRenderTargetView(pRtv, aFive);
    ASSERT_EQ(e_Ok, pDeferred->FinishCommandList(false, &pHeld));
    pDeferred->ClearRenderTargetView(pRtv, aSix);
    ASSERT_EQ(e_Ok, pDeferred->FinishCommandList(false, &pList));
    EXPECT_NE(pHeld, pList);
    m_pContext->ExecuteCommandList(pList, false);
    EXPECT_EQ(Texel(pTarget, 5, 5), 6.0f);
    m_pContext->ExecuteCommandList(pHeld, false);
    EXPECT_EQ(Texel(pTarget, 5, 5), 5.0f);
    pHeld->Release();
    // The context goes before the list it made last: the list still runs.
    pDeferred->Release();
    m_pContext->ExecuteCommandList(pList, false);
    EXPECT_EQ(Texel(pTarget, 5, 5), 6.0f);
    pList->Release();
    pRtv->Release();
    pTarget->Release();
}
} // namespace
