// The memory render device in a steady frame: once a draw and a deferred context's command list have run
// once, drawing the same again makes no heap allocation on the drawing thread. A counting operator new
// (support/CountingOperatorNew.h, this test binary's) counts the allocations of the thread that turns it on.
#include "platform/render/GpuDevice.h"
#include "platform/render/ShaderBlob.h"
#include "support/CountingOperatorNew.h"

#include <gtest/gtest.h>

#include <cstdint>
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
        SSwapChainDesc d;
        d.m_nWidth = 64;
        d.m_nHeight = 32;
        const uint32_t levels[] = {e_FeatureLevel11_0};
        ASSERT_EQ(e_Ok, CreateDeviceAndSwapChain(e_DriverHardware, 0, levels, 1, &d, &m_pChain, &m_pDevice,
                                                 nullptr, &m_pContext));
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

    IDevice* m_pDevice = nullptr;
    IContext* m_pContext = nullptr;
    ISwapChain* m_pChain = nullptr;
};

// A depth-tested quad drawn additively into a 16 x 16 target: each draw adds one to the pixels it covers.
TEST_F(MemoryDeviceAllocationTest, ASteadyDrawAllocatesNothing)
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
        m_pContext->Draw(6, 0);
    };
    draw(); // the first draw grows the drawing thread's buffers
    EXPECT_EQ(AllocationsDuring(draw), 0u);
    EXPECT_EQ(AllocationsDuring(draw), 0u);
    // Three draws reached the pixels: the left half holds 3, the right half nothing.
    EXPECT_EQ(Texel(pTarget, 3, 8), 3.0f);
    EXPECT_EQ(Texel(pTarget, 12, 8), 0.0f);

    for (IObject* p : std::initializer_list<IObject*>{pVb, pLayout, pPs, pVs, pRs, pAdd, pDs, pDsv, pDepth, pRtv,
                                                      pTarget})
        p->Release();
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
