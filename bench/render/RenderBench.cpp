// Speed of the memory render device and the device layer, each beside a plain reference in the same run:
// - a full-screen opaque quad into a 1280 x 720 target against std::fill over the same pixels
//   (goal: at least 1/8 of the fill's throughput);
// - the final copy (the copy programs' full-screen quad from a 1280 x 720 RGBA8 texture onto the back
//   buffer) against std::memcpy of the same bytes (goal: at least 1/4 of the memcpy's throughput);
// - the texture apply of 16 used slots with nothing changed against a plain compare loop over 16 slots
//   (goal: under 3x); the whole apply pass of a draw is timed beside them.
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/device/Display.h"
#include "engine/render/device/ShaderProgram.h"
#include "platform/render/GpuDevice.h"
#include "platform/render/ShaderBlob.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kWidth = 1280, kHeight = 720;

// A display with the flat-colour pair bound and the quad's layout built.
struct SScene
{
    std::unique_ptr<CDisplay> m_pDisplay;
    VertexShaderRecord* m_pFlatVs = nullptr;
    PixelShaderRecord* m_pFlatPs = nullptr;
    VertexShaderRecord* m_pCopyVs = nullptr;
    PixelShaderRecord* m_pCopyPs = nullptr;
    SScene()
    {
        MorvaEngine::CreateMainArena(8u << 20);
        MorvaEngine::CreateFrameArena(1u << 20, 1);
        m_pDisplay = std::make_unique<CDisplay>();
        SDisplayCreateParams p;
        p.m_Desc.m_nWidth = kWidth;
        p.m_Desc.m_nHeight = kHeight;
        m_pDisplay->Create(p);
        m_pDisplay->m_pDevice->SetTraceEnabled(false);
        CreateAllSamplerStates();
        CreateAllBlendStates();
        CreateAllDepthStencilStates();
        CreateAllRasterizerStates();
        InitDeviceState();
        const std::string dir = (std::filesystem::temp_directory_path() / "render_bench_shaders").string();
        std::filesystem::create_directories(dir);
        Gpu::WriteStubShaderFiles(dir.c_str(), "2DShader", true);
        Gpu::WriteStubShaderFiles(dir.c_str(), "FlatShader", true);
        Gpu::WriteStubShaderFiles(dir.c_str(), "FlatShader", false);
        Gpu::WriteStubShaderFiles(dir.c_str(), "CopyShader", true);
        Gpu::WriteStubShaderFiles(dir.c_str(), "CopyShader", false);
        uint64_t mask = 0;
        VertexShaderRecord* vs2d = nullptr;
        VertexShaderRecord* flatVs = nullptr;
        PixelShaderRecord* flatPs = nullptr;
        CreateVertexShaderFromFile((dir + "/2DShader_v.bin").c_str(), &mask, &vs2d);
        CreateVertexShaderFromFile((dir + "/FlatShader_v.bin").c_str(), &mask, &flatVs);
        CreatePixelShaderFromFile((dir + "/FlatShader_p.bin").c_str(), &flatPs);
        CreateVertexShaderFromFile((dir + "/CopyShader_v.bin").c_str(), &mask, &m_pCopyVs);
        CreatePixelShaderFromFile((dir + "/CopyShader_p.bin").c_str(), &m_pCopyPs);
        m_pFlatVs = flatVs;
        m_pFlatPs = flatPs;
        SetVertexFormat(0xA01, vs2d);
        BindVertexShader(flatVs);
        BindPixelShader(flatPs);
        const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
        SetPixelShaderConstants(0, colour);
        SetBlendState(GetBlendRow(e_BlendOpaque));
        std::filesystem::remove_all(dir);
    }
};

SScene& Scene()
{
    static SScene s_Scene;
    return s_Scene;
}

void BM_FullScreenOpaqueQuad(benchmark::State& state)
{
    Gpu::IDevice* dev = Scene().m_pDisplay->m_pDevice;
    // One traced draw first: the quad must cover every pixel, or the timing means nothing.
    dev->ClearTrace();
    dev->SetTraceEnabled(true);
    DrawFullScreenQuad(true);
    dev->SetTraceEnabled(false);
    const std::vector<Gpu::STraceRecord> trace = dev->GetTrace();
    if (trace.empty() || trace.back().m_nPixels != uint64_t(kWidth) * kHeight)
    {
        state.SkipWithError("the full-screen quad did not cover the target");
        return;
    }
    for (auto _ : state)
        DrawFullScreenQuad(true);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_FullScreenOpaqueQuad)->Unit(benchmark::kMicrosecond);

void BM_StdFillReference(benchmark::State& state)
{
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    uint32_t v = 0xFF996633u;
    for (auto _ : state)
    {
        std::fill(pixels.begin(), pixels.end(), v++);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_StdFillReference)->Unit(benchmark::kMicrosecond);

// The final copy: a 1280 x 720 RGBA8 scene texture through the copy programs onto the back buffer, as
// DrawFinalCopy draws it. Bytes processed: the texels read.
void BM_FinalCopyQuad(benchmark::State& state)
{
    SScene& scene = Scene();
    Gpu::IDevice* dev = scene.m_pDisplay->m_pDevice;
    Gpu::STexture2DDesc desc;
    desc.m_nWidth = kWidth;
    desc.m_nHeight = kHeight;
    desc.m_nFormat = Gpu::e_FormatR8G8B8A8Unorm;
    desc.m_nBindFlags = Gpu::e_BindShaderResource | Gpu::e_BindRenderTarget;
    std::vector<uint32_t> texels(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint32_t(i * 2654435761u);
    Gpu::SSubresourceData init{texels.data(), kWidth * 4, 0};
    Gpu::ITexture2D* tex = nullptr;
    Gpu::IShaderResourceView* srv = nullptr;
    if (dev->CreateTexture2D(desc, &init, &tex) != Gpu::e_Ok || dev->CreateShaderResourceView(tex, nullptr, &srv) != Gpu::e_Ok)
    {
        state.SkipWithError("the scene texture could not be made");
        return;
    }
    BindVertexShader(scene.m_pCopyVs);
    BindPixelShader(scene.m_pCopyPs);
    auto draw = [&] {
        SetBlendState(GetBlendRow(e_BlendOpaque));
        SetTexture(srv, 0);
        SetSampler(GetSamplerRow(0), 0);
        DrawFullScreenQuad(true);
    };
    dev->ClearTrace();
    dev->SetTraceEnabled(true);
    draw();
    dev->SetTraceEnabled(false);
    const std::vector<Gpu::STraceRecord> trace = dev->GetTrace();
    if (trace.empty() || trace.back().m_nPixels != uint64_t(kWidth) * kHeight)
        state.SkipWithError("the copy did not cover the back buffer");
    else
        for (auto _ : state)
            draw();
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
    SetTexture(nullptr, 0);
    ApplyTextures();
    BindVertexShader(scene.m_pFlatVs);
    BindPixelShader(scene.m_pFlatPs);
    srv->Release();
    tex->Release();
}
BENCHMARK(BM_FinalCopyQuad)->Unit(benchmark::kMicrosecond);

// The reference: std::memcpy of the same bytes between two buffers.
void BM_MemcpyReference(benchmark::State& state)
{
    std::vector<uint32_t> from(size_t(kWidth) * kHeight, 0x12345678u), to(from.size());
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_MemcpyReference)->Unit(benchmark::kMicrosecond);

// Sixteen used texture slots, nothing changed since the last apply.
void BM_ApplyTexturesNothingChanged(benchmark::State& state)
{
    Scene();
    static Gpu::IShaderResourceView* const kViews[16] = {};
    for (int i = 0; i < 16; ++i)
        SetTexture(kViews[i], i);
    ApplyTextures();
    for (auto _ : state)
    {
        ApplyTextures();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ApplyTexturesNothingChanged);

// Every apply of a draw (samplers, blend, depth-stencil, rasterizer, targets, textures), nothing changed.
void BM_ApplyAllNothingChanged(benchmark::State& state)
{
    Scene();
    ApplyDrawState();
    for (auto _ : state)
    {
        ApplySamplers();
        ApplyBlendState(false);
        ApplyDepthStencilState();
        ApplyRasterizerState();
        benchmark::DoNotOptimize(ApplyRenderTargets());
        ApplyTextures();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ApplyAllNothingChanged);

// The reference: compare 16 wanted slots with 16 applied ones, as a cache would, memory re-read each time.
void BM_CompareLoop16Reference(benchmark::State& state)
{
    static void* wanted[16] = {};
    static void* applied[16] = {};
    for (auto _ : state)
    {
        bool differ = false;
        for (int i = 0; i < 16; ++i)
        {
            differ |= wanted[i] != applied[i];
            applied[i] = wanted[i];
        }
        benchmark::DoNotOptimize(differ);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CompareLoop16Reference);

} // namespace
