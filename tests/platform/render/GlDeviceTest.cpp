// The OpenGL device: the same frame as the memory device, read-back, deferred recording, shaders it cannot
// draw, block-compressed textures, and the device choice.
//
// The OpenGL device runs headless (EGL surfaceless, llvmpipe without a GPU). Where no context can be made
// the tests fail with the reason; set ROOKFIELD_SKIP_GL_TESTS=1 to skip them instead on such a machine.
#include "platform/render/GpuDevice.h"
#include "platform/render/ShaderBlob.h"
#include "platform/render/TestTexels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Gpu;

namespace
{

constexpr uint32_t kWidth = 96, kHeight = 64;

// The stub shader file of the name, with other GLSL when given.
std::vector<uint8_t> Blob(const char* sName, bool bVertex, const char* sGlsl = nullptr)
{
    const std::vector<uint8_t> stub = StubShaderBlob(sName, bVertex);
    if (!sGlsl)
        return stub;
    SShaderBlobInfo info;
    EXPECT_TRUE(ParseShaderBlob(stub.data(), stub.size(), &info, nullptr));
    info.m_sGlsl = sGlsl;
    return WriteShaderBlob(info);
}

// One device of either kind with its swap chain and back-buffer view.
struct SDeviceUnderTest
{
    IDevice* m_pDevice = nullptr;
    IContext* m_pContext = nullptr;
    ISwapChain* m_pChain = nullptr;
    IRenderTargetView* m_pBackView = nullptr;
    std::string m_sError;

    bool Make(uint32_t choice)
    {
        const uint32_t saved = GetDeviceChoice();
        SetDeviceChoice(choice);
        SSwapChainDesc d;
        d.m_nWidth = kWidth;
        d.m_nHeight = kHeight;
        const HResult hr =
            CreateDeviceAndSwapChain(e_DriverHardware, 0, nullptr, 0, &d, &m_pChain, &m_pDevice, nullptr, &m_pContext);
        SetDeviceChoice(saved);
        if (hr != e_Ok)
        {
            m_sError = LastDeviceChoiceReport().m_sFallbackReason;
            return false;
        }
        ITexture2D* back = nullptr;
        m_pChain->GetBuffer(0, &back);
        m_pDevice->CreateRenderTargetView(back, nullptr, &m_pBackView);
        back->Release();
        return true;
    }
    ~SDeviceUnderTest()
    {
        SafeRelease(m_pBackView);
        SafeRelease(m_pChain);
        SafeRelease(m_pContext);
        SafeRelease(m_pDevice);
    }
    bool HasMessage(const std::string& sPart) const
    {
        for (const SDeviceMessage& m : m_pDevice->GetMessages())
            if (m.m_sText.find(sPart) != std::string::npos)
                return true;
        return false;
    }
};

// Makes the OpenGL device, or fails (skips where asked to) with the reason.
#define MAKE_GL_DEVICE(dut)                                                                                    \
    do                                                                                                         \
    {                                                                                                          \
        if (!(dut).Make(e_DeviceOpenGL))                                                                       \
        {                                                                                                      \
            if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))                                                        \
                GTEST_SKIP() << "no OpenGL device on this machine: " << (dut).m_sError;                        \
            FAIL() << "the OpenGL device cannot be made here: " << (dut).m_sError;                             \
        }                                                                                                      \
    } while (0)

struct SVertex2D
{
    float m_aPos[3];
    float m_aTex[2];
    uint32_t m_nColour; // R, G, B, A bytes
};

// A screen rectangle (0..1 fractions, y down) as two clockwise triangles.
void Quad(std::vector<SVertex2D>& out, float x0, float y0, float x1, float y1, uint32_t colour)
{
    const SVertex2D a{{x0, y0, 0.5f}, {0, 0}, colour}, b{{x1, y0, 0.5f}, {1, 0}, colour};
    const SVertex2D c{{x0, y1, 0.5f}, {0, 1}, colour}, d{{x1, y1, 0.5f}, {1, 1}, colour};
    out.insert(out.end(), {a, b, c, c, b, d});
}

// A full-frame quad of one colour (0..1 fractions) in a 2D program's vertex layout (position, texture
// coordinates, colour) with the program's shaders; every object made is kept in made. False (and the test
// failed) when the device refuses one.
struct SQuadProgram
{
    IVertexShader* m_pVs = nullptr;
    IPixelShader* m_pPs = nullptr;
    IInputLayout* m_pLayout = nullptr;
    IBuffer* m_pQuad = nullptr;
    uint32_t m_nVertices = 0;
};
bool MakeQuadProgram(IDevice* dev, const char* sProgram, uint32_t nColour, std::vector<IObject*>& made, SQuadProgram& out)
{
    const std::vector<uint8_t> vsCode = Blob(sProgram, true), psCode = Blob(sProgram, false);
    // Keeps what the call made; false when the device refused it.
    const auto kept = [&](HResult eResult, IObject* pObject) {
        EXPECT_EQ(e_Ok, eResult) << sProgram;
        if (pObject)
            made.push_back(pObject);
        return eResult == e_Ok;
    };
    HResult eResult = dev->CreateVertexShader(vsCode.data(), vsCode.size(), &out.m_pVs);
    if (!kept(eResult, out.m_pVs))
        return false;
    eResult = dev->CreatePixelShader(psCode.data(), psCode.size(), &out.m_pPs);
    if (!kept(eResult, out.m_pPs))
        return false;
    const SInputElementDesc layout[] = {{"POSITION", 0, e_FormatR32G32B32Float, 0, 0},
                                        {"TEXCOORD", 0, e_FormatR32G32Float, 0, 12},
                                        {"COLOR", 0, e_FormatR8G8B8A8Unorm, 0, 20}};
    eResult = dev->CreateInputLayout(layout, 3, vsCode.data(), vsCode.size(), &out.m_pLayout);
    if (!kept(eResult, out.m_pLayout))
        return false;
    std::vector<SVertex2D> quad;
    Quad(quad, 0.0f, 0.0f, 1.0f, 1.0f, nColour);
    SBufferDesc bd;
    bd.m_nByteWidth = uint32_t(quad.size() * sizeof(SVertex2D));
    bd.m_nUsage = e_UsageImmutable;
    bd.m_nBindFlags = e_BindVertexBuffer;
    SSubresourceData init{quad.data(), 0, 0};
    out.m_nVertices = uint32_t(quad.size());
    eResult = dev->CreateBuffer(bd, &init, &out.m_pQuad);
    return kept(eResult, out.m_pQuad);
}


// Draws one 2D frame the way the renderer does: an off-screen target cleared, textured and tinted quads,
// glyph text blended over them, a flat-colour triangle (and one facing away, culled), then the target
// copied to the back buffer by a full-screen draw, and presented.
void Draw2DFrame(SDeviceUnderTest& t)
{
    IDevice* dev = t.m_pDevice;
    IContext* ctx = t.m_pContext;
    std::vector<IObject*> made;
    auto keep = [&](auto* p) {
        made.push_back(p);
        return p;
    };

    // Textures: a 4 x 4 colour checker and an 8 x 8 glyph sheet whose alpha draws a frame and a cross.
    std::vector<uint32_t> checker(16), glyphs(64);
    for (int i = 0; i < 16; ++i)
        checker[size_t(i)] = ((i + i / 4) % 2) ? 0xFF2040E0u : 0xFFE0C020u;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            glyphs[size_t(y * 8 + x)] = (x == 0 || y == 0 || x == 7 || y == 7 || x == y) ? 0xFFFFFFFFu : 0x00FFFFFFu;
    auto texture = [&](const std::vector<uint32_t>& texels, uint32_t size) {
        STexture2DDesc d;
        d.m_nWidth = d.m_nHeight = size;
        d.m_nFormat = e_FormatR8G8B8A8Unorm;
        d.m_nUsage = e_UsageImmutable;
        d.m_nBindFlags = e_BindShaderResource;
        SSubresourceData init{texels.data(), size * 4, 0};
        ITexture2D* tex = nullptr;
        EXPECT_EQ(e_Ok, dev->CreateTexture2D(d, &init, &tex));
        keep(tex);
        IShaderResourceView* srv = nullptr;
        EXPECT_EQ(e_Ok, dev->CreateShaderResourceView(tex, nullptr, &srv));
        return keep(srv);
    };
    IShaderResourceView* checkerView = texture(checker, 4);
    IShaderResourceView* glyphView = texture(glyphs, 8);

    STexture2DDesc td;
    td.m_nWidth = kWidth;
    td.m_nHeight = kHeight;
    td.m_nFormat = e_FormatR8G8B8A8Unorm;
    td.m_nBindFlags = e_BindRenderTarget | e_BindShaderResource;
    ITexture2D* scene = nullptr;
    EXPECT_EQ(e_Ok, dev->CreateTexture2D(td, nullptr, &scene));
    keep(scene);
    IRenderTargetView* sceneRtv = nullptr;
    EXPECT_EQ(e_Ok, dev->CreateRenderTargetView(scene, nullptr, &sceneRtv));
    keep(sceneRtv);
    IShaderResourceView* sceneSrv = nullptr;
    EXPECT_EQ(e_Ok, dev->CreateShaderResourceView(scene, nullptr, &sceneSrv));
    keep(sceneSrv);

    auto vs = [&](const char* name) {
        const std::vector<uint8_t> b = Blob(name, true);
        IVertexShader* s = nullptr;
        EXPECT_EQ(e_Ok, dev->CreateVertexShader(b.data(), b.size(), &s));
        keep(s);
        return std::make_pair(s, b);
    };
    auto ps = [&](const char* name) {
        const std::vector<uint8_t> b = Blob(name, false);
        IPixelShader* s = nullptr;
        EXPECT_EQ(e_Ok, dev->CreatePixelShader(b.data(), b.size(), &s));
        return keep(s);
    };
    auto [vs2D, vs2DCode] = vs("2DShader");
    auto [vsFlat, vsFlatCode] = vs("FlatShader");
    auto [vsCopy, vsCopyCode] = vs("CopyShader");
    IPixelShader* ps2D = ps("2DShader");
    IPixelShader* psFont = ps("FontAlphaShader");
    IPixelShader* psFlat = ps("FlatShader");
    IPixelShader* psCopy = ps("CopyShader");

    const SInputElementDesc layout2D[] = {{"POSITION", 0, e_FormatR32G32B32Float, 0, 0},
                                          {"TEXCOORD", 0, e_FormatR32G32Float, 0, 12},
                                          {"COLOR", 0, e_FormatR8G8B8A8Unorm, 0, 20}};
    const SInputElementDesc layoutClip[] = {{"POSITION", 0, e_FormatR32G32B32A32Float, 0, 0}};
    IInputLayout* il2D = nullptr;
    EXPECT_EQ(e_Ok, dev->CreateInputLayout(layout2D, 3, vs2DCode.data(), vs2DCode.size(), &il2D));
    keep(il2D);
    IInputLayout* ilClip = nullptr;
    EXPECT_EQ(e_Ok, dev->CreateInputLayout(layoutClip, 1, vsFlatCode.data(), vsFlatCode.size(), &ilClip));
    keep(ilClip);

    auto buffer = [&](const void* data, uint32_t bytes, uint32_t bind) {
        SBufferDesc d;
        d.m_nByteWidth = bytes;
        d.m_nUsage = e_UsageImmutable;
        d.m_nBindFlags = bind;
        SSubresourceData init{data, 0, 0};
        IBuffer* b = nullptr;
        EXPECT_EQ(e_Ok, dev->CreateBuffer(d, &init, &b));
        return keep(b);
    };
    std::vector<SVertex2D> quads;
    // The 2D shader's colours count twice: 0x80 a channel leaves a texel as it is.
    Quad(quads, 0.0f, 0.0f, 0.5f, 0.5f, 0xFF808080u);     // the checker, untinted
    Quad(quads, 0.5f, 0.25f, 0.75f, 0.75f, 0xFF008040u);  // the checker, tinted
    const size_t textStart = quads.size();
    Quad(quads, 0.0f, 0.625f, 1.0f / 12, 0.75f, 0xFF20FFFFu); // two 8 x 8 glyphs
    Quad(quads, 1.0f / 12, 0.625f, 2.0f / 12, 0.75f, 0x80FFFFFFu);
    IBuffer* quadBuffer = buffer(quads.data(), uint32_t(quads.size() * sizeof(SVertex2D)), e_BindVertexBuffer);
    const float triangles[] = {0.5f, -0.25f, 0.5f, 1, 0.9f, -0.9f, 0.5f, 1, 0.2f, -0.9f, 0.5f, 1,  // clockwise
                               -0.9f, 0.9f, 0.5f, 1, -0.9f, 0.2f, 0.5f, 1, -0.2f, 0.9f, 0.5f, 1}; // facing away
    IBuffer* triangleBuffer = buffer(triangles, sizeof triangles, e_BindVertexBuffer);
    const float fullScreen[] = {-1, 1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1, -1, -1, 0, 1, 1, 1, 0, 1, 1, -1, 0, 1};
    IBuffer* fullBuffer = buffer(fullScreen, sizeof fullScreen, e_BindVertexBuffer);

    SBufferDesc cbDesc;
    cbDesc.m_nByteWidth = 16;
    cbDesc.m_nUsage = e_UsageDynamic;
    cbDesc.m_nBindFlags = e_BindConstantBuffer;
    cbDesc.m_nCpuAccess = e_CpuAccessWrite;
    IBuffer* colour = nullptr;
    EXPECT_EQ(e_Ok, dev->CreateBuffer(cbDesc, nullptr, &colour));
    keep(colour);

    SSamplerDesc pointDesc;
    pointDesc.m_nFilter = e_FilterMinMagMipPoint;
    ISamplerState* point = nullptr;
    EXPECT_EQ(e_Ok, dev->CreateSamplerState(pointDesc, &point));
    keep(point);
    SBlendDesc alphaDesc;
    alphaDesc.m_aTargets[0].m_bEnable = true;
    alphaDesc.m_aTargets[0].m_nSrc = e_BlendSrcAlpha;
    alphaDesc.m_aTargets[0].m_nDest = e_BlendInvSrcAlpha;
    IBlendState* alpha = nullptr;
    EXPECT_EQ(e_Ok, dev->CreateBlendState(alphaDesc, &alpha));
    keep(alpha);

    // The frame.
    const SViewport vp{0, 0, float(kWidth), float(kHeight), 0, 1};
    ctx->RSSetViewports(1, &vp);
    const float clear[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    ctx->ClearRenderTargetView(sceneRtv, clear);
    ctx->OMSetRenderTargets(1, &sceneRtv, nullptr);
    ctx->IASetPrimitiveTopology(e_TopologyTriangleList);
    const uint32_t stride2D = sizeof(SVertex2D), strideClip = 16, zero = 0;
    ctx->IASetInputLayout(il2D);
    ctx->IASetVertexBuffers(0, 1, &quadBuffer, &stride2D, &zero);
    ctx->VSSetShader(vs2D);
    ctx->PSSetShader(ps2D);
    ctx->PSSetShaderResources(0, 1, &checkerView);
    ctx->PSSetSamplers(0, 1, &point);
    ctx->Draw(uint32_t(textStart), 0);
    ctx->OMSetBlendState(alpha, nullptr, 0xFFFFFFFFu);
    ctx->PSSetShader(psFont);
    ctx->PSSetShaderResources(0, 1, &glyphView);
    ctx->Draw(uint32_t(quads.size() - textStart), uint32_t(textStart));
    ctx->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFFu);

    SMapped m;
    ASSERT_EQ(e_Ok, ctx->Map(colour, 0, e_MapWriteDiscard, 0, &m));
    const float flat[4] = {0.9f, 0.5f, 0.1f, 1.0f};
    std::memcpy(m.m_pData, flat, sizeof flat);
    ctx->Unmap(colour, 0);
    ctx->IASetInputLayout(ilClip);
    ctx->IASetVertexBuffers(0, 1, &triangleBuffer, &strideClip, &zero);
    ctx->VSSetShader(vsFlat);
    ctx->PSSetShader(psFlat);
    ctx->PSSetConstantBuffers(0, 1, &colour);
    ctx->Draw(6, 0);

    const float black[4] = {0, 0, 0, 1};
    ctx->ClearRenderTargetView(t.m_pBackView, black);
    ctx->OMSetRenderTargets(1, &t.m_pBackView, nullptr);
    ctx->IASetVertexBuffers(0, 1, &fullBuffer, &strideClip, &zero);
    ctx->VSSetShader(vsCopy);
    ctx->PSSetShader(psCopy);
    ctx->PSSetShaderResources(0, 1, &sceneSrv);
    ctx->Draw(6, 0);
    ctx->ClearState();
    EXPECT_EQ(e_Ok, t.m_pChain->Present(0, 0));
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        (*it)->Release();
}

uint32_t PixelAt(const std::vector<uint32_t>& frame, uint32_t x, uint32_t y) { return frame[size_t(y) * kWidth + x]; }

TEST(GlDevice, DrawsTheSame2DFrameAsTheMemoryDevice)
{
    SDeviceUnderTest memory, gl;
    ASSERT_TRUE(memory.Make(e_DeviceMemory));
    MAKE_GL_DEVICE(gl);
    Draw2DFrame(memory);
    Draw2DFrame(gl);
    const std::vector<uint32_t>& a = memory.m_pChain->GetFrameImage();
    const std::vector<uint32_t>& b = gl.m_pChain->GetFrameImage();
    ASSERT_EQ(a.size(), b.size());
    // Pixels whose channels differ by more than a rounding step; a diagonal edge may fall otherwise for a few.
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int c = 0; c < 4; ++c)
            if (std::abs(int((a[i] >> (8 * c)) & 0xFF) - int((b[i] >> (8 * c)) & 0xFF)) > 2)
            {
                ++differing;
                break;
            }
    EXPECT_LE(differing, a.size() / 100) << "pixels that differ between the devices";
    // And the frame is the one drawn: the clear colour, the checker's two colours, the tinted checker, the
    // flat triangle, nothing where the culled triangle faces away, and the glyphs blended over the clear
    // colour (their alpha replaces the target's: the blend's alpha factors are one and zero).
    struct
    {
        uint32_t m_nX, m_nY, m_nExpected;
    } const kProbes[] = {
        {1, 1, 0xFFE0C020u},  {13, 1, 0xFF2040E0u},  {47, 17, 0xFF2040E0u}, {60, 20, 0xFF00C010u},
        {90, 62, 0xFF4D331Au}, {72, 55, 0xFF1A80E6u}, {8, 6, 0xFFE0C020u},   {5, 20, 0xFFE0C020u},
        {3, 42, 0x004D331Au},  {2, 42, 0xFF20FFFFu},
    };
    for (const auto& p : kProbes)
    {
        const uint32_t got = PixelAt(b, p.m_nX, p.m_nY);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(int((got >> (8 * c)) & 0xFF), int((p.m_nExpected >> (8 * c)) & 0xFF), 2)
                << "pixel " << p.m_nX << "," << p.m_nY << " channel " << c << " is " << std::hex << got;
    }
}

// A render target with its view, and a flat-colour triangle covering all of it, drawn on a context.
struct SFlatScene
{
    ITexture2D* m_pTarget = nullptr;
    IRenderTargetView* m_pView = nullptr;
    IVertexShader* m_pVs = nullptr;
    IPixelShader* m_pPs = nullptr;
    IInputLayout* m_pLayout = nullptr;
    IBuffer* m_pVertices = nullptr;
    IBuffer* m_pColour = nullptr;

    void Make(IDevice* dev, const char* sPixelGlsl = nullptr, const char* sPixelName = "FlatShader")
    {
        STexture2DDesc td;
        td.m_nWidth = 8;
        td.m_nHeight = 8;
        td.m_nFormat = e_FormatR8G8B8A8Unorm;
        td.m_nBindFlags = e_BindRenderTarget | e_BindShaderResource;
        ASSERT_EQ(e_Ok, dev->CreateTexture2D(td, nullptr, &m_pTarget));
        ASSERT_EQ(e_Ok, dev->CreateRenderTargetView(m_pTarget, nullptr, &m_pView));
        const std::vector<uint8_t> vs = Blob("FlatShader", true);
        const std::vector<uint8_t> ps = Blob(sPixelName, false, sPixelGlsl);
        ASSERT_EQ(e_Ok, dev->CreateVertexShader(vs.data(), vs.size(), &m_pVs));
        ASSERT_EQ(e_Ok, dev->CreatePixelShader(ps.data(), ps.size(), &m_pPs));
        m_pPs->SetDebugName(sPixelName);
        const SInputElementDesc el = {"POSITION", 0, e_FormatR32G32B32A32Float, 0, 0};
        ASSERT_EQ(e_Ok, dev->CreateInputLayout(&el, 1, vs.data(), vs.size(), &m_pLayout));
        const float big[] = {-1, 3, 0.5f, 1, 3, -1, 0.5f, 1, -1, -1, 0.5f, 1};
        SBufferDesc bd;
        bd.m_nByteWidth = sizeof big;
        bd.m_nBindFlags = e_BindVertexBuffer;
        SSubresourceData init{big, 0, 0};
        ASSERT_EQ(e_Ok, dev->CreateBuffer(bd, &init, &m_pVertices));
        SBufferDesc cd;
        cd.m_nByteWidth = 16;
        cd.m_nBindFlags = e_BindConstantBuffer;
        ASSERT_EQ(e_Ok, dev->CreateBuffer(cd, nullptr, &m_pColour));
    }
    void Draw(IContext* ctx, const float colour[4])
    {
        ctx->UpdateSubresource(m_pColour, 0, colour, 0);
        const SViewport vp{0, 0, 8, 8, 0, 1};
        ctx->RSSetViewports(1, &vp);
        ctx->OMSetRenderTargets(1, &m_pView, nullptr);
        ctx->IASetPrimitiveTopology(e_TopologyTriangleList);
        ctx->IASetInputLayout(m_pLayout);
        const uint32_t stride = 16, offset = 0;
        ctx->IASetVertexBuffers(0, 1, &m_pVertices, &stride, &offset);
        ctx->VSSetShader(m_pVs);
        ctx->PSSetShader(m_pPs);
        ctx->PSSetConstantBuffers(0, 1, &m_pColour);
        ctx->Draw(3, 0);
    }
    ~SFlatScene()
    {
        SafeRelease(m_pColour);
        SafeRelease(m_pVertices);
        SafeRelease(m_pLayout);
        SafeRelease(m_pPs);
        SafeRelease(m_pVs);
        SafeRelease(m_pView);
        SafeRelease(m_pTarget);
    }
};

TEST(GlDevice, ReadsBackWhatWasClearedUploadedAndDrawn)
{
    SDeviceUnderTest gl;
    MAKE_GL_DEVICE(gl);
    SFlatScene scene;
    ASSERT_NO_FATAL_FAILURE(scene.Make(gl.m_pDevice));
    IContext* ctx = gl.m_pContext;
    const float red[4] = {1, 0, 0, 1};
    ctx->ClearRenderTargetView(scene.m_pView, red);
    EXPECT_EQ(0xFF0000FFu, ReadFirstTexel(gl.m_pDevice, ctx, scene.m_pTarget));
    const float green[4] = {0, 1, 0, 1};
    scene.Draw(ctx, green);
    EXPECT_EQ(0xFF00FF00u, ReadFirstTexel(gl.m_pDevice, ctx, scene.m_pTarget));
    // Texels written from memory reach the texture, row for row.
    std::vector<uint32_t> texels(64);
    for (uint32_t i = 0; i < 64; ++i)
        texels[i] = 0xFF000000u | i;
    ctx->UpdateSubresource(scene.m_pTarget, 0, texels.data(), 32);
    STexture2DDesc sd = scene.m_pTarget->GetDesc();
    sd.m_nUsage = e_UsageStaging;
    sd.m_nBindFlags = 0;
    sd.m_nCpuAccess = e_CpuAccessRead;
    ITexture2D* staging = nullptr;
    ASSERT_EQ(e_Ok, gl.m_pDevice->CreateTexture2D(sd, nullptr, &staging));
    ctx->CopyResource(staging, scene.m_pTarget);
    SMapped m;
    ASSERT_EQ(e_Ok, ctx->Map(staging, 0, e_MapRead, 0, &m));
    std::vector<uint32_t> back(64);
    std::memcpy(back.data(), m.m_pData, 256);
    ctx->Unmap(staging, 0);
    staging->Release();
    EXPECT_EQ(texels, back);
}

// The load records its GPU work on a deferred context; the immediate context replays it.
TEST(GlDevice, ReplaysDeferredCommandLists)
{
    SDeviceUnderTest gl;
    MAKE_GL_DEVICE(gl);
    SFlatScene scene;
    ASSERT_NO_FATAL_FAILURE(scene.Make(gl.m_pDevice));
    IContext* deferred = nullptr;
    ASSERT_EQ(e_Ok, gl.m_pDevice->CreateDeferredContext(0, &deferred));
    const float black[4] = {0, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    deferred->ClearRenderTargetView(scene.m_pView, black);
    scene.Draw(deferred, blue);
    ICommandList* list = nullptr;
    ASSERT_EQ(e_Ok, deferred->FinishCommandList(false, &list));
    EXPECT_NE(0xFFFF0000u, ReadFirstTexel(gl.m_pDevice, gl.m_pContext, scene.m_pTarget)) << "drawn before replay";
    gl.m_pContext->ExecuteCommandList(list, false);
    EXPECT_EQ(0xFFFF0000u, ReadFirstTexel(gl.m_pDevice, gl.m_pContext, scene.m_pTarget));
    list->Release();
    deferred->Release();
}

// Shaders the device cannot draw with: the draw is skipped, one message names the shader, and the target
// keeps what it had.
TEST(GlDevice, SkipsDrawsOfShadersWithoutAWorkingProgram)
{
    struct
    {
        const char* m_sName;
        const char* m_sGlsl; // null: the file carries none
        const char* m_sMessage;
    } const kCases[] = {
        {"NoProgramShader", nullptr, "'NoProgramShader' has no OpenGL program"},
        {"BrokenShader", "#version 450 core\nvoid main() { gl_FragColor = nothing; }\n", "'BrokenShader' does not compile"},
        {"UnlinkedShader", "#version 450 core\nlayout(location = 5) in vec4 vMissing;\nlayout(location = 0) out vec4 o;\n"
                           "void main() { o = vMissing; }\n", "does not link"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.m_sName);
        SDeviceUnderTest gl;
        MAKE_GL_DEVICE(gl);
        SFlatScene scene;
        ASSERT_NO_FATAL_FAILURE(scene.Make(gl.m_pDevice, c.m_sGlsl, c.m_sName));
        const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
        gl.m_pContext->ClearRenderTargetView(scene.m_pView, red);
        scene.Draw(gl.m_pContext, green);
        scene.Draw(gl.m_pContext, green);
        EXPECT_EQ(0xFF0000FFu, ReadFirstTexel(gl.m_pDevice, gl.m_pContext, scene.m_pTarget));
        size_t named = 0;
        for (const SDeviceMessage& m : gl.m_pDevice->GetMessages())
            named += m.m_sText.find(c.m_sMessage) != std::string::npos;
        EXPECT_EQ(1u, named) << "messages naming the shader";
    }
}

// Every vertex and pixel program pair the renderer's effects bind compiles and links on the device (the
// data build checks each stage alone; the pair must also agree on what passes between them).
TEST(GlDevice, LinksEveryProgramPairTheEffectsBind)
{
    const std::pair<const char*, const char*> kPairs[] = {
        {"Diffuse", "Diffuse"},
        {"Diffuse", "Diffuse_Transparency"},
        {"Diffuse", "Diffuse_Shadow"},
        {"DiffuseSkin", "DiffuseSkin"},
        {"DiffuseNormalSpec", "DiffuseNormalSpec"},
        {"DiffuseNormalSpec", "DiffuseNormalSpecHole4"},
        {"DiffuseNormalSpec", "DiffuseNormalSpec_Mask_Hole"},
        {"DiffuseNormalSpec", "DiffuseNormalSpecBloom"},
        {"DiffuseScrollNormalSpec", "DiffuseNormalSpecBloom_Hole"},
        {"DiffuseSkinNormalSpec", "DiffuseSkinNormalSpec_Hole"},
        {"DiffuseSkinNormalSpec", "DiffuseSkinNormalSpecBloom"},
        {"FlatShader", "FlatShader"},
        {"DirLightShader", "DirLightShader"},
        {"DirLightShadowShader", "DirLightShadowShader"},
        {"ShadowQuadShader", "ShadowQuadShader"},
        {"ShadowQuadShader", "ShadowQuadCascadeShader"},
        {"Shadow", "Shadow"},
        {"ShadowAlphatest", "ShadowAlphatest"},
        {"ShadowAlphatestNoSkin", "Shadow"},
        {"ShadowAlphatestNoSkin", "ShadowAlphatest"},
        {"ShadowLeafAlphatest", "ShadowAlphatest"},
        {"ShadowLeafAlphaTestNoSkin", "ShadowAlphatest"},
        {"Fog", "FogClassic"},
        {"Fog", "Fog"},
        {"PointLightShader", "PointLightShader"},
        {"SpotLightShader", "SpotLightShader"},
        {"SpotLightShader", "SpotLightTexturedShader"},
        {"SpotLightShadowShader", "SpotLightShadowShader"},
        {"SpotLightShadowShader", "SpotLightTexturedShadowShader"},
        {"PointLightShadowShader", "PointLightShadowShader"},
        {"ShadowShader", "ShadowShader"},
        {"ShadowShader", "ShadowParaboloidShader"},
        {"ShadowParaboloid", "ShadowParaboloid"},
        {"ShadowParaboloidAlphatest", "ShadowParaboloidAlphatest"},
        {"BlurVertical", "BlurVertical"},
        {"BlurHorizontal", "BlurHorizontal"},
        {"DeferredShader", "DeferredShader"},
        {"CopyKeepAlpha", "CopyKeepAlpha"},
        {"DownScale", "DownScale"},
        {"SeparableGaussian", "SeparableGaussian"},
        {"BloomMerge", "BloomMerge"},
        {"2DViewportShader", "2DViewportShader"},
        {"2DViewportShader", "FontAlphaViewportShader"},
        {"2D_Interface3D", "2D_Interface3D"},
        {"2D_Interface3D", "2D_Interface3D_Font"},
        {"2D_Interface3D_Viewport", "2D_Interface3D_Viewport"},
        {"2D_Interface3D_Viewport", "2D_Interface3D_Viewport_Additive"},
        {"2D_Interface3D_Viewport", "2D_Interface3D_Viewport_Font"},
    };
    SDeviceUnderTest gl;
    MAKE_GL_DEVICE(gl);
    IDevice* dev = gl.m_pDevice;
    IContext* ctx = gl.m_pContext;
    SFlatScene target;
    ASSERT_NO_FATAL_FAILURE(target.Make(dev));
    SBufferDesc bd;
    bd.m_nByteWidth = 3 * 16;
    bd.m_nBindFlags = e_BindVertexBuffer;
    IBuffer* vb = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateBuffer(bd, nullptr, &vb));
    for (const auto& [sVs, sPs] : kPairs)
    {
        SCOPED_TRACE(std::string(sVs) + " / " + sPs);
        const std::vector<uint8_t> vsCode = Blob(sVs, true), psCode = Blob(sPs, false);
        SShaderBlobInfo info;
        ASSERT_TRUE(ParseShaderBlob(vsCode.data(), vsCode.size(), &info, nullptr));
        ASSERT_FALSE(info.m_sGlsl.empty());
        // Every input a float4 of its own stream.
        std::vector<SInputElementDesc> elements;
        for (size_t i = 0; i < info.m_aInputs.size(); ++i)
            elements.push_back({info.m_aInputs[i].m_sName.c_str(), info.m_aInputs[i].m_nIndex,
                                e_FormatR32G32B32A32Float, uint32_t(i), 0});
        IVertexShader* vs = nullptr;
        IPixelShader* ps = nullptr;
        IInputLayout* il = nullptr;
        ASSERT_EQ(e_Ok, dev->CreateVertexShader(vsCode.data(), vsCode.size(), &vs));
        ASSERT_EQ(e_Ok, dev->CreatePixelShader(psCode.data(), psCode.size(), &ps));
        vs->SetDebugName(sVs);
        ps->SetDebugName(sPs);
        ASSERT_EQ(e_Ok, dev->CreateInputLayout(elements.data(), uint32_t(elements.size()), vsCode.data(),
                                               vsCode.size(), &il));
        const SViewport vp{0, 0, 8, 8, 0, 1};
        ctx->RSSetViewports(1, &vp);
        ctx->OMSetRenderTargets(1, &target.m_pView, nullptr);
        ctx->IASetPrimitiveTopology(e_TopologyTriangleList);
        ctx->IASetInputLayout(il);
        const uint32_t stride = 16, offset = 0;
        for (uint32_t slot = 0; slot < elements.size(); ++slot)
            ctx->IASetVertexBuffers(slot, 1, &vb, &stride, &offset);
        ctx->VSSetShader(vs);
        ctx->PSSetShader(ps);
        ctx->Draw(3, 0);
        ctx->ClearState();
        ReadFirstTexel(dev, ctx, target.m_pTarget); // waits for the draw
        for (const SDeviceMessage& m : dev->GetMessages())
            EXPECT_EQ(m.m_sText.find("OpenGL program"), std::string::npos) << m.m_sText;
        for (const SDeviceMessage& m : dev->GetMessages())
            EXPECT_NE(m.m_nSeverity, e_MessageError) << m.m_sText;
        dev->ClearMessages();
        il->Release();
        ps->Release();
        vs->Release();
    }
    vb->Release();
}

// The skinned G-buffer fills and shadow casters place a vertex alike: by its weights over the palette bones
// its indices name, even the full weight on the last of four (0, 0, 0, 1) on bone 1; a vertex without
// weights follows the bone of its first index, here bone 0. Bone 0 and bone 1 are the identity and a move off
// the target, one way round or the other; the target is coloured only where the draw lands.
TEST(GlDevice, SkinnedFillsAndCastersPlaceVerticesByTheSameBones)
{
    struct SCase
    {
        const char* m_sProgram;
        uint32_t m_nFirstBone; // register
    };
    const SCase kCases[] = {{"DiffuseSkin", 11}, {"DiffuseSkinNormalSpec", 11}, {"Shadow", 8}, {"ShadowAlphatest", 8}};
    SDeviceUnderTest gl;
    MAKE_GL_DEVICE(gl);
    IDevice* dev = gl.m_pDevice;
    IContext* ctx = gl.m_pContext;
    SFlatScene target;
    ASSERT_NO_FATAL_FAILURE(target.Make(dev));
    auto buffer = [&](const std::vector<float>& data, uint32_t bind) {
        SBufferDesc d;
        d.m_nByteWidth = uint32_t(data.size() * sizeof(float));
        d.m_nBindFlags = bind;
        SSubresourceData init{data.data(), 0, 0};
        IBuffer* b = nullptr;
        EXPECT_EQ(e_Ok, dev->CreateBuffer(d, &init, &b));
        return b;
    };
    // A triangle over the whole target; every other input 0 but the weights and indices.
    IBuffer* positions = buffer({-1, 3, 0.5f, 1, 3, -1, 0.5f, 1, -1, -1, 0.5f, 1}, e_BindVertexBuffer);
    IBuffer* lastOfFour = buffer({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, e_BindVertexBuffer);
    IBuffer* zeros = buffer(std::vector<float>(12, 0.0f), e_BindVertexBuffer);
    for (const SCase& c : kCases)
        for (const bool bUnweighted : {false, true})
        {
            SCOPED_TRACE(std::string(c.m_sProgram) + (bUnweighted ? ", no weights" : ", weighted on bone 1"));
            // Registers: the identity view-projection, position and texture scales 1, a white tint (4 in the
            // fills); the bone the vertex must follow is the identity, the other one moves it away.
            std::vector<float> registers(size_t(c.m_nFirstBone + 6) * 4, 0.0f);
            for (uint32_t r = 0; r < 4; ++r)
                registers[r * 4 + r] = 1.0f;
            const bool bFill = c.m_nFirstBone == 11;
            for (uint32_t r : bFill ? std::vector<uint32_t>{4, 6, 8} : std::vector<uint32_t>{4, 6})
                for (uint32_t k = 0; k < 4; ++k)
                    registers[r * 4 + k] = 1.0f;
            for (uint32_t bone = 0; bone < 2; ++bone)
                for (uint32_t row = 0; row < 3; ++row)
                {
                    float* p = &registers[size_t(c.m_nFirstBone + bone * 3 + row) * 4];
                    p[row] = 1.0f;
                    if (row == 0 && (bone == 0) != bUnweighted)
                        p[3] = 10.0f;
                }
            IBuffer* constants = buffer(registers, e_BindConstantBuffer);

            const std::vector<uint8_t> vsCode = Blob(c.m_sProgram, true), psCode = Blob("FlatShader", false);
            SShaderBlobInfo info;
            ASSERT_TRUE(ParseShaderBlob(vsCode.data(), vsCode.size(), &info, nullptr));
            std::vector<SInputElementDesc> elements;
            std::vector<IBuffer*> streams;
            for (size_t i = 0; i < info.m_aInputs.size(); ++i)
            {
                const std::string& name = info.m_aInputs[i].m_sName;
                elements.push_back({name.c_str(), info.m_aInputs[i].m_nIndex, e_FormatR32G32B32A32Float, uint32_t(i), 0});
                const bool bSkinning = name == "BLENDWEIGHT" || name == "BLENDINDICES";
                streams.push_back(name == "POSITION" ? positions : bSkinning && !bUnweighted ? lastOfFour : zeros);
            }
            IVertexShader* vs = nullptr;
            IPixelShader* ps = nullptr;
            IInputLayout* il = nullptr;
            ASSERT_EQ(e_Ok, dev->CreateVertexShader(vsCode.data(), vsCode.size(), &vs));
            ASSERT_EQ(e_Ok, dev->CreatePixelShader(psCode.data(), psCode.size(), &ps));
            ASSERT_EQ(e_Ok, dev->CreateInputLayout(elements.data(), uint32_t(elements.size()), vsCode.data(),
                                                   vsCode.size(), &il));
            const float black[4] = {0, 0, 0, 1}, green[4] = {0, 1, 0, 1};
            ctx->ClearRenderTargetView(target.m_pView, black);
            ctx->UpdateSubresource(target.m_pColour, 0, green, 0);
            const SViewport vp{0, 0, 8, 8, 0, 1};
            ctx->RSSetViewports(1, &vp);
            ctx->OMSetRenderTargets(1, &target.m_pView, nullptr);
            ctx->IASetPrimitiveTopology(e_TopologyTriangleList);
            ctx->IASetInputLayout(il);
            const uint32_t stride = 16, offset = 0;
            for (uint32_t slot = 0; slot < streams.size(); ++slot)
                ctx->IASetVertexBuffers(slot, 1, &streams[slot], &stride, &offset);
            ctx->VSSetShader(vs);
            ctx->VSSetConstantBuffers(0, 1, &constants);
            ctx->PSSetShader(ps);
            ctx->PSSetConstantBuffers(0, 1, &target.m_pColour);
            ctx->Draw(3, 0);
            ctx->ClearState();
            EXPECT_EQ(0xFF00FF00u, ReadFirstTexel(dev, ctx, target.m_pTarget));
            il->Release();
            ps->Release();
            vs->Release();
            constants->Release();
        }
    zeros->Release();
    lastOfFour->Release();
    positions->Release();
}

// Interface sprites drawn through the menu clip-zone programs: a full-screen sprite shows inside the zone
// (pixel register 0, screen fractions) and fades over its margins (register 1); the in-game map's program
// also moves its vertices by the overlay's offset (vertex register 0) and lets the map transparency option
// (pixel register 1.z) through as alpha. The memory device draws the menus' clipped sprites the same way.
TEST(GlDevice, ClipsInterfaceSpritesToTheirZone)
{
    struct
    {
        const char* m_sProgram;
        bool m_bMap;          // the program reads the offset and the transparency
        float m_fOffsetY;     // screen fractions, down
        float m_fTransparency;
        int m_nRedInside;     // in the zone's upper part
        int m_nRedLow;        // near the zone's bottom, where the moved sprite no longer reaches
        bool m_bMemory = false;
    } const kCases[] = {{"2DViewportShader", false, 0.0f, 0.0f, 0xE0, 0xE0, true}, // first: a skip ends the test
                        {"2DViewportShader", false, 0.0f, 0.0f, 0xE0, 0xE0},
                        {"2DMapInGame", true, -0.25f, 0.5f, 0x70, 0},
                        {"2DMapInGame", true, 0.0f, 1.5f, 0, 0}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(std::string(c.m_sProgram) + (c.m_bMemory ? " (memory device)" : ""));
        SDeviceUnderTest gl;
        if (c.m_bMemory)
        {
            ASSERT_TRUE(gl.Make(e_DeviceMemory));
        }
        else
        {
            MAKE_GL_DEVICE(gl);
        }
        IDevice* dev = gl.m_pDevice;
        IContext* ctx = gl.m_pContext;
        std::vector<IObject*> made;
        auto keep = [&](auto* p) {
            made.push_back(p);
            return p;
        };
        const uint32_t white = 0xFFFFFFFFu;
        STexture2DDesc td;
        td.m_nWidth = td.m_nHeight = 1;
        td.m_nFormat = e_FormatR8G8B8A8Unorm;
        td.m_nUsage = e_UsageImmutable;
        td.m_nBindFlags = e_BindShaderResource;
        SSubresourceData texel{&white, 4, 0};
        ITexture2D* tex = nullptr;
        ASSERT_EQ(e_Ok, dev->CreateTexture2D(td, &texel, &tex));
        keep(tex);
        IShaderResourceView* srv = nullptr;
        ASSERT_EQ(e_Ok, dev->CreateShaderResourceView(tex, nullptr, &srv));
        keep(srv);
        SQuadProgram qp;
        ASSERT_TRUE(MakeQuadProgram(dev, c.m_sProgram, 0xFF2080E0u, made, qp));
        IVertexShader* vs = qp.m_pVs;
        IPixelShader* ps = qp.m_pPs;
        IInputLayout* il = qp.m_pLayout;
        IBuffer* vb = qp.m_pQuad;
        // The zone: a quarter of the width in from each side, half the height in from the top; margins of a
        // sixteenth of the frame's width and of a pixel's height.
        const float zone[8] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f / 16, 0.5f / kHeight, c.m_fTransparency, 0};
        SBufferDesc cd;
        cd.m_nByteWidth = sizeof zone;
        cd.m_nUsage = e_UsageImmutable;
        cd.m_nBindFlags = e_BindConstantBuffer;
        SSubresourceData zoneInit{zone, 0, 0};
        IBuffer* cb = nullptr;
        ASSERT_EQ(e_Ok, dev->CreateBuffer(cd, &zoneInit, &cb));
        keep(cb);
        SBlendDesc alphaDesc;
        alphaDesc.m_aTargets[0].m_bEnable = true;
        alphaDesc.m_aTargets[0].m_nSrc = e_BlendSrcAlpha;
        alphaDesc.m_aTargets[0].m_nDest = e_BlendInvSrcAlpha;
        IBlendState* alpha = nullptr;
        ASSERT_EQ(e_Ok, dev->CreateBlendState(alphaDesc, &alpha));
        keep(alpha);

        const SViewport vp{0, 0, float(kWidth), float(kHeight), 0, 1};
        ctx->RSSetViewports(1, &vp);
        const float black[4] = {0, 0, 0, 1};
        ctx->ClearRenderTargetView(gl.m_pBackView, black);
        ctx->OMSetRenderTargets(1, &gl.m_pBackView, nullptr);
        ctx->OMSetBlendState(alpha, nullptr, 0xFFFFFFFFu);
        ctx->IASetPrimitiveTopology(e_TopologyTriangleList);
        const uint32_t stride = sizeof(SVertex2D), offset = 0;
        ctx->IASetInputLayout(il);
        ctx->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
        ctx->VSSetShader(vs);
        ctx->PSSetShader(ps);
        ctx->PSSetShaderResources(0, 1, &srv);
        ctx->PSSetConstantBuffers(0, 1, &cb);
        if (c.m_bMap)
        {
            const float offset[4] = {0.0f, c.m_fOffsetY, 0.0f, 1.0f};
            SSubresourceData offsetInit{offset, 0, 0};
            cd.m_nByteWidth = sizeof offset;
            IBuffer* offsetBuffer = nullptr;
            ASSERT_EQ(e_Ok, dev->CreateBuffer(cd, &offsetInit, &offsetBuffer));
            keep(offsetBuffer);
            ctx->VSSetConstantBuffers(0, 1, &offsetBuffer);
        }
        ctx->Draw(qp.m_nVertices, 0);
        ctx->ClearState();
        ASSERT_EQ(e_Ok, gl.m_pChain->Present(0, 0));
        const std::vector<uint32_t>& frame = gl.m_pChain->GetFrameImage();
        auto red = [&](uint32_t x, uint32_t y) { return int(PixelAt(frame, x, y) & 0xFF); };
        EXPECT_NEAR(c.m_nRedInside, red(kWidth / 2, kHeight * 5 / 8), 1) << "inside the zone";
        EXPECT_NEAR(c.m_nRedLow, red(kWidth / 2, kHeight * 7 / 8), 1) << "low in the zone";
        EXPECT_EQ(0, red(kWidth / 2, kHeight / 4)) << "above the zone";
        EXPECT_EQ(0, red(4, kHeight * 5 / 8)) << "left of the zone";
        EXPECT_EQ(0, red(kWidth - 4, kHeight * 5 / 8)) << "right of the zone";
        // Over the margin, a few pixels inside the left edge: part of the colour.
        if (c.m_nRedInside > 0)
        {
            const int edge = red(kWidth / 4 + 2, kHeight * 5 / 8);
            EXPECT_GT(edge, 0);
            EXPECT_LT(edge, c.m_nRedInside);
        }
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            (*it)->Release();
    }
}

// The level editor's map view: each vertex through the four rows of vertex registers 0-3 (the item's
// "SHADOWMAP MATRIX"), in its vertex colour. A full-frame quad of 0..1 fractions through rows that take
// x to x - 0.5 (and y down to clip space) covers the middle half of the width only.
TEST(GlDevice, DrawsTheEditorMapThroughItsMatrix)
{
    SDeviceUnderTest gl;
    MAKE_GL_DEVICE(gl);
    IDevice* dev = gl.m_pDevice;
    IContext* ctx = gl.m_pContext;
    std::vector<IObject*> made;
    auto keep = [&](auto* p) {
        made.push_back(p);
        return p;
    };
    SQuadProgram qp;
    ASSERT_TRUE(MakeQuadProgram(dev, "Map2DShader", 0xFF0000E0u, made, qp));
    IVertexShader* vs = qp.m_pVs;
    IPixelShader* ps = qp.m_pPs;
    IInputLayout* il = qp.m_pLayout;
    IBuffer* vb = qp.m_pQuad;
    const float rows[16] = {1, 0, 0, -0.5f, 0, -2, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
    SBufferDesc cd;
    cd.m_nByteWidth = sizeof rows;
    cd.m_nUsage = e_UsageImmutable;
    cd.m_nBindFlags = e_BindConstantBuffer;
    SSubresourceData rowsInit{rows, 0, 0};
    IBuffer* cb = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateBuffer(cd, &rowsInit, &cb));
    keep(cb);

    const SViewport vp{0, 0, float(kWidth), float(kHeight), 0, 1};
    ctx->RSSetViewports(1, &vp);
    const float black[4] = {0, 0, 0, 1};
    ctx->ClearRenderTargetView(gl.m_pBackView, black);
    ctx->OMSetRenderTargets(1, &gl.m_pBackView, nullptr);
    ctx->IASetPrimitiveTopology(e_TopologyTriangleList);
    const uint32_t stride = sizeof(SVertex2D), offset = 0;
    ctx->IASetInputLayout(il);
    ctx->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
    ctx->VSSetShader(vs);
    ctx->VSSetConstantBuffers(0, 1, &cb);
    ctx->PSSetShader(ps);
    ctx->Draw(qp.m_nVertices, 0);
    ctx->ClearState();
    ASSERT_EQ(e_Ok, gl.m_pChain->Present(0, 0));
    const std::vector<uint32_t>& frame = gl.m_pChain->GetFrameImage();
    auto red = [&](uint32_t x, uint32_t y) { return int(PixelAt(frame, x, y) & 0xFF); };
    EXPECT_EQ(0xE0, red(kWidth / 2, kHeight / 2)) << "the middle";
    EXPECT_EQ(0xE0, red(kWidth * 3 / 8, kHeight / 4));
    EXPECT_EQ(0, red(kWidth / 8, kHeight / 2)) << "left of the moved quad";
    EXPECT_EQ(0, red(kWidth * 7 / 8, kHeight / 2)) << "right of it";
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        (*it)->Release();
}

// Coloured primitives ("PositionColor", what debug drawing and the editor's panels use): positions through
// the view-projection rows of the vertex constants, each vertex's colour word 0xAARRGGBB from a stream of
// its own, both devices alike. Two triangles side by side, red and blue, moved by the matrix.
void DrawColouredTriangles(SDeviceUnderTest& t)
{
    IDevice* dev = t.m_pDevice;
    IContext* ctx = t.m_pContext;
    std::vector<IObject*> made;
    auto keep = [&](auto* p) {
        made.push_back(p);
        return p;
    };
    const std::vector<uint8_t> vsCode = Blob("PositionColor", true), psCode = Blob("PositionColor", false);
    IVertexShader* vs = nullptr;
    IPixelShader* ps = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateVertexShader(vsCode.data(), vsCode.size(), &vs));
    keep(vs);
    ASSERT_EQ(e_Ok, dev->CreatePixelShader(psCode.data(), psCode.size(), &ps));
    keep(ps);
    const SInputElementDesc layout[] = {{"POSITION", 0, e_FormatR32G32B32Float, 0, 0},
                                        {"COLOR", 0, e_FormatR8G8B8A8Unorm, 1, 0}};
    IInputLayout* il = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateInputLayout(layout, 2, vsCode.data(), vsCode.size(), &il));
    keep(il);
    auto buffer = [&](const void* data, uint32_t bytes, uint32_t bind) {
        SBufferDesc d;
        d.m_nByteWidth = bytes;
        d.m_nUsage = e_UsageImmutable;
        d.m_nBindFlags = bind;
        SSubresourceData init{data, 0, 0};
        IBuffer* b = nullptr;
        EXPECT_EQ(e_Ok, dev->CreateBuffer(d, &init, &b));
        return keep(b);
    };
    // In world units from 0 to 4 across and 0 to 2 up; the rows map them onto the left three quarters of
    // the screen (x' = x / 2.667 - 1, y' = y - 1).
    const float positions[] = {0, 2, 0, 2, 2, 0, 0, 0, 0,   // the left triangle (upper-left half of its square)
                               2, 2, 0, 4, 2, 0, 2, 0, 0};  // the right one
    const uint32_t colours[] = {0x00FF0000u, 0x00FF0000u, 0x00FF0000u, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
    const float rows[16] = {0.375f, 0, 0, -1, 0, 1, 0, -1, 0, 0, 1, 0, 0, 0, 0, 1};
    IBuffer* streams[2] = {buffer(positions, sizeof positions, e_BindVertexBuffer),
                           buffer(colours, sizeof colours, e_BindVertexBuffer)};
    IBuffer* cb = buffer(rows, sizeof rows, e_BindConstantBuffer);

    const SViewport vp{0, 0, float(kWidth), float(kHeight), 0, 1};
    ctx->RSSetViewports(1, &vp);
    const float black[4] = {0, 0, 0, 1};
    ctx->ClearRenderTargetView(t.m_pBackView, black);
    ctx->OMSetRenderTargets(1, &t.m_pBackView, nullptr);
    ctx->IASetPrimitiveTopology(e_TopologyTriangleList);
    const uint32_t strides[2] = {12, 4}, offsets[2] = {0, 0};
    ctx->IASetInputLayout(il);
    ctx->IASetVertexBuffers(0, 2, streams, strides, offsets);
    ctx->VSSetShader(vs);
    ctx->VSSetConstantBuffers(0, 1, &cb);
    ctx->PSSetShader(ps);
    ctx->Draw(6, 0);
    ctx->ClearState();
    EXPECT_EQ(e_Ok, t.m_pChain->Present(0, 0));
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        (*it)->Release();
}

TEST(GlDevice, DrawsColouredTrianglesAsTheMemoryDeviceDoes)
{
    SDeviceUnderTest memory, gl;
    ASSERT_TRUE(memory.Make(e_DeviceMemory));
    MAKE_GL_DEVICE(gl);
    struct
    {
        uint32_t m_nX, m_nY, m_nExpected; // 0xAABBGGRR
    } const kProbes[] = {
        {6, 6, 0x000000FFu},                    // the red triangle (its word's alpha 0 kept)
        {40, 6, 0xFFFF0000u},                   // the blue one
        {30, 58, 0xFF000000u},                  // below the left triangle's diagonal: the clear colour
        {kWidth - 6, kHeight / 2, 0xFF000000u}, // right of where the matrix moved them
    };
    for (SDeviceUnderTest* t : {&memory, &gl})
    {
        SCOPED_TRACE(t == &gl ? "OpenGL" : "memory");
        DrawColouredTriangles(*t);
        EXPECT_FALSE(t->HasMessage("no built-in program"));
        const std::vector<uint32_t>& frame = t->m_pChain->GetFrameImage();
        ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight);
        for (const auto& p : kProbes)
        {
            const uint32_t got = PixelAt(frame, p.m_nX, p.m_nY);
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(int((got >> (8 * c)) & 0xFF), int((p.m_nExpected >> (8 * c)) & 0xFF), 2)
                    << "pixel " << p.m_nX << "," << p.m_nY << " channel " << c << " is " << std::hex << got;
        }
    }
}

// Render and depth targets are read as pictures of the screen or of a light's view, even through the
// renderer's anisotropic samplers: a read stretched eight texels a pixel along x takes the 2 x 2 texels
// around its point, never an average along the stretch (which mixes the depths on either side of an edge
// in a shadow lookup, and costs a software rasteriser seconds a frame).
TEST(GlDevice, ReadsTargetsAsPicturesThroughAnisotropicSamplers)
{
    SDeviceUnderTest gl;
    MAKE_GL_DEVICE(gl);
    IDevice* dev = gl.m_pDevice;
    IContext* ctx = gl.m_pContext;
    // Each pixel of the 8 x 8 target reads the 64-texel-wide source at its centre, texel 8 x + 4.
    const char* const kStretchedRead = "#version 450 core\n"
                                       "layout(binding = 0) uniform sampler2D g_tSource;\n"
                                       "layout(location = 0) out vec4 outColour;\n"
                                       "void main() { outColour = texture(g_tSource, vec2(gl_FragCoord.x / 8.0, 0.5)); }\n";
    SFlatScene scene;
    ASSERT_NO_FATAL_FAILURE(scene.Make(dev, kStretchedRead, "StretchedRead"));
    // The source: in each run of eight texels, texels 2-5 white (those around the read point), the rest black.
    STexture2DDesc sd;
    sd.m_nWidth = 64;
    sd.m_nHeight = 4;
    sd.m_nFormat = e_FormatR8G8B8A8Unorm;
    sd.m_nBindFlags = e_BindRenderTarget | e_BindShaderResource;
    ITexture2D* source = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateTexture2D(sd, nullptr, &source));
    std::vector<uint32_t> texels(64 * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = (i % 8 >= 2 && i % 8 <= 5) ? 0xFFFFFFFFu : 0xFF000000u;
    ctx->UpdateSubresource(source, 0, texels.data(), 64 * 4);
    IShaderResourceView* view = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateShaderResourceView(source, nullptr, &view));
    SSamplerDesc anisotropic;
    anisotropic.m_nFilter = e_FilterAnisotropic;
    anisotropic.m_nMaxAnisotropy = 8;
    ISamplerState* sampler = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateSamplerState(anisotropic, &sampler));

    const float black[4] = {0, 0, 0, 1}, unused[4] = {0, 0, 0, 0};
    ctx->ClearRenderTargetView(scene.m_pView, black);
    ctx->PSSetShaderResources(0, 1, &view);
    ctx->PSSetSamplers(0, 1, &sampler);
    scene.Draw(ctx, unused);
    ctx->ClearState();
    const std::vector<uint32_t> row = ReadFirstRow(dev, ctx, scene.m_pTarget);
    EXPECT_EQ(std::vector<uint32_t>(8, 0xFFFFFFFFu), row);
    sampler->Release();
    view->Release();
    source->Release();
}

// Copies an 8 x 4 block-compressed texture (two blocks side by side) into a render target of its size with
// point sampling, and reads back the target's first row.
std::vector<uint32_t> DrawBlocks(SDeviceUnderTest& t, uint32_t format, const std::vector<uint8_t>& blocks)
{
    IDevice* dev = t.m_pDevice;
    IContext* ctx = t.m_pContext;
    std::vector<IObject*> made;
    auto keep = [&](auto* p) {
        made.push_back(p);
        return p;
    };
    STexture2DDesc d;
    d.m_nWidth = 8;
    d.m_nHeight = 4;
    d.m_nFormat = format;
    d.m_nUsage = e_UsageImmutable;
    d.m_nBindFlags = e_BindShaderResource;
    SSubresourceData init{blocks.data(), uint32_t(blocks.size()), 0};
    ITexture2D* tex = nullptr;
    EXPECT_EQ(e_Ok, dev->CreateTexture2D(d, &init, &tex));
    if (!tex)
        return {};
    keep(tex);
    IShaderResourceView* srv = nullptr;
    EXPECT_EQ(e_Ok, dev->CreateShaderResourceView(tex, nullptr, &srv));
    keep(srv);
    d.m_nFormat = e_FormatR8G8B8A8Unorm;
    d.m_nUsage = e_UsageDefault;
    d.m_nBindFlags = e_BindRenderTarget;
    ITexture2D* target = nullptr;
    EXPECT_EQ(e_Ok, dev->CreateTexture2D(d, nullptr, &target));
    keep(target);
    IRenderTargetView* rtv = nullptr;
    EXPECT_EQ(e_Ok, dev->CreateRenderTargetView(target, nullptr, &rtv));
    keep(rtv);
    const std::vector<uint8_t> vsCode = Blob("CopyShader", true), psCode = Blob("CopyShader", false);
    IVertexShader* vs = nullptr;
    IPixelShader* ps = nullptr;
    EXPECT_EQ(e_Ok, dev->CreateVertexShader(vsCode.data(), vsCode.size(), &vs));
    keep(vs);
    EXPECT_EQ(e_Ok, dev->CreatePixelShader(psCode.data(), psCode.size(), &ps));
    keep(ps);
    const SInputElementDesc position = {"POSITION", 0, e_FormatR32G32B32A32Float, 0, 0};
    IInputLayout* il = nullptr;
    EXPECT_EQ(e_Ok, dev->CreateInputLayout(&position, 1, vsCode.data(), vsCode.size(), &il));
    keep(il);
    const float fullScreen[] = {-1, 1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1, -1, -1, 0, 1, 1, 1, 0, 1, 1, -1, 0, 1};
    SBufferDesc bd;
    bd.m_nByteWidth = sizeof fullScreen;
    bd.m_nUsage = e_UsageImmutable;
    bd.m_nBindFlags = e_BindVertexBuffer;
    SSubresourceData vertices{fullScreen, 0, 0};
    IBuffer* vb = nullptr;
    EXPECT_EQ(e_Ok, dev->CreateBuffer(bd, &vertices, &vb));
    keep(vb);
    SSamplerDesc pointDesc;
    pointDesc.m_nFilter = e_FilterMinMagMipPoint;
    ISamplerState* point = nullptr;
    EXPECT_EQ(e_Ok, dev->CreateSamplerState(pointDesc, &point));
    keep(point);

    const SViewport vp{0, 0, 8, 4, 0, 1};
    ctx->RSSetViewports(1, &vp);
    ctx->OMSetRenderTargets(1, &rtv, nullptr);
    ctx->IASetPrimitiveTopology(e_TopologyTriangleList);
    ctx->IASetInputLayout(il);
    const uint32_t stride = 16, offset = 0;
    ctx->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
    ctx->VSSetShader(vs);
    ctx->PSSetShader(ps);
    ctx->PSSetShaderResources(0, 1, &srv);
    ctx->PSSetSamplers(0, 1, &point);
    ctx->Draw(6, 0);
    ctx->ClearState();
    std::vector<uint32_t> row = ReadFirstRow(dev, ctx, target);
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        (*it)->Release();
    return row;
}

// Block-compressed textures, as DDS files hold them, draw the texels their blocks encode on both devices:
// colour blocks of four colours and of three with transparent black, explicit and interpolated alpha,
// one- and two-channel blocks, signed and unsigned. The first row of each block is probed.
TEST(GlDevice, DrawsBlockCompressedTexturesAsTheMemoryDeviceDoes)
{
    SDeviceUnderTest memory, gl;
    ASSERT_TRUE(memory.Make(e_DeviceMemory));
    MAKE_GL_DEVICE(gl);
    // Channel blocks: end points (255, 0) coded 0, 1, 2, 7 (eight values), then (0, 255) coded 6, 7, 2, 0 (six).
    const std::vector<uint8_t> kEight = {255, 0, 0x88, 0x0E, 0, 0, 0, 0}, kSix = {0, 255, 0xBE, 0, 0, 0, 0, 0};
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Colour blocks: red and blue, then blue and red (three colours), each coded 0, 1, 2, 3 along row 0.
    const std::vector<uint8_t> kFour = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
    const std::vector<uint8_t> kThree = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
    const std::vector<uint8_t> kWhite = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, kGreen = {0xE0, 0x07, 0, 0, 0, 0, 0, 0};
    struct SCase
    {
        const char* m_sName;
        uint32_t m_nFormat;
        std::vector<uint8_t> m_aBlocks;
        uint32_t m_aExpected[8]; // row 0, 0xAABBGGRR
    };
    const SCase kCases[] = {
        {"BC1", e_FormatBC1Unorm, join({kFour, kThree}),
         {0xFF0000FFu, 0xFFFF0000u, 0xFF5500AAu, 0xFFAA0055u, 0xFFFF0000u, 0xFF0000FFu, 0xFF800080u, 0x00000000u}},
        {"BC2", e_FormatBC2Unorm, join({{0x0F, 0x38, 0, 0, 0, 0, 0, 0}, kWhite, std::vector<uint8_t>(8, 0), kGreen}),
         {0xFFFFFFFFu, 0x00FFFFFFu, 0x88FFFFFFu, 0x33FFFFFFu, 0x0000FF00u, 0x0000FF00u, 0x0000FF00u, 0x0000FF00u}},
        {"BC3", e_FormatBC3Unorm, join({kEight, kGreen, kSix, kGreen}),
         {0xFF00FF00u, 0x0000FF00u, 0xDB00FF00u, 0x2400FF00u, 0x0000FF00u, 0xFF00FF00u, 0x3300FF00u, 0x0000FF00u}},
        {"BC4", e_FormatBC4Unorm, join({kEight, kSix}),
         {0xFF0000FFu, 0xFF000000u, 0xFF0000DBu, 0xFF000024u, 0xFF000000u, 0xFF0000FFu, 0xFF000033u, 0xFF000000u}},
        // Signed: (127, 0) is (1, 0), eight values; (-127, 127) is (-1, 1), six values, negatives drawn as 0.
        {"BC4 signed", e_FormatBC4Snorm, join({{127, 0, 0x88, 0x0E, 0, 0, 0, 0}, {0x81, 127, 0xBE, 0, 0, 0, 0, 0}}),
         {0xFF0000FFu, 0xFF000000u, 0xFF0000DBu, 0xFF000024u, 0xFF000000u, 0xFF0000FFu, 0xFF000000u, 0xFF000000u}},
        {"BC5", e_FormatBC5Unorm, join({kEight, kSix, std::vector<uint8_t>(16, 0)}),
         {0xFF0000FFu, 0xFF00FF00u, 0xFF0033DBu, 0xFF000024u, 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u}},
    };
    for (const SCase& c : kCases)
    {
        SCOPED_TRACE(c.m_sName);
        for (SDeviceUnderTest* t : {&memory, &gl})
        {
            SCOPED_TRACE(t == &gl ? "OpenGL" : "memory");
            const std::vector<uint32_t> row = DrawBlocks(*t, c.m_nFormat, c.m_aBlocks);
            ASSERT_EQ(8u, row.size());
            for (int i = 0; i < 8; ++i)
                for (int ch = 0; ch < 4; ++ch)
                    EXPECT_NEAR(int((row[size_t(i)] >> (8 * ch)) & 0xFF), int((c.m_aExpected[i] >> (8 * ch)) & 0xFF), 2)
                        << "texel " << i << " channel " << ch << " is " << std::hex << row[size_t(i)];
        }
    }
    // A block-compressed texture is made of whole blocks.
    STexture2DDesc d;
    d.m_nWidth = 6;
    d.m_nHeight = 4;
    d.m_nFormat = e_FormatBC1Unorm;
    d.m_nBindFlags = e_BindShaderResource;
    ITexture2D* tex = nullptr;
    EXPECT_NE(e_Ok, gl.m_pDevice->CreateTexture2D(d, nullptr, &tex));
    EXPECT_EQ(nullptr, tex);
    EXPECT_TRUE(gl.HasMessage("not made of whole 4 x 4 blocks"));
}

TEST(GlDevice, NamesATextureFormatItCannotMake)
{
    SDeviceUnderTest gl;
    MAKE_GL_DEVICE(gl);
    STexture2DDesc d;
    d.m_nWidth = d.m_nHeight = 4;
    d.m_nFormat = e_FormatR8G8B8G8Unorm;
    d.m_nBindFlags = e_BindShaderResource;
    ITexture2D* tex = nullptr;
    ASSERT_EQ(e_Ok, gl.m_pDevice->CreateTexture2D(d, nullptr, &tex));
    tex->SetDebugName("Packed");
    std::vector<uint8_t> texels(32, 0x80);
    gl.m_pContext->UpdateSubresource(tex, 0, texels.data(), 0);
    EXPECT_EQ(0u, ReadFirstTexel(gl.m_pDevice, gl.m_pContext, tex) & 0xFFFFu);
    EXPECT_TRUE(gl.HasMessage("texture format 68: 'Packed'"));
    tex->Release();
}

TEST(DeviceChoice, FallsBackToTheMemoryDeviceOnlyWhenAutomatic)
{
    struct
    {
        uint32_t m_nChoice;
        bool m_bFailOpenGL;
        HResult m_nResult;
        uint32_t m_nDevice;
        bool m_bReason;
    } const kCases[] = {
        {e_DeviceAuto, true, e_Ok, e_DeviceMemory, true},
        {e_DeviceOpenGL, true, e_Unsupported, e_DeviceMemory, true},
        {e_DeviceMemory, true, e_Ok, e_DeviceMemory, false},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.m_nChoice);
        ResetDeviceTestHooks();
        DeviceTestHooks().m_bFailOpenGL = c.m_bFailOpenGL;
        const uint32_t saved = GetDeviceChoice();
        SetDeviceChoice(c.m_nChoice);
        IDevice* dev = nullptr;
        EXPECT_EQ(c.m_nResult, CreateDeviceAndSwapChain(e_DriverHardware, 0, nullptr, 0, nullptr, nullptr, &dev,
                                                        nullptr, nullptr));
        SetDeviceChoice(saved);
        ResetDeviceTestHooks();
        const SDeviceChoiceReport report = LastDeviceChoiceReport();
        if (c.m_nResult == e_Ok)
        {
            EXPECT_EQ(c.m_nDevice, report.m_nDevice);
        }
        EXPECT_EQ(c.m_bReason, report.m_sFallbackReason.find("refused") != std::string::npos)
            << report.m_sFallbackReason;
        SafeRelease(dev);
    }
    uint32_t choice = 99;
    EXPECT_TRUE(ParseDeviceChoice("GL", &choice));
    EXPECT_EQ(uint32_t(e_DeviceOpenGL), choice);
    EXPECT_TRUE(ParseDeviceChoice("memory", &choice));
    EXPECT_EQ(uint32_t(e_DeviceMemory), choice);
    EXPECT_FALSE(ParseDeviceChoice("vulkan", &choice));
    EXPECT_FALSE(ParseDeviceChoice(nullptr, &choice));
}

} // namespace
