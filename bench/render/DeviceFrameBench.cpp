// Time of one 1280 x 720 2D frame on each render device, side by side in the same run: a cleared
// off-screen target, 256 textured and tinted quads in one draw, a flat-colour full-screen draw blended
// over them, the copy to the back buffer and the present (which waits for the frame on the OpenGL device,
// so each iteration is a whole frame). No goal ratio: the figures let later work follow the devices.
#include "platform/render/GpuDevice.h"
#include "platform/render/ShaderBlob.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kWidth = 1280, kHeight = 720;

// A device with all that one 2D frame needs. Make must have returned true before Draw is called,
// and the destructor releases what was gathered.
struct SFrame
{
    Gpu::IDevice* m_pDevice = nullptr;
    Gpu::IContext* m_pContext = nullptr;
    Gpu::ISwapChain* m_pChain = nullptr;
    std::vector<Gpu::IObject*> m_aObjects;
    Gpu::IRenderTargetView *m_pBack = nullptr, *m_pSceneRtv = nullptr;
    Gpu::IShaderResourceView *m_pSceneSrv = nullptr, *m_pTexture = nullptr;
    Gpu::IVertexShader *m_p2DVs = nullptr, *m_pClipVs = nullptr;
    Gpu::IPixelShader *m_p2DPs = nullptr, *m_pFlatPs = nullptr, *m_pCopyPs = nullptr;
    Gpu::IInputLayout *m_p2DLayout = nullptr, *m_pClipLayout = nullptr;
    Gpu::IBuffer *m_pQuads = nullptr, *m_pFull = nullptr, *m_pColour = nullptr;
    Gpu::IBlendState* m_pAlpha = nullptr;
    uint32_t m_nQuadVertices = 0;

    // Lists an object for release by the destructor and hands it back unchanged, null included,
    // which the shader check in Make relies on.
    template <class T> T* Keep(T* p)
    {
        m_aObjects.push_back(p);
        return p;
    }

    // Builds the device of the given choice and every resource of the frame. Returns false with
    // the reason in *pError, which must not be null, when the device or a shader cannot be made.
    bool Make(uint32_t choice, std::string* pError)
    {
        using namespace Gpu;
        const uint32_t saved = GetDeviceChoice();
        SetDeviceChoice(choice);
        SSwapChainDesc d;
        d.m_nWidth = kWidth;
        d.m_nHeight = kHeight;
        const HResult hr = CreateDeviceAndSwapChain(e_DriverHardware, 0, nullptr, 0, &d, &m_pChain, &m_pDevice, nullptr,
                                                    &m_pContext);
        // The choice is global, so it is put back at once, whether or not the creation succeeded.
        SetDeviceChoice(saved);
        if (hr != e_Ok)
            return *pError = LastDeviceChoiceReport().m_sFallbackReason, false;
        m_pDevice->SetTraceEnabled(false);
        IDevice* dev = m_pDevice;
        ITexture2D* back = nullptr;
        m_pChain->GetBuffer(0, &back);
        dev->CreateRenderTargetView(back, nullptr, &m_pBack);
        // Only the view is kept; the reference obtained from GetBuffer is given up here.
        back->Release();
        Keep(m_pBack);

        STexture2DDesc td;
        td.m_nWidth = kWidth;
        td.m_nHeight = kHeight;
        td.m_nFormat = e_FormatR8G8B8A8Unorm;
        // Both uses are needed: the scene is drawn into first, then read by the copy to the back
        // buffer.
        td.m_nBindFlags = e_BindRenderTarget | e_BindShaderResource;
        ITexture2D* scene = nullptr;
        dev->CreateTexture2D(td, nullptr, &scene);
        Keep(scene);
        dev->CreateRenderTargetView(scene, nullptr, &m_pSceneRtv);
        dev->CreateShaderResourceView(scene, nullptr, &m_pSceneSrv);
        Keep(m_pSceneRtv);
        Keep(m_pSceneSrv);
        std::vector<uint32_t> texels(64 * 64);
        // The product wraps at 32 bits and its upper 24 bits become the colour, under an opaque
        // alpha: texel 1 is 0xFF9E3779. This gives a varied texture without loading a file.
        for (uint32_t i = 0; i < texels.size(); ++i)
            texels[i] = 0xFF000000u | (i * 2654435761u >> 8);
        STexture2DDesc sd;
        sd.m_nWidth = sd.m_nHeight = 64;
        sd.m_nFormat = e_FormatR8G8B8A8Unorm;
        sd.m_nUsage = e_UsageImmutable;
        sd.m_nBindFlags = e_BindShaderResource;
        // The row pitch: 64 texels of 4 bytes are 256 bytes.
        SSubresourceData init{texels.data(), 256, 0};
        ITexture2D* tex = nullptr;
        dev->CreateTexture2D(sd, &init, &tex);
        Keep(tex);
        dev->CreateShaderResourceView(tex, nullptr, &m_pTexture);
        Keep(m_pTexture);

        // The vertex shader blobs must outlive the shader creation, as the input layouts below are
        // made against them too.
        const std::vector<uint8_t> vs2D = StubShaderBlob("2DShader", true), vsClip = StubShaderBlob("FlatShader", true);
        const std::vector<uint8_t> ps2D = StubShaderBlob("2DShader", false), psFlat = StubShaderBlob("FlatShader", false);
        const std::vector<uint8_t> psCopy = StubShaderBlob("CopyShader", false);
        dev->CreateVertexShader(vs2D.data(), vs2D.size(), &m_p2DVs);
        dev->CreateVertexShader(vsClip.data(), vsClip.size(), &m_pClipVs);
        dev->CreatePixelShader(ps2D.data(), ps2D.size(), &m_p2DPs);
        dev->CreatePixelShader(psFlat.data(), psFlat.size(), &m_pFlatPs);
        dev->CreatePixelShader(psCopy.data(), psCopy.size(), &m_pCopyPs);
        for (IObject* o : std::initializer_list<IObject*>{m_p2DVs, m_pClipVs, m_p2DPs, m_pFlatPs, m_pCopyPs})
            if (!Keep(o))
                return *pError = "the built-in shaders cannot be made", false;
        // The offsets follow SVertex: three position floats take 12 bytes, two texture floats 8,
        // and the colour sits at 20. The total of 24 is stride2D in Draw, so the three must change
        // together.
        const SInputElementDesc layout2D[] = {{"POSITION", 0, e_FormatR32G32B32Float, 0, 0},
                                              {"TEXCOORD", 0, e_FormatR32G32Float, 0, 12},
                                              {"COLOR", 0, e_FormatR8G8B8A8Unorm, 0, 20}};
        const SInputElementDesc layoutClip = {"POSITION", 0, e_FormatR32G32B32A32Float, 0, 0};
        dev->CreateInputLayout(layout2D, 3, vs2D.data(), vs2D.size(), &m_p2DLayout);
        dev->CreateInputLayout(&layoutClip, 1, vsClip.data(), vsClip.size(), &m_pClipLayout);
        Keep(m_p2DLayout);
        Keep(m_pClipLayout);

        struct SVertex
        {
            float x, y, z, u, v;
            uint32_t colour;
        };
        std::vector<SVertex> quads;
        for (int q = 0; q < 256; ++q)
        {
            // A 16 x 16 grid with a step of 0.0625 and quads 0.1 wide, so neighbours overlap. Quad
            // 17 starts at 0.0625, 0.0625; the last column ends at 1.0375.
            const float x0 = float(q % 16) / 16.0f, y0 = float(q / 16) / 16.0f, x1 = x0 + 0.1f, y1 = y0 + 0.1f;
            // For the last two quads the product carries into bit 24, but the alpha is already
            // 0xFF there and the OR leaves it so: quad 255 gives 0xFF0201FB.
            const uint32_t c = 0xFF000000u | uint32_t(q) * 0x010305u;
            const SVertex a{x0, y0, 0.5f, 0, 0, c}, b{x1, y0, 0.5f, 1, 0, c}, e{x0, y1, 0.5f, 0, 1, c},
                f{x1, y1, 0.5f, 1, 1, c};
            // Two triangles sharing the edge b-e, with no index buffer: 6 vertices a quad, 1536 in
            // all.
            quads.insert(quads.end(), {a, b, e, e, b, f});
        }
        m_nQuadVertices = uint32_t(quads.size());
        // Makes a vertex buffer filled at creation and never written again, and lists it for
        // release.
        auto buffer = [&](const void* data, uint32_t bytes) {
            SBufferDesc bd;
            bd.m_nByteWidth = bytes;
            bd.m_nUsage = e_UsageImmutable;
            bd.m_nBindFlags = e_BindVertexBuffer;
            SSubresourceData bi{data, 0, 0};
            IBuffer* b = nullptr;
            dev->CreateBuffer(bd, &bi, &b);
            return Keep(b);
        };
        m_pQuads = buffer(quads.data(), uint32_t(quads.size() * sizeof(SVertex)));
        // Two triangles over the whole of clip space, four floats a vertex (w is 1), used by both
        // the flat draw and the copy.
        const float full[] = {-1, 1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1, -1, -1, 0, 1, 1, 1, 0, 1, 1, -1, 0, 1};
        m_pFull = buffer(full, sizeof full);
        SBufferDesc cd;
        // Room for the four floats of the flat colour, writable by the CPU because Draw fills it
        // anew each frame.
        cd.m_nByteWidth = 16;
        cd.m_nUsage = e_UsageDynamic;
        cd.m_nBindFlags = e_BindConstantBuffer;
        cd.m_nCpuAccess = e_CpuAccessWrite;
        dev->CreateBuffer(cd, nullptr, &m_pColour);
        Keep(m_pColour);
        SBlendDesc bd;
        bd.m_aTargets[0].m_bEnable = true;
        // Weights the source by its alpha and the target by the rest: the alpha of 0.25 set in
        // Draw gives 0.25 and 0.75.
        bd.m_aTargets[0].m_nSrc = e_BlendSrcAlpha;
        bd.m_aTargets[0].m_nDest = e_BlendInvSrcAlpha;
        dev->CreateBlendState(bd, &m_pAlpha);
        Keep(m_pAlpha);
        return true;
    }

    // Sets all its state itself, since the ClearState at its end leaves nothing bound from one
    // frame to the next.
    void Draw()
    {
        using namespace Gpu;
        IContext* ctx = m_pContext;
        const SViewport vp{0, 0, float(kWidth), float(kHeight), 0, 1};
        // Set once for both targets, which have the same size.
        ctx->RSSetViewports(1, &vp);
        const float clear[4] = {0.1f, 0.2f, 0.3f, 1.0f};
        ctx->ClearRenderTargetView(m_pSceneRtv, clear);
        ctx->OMSetRenderTargets(1, &m_pSceneRtv, nullptr);
        ctx->IASetPrimitiveTopology(e_TopologyTriangleList);
        const uint32_t stride2D = 24, strideClip = 16, zero = 0;
        ctx->IASetInputLayout(m_p2DLayout);
        ctx->IASetVertexBuffers(0, 1, &m_pQuads, &stride2D, &zero);
        ctx->VSSetShader(m_p2DVs);
        ctx->PSSetShader(m_p2DPs);
        ctx->PSSetShaderResources(0, 1, &m_pTexture);
        ctx->Draw(m_nQuadVertices, 0);
        SMapped m;
        // Discarding the old contents lets the buffer be rewritten without waiting for an earlier
        // frame that may still use it.
        if (ctx->Map(m_pColour, 0, e_MapWriteDiscard, 0, &m) == e_Ok)
        {
            const float colour[4] = {0.9f, 0.5f, 0.1f, 0.25f};
            std::memcpy(m.m_pData, colour, sizeof colour);
            ctx->Unmap(m_pColour, 0);
        }
        ctx->OMSetBlendState(m_pAlpha, nullptr, 0xFFFFFFFFu);
        ctx->IASetInputLayout(m_pClipLayout);
        ctx->IASetVertexBuffers(0, 1, &m_pFull, &strideClip, &zero);
        ctx->VSSetShader(m_pClipVs);
        ctx->PSSetShader(m_pFlatPs);
        ctx->PSSetConstantBuffers(0, 1, &m_pColour);
        ctx->Draw(6, 0);
        // Blending must be off again here, or the copy would mix with what the back buffer holds.
        ctx->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFFu);
        // The scene stops being the target before it is bound as a texture below, as it cannot be
        // written and read at once. The copy reuses the layout, vertices and vertex shader of the
        // flat draw.
        ctx->OMSetRenderTargets(1, &m_pBack, nullptr);
        ctx->PSSetShader(m_pCopyPs);
        ctx->PSSetShaderResources(0, 1, &m_pSceneSrv);
        ctx->Draw(6, 0);
        // Also unbinds the scene from the pixel shader, so that the next frame can render into it.
        ctx->ClearState();
        m_pChain->Present(0, 0);
    }

    ~SFrame()
    {
        // Newest first, so views go before the textures they look at; the device, which made
        // everything, goes last.
        for (auto it = m_aObjects.rbegin(); it != m_aObjects.rend(); ++it)
            Gpu::SafeRelease(*it);
        Gpu::SafeRelease(m_pChain);
        Gpu::SafeRelease(m_pContext);
        Gpu::SafeRelease(m_pDevice);
    }
};

void RunFrames(benchmark::State& state, uint32_t choice)
{
    // Made anew each time the library calls the benchmark, outside the timed loop.
    SFrame frame;
    std::string error;
    if (!frame.Make(choice, &error))
    {
        state.SkipWithError(("the device cannot be made: " + error).c_str());
        return;
    }
    frame.Draw(); // shaders, programs and storage made before the timing
    for (auto _ : state)
        frame.Draw();
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Without UseRealTime, the iteration count is chosen from the CPU time of this thread.
void BM_Frame2DMemoryDevice(benchmark::State& state) { RunFrames(state, Gpu::e_DeviceMemory); }
BENCHMARK(BM_Frame2DMemoryDevice)->Unit(benchmark::kMillisecond);

void BM_Frame2DOpenGLDevice(benchmark::State& state) { RunFrames(state, Gpu::e_DeviceOpenGL); }
BENCHMARK(BM_Frame2DOpenGLDevice)->Unit(benchmark::kMillisecond)->UseRealTime(); // the context thread draws

// The present alone on the OpenGL device: the back buffer cleared and presented, which headless reads the
// 1280 x 720 frame back. Beside a level frame of the same run (bench_render's level frames) it gives the
// share of a frame spent reading it back.
void BM_PresentOnlyOpenGLDevice(benchmark::State& state)
{
    SFrame frame;
    std::string error;
    // Makes the full set of resources, though only the back buffer's view and the swap chain are
    // used here.
    if (!frame.Make(Gpu::e_DeviceOpenGL, &error))
    {
        state.SkipWithError(("the device cannot be made: " + error).c_str());
        return;
    }
    const float black[4] = {0, 0, 0, 1};
    for (auto _ : state)
    {
        frame.m_pContext->ClearRenderTargetView(frame.m_pBack, black);
        frame.m_pChain->Present(0, 0);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PresentOnlyOpenGLDevice)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
