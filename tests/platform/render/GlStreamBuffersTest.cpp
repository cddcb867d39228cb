// The OpenGL device's streamed buffers: a dynamic constant buffer replaced before each of many draws a frame
// (more than its first copies hold) and a dynamic vertex buffer appended to without overwrite, then replaced
// at each frame's start, over several frames: every draw reads the bytes written before it, none the bytes
// written after. A render target made and never drawn reads zeros.
#include "platform/render/GpuDevice.h"
#include "platform/render/ShaderBlob.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <vector>

using namespace Gpu;

namespace
{

// Drawing gives each column its own draw call, so the 48 is at once the target's width in pixels,
// the quads in the vertex buffer and the draws in a frame.
constexpr uint32_t kStreamColumns = 48, kStreamRows = 4;

// Each test gets a fresh device, context and swap chain. The pointers start null, so TearDown,
// which also runs after a skip or a failed assertion in SetUp, finds null for whatever was not
// created.
class GlStreamBuffersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetDeviceTestHooks();
        SetDeviceChoice(e_DeviceOpenGL);
        SSwapChainDesc d;
        d.m_nWidth = 64;
        d.m_nHeight = 32;
        const HResult hr =
            CreateDeviceAndSwapChain(e_DriverHardware, 0, nullptr, 0, &d, &m_pChain, &m_pDevice, nullptr, &m_pContext);
        // Put back before any check below can return, so a skip or failure does not leave the
        // OpenGL choice in force.
        SetDeviceChoice(e_DeviceMemory);
        // Without the environment variable a missing device is a failure, not a skip; only its
        // presence counts, not its value.
        if (hr != e_Ok && std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
            GTEST_SKIP() << "no OpenGL device on this machine: " << LastDeviceChoiceReport().m_sFallbackReason;
        ASSERT_EQ(e_Ok, hr) << LastDeviceChoiceReport().m_sFallbackReason;
        // The result code does not say which device was made, so the report is checked as well.
        ASSERT_EQ(uint32_t(e_DeviceOpenGL), LastDeviceChoiceReport().m_nDevice);
        m_pDevice->SetTraceEnabled(false);
    }
    void TearDown() override
    {
        SafeRelease(m_pChain);
        SafeRelease(m_pContext);
        SafeRelease(m_pDevice);
        ResetDeviceTestHooks();
    }
    // T picks the create call and bVertex goes into the blob, so callers must pass a matching
    // pair. The caller owns the returned shader. The checks are EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    template <class T> T* Shader(const char* szProgram, bool bVertex)
    {
        SShaderBlobInfo info;
        info.m_bVertex = bVertex;
        info.m_sProgram = szProgram;
        if (const char* sGlsl = BuiltInGlslSource(szProgram, bVertex))
            info.m_sGlsl = sGlsl;
        info.m_aInputs.resize(1);
        info.m_aInputs[0].m_sName = "POSITION";
        const std::vector<uint8_t> blob = WriteShaderBlob(info);
        T* p = nullptr;
        // The branch not taken must be discarded at compile time: its call would be given a
        // pointer to the wrong interface type.
        if constexpr (std::is_same_v<T, IVertexShader>)
            EXPECT_EQ(e_Ok, m_pDevice->CreateVertexShader(blob.data(), blob.size(), &p));
        else
            EXPECT_EQ(e_Ok, m_pDevice->CreatePixelShader(blob.data(), blob.size(), &p));
        return p;
    }
    // The red channels of the target's first row.
    std::vector<float> FirstRow(ITexture2D* pTarget)
    {
        // The pixels are read through a staging copy with the target's size and format, no bind
        // flags and CPU read access.
        STexture2DDesc sd = pTarget->GetDesc();
        sd.m_nUsage = e_UsageStaging;
        sd.m_nBindFlags = 0;
        sd.m_nCpuAccess = e_CpuAccessRead;
        ITexture2D* pStaging = nullptr;
        EXPECT_EQ(e_Ok, m_pDevice->CreateTexture2D(sd, nullptr, &pStaging));
        m_pContext->CopyResource(pStaging, pTarget);
        SMapped m;
        std::vector<float> row;
        if (m_pContext->Map(pStaging, 0, e_MapRead, 0, &m) == e_Ok)
        {
            // Only the first row is taken, so the row pitch does not matter, but the texels must
            // be single 32-bit floats. If Map fails the row stays empty, which the callers' size
            // checks catch.
            row.assign(static_cast<const float*>(m.m_pData), static_cast<const float*>(m.m_pData) + sd.m_nWidth);
            m_pContext->Unmap(pStaging, 0);
        }
        pStaging->Release();
        return row;
    }

    IDevice* m_pDevice = nullptr;
    IContext* m_pContext = nullptr;
    ISwapChain* m_pChain = nullptr;
};

TEST_F(GlStreamBuffersTest, EachDrawReadsTheBytesWrittenBeforeIt)
{
    STexture2DDesc td;
    td.m_nWidth = kStreamColumns;
    td.m_nHeight = kStreamRows;
    td.m_nFormat = e_FormatR32Float;
    td.m_nBindFlags = e_BindRenderTarget | e_BindShaderResource;
    ITexture2D* pTarget = nullptr;
    ASSERT_EQ(e_Ok, m_pDevice->CreateTexture2D(td, nullptr, &pTarget));
    IRenderTargetView* pRtv = nullptr;
    ASSERT_EQ(e_Ok, m_pDevice->CreateRenderTargetView(pTarget, nullptr, &pRtv));
    // Made, never cleared nor drawn: zeros.
    const std::vector<float> aMade = FirstRow(pTarget);
    ASSERT_EQ(size_t(kStreamColumns), aMade.size());
    for (float f : aMade)
        EXPECT_EQ(0.0f, f);

    SBlendDesc bd;
    bd.m_aTargets[0].m_bEnable = true;
    // Source and destination both count in full, so draws add up in the target. It is not cleared
    // between frames, and the final values therefore cover every frame.
    bd.m_aTargets[0].m_nSrc = bd.m_aTargets[0].m_nDest = e_BlendOne;
    IBlendState* pAdd = nullptr;
    ASSERT_EQ(e_Ok, m_pDevice->CreateBlendState(bd, &pAdd));
    SRasterizerDesc rs;
    rs.m_nCull = e_CullNone;
    IRasterizerState* pRs = nullptr;
    ASSERT_EQ(e_Ok, m_pDevice->CreateRasterizerState(rs, &pRs));
    IVertexShader* pVs = Shader<IVertexShader>("CopyShader", true);
    IPixelShader* pPs = Shader<IPixelShader>("FlatShader", false);
    // This blob has no shader source; it only describes the POSITION input that the layout's
    // element is matched with.
    SShaderBlobInfo info;
    info.m_bVertex = true;
    info.m_aInputs.resize(1);
    info.m_aInputs[0].m_sName = "POSITION";
    const std::vector<uint8_t> blob = WriteShaderBlob(info);
    SInputElementDesc el{"POSITION", 0, e_FormatR32G32B32A32Float, 0, 0, e_PerVertex, 0};
    IInputLayout* pLayout = nullptr;
    ASSERT_EQ(e_Ok, m_pDevice->CreateInputLayout(&el, 1, blob.data(), blob.size(), &pLayout));
    // One quad (six vertices of four floats) a column.
    constexpr uint32_t kQuadBytes = 6 * 16;
    SBufferDesc vd;
    vd.m_nByteWidth = kQuadBytes * kStreamColumns;
    vd.m_nUsage = e_UsageDynamic;
    vd.m_nBindFlags = e_BindVertexBuffer;
    vd.m_nCpuAccess = e_CpuAccessWrite;
    IBuffer* pVb = nullptr;
    ASSERT_EQ(e_Ok, m_pDevice->CreateBuffer(vd, nullptr, &pVb));
    SBufferDesc cd;
    cd.m_nByteWidth = 16;
    cd.m_nUsage = e_UsageDynamic;
    cd.m_nBindFlags = e_BindConstantBuffer;
    cd.m_nCpuAccess = e_CpuAccessWrite;
    IBuffer* pColour = nullptr;
    ASSERT_EQ(e_Ok, m_pDevice->CreateBuffer(cd, nullptr, &pColour));

    SViewport vp;
    vp.m_fWidth = float(kStreamColumns);
    vp.m_fHeight = float(kStreamRows);
    const uint32_t nStride = 16, nOffset = 0;
    constexpr int kFrames = 5;
    for (int nFrame = 0; nFrame < kFrames; ++nFrame)
    {
        // Everything is bound again in each frame because ClearState ends the previous one.
        m_pContext->OMSetRenderTargets(1, &pRtv, nullptr);
        m_pContext->OMSetBlendState(pAdd, nullptr, 0xFFFFFFFF);
        m_pContext->RSSetState(pRs);
        m_pContext->RSSetViewports(1, &vp);
        m_pContext->IASetVertexBuffers(0, 1, &pVb, &nStride, &nOffset);
        m_pContext->IASetInputLayout(pLayout);
        m_pContext->IASetPrimitiveTopology(e_TopologyTriangleList);
        m_pContext->VSSetShader(pVs);
        m_pContext->PSSetShader(pPs);
        m_pContext->PSSetConstantBuffers(0, 1, &pColour);
        for (uint32_t k = 0; k < kStreamColumns; ++k)
        {
            // The column's quad: the vertex buffer replaced at the frame's start, then appended to; the bytes
            // of the quads drawn before are left as they were (and hold garbage where a later quad goes).
            SMapped m;
            // No-overwrite is a promise to leave alone bytes that earlier draws may still need. It
            // holds because quad k writes only its own 96 bytes, from byte k * 96.
            ASSERT_EQ(e_Ok, m_pContext->Map(pVb, 0, k == 0 ? e_MapWriteDiscard : e_MapWriteNoOverwrite, 0, &m));
            float* pQuads = static_cast<float*>(m.m_pData);
            // With all vertices equal, an unwritten quad has no area. A draw that missed its own
            // write would add nothing, and its column's sum would come out short.
            if (k == 0)
                for (uint32_t i = 0; i < kQuadBytes * kStreamColumns / 4; ++i)
                    pQuads[i] = -7.0f; // degenerate until written
            // Column k spans exactly pixel k: for k = 24, x runs from 0 to about 0.0417, and the
            // centre of pixel 24 is at about 0.0208.
            const float x0 = -1.0f + 2.0f * float(k) / float(kStreamColumns), x1 = x0 + 2.0f / float(kStreamColumns);
            // The two triangles share a diagonal without overlapping, so the additive blend counts
            // each pixel once per draw.
            const float aQuad[24] = {x0, 1, 0.5f, 1, x1, 1, 0.5f, 1, x0, -1, 0.5f, 1,
                                     x1, 1, 0.5f, 1, x1, -1, 0.5f, 1, x0, -1, 0.5f, 1};
            std::memcpy(pQuads + k * 24, aQuad, sizeof aQuad);
            m_pContext->Unmap(pVb, 0);
            // Its colour: the constant buffer replaced before each draw.
            ASSERT_EQ(e_Ok, m_pContext->Map(pColour, 0, e_MapWriteDiscard, 0, &m));
            // Counted from one, so that column 0 also differs from an undrawn, zero column.
            const float aColour[4] = {float(k + 1), 0, 0, 1};
            std::memcpy(m.m_pData, aColour, sizeof aColour);
            m_pContext->Unmap(pColour, 0);
            // The first vertex matches the write above: for k = 2 it is vertex 12, at byte 192,
            // which is float 48.
            m_pContext->Draw(6, k * 6);
        }
        m_pContext->ClearState();
        m_pChain->Present(0, 0);
    }
    const std::vector<float> aRow = FirstRow(pTarget);
    ASSERT_EQ(size_t(kStreamColumns), aRow.size());
    // Column 0 must hold 5 and column 47 must hold 240. Were every draw to read the frame's last
    // colour, all columns would hold 240. Whole numbers this small are exact in a float, so plain
    // equality works.
    for (uint32_t k = 0; k < kStreamColumns; ++k)
        EXPECT_EQ(float(kFrames) * float(k + 1), aRow[k]) << "column " << k;

    for (IObject* p : std::initializer_list<IObject*>{pColour, pVb, pLayout, pPs, pVs, pRs, pAdd, pRtv, pTarget})
        p->Release();
}

} // namespace
