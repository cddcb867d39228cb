// The defining look of each family of the renderer's programs, drawn on the OpenGL device (headless, on
// llvmpipe without a GPU) from the shader files the sample data holds: a small frame, the family's inputs
// placed in clip space (view-projection rows of identity), the pixels read back. Of these families only the
// video's has a software program (its pixels are checked on the memory device by the start-up movie run);
// for the others the memory device records the draws and draws nothing, so the OpenGL device is the only one
// to compare with here.
//
// Where no OpenGL context can be made the tests fail with the reason; ROOKFIELD_SKIP_GL_TESTS=1 skips them.
#include "platform/render/GpuDevice.h"
#include "platform/render/ShaderBlob.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Gpu;

namespace
{

constexpr uint32_t kFrame = 32; // the frame's side in pixels

using SReg = std::array<float, 4>;

// The identity rows of a view-projection (or a bone's three rows and a fourth).
void Identity(std::vector<SReg>& regs, size_t nFirst, int nRows = 4)
{
    for (int r = 0; r < nRows; ++r)
    {
        SReg row = {0, 0, 0, 0};
        row[size_t(r)] = 1.0f;
        regs[nFirst + size_t(r)] = row;
    }
}

// A vertex of the family draws: clip position, normal, texture coordinates, the two vertex colours, and
// the whole weight on palette entry 0.
struct SVertex
{
    float m_aPos[4];
    float m_aNormal[3];
    float m_aUv[2];
    uint32_t m_nColour;
    uint32_t m_nColour1;
    float m_aWeights[4] = {1, 0, 0, 0};
    uint32_t m_nIndices = 0;
};

// A rectangle in clip space (x0 < x1, y0 < y1) at depth z with texture coordinates over the whole texture
// (v down), as two clockwise triangles.
std::vector<SVertex> Rect(float x0, float y0, float x1, float y1, float z, uint32_t colour1 = 0)
{
    const SVertex a{{x0, y1, z, 1}, {0, 0, -1}, {0, 0}, 0xFFFFFFFFu, colour1};
    const SVertex b{{x1, y1, z, 1}, {0, 0, -1}, {1, 0}, 0xFFFFFFFFu, colour1};
    const SVertex c{{x0, y0, z, 1}, {0, 0, -1}, {0, 1}, 0xFFFFFFFFu, colour1};
    const SVertex d{{x1, y0, z, 1}, {0, 0, -1}, {1, 1}, 0xFFFFFFFFu, colour1};
    return {a, b, c, c, b, d};
}

// One OpenGL device with a colour target of kFrame x kFrame, and what a test makes on it (released at the end).
class GlProgramFamily : public ::testing::Test
{
protected:
    IDevice* m_pDevice = nullptr;
    IContext* m_pContext = nullptr;
    ISwapChain* m_pChain = nullptr;
    ITexture2D* m_pTarget = nullptr;
    IRenderTargetView* m_pTargetView = nullptr;
    std::vector<IObject*> m_aMade;

    void SetUp() override
    {
        const uint32_t saved = GetDeviceChoice();
        SetDeviceChoice(e_DeviceOpenGL);
        SSwapChainDesc d;
        d.m_nWidth = kFrame;
        d.m_nHeight = kFrame;
        const HResult hr =
            CreateDeviceAndSwapChain(e_DriverHardware, 0, nullptr, 0, &d, &m_pChain, &m_pDevice, nullptr, &m_pContext);
        SetDeviceChoice(saved);
        if (hr != e_Ok)
        {
            if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
                GTEST_SKIP() << "no OpenGL device here: " << LastDeviceChoiceReport().m_sFallbackReason;
            FAIL() << "the OpenGL device cannot be made here: " << LastDeviceChoiceReport().m_sFallbackReason;
        }
        m_pTarget = Target(e_FormatR8G8B8A8Unorm, nullptr);
        ASSERT_EQ(e_Ok, m_pDevice->CreateRenderTargetView(m_pTarget, nullptr, &m_pTargetView));
        Keep(m_pTargetView);
    }
    void TearDown() override
    {
        // What the device said, to tell why a family drew nothing.
        if (HasFailure() && m_pDevice)
            for (const SDeviceMessage& m : m_pDevice->GetMessages())
                ADD_FAILURE() << "device: " << m.m_sText;
        if (m_pContext)
            m_pContext->ClearState();
        for (auto it = m_aMade.rbegin(); it != m_aMade.rend(); ++it)
            (*it)->Release();
        SafeRelease(m_pChain);
        SafeRelease(m_pContext);
        SafeRelease(m_pDevice);
    }
    template <class T>
    T* Keep(T* p)
    {
        if (p)
            m_aMade.push_back(p);
        return p;
    }

    // A kFrame x kFrame texture of the format, bound as render target and shader resource.
    ITexture2D* Target(uint32_t nFormat, const void* pTexels)
    {
        STexture2DDesc d;
        d.m_nWidth = d.m_nHeight = kFrame;
        d.m_nFormat = nFormat;
        d.m_nBindFlags = e_BindRenderTarget | e_BindShaderResource;
        SSubresourceData init{pTexels, kFrame * 4, 0};
        ITexture2D* t = nullptr;
        EXPECT_EQ(e_Ok, m_pDevice->CreateTexture2D(d, pTexels ? &init : nullptr, &t));
        return Keep(t);
    }
    // A view of a texture of RGBA bytes (0xAABBGGRR words) or of floats (R32).
    IShaderResourceView* Texture(uint32_t nWidth, uint32_t nHeight, const std::vector<uint32_t>& texels)
    {
        STexture2DDesc d;
        d.m_nWidth = nWidth;
        d.m_nHeight = nHeight;
        d.m_nFormat = e_FormatR8G8B8A8Unorm;
        d.m_nUsage = e_UsageImmutable;
        d.m_nBindFlags = e_BindShaderResource;
        SSubresourceData init{texels.data(), nWidth * 4, 0};
        ITexture2D* t = nullptr;
        EXPECT_EQ(e_Ok, m_pDevice->CreateTexture2D(d, &init, &t));
        Keep(t);
        IShaderResourceView* v = nullptr;
        EXPECT_EQ(e_Ok, m_pDevice->CreateShaderResourceView(t, nullptr, &v));
        return Keep(v);
    }
    IShaderResourceView* Depth(const std::vector<float>& depths)
    {
        STexture2DDesc d;
        d.m_nWidth = d.m_nHeight = kFrame;
        d.m_nFormat = e_FormatR32Float;
        d.m_nUsage = e_UsageImmutable;
        d.m_nBindFlags = e_BindShaderResource;
        SSubresourceData init{depths.data(), kFrame * 4, 0};
        ITexture2D* t = nullptr;
        EXPECT_EQ(e_Ok, m_pDevice->CreateTexture2D(d, &init, &t));
        Keep(t);
        IShaderResourceView* v = nullptr;
        EXPECT_EQ(e_Ok, m_pDevice->CreateShaderResourceView(t, nullptr, &v));
        return Keep(v);
    }

    // Binds the pair of the named stub shaders (the sample data's), the family vertex layout, the registers
    // of each stage (slot 0) and the textures (slot by place; null leaves a slot empty), with point
    // sampling that clamps (or wraps) on every slot.
    void Bind(const char* sVertex, const char* sPixel, const std::vector<SReg>& vsRegs, const std::vector<SReg>& psRegs,
              const std::vector<IShaderResourceView*>& textures, bool bWrap = false)
    {
        const std::vector<uint8_t> vsCode = StubShaderBlob(sVertex, true), psCode = StubShaderBlob(sPixel, false);
        IVertexShader* vs = nullptr;
        IPixelShader* ps = nullptr;
        ASSERT_EQ(e_Ok, m_pDevice->CreateVertexShader(vsCode.data(), vsCode.size(), &vs)) << sVertex;
        Keep(vs);
        ASSERT_EQ(e_Ok, m_pDevice->CreatePixelShader(psCode.data(), psCode.size(), &ps)) << sPixel;
        Keep(ps);
        const SInputElementDesc layout[] = {{"POSITION", 0, e_FormatR32G32B32A32Float, 0, 0},
                                            {"NORMAL", 0, e_FormatR32G32B32Float, 0, 16},
                                            {"TEXCOORD", 0, e_FormatR32G32Float, 0, 28},
                                            {"COLOR", 0, e_FormatR8G8B8A8Unorm, 0, 36},
                                            {"COLOR", 1, e_FormatR8G8B8A8Unorm, 0, 40},
                                            {"BLENDWEIGHT", 0, e_FormatR32G32B32A32Float, 0, 44},
                                            {"BLENDINDICES", 0, e_FormatR8G8B8A8Uint, 0, 60}};
        IInputLayout* il = nullptr;
        ASSERT_EQ(e_Ok, m_pDevice->CreateInputLayout(layout, 7, vsCode.data(), vsCode.size(), &il)) << sVertex;
        Keep(il);
        m_pContext->IASetInputLayout(il);
        m_pContext->VSSetShader(vs);
        m_pContext->PSSetShader(ps);
        if (!vsRegs.empty())
        {
            IBuffer* cb = Constants(vsRegs);
            m_pContext->VSSetConstantBuffers(0, 1, &cb);
        }
        if (!psRegs.empty())
        {
            IBuffer* cb = Constants(psRegs);
            m_pContext->PSSetConstantBuffers(0, 1, &cb);
        }
        SSamplerDesc sd;
        sd.m_nFilter = e_FilterMinMagMipPoint;
        sd.m_nAddressU = sd.m_nAddressV = sd.m_nAddressW = bWrap ? e_AddressWrap : e_AddressClamp;
        ISamplerState* sampler = nullptr;
        ASSERT_EQ(e_Ok, m_pDevice->CreateSamplerState(sd, &sampler));
        Keep(sampler);
        for (uint32_t i = 0; i < textures.size(); ++i)
        {
            IShaderResourceView* v = textures[i];
            m_pContext->PSSetShaderResources(i, 1, &v);
            m_pContext->PSSetSamplers(i, 1, &sampler);
        }
    }
    IBuffer* Constants(const std::vector<SReg>& regs)
    {
        SBufferDesc d;
        d.m_nByteWidth = uint32_t(regs.size() * sizeof(SReg));
        d.m_nUsage = e_UsageImmutable;
        d.m_nBindFlags = e_BindConstantBuffer;
        SSubresourceData init{regs.data(), 0, 0};
        IBuffer* b = nullptr;
        EXPECT_EQ(e_Ok, m_pDevice->CreateBuffer(d, &init, &b));
        return Keep(b);
    }
    // Draws the triangles into the colour target (cleared to the colour first when asked), blending by
    // the source alpha when asked.
    void Draw(const std::vector<SVertex>& vertices, bool bAlphaBlend = false, const float* pClear = nullptr)
    {
        SBufferDesc d;
        d.m_nByteWidth = uint32_t(vertices.size() * sizeof(SVertex));
        d.m_nUsage = e_UsageImmutable;
        d.m_nBindFlags = e_BindVertexBuffer;
        SSubresourceData init{vertices.data(), 0, 0};
        IBuffer* vb = nullptr;
        ASSERT_EQ(e_Ok, m_pDevice->CreateBuffer(d, &init, &vb));
        Keep(vb);
        if (pClear)
            m_pContext->ClearRenderTargetView(m_pTargetView, pClear);
        const SViewport vp{0, 0, float(kFrame), float(kFrame), 0, 1};
        m_pContext->RSSetViewports(1, &vp);
        m_pContext->OMSetRenderTargets(1, &m_pTargetView, nullptr);
        IBlendState* blend = nullptr;
        if (bAlphaBlend)
        {
            SBlendDesc bd;
            bd.m_aTargets[0].m_bEnable = true;
            bd.m_aTargets[0].m_nSrc = e_BlendSrcAlpha;
            bd.m_aTargets[0].m_nDest = e_BlendInvSrcAlpha;
            ASSERT_EQ(e_Ok, m_pDevice->CreateBlendState(bd, &blend));
            Keep(blend);
        }
        m_pContext->OMSetBlendState(blend, nullptr, 0xFFFFFFFFu);
        SRasterizerDesc rd;
        rd.m_nCull = e_CullNone;
        IRasterizerState* raster = nullptr;
        ASSERT_EQ(e_Ok, m_pDevice->CreateRasterizerState(rd, &raster));
        Keep(raster);
        m_pContext->RSSetState(raster);
        m_pContext->IASetPrimitiveTopology(e_TopologyTriangleList);
        const uint32_t stride = sizeof(SVertex), offset = 0;
        m_pContext->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
        m_pContext->Draw(uint32_t(vertices.size()), 0);
    }
    // The colour target's pixels, rows from the top, as 0xAABBGGRR words.
    std::vector<uint32_t> Pixels()
    {
        STexture2DDesc desc = m_pTarget->GetDesc();
        desc.m_nUsage = e_UsageStaging;
        desc.m_nBindFlags = 0;
        desc.m_nCpuAccess = e_CpuAccessRead;
        ITexture2D* staging = nullptr;
        std::vector<uint32_t> out;
        if (m_pDevice->CreateTexture2D(desc, nullptr, &staging) != e_Ok)
            return out;
        m_pContext->CopyResource(staging, m_pTarget);
        SMapped m;
        if (m_pContext->Map(staging, 0, e_MapRead, 0, &m) == e_Ok)
        {
            out.resize(size_t(kFrame) * kFrame);
            for (uint32_t y = 0; y < kFrame; ++y)
                std::memcpy(&out[size_t(y) * kFrame], static_cast<const uint8_t*>(m.m_pData) + size_t(y) * m.m_nRowPitch,
                            kFrame * 4);
            m_pContext->Unmap(staging, 0);
        }
        staging->Release();
        return out;
    }
};

int Channel(uint32_t c, int n)
{
    return int((c >> (8 * n)) & 0xFF);
}
uint32_t At(const std::vector<uint32_t>& px, uint32_t x, uint32_t y)
{
    return px.empty() ? 0 : px[size_t(y) * kFrame + x];
}

const float kClear[4] = {0, 0, 0, 0};

// The leaf block: bone 0-2, view 3-6, projection 7-10, the two pairs 11-14, the wind 15 (time × 60,
// amplitude, speed, stiffness).
std::vector<SReg> LeafBlock(float fTime, float fAmplitude)
{
    std::vector<SReg> v(16, SReg{0, 0, 0, 0});
    Identity(v, 0, 3);
    Identity(v, 3);
    Identity(v, 7);
    v[11] = v[13] = {1, 1, 1, 1};
    v[15] = {fTime * 60.0f, fAmplitude, 100.0f, 0.0f};
    return v;
}


// The full-screen passes besides the bloom's, one row each: the pass over its source textures (point
// sampled), the colour it leaves at a few places. 0xAABBGGRR words throughout.
TEST_F(GlProgramFamily, ScreenPassesGiveTheirDefiningColours)
{
    // A 64 x 64 checker of single texels, black and white: reduced to 32 x 32, every pixel is its 2 x 2
    // block's average.
    std::vector<uint32_t> checker(64 * 64);
    for (uint32_t i = 0; i < checker.size(); ++i)
        checker[i] = ((i % 64) + (i / 64)) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
    const std::vector<uint32_t> solid(4, 0x003264C8u); // red 200, green 100, blue 50, alpha 0
    const std::vector<uint32_t> redScene(4, 0xFF0000FFu), greenBlur(4, 0xFF00FF00u);
    const std::vector<uint32_t> neutral(4, 0xFF007F7Fu), blurred(4, 0xFFFF7F7Fu); // blue: the blur's share
    std::vector<uint32_t> halves(kFrame * kFrame);
    for (uint32_t i = 0; i < halves.size(); ++i)
        halves[i] = i % kFrame < kFrame / 2 ? 0xFF202020u : 0xFFE0E0E0u;
    struct SPlace
    {
        uint32_t x, y;
        uint32_t nExpected; // 0xAABBGGRR
    };
    struct SCase
    {
        const char* szName;
        std::vector<SReg> regs; // both stages
        std::vector<std::pair<uint32_t, const std::vector<uint32_t>*>> textures; // side, texels
        std::vector<SPlace> places;
    };
    const float kTexel = 1.0f / 64.0f;
    const std::vector<SCase> aCases = {
        {"CopyReduce", std::vector<SReg>(8, SReg{kTexel, kTexel, 0, 0}), {{64, &checker}},
         {{3, 3, 0xFF808080u}, {20, 11, 0xFF808080u}}},
        {"FinalRenderBloom", {{0.5f, 0.5f, 0, 0}}, {{2, &solid}}, {{5, 5, 0xFF3264C8u}, {30, 30, 0xFF3264C8u}}},
        {"BlurContrastDeform", {{1.0f / kFrame, 1.0f / kFrame, 80.0f, 400.0f}}, {{2, &redScene}, {2, &neutral}, {2, &greenBlur}},
         {{4, 4, 0xFF0000FFu}, {28, 20, 0xFF0000FFu}}},
        {"BlurContrastDeform", {{1.0f / kFrame, 1.0f / kFrame, 80.0f, 400.0f}}, {{2, &redScene}, {2, &blurred}, {2, &greenBlur}},
         {{4, 4, 0xFF00FF00u}, {28, 20, 0xFF00FF00u}}},
        {"VolumeFogUpdate", {}, {{kFrame, &halves}}, {{3, 9, 0xFF202020u}, {kFrame - 3, 9, 0xFFE0E0E0u}}},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.szName);
        std::vector<IShaderResourceView*> textures;
        for (const auto& t : c.textures)
            textures.push_back(Texture(t.first, t.first, *t.second));
        Bind(c.szName, c.szName, c.regs, c.regs, textures);
        Draw(Rect(-1, -1, 1, 1, 0.0f), false, kClear);
        const std::vector<uint32_t> px = Pixels();
        ASSERT_EQ(px.size(), size_t(kFrame) * kFrame);
        for (const SPlace& p : c.places)
            for (int n = 0; n < 4; ++n)
                EXPECT_NEAR(Channel(At(px, p.x, p.y), n), Channel(p.nExpected, n), 2)
                    << "channel " << n << " at " << p.x << ", " << p.y;
    }
}
} // namespace

// Leaves: the texture's alpha cuts them out, and the vertices that the second colour lets move sway with
// the wind's time; those it holds stay.
TEST_F(GlProgramFamily, LeavesAreAlphaTestedAndSwayWithTheWind)
{
    // Left half transparent, right half an opaque green.
    std::vector<uint32_t> leaf(4 * 4);
    for (uint32_t i = 0; i < leaf.size(); ++i)
        leaf[i] = i % 4 < 2 ? 0x00FFFFFFu : 0xFF20C040u;
    IShaderResourceView* tex = Texture(4, 4, leaf);
    auto drawnColumns = [&](float fTime, uint32_t nMoves) {
        Bind("Leaves", "Leaves", LeafBlock(fTime, 0.4f), std::vector<SReg>(12, SReg{0, 0, 0, 0}), {tex});
        Draw(Rect(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, nMoves), false, kClear);
        const std::vector<uint32_t> px = Pixels();
        std::vector<bool> drawn(kFrame);
        for (uint32_t x = 0; x < kFrame; ++x)
            drawn[x] = Channel(At(px, x, kFrame / 2), 3) != 0;
        return std::make_pair(px, drawn);
    };
    auto [still, stillColumns] = drawnColumns(0.0f, 0);
    // Only the opaque half is drawn, green.
    EXPECT_FALSE(stillColumns[kFrame / 2 - 6]) << "the transparent half is cut out";
    EXPECT_TRUE(stillColumns[kFrame / 2 + 4]);
    const uint32_t c = At(still, kFrame / 2 + 4, kFrame / 2);
    EXPECT_GT(Channel(c, 1), Channel(c, 0) + 60) << std::hex << c;
    // Held by its second colour (black) the leaf stays at any time; free (white), it moves with the wind.
    EXPECT_EQ(stillColumns, drawnColumns(0.7f, 0).second);
    EXPECT_NE(drawnColumns(0.2f, 0xFFFFFFFFu).second, drawnColumns(0.7f, 0xFFFFFFFFu).second);
}

// Water: the scene behind it is darkened by the water's colour, and the sky it reflects shows on it.
TEST_F(GlProgramFamily, WaterIsDarkerThanTheSceneAndReflectsTheSky)
{
    const std::vector<uint32_t> grey(16, 0xFFC0C0C0u), deform(16, 0xFF007F7Fu), ripples(16, 0xFF8080FFu);
    auto water = [&](uint32_t nSky) {
        std::vector<SReg> vs(11, SReg{0, 0, 0, 0});
        Identity(vs, 0, 3);
        Identity(vs, 3);
        vs[7] = vs[9] = {1, 1, 1, 1};
        std::vector<SReg> ps(19, SReg{0, 0, 0, 0});
        ps[0] = {0, 1, -2, 1};            // the camera, above and in front
        ps[10] = {0.4f, 0.5f, 0.45f, 0};  // the water's colour
        ps[11] = {0, 1, 0, 0};
        ps[18] = {1, 1, 1, 1};            // the second colour: the sky in white light
        Bind("Water", "Water", vs, ps,
             {Texture(4, 4, deform), Texture(4, 4, ripples), Texture(4, 4, std::vector<uint32_t>(16, nSky)),
              Depth(std::vector<float>(kFrame * kFrame, 1.0f)), Texture(4, 4, grey)});
        Draw(Rect(-1, -1, 1, 1, 0.5f), false, kClear);
        return At(Pixels(), kFrame / 2, kFrame / 2);
    };
    const uint32_t dark = water(0xFF000000u), sky = water(0xFFFF4020u);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_LT(Channel(dark, ch), 0xC0) << "darker than the scene behind, channel " << ch;
    EXPECT_GT(Channel(sky, 2), Channel(dark, 2) + 10) << "the blue sky reflected: " << std::hex << sky << " " << dark;
}

// Volume fog: the thicker the fog between the volume's surface and the scene behind it, the more it greys
// the scene.
TEST_F(GlProgramFamily, VolumeFogGreysWithTheDistanceBehindIt)
{
    // The scene's depth: the left half just behind the fog's surface, the right half far behind.
    std::vector<float> depths(kFrame * kFrame);
    for (uint32_t i = 0; i < depths.size(); ++i)
        depths[i] = i % kFrame < kFrame / 2 ? 0.32f : 0.9f;
    std::vector<SReg> vs(9, SReg{0, 0, 0, 0});
    Identity(vs, 0);
    vs[4] = {1, 1, 1, 1};
    Identity(vs, 6, 3);
    std::vector<SReg> ps(12, SReg{0, 0, 0, 0});
    Identity(ps, 0); // the world is clip space
    ps[4] = {0.5f, 0, 0, 0};
    ps[5] = {0, 0, 0, 1};
    ps[6] = {1, 0, 0, 1};
    ps[7] = ps[8] = {0.6f, 0.6f, 0.6f, 1};
    ps[10] = {0, 0, -10, 1};
    const std::vector<uint32_t> map(16, 0xFFFFFFFFu);
    Bind("VolumeFogDraw", "VolumeFogDraw", vs, ps, {nullptr, Depth(depths), Texture(4, 4, map)});
    Draw(Rect(-1, -1, 1, 1, 0.3f), true, kClear);
    const std::vector<uint32_t> px = Pixels();
    const uint32_t thin = At(px, kFrame / 4, kFrame / 2), thick = At(px, 3 * kFrame / 4, kFrame / 2);
    EXPECT_GT(Channel(thick, 0), Channel(thin, 0) + 20) << std::hex << thin << " " << thick;
    EXPECT_EQ(Channel(thick, 0), Channel(thick, 2)) << "grey";
}

// Decals: each is laid on the floor only inside its box, and where two overlap the one drawn later shows.
TEST_F(GlProgramFamily, DecalsLieOnTheFloorInsideTheirBoxInDrawOrder)
{
    const std::vector<float> floor(kFrame * kFrame, 0.5f);
    auto decal = [&](float x0, float x1, uint32_t colour) {
        std::vector<SReg> vs(4, SReg{0, 0, 0, 0});
        Identity(vs, 0);
        std::vector<SReg> ps(10, SReg{0, 0, 0, 0});
        Identity(ps, 0);
        ps[4] = {0, 0, 0, 0}; // no reach limit
        // The box's rows: u across [x0, x1], v across the frame's height, w about the floor.
        ps[6] = {1 / (x1 - x0), 0, 0, -x0 / (x1 - x0)};
        ps[7] = {0, 0.5f, 0, 0.5f};
        ps[8] = {0, 0, 1, 0};
        Bind("Decal", "DecalGeneric", vs, ps, {Texture(2, 2, std::vector<uint32_t>(4, colour)), Depth(floor)});
        Draw(Rect(-1, -1, 1, 1, 0.2f), true);
    };
    m_pContext->ClearRenderTargetView(m_pTargetView, kClear);
    decal(-0.75f, 0.25f, 0xFF0000FFu); // red
    decal(-0.25f, 0.75f, 0xFFFF0000u); // blue, later
    const std::vector<uint32_t> px = Pixels();
    const uint32_t y = kFrame / 2;
    EXPECT_EQ(0u, At(px, 1, y)) << "outside both boxes nothing is laid";
    EXPECT_EQ(0xFF0000FFu, At(px, kFrame / 4 - 1, y)) << "the first alone";
    EXPECT_EQ(0xFFFF0000u, At(px, kFrame / 2, y)) << "the later one over the first";
    EXPECT_EQ(0xFFFF0000u, At(px, 3 * kFrame / 4, y));
    EXPECT_EQ(0u, At(px, kFrame - 2, y));
}

// Selection: the outline lies just around the selected object's mask, neither inside it nor away from it.
TEST_F(GlProgramFamily, SelectionOutlinesTheObject)
{
    std::vector<uint32_t> mask(kFrame * kFrame, 0);
    for (uint32_t y = 12; y < 20; ++y)
        for (uint32_t x = 12; x < 20; ++x)
            mask[size_t(y) * kFrame + x] = 0xFFFFFFFFu;
    Bind("SelectionDrawShader", "SelectionDrawShader", {}, {{1.0f, 0.8f, 0.0f, 1.0f}}, {Texture(kFrame, kFrame, mask)});
    Draw(Rect(-1, -1, 1, 1, 0.0f), true, kClear);
    const std::vector<uint32_t> px = Pixels();
    EXPECT_EQ(0xFF00CCFFu, At(px, 11, 15)) << "the ring left of the object";
    EXPECT_EQ(0xFF00CCFFu, At(px, 15, 20)) << "the ring under it";
    EXPECT_EQ(0u, At(px, 15, 15)) << "not over the object";
    EXPECT_EQ(0u, At(px, 5, 5)) << "not away from it";
}

// The dithered fade: a fading mesh loses as many of its pixels as its level asks, in the dither pattern.
TEST_F(GlProgramFamily, DitheringDropsPixelsByTheFadeLevel)
{
    // A 4 x 4 ordered pattern of sixteen steps.
    static const uint8_t kOrder[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    std::vector<uint32_t> pattern(16);
    for (size_t i = 0; i < 16; ++i)
        pattern[i] = 0xFF000000u | uint32_t(kOrder[i] * 16 + 8);
    const std::vector<uint32_t> white(4, 0xFFFFFFFFu);
    auto drawn = [&](float fLevel) {
        // Registers 0-10 the material block, 11-18 the palette's levels (0 here), its bone from 19.
        std::vector<SReg> vs(19 + 3, SReg{0, 0, 0, 0});
        Identity(vs, 0);
        vs[4] = vs[6] = vs[8] = {1, 1, 1, 1};
        Identity(vs, 19, 3);
        std::vector<SReg> ps(25, SReg{0, 0, 0, 0});
        ps[23] = {fLevel, 0, 0, 0}; // the material level
        Bind("DitheringSkinNormalSpec", "DitheringSkinNormalSpec", vs, ps, {Texture(4, 4, pattern), Texture(2, 2, white)},
             true);
        Draw(Rect(-1, -1, 1, 1, 0.5f), false, kClear);
        size_t n = 0;
        for (uint32_t c : Pixels())
            n += Channel(c, 3) != 0;
        return n;
    };
    EXPECT_EQ(size_t(kFrame) * kFrame, drawn(0.0f)) << "not fading: whole";
    const size_t half = drawn(0.5f);
    EXPECT_EQ(size_t(kFrame) * kFrame / 2, half) << "half the pattern's steps lie under 0.5";
    EXPECT_EQ(0u, drawn(1.0f)) << "faded out";
}

// The bloom chain: the bright-pass keeps only what glows, and the separable passes spread a glow onto the
// pixels beside it, brightening them.
TEST_F(GlProgramFamily, TheBloomChainSpreadsAGlow)
{
    // One bright column in the middle of a dim frame.
    std::vector<uint32_t> scene(kFrame * kFrame, 0xFF404040u);
    for (uint32_t y = 0; y < kFrame; ++y)
        scene[size_t(y) * kFrame + kFrame / 2] = 0xFFFFFFFFu;
    IShaderResourceView* source = Texture(kFrame, kFrame, scene);
    Bind("BloomFogSelectShader", "BloomFogSelectShader", {{1.0f / kFrame, 1.0f / kFrame, 0, 0}}, {}, {source});
    Draw(Rect(-1, -1, 1, 1, 0.0f), false, kClear);
    std::vector<uint32_t> px = Pixels();
    EXPECT_EQ(0, Channel(At(px, 4, 4), 0)) << "the dim scene does not glow";
    EXPECT_GT(Channel(At(px, kFrame / 2, 4), 0), 200) << "the bright column does";

    // The horizontal 15-tap pass over the bright column: its taps as the effect computes them.
    const float s = 0.8f / kFrame;
    const float w[6] = {0.3634349f, 0.3114626f, 0.19603953f, 0.0906233f, 0.03076767f, 0.007671986f};
    const std::vector<SReg> taps = {{0, w[0], 1 * s, w[1]}, {2 * s, w[2], 3 * s, w[3]}, {4 * s, w[4], 5 * s, w[5]}};
    std::vector<uint32_t> column(kFrame * kFrame, 0xFF000000u);
    for (uint32_t y = 0; y < kFrame; ++y)
        column[size_t(y) * kFrame + kFrame / 2] = 0xFFFFFFFFu;
    Bind("BloomSeparable15TapHorizontal", "BloomSeparable15TapHorizontal", std::vector<SReg>(4, SReg{0, 0, 0, 0}),
         taps, {Texture(kFrame, kFrame, column)});
    Draw(Rect(-1, -1, 1, 1, 0.0f), false, kClear);
    px = Pixels();
    const int centre = Channel(At(px, kFrame / 2, 8), 0), beside = Channel(At(px, kFrame / 2 + 1, 8), 0);
    EXPECT_GT(beside, 0) << "the glow spreads to the next column";
    EXPECT_LT(beside, centre);
    EXPECT_EQ(0, Channel(At(px, kFrame / 2 + 8, 8), 0)) << "but not far";
}

// The video's picture keeps its own alpha: a transparent part lets the frame under it show.
TEST_F(GlProgramFamily, VideoAlphaBlendsByThePicturesAlpha)
{
    std::vector<uint32_t> picture(4 * 4);
    for (uint32_t i = 0; i < picture.size(); ++i)
        picture[i] = i % 4 < 2 ? 0x000000FFu : 0xFF0000FFu; // left half transparent red, right opaque red
    const float green[4] = {0, 1, 0, 1};
    Bind("VideoAlpha", "VideoAlpha", {}, {}, {Texture(4, 4, picture)});
    Draw(Rect(0, 0, 1, 1, 0.0f), true, green); // the video's quad is a 2D quad: screen fractions
    const std::vector<uint32_t> px = Pixels();
    EXPECT_EQ(0x00FF00u, At(px, 4, 16) & 0xFFFFFFu) << "the frame under the transparent part";
    EXPECT_EQ(0x0000FFu, At(px, kFrame - 4, 16) & 0xFFFFFFu) << "the picture where it is opaque";
}

// Scrolling: the texture slides across the surface with the engine time and the scroll speeds.
TEST_F(GlProgramFamily, ScrollingMovesTheTextureWithTime)
{
    std::vector<uint32_t> stripes(8);
    for (uint32_t i = 0; i < 8; ++i)
        stripes[i] = i < 4 ? 0xFFFFFFFFu : 0xFF000000u;
    IShaderResourceView* tex = Texture(8, 1, stripes);
    auto row = [&](float fTime) {
        std::vector<SReg> vs(12, SReg{0, 0, 0, 0});
        Identity(vs, 0);
        vs[4] = vs[6] = {1, 1, 1, 1};
        vs[8] = {fTime, 0.5f, 0.0f, 0};
        Identity(vs, 9, 3);
        Bind("ScrollShader", "ScrollShader", vs, {}, {tex}, true);
        Draw(Rect(-1, -1, 1, 1, 0.5f), false, kClear);
        std::vector<int> out;
        const std::vector<uint32_t> px = Pixels();
        for (uint32_t x = 0; x < kFrame; ++x)
            out.push_back(Channel(At(px, x, 16), 0));
        return out;
    };
    const std::vector<int> at0 = row(0.0f), at1 = row(1.0f), at2 = row(2.0f);
    EXPECT_NE(at0, at1) << "half a texture later the stripes moved";
    EXPECT_EQ(at0, at2) << "a whole texture later they are back";
    EXPECT_EQ(at0[0], 255);
    EXPECT_EQ(at1[0], 0);
}

// Rain drops: the lit program adds the light of a lamp whose cone and range hold the drops (registers 5/6:
// position and range, direction and volume; 9.x the cosine of the half cone); the plain one keeps them dim,
// and so does a lamp turned away or an unlit one (range 0.001, cosine 1).
TEST_F(GlProgramFamily, LitRainDropsTakeTheLampsLight)
{
    const std::vector<uint32_t> drop(4, 0xFFFFFFFFu);
    auto drawn = [&](const char* sVertex, SReg position, SReg direction, float fCosine) {
        std::vector<SReg> vs(10, SReg{0, 0, 0, 0});
        Identity(vs, 0);
        vs[4] = {0.1f, 0, 0, 0}; // the block moved a little
        vs[5] = position;
        vs[6] = direction;
        vs[7] = {0, 0, 0, 0.001f}; // the second lamp unlit
        vs[8] = {1, 0, 0, 0.001f};
        vs[9] = {fCosine, 1, 1, 1};
        Bind(sVertex, "RainPart", vs, {}, {Texture(2, 2, drop)});
        Draw(Rect(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f), false, kClear);
        return At(Pixels(), kFrame / 2, kFrame / 2);
    };
    const SReg behind = {0, 0, -1, 5}; // 1.5 behind the drops, reaching 5
    const uint32_t plain = drawn("RainPart", behind, {0, 0, 1, 1}, 0.5f);
    const uint32_t lit = drawn("RainPartLighted", behind, {0, 0, 1, 1}, 0.5f);
    const uint32_t away = drawn("RainPartLighted", behind, {0, 0, -1, 1}, 0.5f);
    const uint32_t unlit = drawn("RainPartLighted", {0, 0, 0, 0.001f}, {1, 0, 0, 0.001f}, 1.0f);
    EXPECT_GT(Channel(plain, 0), 0) << "the drops show";
    EXPECT_GT(Channel(lit, 0), Channel(plain, 0) + 60) << std::hex << plain << " " << lit;
    EXPECT_NEAR(Channel(away, 0), Channel(plain, 0), 2) << "a lamp turned away lights nothing";
    EXPECT_NEAR(Channel(unlit, 0), Channel(plain, 0), 2) << "an unlit lamp lights nothing";
}

// The see-through hole: a fill in front of a player (toward the camera, along the hole frame's z) is cut
// around the player's line of sight; what stands beside the player, or no player at all, is drawn whole.
// The four-player variants cut around every sphere, the single ones around the first only.
TEST_F(GlProgramFamily, HoleVariantsCutTheFillInFrontOfThePlayers)
{
    const std::vector<uint32_t> white(4, 0xFFFFFFFFu), flat(4, 0xFFFF8080u);
    struct SSphere
    {
        int nIndex;
        float x, y, z, r;
    };
    // The fill is the frame-filling quad at z 0.5; the hole frame is the world's own axes.
    auto drawn = [&](const char* sPixel, uint32_t nRegisters, uint32_t nHoleReg, std::vector<SSphere> spheres) {
        std::vector<SReg> vs(19 + 3, SReg{0, 0, 0, 0});
        Identity(vs, 0);
        vs[4] = vs[6] = vs[8] = {1, 1, 1, 1};
        Identity(vs, 19, 3);
        std::vector<SReg> ps(nRegisters, SReg{0, 0, 0, 0});
        Identity(ps, nHoleReg, 3);
        Identity(ps, nHoleReg + 3, 3);
        for (int k = 0; k < 4; ++k)
            ps[nHoleReg + 6 + k] = {0, 0, 0, 0.0001f};
        for (const SSphere& s : spheres)
            ps[nHoleReg + 6 + s.nIndex] = {s.x, s.y, s.z, s.r};
        Bind("DitheringSkinNormalSpec", sPixel, vs, ps, {Texture(2, 2, white), Texture(2, 2, flat)});
        Draw(Rect(-1, -1, 1, 1, 0.5f), false, kClear);
        const std::vector<uint32_t> px = Pixels();
        // Drawn at the centre, at a point 0.8 of the way to the right edge, and in a corner.
        auto on = [&](uint32_t x, uint32_t y) { return Channel(At(px, x, y), 3) != 0; };
        return std::array<bool, 3>{on(kFrame / 2, kFrame / 2), on(kFrame * 9 / 10, kFrame / 2), on(1, 1)};
    };
    const SSphere first{0, 0, 0, -1, 2}, second{2, 0.8f, 0, -1, 2};
    using R = std::array<bool, 3>;
    for (const char* sPixel : {"DiffuseNormalSpecHole", "DiffuseNormalSpecHole4", "DiffuseSkinNormalSpec_Hole4"})
    {
        EXPECT_EQ(drawn(sPixel, 33, 23, {}), (R{true, true, true})) << sPixel << ": no player, no hole";
        EXPECT_EQ(drawn(sPixel, 33, 23, {first}), (R{false, true, true})) << sPixel << ": cut around the player";
        EXPECT_EQ(drawn(sPixel, 33, 23, {{0, 0, 0, 0.4f, 2}}), (R{true, true, true}))
            << sPixel << ": what stands at the player is not cut";
    }
    EXPECT_EQ(drawn("DiffuseNormalSpecHole4", 33, 23, {first, second}), (R{false, false, true}));
    EXPECT_EQ(drawn("DiffuseNormalSpecHole", 33, 23, {first, second}), (R{false, true, true})) << "the first only";
    EXPECT_EQ(drawn("DiffuseNormalSpec", 33, 23, {first, second}), (R{true, true, true})) << "the plain fill";
    // The other fills' hole variants, their registers where their effects put them.
    EXPECT_EQ(drawn("RainSkinDiffuseNormalSpec_Hole4", 35, 25, {first, second}), (R{false, false, true}));
    EXPECT_EQ(drawn("LeavesHole", 12, 2, {first}), (R{false, true, true}));
    EXPECT_EQ(drawn("DoubleDiffuseExp4", 33, 23, {second}), (R{true, false, true}));
}
