// Full-screen 2D quads on the memory device ("2DShader", the plain 2 x 2 white texture, 1280 x 720 RGBA8), each
// beside std::fill over the same pixels in the same run:
// - an opaque quad (no blending): goal at most 4 times the fill;
// - a blended quad (alpha 0x80, source alpha over the target): goal at most 10 times the fill;
// - the screen's black fade (alpha 255 through the alpha blend): a fill;
// - a textured copy without filtering (a 1280 x 720 texture, point sampling, the colour 0x80 a channel that
//   leaves the texels as they are): no goal, the figure follows the textured path.
// The blended quad is also drawn through the float path (a depth test that always passes keeps a draw
// there): that is what every 2D quad cost before the integer path.
#include "platform/render/GpuDevice.h"
#include "platform/render/ShaderBlob.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{

// One size serves the target, the depth buffer, the copied picture and the pixel count, 1280 * 720
// = 921600, that the coverage check and the item counts use.
constexpr uint32_t kQuadW = 1280, kQuadH = 720;

// The values 0 to 3 index both the colour table in Make and m_aQuads, so a new kind needs its
// colour at the same place and both arrays made longer.
enum EQuadKind
{
    e_QuadOpaque,
    e_QuadBlended,
    e_QuadBlackFade,
    e_QuadTextured,
};

// Owns the device and all that the quads need. Make must have returned true before Draw is called;
// after a failed Make the scene can only be destroyed.
struct SQuadScene
{
    Gpu::IDevice* m_pDevice = nullptr;
    Gpu::IContext* m_pContext = nullptr;
    Gpu::ISwapChain* m_pChain = nullptr;
    // What Keep was given, in creation order. The named pointers below are plain copies of entries
    // here and are not released on their own.
    std::vector<Gpu::IObject*> m_aObjects;
    Gpu::IRenderTargetView* m_pTarget = nullptr;
    Gpu::IDepthStencilView* m_pDepth = nullptr;
    Gpu::IDepthStencilState* m_pAlwaysPass = nullptr;
    Gpu::IShaderResourceView *m_pPlain = nullptr, *m_pPicture = nullptr;
    Gpu::ISamplerState *m_pLinear = nullptr, *m_pPoint = nullptr;
    Gpu::IBlendState* m_pAlpha = nullptr;
    Gpu::IRasterizerState* m_pNoCull = nullptr;
    Gpu::IVertexShader* m_pVs = nullptr;
    Gpu::IPixelShader* m_pPs = nullptr;
    Gpu::IInputLayout* m_pLayout = nullptr;
    // One immutable vertex buffer for each EQuadKind, indexed by its value.
    Gpu::IBuffer* m_aQuads[4] = {};

    // Records p for release by the destructor and hands it back, so that a call can stand inside a
    // null check. It stores the pointer's present value, so it must come after the create call
    // that fills it. A null is stored too.
    template <class T> T* Keep(T* p)
    {
        m_aObjects.push_back(p);
        return p;
    }

    // Builds everything once, ahead of the timing. On false, *pError names the step that failed.
    bool Make(std::string* pError)
    {
        using namespace Gpu;
        // The device choice outlives this call, so it is put back right after the creation and
        // before the result is looked at: a failure restores it as well.
        const uint32_t saved = GetDeviceChoice();
        SetDeviceChoice(e_DeviceMemory);
        SSwapChainDesc cd;
        cd.m_nWidth = kQuadW;
        cd.m_nHeight = kQuadH;
        const HResult hr =
            CreateDeviceAndSwapChain(e_DriverHardware, 0, nullptr, 0, &cd, &m_pChain, &m_pDevice, nullptr, &m_pContext);
        SetDeviceChoice(saved);
        if (hr != e_Ok)
            return *pError = "no memory device", false;
        IDevice* dev = m_pDevice;
        dev->SetTraceEnabled(false);
        // The quads are drawn into this texture and not into the swap chain, which is never
        // presented here.
        STexture2DDesc td;
        td.m_nWidth = kQuadW;
        td.m_nHeight = kQuadH;
        td.m_nFormat = e_FormatR8G8B8A8Unorm;
        td.m_nBindFlags = e_BindRenderTarget | e_BindShaderResource;
        ITexture2D* target = nullptr;
        dev->CreateTexture2D(td, nullptr, &target);
        Keep(target);
        dev->CreateRenderTargetView(target, nullptr, &m_pTarget);
        Keep(m_pTarget);
        // Copied from the target's description so that both have the same size when they are bound
        // together; only the format and the binding differ.
        STexture2DDesc dd = td;
        dd.m_nFormat = e_FormatD32Float;
        dd.m_nBindFlags = e_BindDepthStencil;
        ITexture2D* depth = nullptr;
        dev->CreateTexture2D(dd, nullptr, &depth);
        Keep(depth);
        dev->CreateDepthStencilView(depth, nullptr, &m_pDepth);
        Keep(m_pDepth);
        // With the compare always true and a write mask of 0 the depth buffer neither rejects a
        // pixel nor changes, so it needs no clear between draws and the picture does not depend on
        // it.
        SDepthStencilDesc ds;
        ds.m_nDepthFunc = e_CmpAlways;
        ds.m_nDepthWriteMask = 0;
        dev->CreateDepthStencilState(ds, &m_pAlwaysPass);
        Keep(m_pAlwaysPass);

        // Makes an immutable RGBA8 texture and returns its view, or null if the texture failed.
        // texels must hold w * h values; a row is w * 4 bytes, 5120 for the picture. The texture
        // is kept before its view, so the reverse release frees the view first.
        auto texture = [&](uint32_t w, uint32_t h, const std::vector<uint32_t>& texels) {
            STexture2DDesc sd;
            sd.m_nWidth = w;
            sd.m_nHeight = h;
            sd.m_nFormat = e_FormatR8G8B8A8Unorm;
            sd.m_nUsage = e_UsageImmutable;
            sd.m_nBindFlags = e_BindShaderResource;
            SSubresourceData init{texels.data(), w * 4, 0};
            ITexture2D* tex = nullptr;
            IShaderResourceView* srv = nullptr;
            dev->CreateTexture2D(sd, &init, &tex);
            Keep(tex);
            if (tex)
                dev->CreateShaderResourceView(tex, nullptr, &srv);
            return Keep(srv);
        };
        m_pPlain = texture(2, 2, std::vector<uint32_t>(4, 0xFFFFFFFFu));
        std::vector<uint32_t> picture(size_t(kQuadW) * kQuadH);
        // The multiplier is odd, so the low 32 bits differ for each i: texel 0 is 0, texel 1 is
        // 0x9E3779B1, and no two of the 921600 texels are equal.
        for (size_t i = 0; i < picture.size(); ++i)
            picture[i] = uint32_t(i * 2654435761u);
        m_pPicture = texture(kQuadW, kQuadH, picture);
        SSamplerDesc sd;
        sd.m_nAddressU = sd.m_nAddressV = e_AddressWrap;
        dev->CreateSamplerState(sd, &m_pLinear);
        Keep(m_pLinear);
        // The picture has the target's size, so pixel x samples at u = (x + 0.5) / 1280, the
        // centre of texel x, and point sampling takes that texel alone.
        sd.m_nFilter = e_FilterMinMagMipPoint;
        sd.m_nAddressU = sd.m_nAddressV = e_AddressClamp;
        dev->CreateSamplerState(sd, &m_pPoint);
        Keep(m_pPoint);
        // Result = source * a + target * (1 - a), for the alpha channel too. Alpha 0x80 weighs
        // them 128/255 = 0.502 and 0.498; alpha 0xFF gives 1 and 0, so the target's old value
        // drops out.
        SBlendDesc bd;
        SRenderTargetBlendDesc& b = bd.m_aTargets[0];
        b.m_bEnable = true;
        b.m_nSrc = b.m_nSrcAlpha = e_BlendSrcAlpha;
        b.m_nDest = b.m_nDestAlpha = e_BlendInvSrcAlpha;
        dev->CreateBlendState(bd, &m_pAlpha);
        Keep(m_pAlpha);
        SRasterizerDesc rd;
        // Without culling, the winding of the strip's triangles cannot make a quad vanish.
        rd.m_nCull = e_CullNone;
        dev->CreateRasterizerState(rd, &m_pNoCull);
        Keep(m_pNoCull);

        const std::vector<uint8_t> vs = StubShaderBlob("2DShader", true), ps = StubShaderBlob("2DShader", false);
        dev->CreateVertexShader(vs.data(), vs.size(), &m_pVs);
        dev->CreatePixelShader(ps.data(), ps.size(), &m_pPs);
        // The byte offsets follow SVertex below: 12 bytes of position, 8 of texture coordinates, 4
        // of colour. A change there must be made here and in Draw's stride.
        const SInputElementDesc layout[] = {{"POSITION", 0, e_FormatR32G32B32Float, 0, 0},
                                            {"TEXCOORD", 0, e_FormatR32G32Float, 0, 12},
                                            {"COLOR", 0, e_FormatR8G8B8A8Unorm, 0, 20}};
        dev->CreateInputLayout(layout, 3, vs.data(), vs.size(), &m_pLayout);
        for (IObject* o : std::initializer_list<IObject*>{m_pVs, m_pPs, m_pLayout})
            if (!Keep(o))
                return *pError = "the 2D programs cannot be made", false;

        // The quads, strips of four vertices over the whole screen: colours red, green, blue, alpha from the
        // lowest byte.
        struct SVertex
        {
            float x, y, z, u, v;
            uint32_t colour;
        };
        // In the order of EQuadKind. The second, 0x80402010, is red 0x10, green 0x20, blue 0x40,
        // alpha 0x80.
        const uint32_t colours[4] = {0xFF6A4C2Bu, 0x80402010u, 0xFF000000u, 0xFF808080u};
        for (int k = 0; k < 4; ++k)
        {
            const uint32_t c = colours[k];
            // Position and texture coordinates are the same 0 to 1 corner values, so the texture
            // spans the quad exactly once.
            const SVertex quad[4] = {{0, 0, 0, 0, 0, c}, {1, 0, 0, 1, 0, c}, {0, 1, 0, 0, 1, c}, {1, 1, 0, 1, 1, c}};
            SBufferDesc vb;
            vb.m_nByteWidth = sizeof quad;
            vb.m_nUsage = e_UsageImmutable;
            vb.m_nBindFlags = e_BindVertexBuffer;
            SSubresourceData init{quad, 0, 0};
            dev->CreateBuffer(vb, &init, &m_aQuads[k]);
            if (!Keep(m_aQuads[k]))
                return *pError = "the quads cannot be made", false;
        }
        return true;
    }

    // Sets all the state it depends on at each call, so the order of kinds does not matter; the
    // timed figure includes these calls as well as the pixels.
    void Draw(EQuadKind kind, bool bFloatPath)
    {
        using namespace Gpu;
        IContext* ctx = m_pContext;
        const SViewport vp{0, 0, float(kQuadW), float(kQuadH), 0, 1};
        ctx->RSSetViewports(1, &vp);
        ctx->RSSetState(m_pNoCull);
        // The depth view and its state are bound together or not at all; they are the only
        // difference between the two paths.
        ctx->OMSetRenderTargets(1, &m_pTarget, bFloatPath ? m_pDepth : nullptr);
        ctx->OMSetDepthStencilState(bFloatPath ? m_pAlwaysPass : nullptr, 0);
        ctx->OMSetBlendState(kind == e_QuadOpaque || kind == e_QuadTextured ? nullptr : m_pAlpha, nullptr,
                             0xFFFFFFFFu);
        // The size of SVertex, which is local to Make: 5 floats and a 4-byte colour, 24 bytes.
        const uint32_t stride = 24, offset = 0;
        ctx->IASetInputLayout(m_pLayout);
        ctx->IASetVertexBuffers(0, 1, &m_aQuads[kind], &stride, &offset);
        ctx->IASetPrimitiveTopology(e_TopologyTriangleStrip);
        ctx->VSSetShader(m_pVs);
        ctx->PSSetShader(m_pPs);
        IShaderResourceView* srv = kind == e_QuadTextured ? m_pPicture : m_pPlain;
        ISamplerState* sampler = kind == e_QuadTextured ? m_pPoint : m_pLinear;
        ctx->PSSetShaderResources(0, 1, &srv);
        ctx->PSSetSamplers(0, 1, &sampler);
        ctx->Draw(4, 0);
    }

    // The context drops its bindings first, then the objects go in reverse order of creation, and
    // the device goes last because everything else came from it. The context is tested because
    // Make may have failed before there was one.
    ~SQuadScene()
    {
        if (m_pContext)
            m_pContext->ClearState();
        for (auto it = m_aObjects.rbegin(); it != m_aObjects.rend(); ++it)
            Gpu::SafeRelease(*it);
        Gpu::SafeRelease(m_pChain);
        Gpu::SafeRelease(m_pContext);
        Gpu::SafeRelease(m_pDevice);
    }
};

// Makes a new scene on each call, outside the timed loop. Failures are reported through
// SkipWithError, followed by a return before the loop.
void RunQuads(benchmark::State& state, EQuadKind kind, bool bFloatPath = false)
{
    SQuadScene scene;
    std::string error;
    if (!scene.Make(&error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    // One traced draw first: the quad must cover every pixel, or the timing means nothing.
    scene.m_pDevice->SetTraceEnabled(true);
    scene.Draw(kind, bFloatPath);
    // Tracing goes off again before the loop, so that recording is not part of the figure.
    scene.m_pDevice->SetTraceEnabled(false);
    const std::vector<Gpu::STraceRecord> trace = scene.m_pDevice->GetTrace();
    if (trace.empty() || trace.back().m_nPixels != uint64_t(kQuadW) * kQuadH)
    {
        state.SkipWithError("the quad did not cover the target");
        return;
    }
    for (auto _ : state)
        scene.Draw(kind, bFloatPath);
    // Items are pixels, so the items per second compare directly with the fill reference.
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuadW * kQuadH);
}

void BM_Quad2DOpaque(benchmark::State& state) { RunQuads(state, e_QuadOpaque); }
BENCHMARK(BM_Quad2DOpaque)->Unit(benchmark::kMicrosecond);

void BM_Quad2DBlended(benchmark::State& state) { RunQuads(state, e_QuadBlended); }
BENCHMARK(BM_Quad2DBlended)->Unit(benchmark::kMicrosecond);

void BM_Quad2DBlackFade(benchmark::State& state) { RunQuads(state, e_QuadBlackFade); }
BENCHMARK(BM_Quad2DBlackFade)->Unit(benchmark::kMicrosecond);

void BM_Quad2DTexturedCopy(benchmark::State& state) { RunQuads(state, e_QuadTextured); }
BENCHMARK(BM_Quad2DTexturedCopy)->Unit(benchmark::kMicrosecond);

void BM_Quad2DBlendedFloatPath(benchmark::State& state) { RunQuads(state, e_QuadBlended, true); }
// Reported in milliseconds, the other quads in microseconds: 1 here is 1000 there.
BENCHMARK(BM_Quad2DBlendedFloatPath)->Unit(benchmark::kMillisecond);

// The reference: std::fill over the same number of 4-byte pixels.
void BM_Quad2DFillReference(benchmark::State& state)
{
    std::vector<uint32_t> pixels(size_t(kQuadW) * kQuadH);
    uint32_t v = 0xFF996633u;
    for (auto _ : state)
    {
        // A new value on each pass, so no fill repeats the one before; the two calls after it make
        // the compiler treat the written pixels as read, or it could drop the fill.
        std::fill(pixels.begin(), pixels.end(), v++);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuadW * kQuadH);
}
BENCHMARK(BM_Quad2DFillReference)->Unit(benchmark::kMicrosecond);

} // namespace
