// The memory device's integer path of 2D quads: for a table of states the same quad is drawn on it and on the
// float path (the same draw with a depth buffer bound whose test always passes, which the integer path leaves
// to the float path), and every byte of the two targets agrees within 1. Then which states take the integer
// path, and that an opaque fade quad is written as a fill.
#include "platform/render/GpuDevice.h"
#include "platform/render/MemoryDevice_local.h"
#include "platform/render/MemorySpans2D_local.h"
#include "platform/render/ShaderBlob.h"
#include "platform/render/SoftwarePrograms_local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <string>
#include <vector>

using namespace Gpu;

namespace
{

// Renders quads on the memory device, reads the pixels back and compares them byte by byte, and
// also queries the path planner directly without drawing. One table of states feeds both kinds of
// check, so a row added to it is drawn and planned alike. The fixture owns the device, the shaders
// and the vertex layout; targets, textures and state objects are made and released for each draw.
// Drawing tests start from a target filled with a fixed byte pattern, so pixels that were blended,
// replaced or left alone can be told apart. A last test works out the expected blend in doubles
// instead of using a second draw.
constexpr uint32_t kSpanTargetW = 37, kSpanTargetH = 23;

// What is bound at texture slot 0. The 2 x 2 kinds hold four equal texels, so filtering cannot
// change what is sampled; that is why rows using them expect the integer path even with a linear
// filter, while the pattern needs a point filter.
enum ESpanTexture
{
    e_SpanNoTexture,
    e_SpanWhite,      // 2 x 2 texels of one value: the plain texture
    e_SpanTinted,     // 2 x 2 of another value
    e_SpanPattern,    // 16 x 8 texels of a pattern
};

// One row of the table: the texture, formats, blend, vertex colour and sampling of a quad, with
// the path it should take.
struct SSpanCase
{
    // Shown in failure messages, and also compared by text: the row named "transparent" is held to
    // a different pixel count.
    const char* m_sWhat;
    ESpanTexture m_nTexture;
    uint32_t m_nTargetFormat, m_nTextureFormat;
    bool m_bBlend;
    uint32_t m_nSrc, m_nDest, m_nSrcAlpha, m_nDestAlpha;
    // For example 0xFF4C2A81 is red 129, green 42, blue 76 and alpha 255.
    uint32_t m_nColour; // bytes red, green, blue, alpha from the lowest
    uint32_t m_nFilter, m_nAddress;
    // Texture coordinates at the left and top edge and at the right and bottom edge, the same for
    // u and v. Values outside 0 to 1, such as -0.6 to 1.7, exercise the address mode.
    float m_fUvFrom, m_fUvTo;
    // Read only where the plan is checked. The comparison of drawn pixels ignores it, so for a row
    // with false there both draws go through the float path.
    bool m_bExpectInteger;
};

// Holds what stays the same from draw to draw. A test calls Draw twice for one case to compare the
// two paths, or hands a texture from MakeTexture to the planner.
struct MemorySpans2DTest : ::testing::Test
{
    IDevice* dev = nullptr;
    IContext* ctx = nullptr;
    ISwapChain* chain = nullptr;
    IVertexShader* vs = nullptr;
    IPixelShader* ps = nullptr;
    IInputLayout* layout = nullptr;

    // A failed ASSERT here skips the test body, but the framework still calls TearDown, so the
    // members start as null and are released whether or not they were created.
    void SetUp() override
    {
        ResetDeviceTestHooks();
        SSwapChainDesc d;
        d.m_nWidth = 64;
        d.m_nHeight = 32;
        const uint32_t levels[] = {e_FeatureLevel11_0};
        ASSERT_EQ(e_Ok, CreateDeviceAndSwapChain(e_DriverHardware, 0, levels, 1, &d, &chain, &dev, nullptr, &ctx));
        dev->SetTraceEnabled(true);
        const std::vector<uint8_t> vsBlob = StubShaderBlob("2DShader", true), psBlob = StubShaderBlob("2DShader", false);
        ASSERT_EQ(e_Ok, dev->CreateVertexShader(vsBlob.data(), vsBlob.size(), &vs));
        ASSERT_EQ(e_Ok, dev->CreatePixelShader(psBlob.data(), psBlob.size(), &ps));
        // The byte offsets 0, 12 and 20 have to match the vertex struct in Draw: three floats of
        // position, two of texture coordinate, then four colour bytes, 24 bytes in all.
        const SInputElementDesc el[] = {{"POSITION", 0, e_FormatR32G32B32Float, 0, 0},
                                        {"TEXCOORD", 0, e_FormatR32G32Float, 0, 12},
                                        {"COLOR", 0, e_FormatR8G8B8A8Unorm, 0, 20}};
        ASSERT_EQ(e_Ok, dev->CreateInputLayout(el, 3, vsBlob.data(), vsBlob.size(), &layout));
    }
    void TearDown() override
    {
        SafeRelease(layout);
        SafeRelease(ps);
        SafeRelease(vs);
        SafeRelease(chain);
        SafeRelease(ctx);
        SafeRelease(dev);
        ResetDeviceTestHooks();
    }

    // Returns a texture the caller must release, or null after a recorded failure if creation
    // fails. The same bytes are uploaded for either format, so the format decides which channel
    // they mean: the tint's first byte, 200, is red in RGBA and blue in BGRA.
    ITexture2D* MakeTexture(const SSpanCase& c)
    {
        uint32_t w = 2, h = 2;
        std::vector<uint8_t> texels;
        if (c.m_nTexture == e_SpanPattern)
        {
            w = 16, h = 8;
            // The bytes wrap modulo 256 and the alpha bytes get an extra term, so alpha varies on
            // its own: byte 3 is 219 + 19 + 15 = 253, and byte 4 is 292 + 19 = 311, stored as 55.
            texels.resize(size_t(w) * h * 4);
            for (size_t i = 0; i < texels.size(); ++i)
                texels[i] = uint8_t(i * 73 + 19 + (i % 4 == 3 ? i * 5 : 0));
        }
        else
        {
            const uint8_t value[4] = {255, 255, 255, 255}, tint[4] = {200, 90, 17, 180};
            // Appends the same four bytes once per texel, 16 bytes for the 2 x 2 texture.
            for (int i = 0; i < 4; ++i)
                texels.insert(texels.end(), c.m_nTexture == e_SpanWhite ? value : tint,
                              (c.m_nTexture == e_SpanWhite ? value : tint) + 4);
        }
        STexture2DDesc td;
        td.m_nWidth = w;
        td.m_nHeight = h;
        td.m_nFormat = c.m_nTextureFormat;
        td.m_nBindFlags = e_BindShaderResource;
        // The rows are tightly packed: 64 bytes for the pattern, 8 for the small textures.
        SSubresourceData init{texels.data(), w * 4, 0};
        ITexture2D* tex = nullptr;
        EXPECT_EQ(e_Ok, dev->CreateTexture2D(td, &init, &tex));
        return tex;
    }

    // Draws the case's quad over a target holding a pattern; the target's bytes.
    std::vector<uint8_t> Draw(const SSpanCase& c, bool bFloatPath)
    {
        // The starting bytes depend only on their index, so both draws of a case begin from the
        // same target. The comparison test rebuilds this formula to count changed pixels; change
        // one and the other must follow. Byte 100, for example, is 2900 + 7 + 1 = 2908, stored as
        // 92.
        std::vector<uint8_t> start(size_t(kSpanTargetW) * kSpanTargetH * 4);
        for (size_t i = 0; i < start.size(); ++i)
            start[i] = uint8_t(i * 29 + 7 + i / 97);
        STexture2DDesc td;
        td.m_nWidth = kSpanTargetW;
        td.m_nHeight = kSpanTargetH;
        td.m_nFormat = c.m_nTargetFormat;
        td.m_nBindFlags = e_BindRenderTarget | e_BindShaderResource;
        SSubresourceData init{start.data(), kSpanTargetW * 4, 0};
        ITexture2D* target = nullptr;
        IRenderTargetView* rtv = nullptr;
        EXPECT_EQ(e_Ok, dev->CreateTexture2D(td, &init, &target));
        EXPECT_EQ(e_Ok, dev->CreateRenderTargetView(target, nullptr, &rtv));

        // The float path's draw: a depth buffer whose test always passes and is never written.
        ITexture2D* depth = nullptr;
        // These stay null for the integer draw and are bound as null below; the depth view and
        // state are the only difference between the two draws of a case.
        IDepthStencilView* dsv = nullptr;
        IDepthStencilState* dss = nullptr;
        if (bFloatPath)
        {
            STexture2DDesc dd;
            dd.m_nWidth = kSpanTargetW;
            dd.m_nHeight = kSpanTargetH;
            dd.m_nFormat = e_FormatD32Float;
            dd.m_nBindFlags = e_BindDepthStencil;
            EXPECT_EQ(e_Ok, dev->CreateTexture2D(dd, nullptr, &depth));
            EXPECT_EQ(e_Ok, dev->CreateDepthStencilView(depth, nullptr, &dsv));
            SDepthStencilDesc ds;
            // With a test that always passes, the depth texture's contents do not matter, so it is
            // created without data and never cleared.
            ds.m_nDepthFunc = e_CmpAlways;
            ds.m_nDepthWriteMask = 0;
            EXPECT_EQ(e_Ok, dev->CreateDepthStencilState(ds, &dss));
        }
        // Without a texture the view stays null and is still bound to slot 0, so the draw really
        // runs with nothing there.
        ITexture2D* tex = c.m_nTexture == e_SpanNoTexture ? nullptr : MakeTexture(c);
        IShaderResourceView* srv = nullptr;
        if (tex)
        {
            EXPECT_EQ(e_Ok, dev->CreateShaderResourceView(tex, nullptr, &srv));
        }
        SSamplerDesc sd;
        sd.m_nFilter = c.m_nFilter;
        sd.m_nAddressU = sd.m_nAddressV = c.m_nAddress;
        ISamplerState* sampler = nullptr;
        EXPECT_EQ(e_Ok, dev->CreateSamplerState(sd, &sampler));
        SBlendDesc bd;
        // A reference into the description, so these writes land in the state created below. The
        // write mask keeps its default; the planner test is where a partial mask is tried.
        SRenderTargetBlendDesc& b = bd.m_aTargets[0];
        b.m_bEnable = c.m_bBlend;
        b.m_nSrc = c.m_nSrc, b.m_nDest = c.m_nDest, b.m_nSrcAlpha = c.m_nSrcAlpha, b.m_nDestAlpha = c.m_nDestAlpha;
        IBlendState* blend = nullptr;
        EXPECT_EQ(e_Ok, dev->CreateBlendState(bd, &blend));
        SRasterizerDesc rd;
        // Culling is off so that the winding of the strip cannot drop a triangle and leave half
        // the quad undrawn.
        rd.m_nCull = e_CullNone;
        IRasterizerState* rs = nullptr;
        EXPECT_EQ(e_Ok, dev->CreateRasterizerState(rd, &rs));

        // A quad over most of the target (its edges cut pixels), a strip of four vertices.
        struct SVertex
        {
            float x, y, z, u, v;
            uint32_t colour;
        };
        // On the 37 x 23 target the edges fall at x = 2.59 and 33.67 and y = 2.53 and 20.01. The
        // pixel centres between them are 3.5 to 33.5 and 3.5 to 19.5, which gives 31 columns and
        // 17 rows.
        const float x0 = 0.07f, x1 = 0.91f, y0 = 0.11f, y1 = 0.87f, a = c.m_fUvFrom, e = c.m_fUvTo;
        const SVertex quad[4] = {{x0, y0, 0.5f, a, a, c.m_nColour},
                                 {x1, y0, 0.5f, e, a, c.m_nColour},
                                 {x0, y1, 0.5f, a, e, c.m_nColour},
                                 {x1, y1, 0.5f, e, e, c.m_nColour}};
        SBufferDesc vbd;
        vbd.m_nByteWidth = sizeof quad;
        vbd.m_nBindFlags = e_BindVertexBuffer;
        SSubresourceData vinit{quad, 0, 0};
        IBuffer* vb = nullptr;
        EXPECT_EQ(e_Ok, dev->CreateBuffer(vbd, &vinit, &vb));

        const uint32_t stride = sizeof(SVertex), offset = 0;
        SViewport vp;
        vp.m_fWidth = float(kSpanTargetW);
        vp.m_fHeight = float(kSpanTargetH);
        // All the state is set for every draw, because the ClearState at the end of the previous
        // one removed it.
        ctx->RSSetViewports(1, &vp);
        ctx->RSSetState(rs);
        ctx->OMSetRenderTargets(1, &rtv, dsv);
        ctx->OMSetDepthStencilState(dss, 0);
        ctx->OMSetBlendState(blend, nullptr, 0xFFFFFFFFu);
        ctx->IASetInputLayout(layout);
        ctx->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
        ctx->IASetPrimitiveTopology(e_TopologyTriangleStrip);
        ctx->VSSetShader(vs);
        ctx->PSSetShader(ps);
        ctx->PSSetShaderResources(0, 1, &srv);
        ctx->PSSetSamplers(0, 1, &sampler);
        ctx->Draw(4, 0);

        // The target is not readable by the CPU, so its pixels are copied to a staging texture.
        // Starting from the target's own description keeps the size and format equal, as the copy
        // requires.
        STexture2DDesc staged = target->GetDesc();
        staged.m_nUsage = e_UsageStaging;
        staged.m_nBindFlags = 0;
        staged.m_nCpuAccess = e_CpuAccessRead;
        ITexture2D* staging = nullptr;
        EXPECT_EQ(e_Ok, dev->CreateTexture2D(staged, nullptr, &staging));
        ctx->CopyResource(staging, target);
        // Stays empty if the map fails, which the size check below turns into a test failure.
        std::vector<uint8_t> bytes;
        SMapped m;
        if (ctx->Map(staging, 0, e_MapRead, 0, &m) == e_Ok)
        {
            // A mapped row may be longer than the 148 bytes of pixels, so rows are copied one at a
            // time and the result is packed like the starting bytes.
            const uint8_t* p = static_cast<const uint8_t*>(m.m_pData);
            for (uint32_t y = 0; y < kSpanTargetH; ++y)
                bytes.insert(bytes.end(), p + size_t(y) * m.m_nRowPitch, p + size_t(y) * m.m_nRowPitch + kSpanTargetW * 4);
            ctx->Unmap(staging, 0);
        }
        // The quad changed the bytes it covers and none outside.
        if (bytes.size() != start.size())
            ADD_FAILURE() << "the target could not be read";
        // Unbinds everything before the objects are released, so the context does not carry this
        // case's views and states into the next draw.
        ctx->ClearState();
        // Some of these are null, depending on the path and the texture. Views and states go
        // before the textures they were made from or used with.
        for (IObject* o : std::initializer_list<IObject*>{staging, vb, rs, blend, sampler, srv, tex, dss, dsv, depth, rtv,
                                                          target})
            SafeRelease(o);
        return bytes;
    }
};

// The position of the rows matters: the opaque fade test takes its texture from index 2, the
// opaque black fade. Insert new rows after it or change that index.
const SSpanCase kSpanCases[] = {
    // what, texture, target, texture format, blend, src, dest, src alpha, dest alpha, colour, filter, address, uv
    {"opaque fill, plain texture", e_SpanWhite, e_FormatR8G8B8A8Unorm, e_FormatR8G8B8A8Unorm, false, e_BlendOne,
     e_BlendZero, e_BlendOne, e_BlendZero, 0xFF4C2A81u, e_FilterMinMagMipLinear, e_AddressWrap, 0, 1, true},
    {"opaque fill, no texture", e_SpanNoTexture, e_FormatB8G8R8A8Unorm, e_FormatR8G8B8A8Unorm, false, e_BlendOne,
     e_BlendZero, e_BlendOne, e_BlendZero, 0xFF4C2A81u, e_FilterMinMagMipLinear, e_AddressClamp, 0, 1, true},
    {"black fade, opaque", e_SpanWhite, e_FormatR8G8B8A8Unorm, e_FormatR8G8B8A8Unorm, true, e_BlendSrcAlpha,
     e_BlendInvSrcAlpha, e_BlendSrcAlpha, e_BlendInvSrcAlpha, 0xFF000000u, e_FilterMinMagMipLinear, e_AddressWrap, 0, 1,
     true},
    {"black fade, half", e_SpanWhite, e_FormatR8G8B8A8Unorm, e_FormatR8G8B8A8Unorm, true, e_BlendSrcAlpha,
     e_BlendInvSrcAlpha, e_BlendSrcAlpha, e_BlendInvSrcAlpha, 0x80000000u, e_FilterMinMagMipLinear, e_AddressWrap, 0, 1,
     true},
    {"colour fade, alpha blend", e_SpanTinted, e_FormatB8G8R8A8Unorm, e_FormatR8G8B8A8Unorm, true, e_BlendSrcAlpha,
     e_BlendInvSrcAlpha, e_BlendSrcAlpha, e_BlendInvSrcAlpha, 0x9B3D7FE1u, e_FilterMinMagMipLinear, e_AddressClamp, 0,
     1, true},
    {"additive, saturating", e_SpanTinted, e_FormatR8G8B8A8Unorm, e_FormatB8G8R8A8Unorm, true, e_BlendOne, e_BlendOne,
     e_BlendOne, e_BlendZero, 0xC0A0FF90u, e_FilterMinMagMipLinear, e_AddressClamp, 0, 1, true},
    {"premultiplied", e_SpanWhite, e_FormatR8G8B8A8Unorm, e_FormatR8G8B8A8Unorm, true, e_BlendOne, e_BlendInvSrcAlpha,
     e_BlendOne, e_BlendInvSrcAlpha, 0x60302010u, e_FilterMinMagMipLinear, e_AddressClamp, 0, 1, true},
    {"transparent", e_SpanWhite, e_FormatR8G8B8A8Unorm, e_FormatR8G8B8A8Unorm, true, e_BlendSrcAlpha,
     e_BlendInvSrcAlpha, e_BlendZero, e_BlendOne, 0x00FFFFFFu, e_FilterMinMagMipLinear, e_AddressClamp, 0, 1, true},
    {"textured copy", e_SpanPattern, e_FormatR8G8B8A8Unorm, e_FormatR8G8B8A8Unorm, false, e_BlendOne, e_BlendZero,
     e_BlendOne, e_BlendZero, 0xFF808080u, e_FilterMinMagMipPoint, e_AddressClamp, 0, 1, true},
    {"textured, tinted, wrapped, bgra", e_SpanPattern, e_FormatB8G8R8A8Unorm, e_FormatB8G8R8A8Unorm, false,
     e_BlendOne, e_BlendZero, e_BlendOne, e_BlendZero, 0xF0407FC3u, e_FilterMinMagMipPoint, e_AddressWrap, -0.6f, 1.7f,
     true},
    {"textured, alpha blend", e_SpanPattern, e_FormatR8G8B8A8Unorm, e_FormatB8G8R8A8Unorm, true, e_BlendSrcAlpha,
     e_BlendInvSrcAlpha, e_BlendOne, e_BlendInvSrcAlpha, 0xD0A08060u, e_FilterMinMagMipPoint, e_AddressMirror, -0.3f,
     1.2f, true},
    {"textured, colour factors", e_SpanPattern, e_FormatR8G8B8A8Unorm, e_FormatR8G8B8A8Unorm, true, e_BlendSrcColor,
     e_BlendInvSrcColor, e_BlendSrcAlpha, e_BlendOne, 0xFFFFFFFFu, e_FilterMinMagMipPoint, e_AddressClamp, 0.1f, 0.9f,
     true},
    // Left to the float path: a filtered texture, a blend reading the target's colour.
    {"filtered texture", e_SpanPattern, e_FormatR8G8B8A8Unorm, e_FormatR8G8B8A8Unorm, false, e_BlendOne, e_BlendZero,
     e_BlendOne, e_BlendZero, 0xFF808080u, e_FilterMinMagMipLinear, e_AddressClamp, 0, 1, false},
    {"destination colour", e_SpanWhite, e_FormatR8G8B8A8Unorm, e_FormatR8G8B8A8Unorm, true, e_BlendDestColor,
     e_BlendZero, e_BlendOne, e_BlendZero, 0xFF808080u, e_FilterMinMagMipLinear, e_AddressClamp, 0, 1, false},
};

// Draws each row twice and checks two things: that the paths agree, and that the integer draw
// changed the target at all, since two draws that both did nothing would agree as well.
TEST_F(MemorySpans2DTest, IntegerQuadsMatchTheFloatPathWithinOne)
{
    for (const SSpanCase& c : kSpanCases)
    {
        SCOPED_TRACE(c.m_sWhat);
        const std::vector<uint8_t> integer = Draw(c, false), reference = Draw(c, true);
        // Fatal, because the loop below indexes both vectors by the size of the first; a failed
        // read on one side would leave it empty.
        ASSERT_EQ(integer.size(), reference.size());
        int nWorst = 0, nChanged = 0;
        for (size_t i = 0; i < integer.size(); ++i)
            nWorst = std::max(nWorst, std::abs(int(integer[i]) - int(reference[i])));
        // The target as it was before the draw, from the same formula as in Draw.
        const std::vector<uint8_t> untouched = [] {
            std::vector<uint8_t> s(size_t(kSpanTargetW) * kSpanTargetH * 4);
            for (size_t i = 0; i < s.size(); ++i)
                s[i] = uint8_t(i * 29 + 7 + i / 97);
            return s;
        }();
        // Steps by whole pixels and adds one for each that differs in any of its four bytes, so
        // the count is in pixels, not bytes.
        for (size_t i = 0; i < integer.size(); i += 4)
            nChanged += std::memcmp(&integer[i], &untouched[i], 4) != 0;
        EXPECT_LE(nWorst, 1);
        // The quad covers about 31 x 17 pixels; a transparent one leaves the target as it was.
        if (std::strcmp(c.m_sWhat, "transparent") == 0)
        {
            // Source alpha 0 gives the colour factors 0 and 1, and the alpha factors are zero and
            // one, so each channel is 0 + target x 1. Here the match must be exact; an error of
            // one allowed above would be counted as a change.
            EXPECT_EQ(0, nChanged);
        }
        else
        {
            // The bound is below the 31 x 17 = 527 covered pixels, because a blend may happen to
            // give back the value a pixel already had.
            EXPECT_GT(nChanged, 400);
        }
    }
}

// Asks the planner which path it would take, without drawing, so a wrong choice shows even where
// the two paths give equal pixels.
TEST_F(MemorySpans2DTest, StatesChooseTheIntegerPath)
{
    const SSoftwareProgram* p2D = FindSoftwareProgram("2DShader", false);
    const SSoftwareProgram* pFont = FindSoftwareProgram("FontAlphaShader", false);
    ASSERT_TRUE(p2D && pFont);
    const float kOnes[4] = {1, 1, 1, 1};
    for (const SSpanCase& c : kSpanCases)
    {
        SCOPED_TRACE(c.m_sWhat);
        ITexture2D* tex = c.m_nTexture == e_SpanNoTexture ? nullptr : MakeTexture(c);
        SSamplerDesc sd;
        sd.m_nFilter = c.m_nFilter;
        sd.m_nAddressU = sd.m_nAddressV = c.m_nAddress;
        SRenderTargetBlendDesc b;
        b.m_bEnable = c.m_bBlend;
        b.m_nSrc = c.m_nSrc, b.m_nDest = c.m_nDest, b.m_nSrcAlpha = c.m_nSrcAlpha, b.m_nDestAlpha = c.m_nDestAlpha;
        // An unchecked cast: it holds only because the texture comes from the memory device. A
        // null texture stays null, which is how the row without one is planned.
        const CTextureMem* mem = static_cast<const CTextureMem*>(tex);
        // The flags false and true are the setting in which the table's expectations hold; the
        // checks further down change one argument at a time from this call.
        const SInt2DDraw plan =
            PlanInteger2D(p2D, c.m_nTargetFormat, 4, b, kOnes, false, true, mem, c.m_nTextureFormat, sd);
        EXPECT_EQ(c.m_bExpectInteger, plan.m_nMode != SInt2DDraw::e_Float);
        // Another program, a depth test, a write mask or a wireframe stay on the float path.
        EXPECT_EQ(SInt2DDraw::e_Float,
                  PlanInteger2D(pFont, c.m_nTargetFormat, 4, b, kOnes, false, true, mem, c.m_nTextureFormat, sd).m_nMode);
        // For a row that expects the integer path, the single changed argument is what sends it to
        // the float path. The last two rows are on the float path already, so these checks add
        // nothing for them.
        EXPECT_EQ(SInt2DDraw::e_Float,
                  PlanInteger2D(p2D, c.m_nTargetFormat, 4, b, kOnes, true, true, mem, c.m_nTextureFormat, sd).m_nMode);
        EXPECT_EQ(SInt2DDraw::e_Float,
                  PlanInteger2D(p2D, c.m_nTargetFormat, 4, b, kOnes, false, false, mem, c.m_nTextureFormat, sd).m_nMode);
        SRenderTargetBlendDesc masked = b;
        // Three of the four channels: leaving out alpha alone is enough to rule out the integer
        // path.
        masked.m_nWriteMask = e_WriteRed | e_WriteGreen | e_WriteBlue;
        EXPECT_EQ(SInt2DDraw::e_Float,
                  PlanInteger2D(p2D, c.m_nTargetFormat, 4, masked, kOnes, false, true, mem, c.m_nTextureFormat, sd).m_nMode);
        SafeRelease(tex);
    }
}

TEST_F(MemorySpans2DTest, OpaqueFadeIsWrittenAsAFill)
{
    // The screen's black quad: the plain texture, alpha blending, a colour of alpha 255. Its pixels do not
    // depend on the target, so they are filled; at alpha 0 the target is kept.
    const SSpanCase& fade = kSpanCases[2];
    // Only the texture comes from the table row. The blend and sampler are written out here, and
    // the plan uses a BGRA target where the row has RGBA.
    ITexture2D* tex = MakeTexture(fade);
    SRenderTargetBlendDesc b;
    b.m_bEnable = true;
    b.m_nSrc = b.m_nSrcAlpha = e_BlendSrcAlpha;
    b.m_nDest = b.m_nDestAlpha = e_BlendInvSrcAlpha;
    const float kOnes[4] = {1, 1, 1, 1};
    SSamplerDesc sd;
    sd.m_nAddressU = sd.m_nAddressV = e_AddressWrap;
    const SInt2DDraw plan = PlanInteger2D(FindSoftwareProgram("2DShader", false), e_FormatB8G8R8A8Unorm, 4, b, kOnes,
                                          false, true, static_cast<const CTextureMem*>(tex), e_FormatR8G8B8A8Unorm, sd);
    // The four texels are equal, so one texel value serves the whole draw. Fatal, because the
    // triangles below are prepared from this plan.
    ASSERT_EQ(SInt2DDraw::e_ConstantTexel, plan.m_nMode);
    // The plan is made once per draw state, while the way of writing is chosen per triangle from
    // its vertex colours, so one plan has to give all three results.
    struct SAlphaCase
    {
        float m_fAlpha;
        SInt2DTriangle::EWrite m_nWrite;
    };
    // The pixel is source x alpha + target x (1 - alpha). At 1 the target's factor is 0, at 0 the
    // source's is, and at 0.5 both count, so the target must be read and blended.
    for (const SAlphaCase& a : {SAlphaCase{1.0f, SInt2DTriangle::e_Fill}, SAlphaCase{0.0f, SInt2DTriangle::e_Keep},
                                SAlphaCase{0.5f, SInt2DTriangle::e_Blend4}})
    {
        const float colour[4] = {0, 0, 0, a.m_fAlpha}, uv[4] = {0, 0, 0, 0}, q[3] = {1, 1, 1};
        // All three corners point at the same colour, so it cannot vary over the triangle.
        const float* colours[3] = {colour, colour, colour};
        const float* uvs[3] = {uv, uv, uv};
        SInt2DTriangle tri;
        ASSERT_TRUE(PrepareInteger2DTriangle(plan, colours, q, uvs, &tri));
        EXPECT_EQ(a.m_nWrite, tri.m_nWrite);
        if (a.m_nWrite == SInt2DTriangle::e_Fill)
        {
            // Black times the white texel is 0 in the colour bytes, and alpha is 1 x 1 + target x
            // 0 = 1, giving 255 in the top byte. Red and blue are both 0, so the BGRA order does
            // not show in the value.
            EXPECT_EQ(0xFF000000u, tri.m_nFill);
        }
    }
    // A colour varying over the triangle stays on the float path.
    const float c0[4] = {0, 0, 0, 1}, c1[4] = {1, 0, 0, 1}, uv[4] = {0, 0, 0, 0}, q[3] = {1, 1, 1};
    // The middle corner is red, the others black. Alpha is 1 at all three, so it is the change of
    // colour alone that makes the call return false, although the plan itself allows the integer
    // path.
    const float* colours[3] = {c0, c1, c0};
    const float* uvs[3] = {uv, uv, uv};
    SInt2DTriangle tri;
    EXPECT_FALSE(PrepareInteger2DTriangle(plan, colours, q, uvs, &tri));
    SafeRelease(tex);
}

// A flat colour (one colour for every pixel, "FlatShader") blended over a whole target of a pattern: each
// byte is the blend of the colour and the target's byte, rounded, within 1 (the blend is done on bytes).
TEST_F(MemorySpans2DTest, FlatColourBlendsOverTheTargetWithinOne)
{
    const std::vector<uint8_t> vsBlob = StubShaderBlob("FlatShader", true), psBlob = StubShaderBlob("FlatShader", false);
    IVertexShader* flatVs = nullptr;
    IPixelShader* flatPs = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateVertexShader(vsBlob.data(), vsBlob.size(), &flatVs));
    ASSERT_EQ(e_Ok, dev->CreatePixelShader(psBlob.data(), psBlob.size(), &flatPs));
    // One position of four floats and no colour or texture coordinate; the colour comes from the
    // constant buffer instead.
    const SInputElementDesc el{"POSITION", 0, e_FormatR32G32B32A32Float, 0, 0};
    IInputLayout* clipLayout = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateInputLayout(&el, 1, vsBlob.data(), vsBlob.size(), &clipLayout));
    // A strip of the four corners from -1 to 1 with w = 1, so the quad reaches every pixel and the
    // check below need not leave out a border.
    const float full[] = {-1, 1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1, 1, -1, 0, 1};
    SBufferDesc vbd;
    vbd.m_nByteWidth = sizeof full;
    vbd.m_nBindFlags = e_BindVertexBuffer;
    SSubresourceData vinit{full, 0, 0};
    IBuffer* vb = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateBuffer(vbd, &vinit, &vb));
    // Used twice: uploaded as the 16 bytes of the constant buffer, and read again when the
    // expected bytes are computed.
    const float colour[4] = {0.3f, 0.6f, 0.9f, 0.4f};
    SBufferDesc cbd;
    cbd.m_nByteWidth = 16;
    cbd.m_nBindFlags = e_BindConstantBuffer;
    SSubresourceData cinit{colour, 0, 0};
    IBuffer* cb = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateBuffer(cbd, &cinit, &cb));
    SRasterizerDesc rd;
    rd.m_nCull = e_CullNone;
    IRasterizerState* rs = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateRasterizerState(rd, &rs));

    struct SFlatCase
    {
        uint32_t m_nFormat;
        uint32_t m_nSrc, m_nDest, m_nSrcAlpha, m_nDestAlpha;
    };
    // The second row differs from the first in format and in source alpha factor, so colour and
    // alpha must be blended with their own factors. The third keeps the target's alpha: source x 0
    // + target x 1.
    const SFlatCase cases[] = {
        {e_FormatR8G8B8A8Unorm, e_BlendSrcAlpha, e_BlendInvSrcAlpha, e_BlendSrcAlpha, e_BlendInvSrcAlpha},
        {e_FormatB8G8R8A8Unorm, e_BlendSrcAlpha, e_BlendInvSrcAlpha, e_BlendOne, e_BlendInvSrcAlpha},
        {e_FormatR8G8B8A8Unorm, e_BlendOne, e_BlendOne, e_BlendZero, e_BlendOne}, // additive, saturating
    };
    for (const SFlatCase& c : cases)
    {
        SCOPED_TRACE(c.m_nSrc * 100 + c.m_nDestAlpha);
        std::vector<uint8_t> start(size_t(kSpanTargetW) * kSpanTargetH * 4);
        for (size_t i = 0; i < start.size(); ++i)
            start[i] = uint8_t(i * 29 + 7 + i / 97);
        STexture2DDesc td;
        td.m_nWidth = kSpanTargetW;
        td.m_nHeight = kSpanTargetH;
        td.m_nFormat = c.m_nFormat;
        td.m_nBindFlags = e_BindRenderTarget;
        SSubresourceData init{start.data(), kSpanTargetW * 4, 0};
        ITexture2D* target = nullptr;
        IRenderTargetView* rtv = nullptr;
        ASSERT_EQ(e_Ok, dev->CreateTexture2D(td, &init, &target));
        ASSERT_EQ(e_Ok, dev->CreateRenderTargetView(target, nullptr, &rtv));
        SBlendDesc bd;
        SRenderTargetBlendDesc& b = bd.m_aTargets[0];
        b.m_bEnable = true;
        b.m_nSrc = c.m_nSrc, b.m_nDest = c.m_nDest, b.m_nSrcAlpha = c.m_nSrcAlpha, b.m_nDestAlpha = c.m_nDestAlpha;
        IBlendState* blend = nullptr;
        ASSERT_EQ(e_Ok, dev->CreateBlendState(bd, &blend));
        SViewport vp;
        vp.m_fWidth = float(kSpanTargetW);
        vp.m_fHeight = float(kSpanTargetH);
        const uint32_t stride = 16, offset = 0;
        ctx->RSSetViewports(1, &vp);
        ctx->RSSetState(rs);
        ctx->OMSetRenderTargets(1, &rtv, nullptr);
        ctx->OMSetBlendState(blend, nullptr, 0xFFFFFFFFu);
        ctx->IASetInputLayout(clipLayout);
        ctx->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
        ctx->IASetPrimitiveTopology(e_TopologyTriangleStrip);
        ctx->VSSetShader(flatVs);
        ctx->PSSetShader(flatPs);
        ctx->PSSetConstantBuffers(0, 1, &cb);
        ctx->Draw(4, 0);

        STexture2DDesc staged = td;
        // Copied from the target's description, so the size and this case's format carry over.
        staged.m_nUsage = e_UsageStaging;
        staged.m_nBindFlags = 0;
        staged.m_nCpuAccess = e_CpuAccessRead;
        ITexture2D* staging = nullptr;
        ASSERT_EQ(e_Ok, dev->CreateTexture2D(staged, nullptr, &staging));
        ctx->CopyResource(staging, target);
        SMapped m;
        ASSERT_EQ(e_Ok, ctx->Map(staging, 0, e_MapRead, 0, &m));
        const uint8_t* p = static_cast<const uint8_t*>(m.m_pData);
        // Maps a channel (red, green, blue, alpha) to its byte in the pixel. In BGRA red is byte 2
        // and blue is byte 0; green and alpha stay at 1 and 3.
        const int byteOf[4] = {c.m_nFormat == e_FormatB8G8R8A8Unorm ? 2 : 0, 1,
                               c.m_nFormat == e_FormatB8G8R8A8Unorm ? 0 : 2, 3};
        // Knows only the factors used in the table above; anything else counts as 0, which is
        // right for e_BlendZero. A row with another factor needs its own case here.
        auto factor = [&](uint32_t f) {
            switch (f)
            {
            case e_BlendOne: return 1.0;
            case e_BlendSrcAlpha: return double(colour[3]);
            case e_BlendInvSrcAlpha: return 1.0 - double(colour[3]);
            default: return 0.0;
            }
        };
        int nWorst = 0;
        for (uint32_t y = 0; y < kSpanTargetH; ++y)
            for (uint32_t x = 0; x < kSpanTargetW; ++x)
                for (int ch = 0; ch < 4; ++ch)
                {
                    // The starting bytes are packed at 148 per row, while the mapped ones follow
                    // the staging texture's row pitch, so the two need separate offsets.
                    const size_t at = size_t(y) * kSpanTargetW * 4 + x * 4 + size_t(byteOf[ch]);
                    const double d = start[at] / 255.0;
                    const double fs = factor(ch < 3 ? c.m_nSrc : c.m_nSrcAlpha);
                    const double fd = factor(ch < 3 ? c.m_nDest : c.m_nDestAlpha);
                    // In the first case the first red byte is 7: 0.3 x 0.4 x 255 = 30.6, plus 7 x
                    // 0.6 = 4.2, plus 0.5 for rounding is 35.3, cut to 35. The limit of 1 is what
                    // saturates the additive case: a target red of 200 would otherwise come to
                    // about 277 instead of 255.
                    const double want = std::min(1.0, colour[ch] * fs + d * fd) * 255.0 + 0.5;
                    const uint8_t got = p[size_t(y) * m.m_nRowPitch + x * 4 + size_t(byteOf[ch])];
                    nWorst = std::max(nWorst, std::abs(int(got) - int(want)));
                }
        EXPECT_LE(nWorst, 1);
        ctx->Unmap(staging, 0);
        // This also unbinds the shaders, layout and buffers shared by all cases, which is why the
        // loop binds them again on each pass.
        ctx->ClearState();
        for (IObject* o : std::initializer_list<IObject*>{staging, blend, rtv, target})
            SafeRelease(o);
    }
    // Made once before the loop and used by every case, so released only after the last one.
    for (IObject* o : std::initializer_list<IObject*>{rs, cb, vb, clipLayout, flatPs, flatVs})
        SafeRelease(o);
}

} // namespace
