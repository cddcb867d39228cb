// Batched text drawing (one command per page texture) against drawing the same glyphs as one quad command
// each, on a 200-glyph line over two pages. Batched should run at least four times as fast. Both draw
// into the engine's text draw list over a 16:9 display with the centred 4:3 layout.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceBankWriter.h"
#include "engine/foundation/text/ZorvFont.h"
#include "engine/render/device/Display.h"
#include "engine/render/frame/draw/TextDrawList.h"

namespace
{
struct SBenchFont
{
    CDisplay m_Display;
    CTextDrawList m_Recorder{1 << 16};
    CZorvFont* m_pFont = nullptr;
    std::vector<GlyphCode> m_aText;

    SBenchFont()
    {
        InitResourceBanks();
        RegisterStandardResourceHandlers(1);
        CResourceFileWriter w(1);
        SFontElementDesc font;
        font.m_nPageSize = 64;
        for (int i = 0; i < 256; ++i)
        {
            SGlyphRecord g{};
            g.m_fDrawnWidth = 18.0f;
            g.m_fAdvance = 20.0f;
            g.m_nTexelX = uint16_t(i % 8 * 8);
            g.m_nTexelY = uint16_t(i / 8 % 8 * 8);
            g.m_nTexelWidth = g.m_nTexelHeight = 8;
            g.m_nPage = uint16_t(i % 2);
            font.m_aGlyphs.push_back(g);
        }
        font.m_aPages.assign(2, std::vector<uint32_t>(64 * 64, 0xFF000000u));
        w.AddFont(font);
        const std::vector<uint8_t> bytes = w.Build();
        CMemoryResourceStream stream(bytes.data(), bytes.size());
        LoadResourceStream(&stream, -1, -1);
        m_pFont = GetResourceFont(kDefaultFontId);
        m_Recorder.SetDisplaySize(1280, 720);
        m_Display.m_nBackBufferWidth = 1280;
        m_Display.m_nBackBufferHeight = 720;
        m_Display.SetAspectMode(2);
        SetFontDrawTarget(&m_Recorder);
        for (int i = 0; i < 200; ++i)
            m_aText.push_back(GlyphCode(1 + i % 200));
        m_aText.push_back(0);
    }
    ~SBenchFont()
    {
        SetFontDrawTarget(nullptr);
        UnloadResourceTypes(1, 0xF);
    }
};

void BM_DrawTextBatched(benchmark::State& state)
{
    SBenchFont f;
    for (auto _ : state)
    {
        f.m_Recorder.Clear();
        f.m_pFont->DrawTextBatched(10.0f, 10.0f, f.m_aText.data(), 0.0f, 0, 1.0f, 2, false, 0);
        benchmark::DoNotOptimize(f.m_Recorder.Commands().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 200);
}
BENCHMARK(BM_DrawTextBatched);

// Reference: the same glyphs, one quad command each.
void BM_DrawTextOneQuadEach(benchmark::State& state)
{
    SBenchFont f;
    for (auto _ : state)
    {
        f.m_Recorder.Clear();
        float x = 10.0f, y = 10.0f;
        f.m_pFont->DrawText(&x, &y, f.m_aText.data(), false, 2, 0, false, true, false);
        benchmark::DoNotOptimize(f.m_Recorder.Commands().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 200);
}
BENCHMARK(BM_DrawTextOneQuadEach);
} // namespace
