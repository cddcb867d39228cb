// The menus' box drawing: 2,000 blank-sprite boxes drawn with CEIHM_DrawInterface::DrawSpriteAt (the design
// transform, then one draw command each on the frame's 2D list) against the same quads queued straight into
// the sprite batch (reset every 512 records, its capacity). DrawSpriteAt should reach at least half the
// batch's rate. The boxes are drawn as in the game's frame: a display on the memory device, the game's
// semantics registered and the frame's dynamic geometry open, so that each box writes its vertices (without
// them each box stops at an unregistered semantic and a refused vertex lock, and the benchmark times the
// logging of those refusals).
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/device/Display.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "platform/render/GpuDevice.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kMenuBoxes = 2000;

void BM_DrawSpriteAtBoxes(benchmark::State& state)
{
    MorvaEngine::CreateMainArena(8u << 20);
    MorvaEngine::CreateFrameArena(32u << 20, 1);
    CDisplay display;
    SDisplayCreateParams p;
    p.m_Desc.m_nWidth = 64;
    p.m_Desc.m_nHeight = 48;
    display.Create(p);
    display.m_pDevice->SetTraceEnabled(false);
    if (GetGameSemanticBase() < 0)
        GetGameSemanticList()->RegisterAll();
    if (!DynamicGeometry::Create(16 << 20, 1))
    {
        state.SkipWithError("the dynamic geometry cannot be made");
        return;
    }
    DrawList* pLists = DrawList::Get();
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const SSpriteRecord& blank = GetMenuSprite(MenuSprites::kBlank);
    DynamicGeometry::BeginFrame();
    for (auto _ : state)
    {
        DynamicGeometry::EndFrame();
        MorvaEngine::GetFrameArena()->Reset();
        pLists->NextFrame();
        DynamicGeometry::BeginFrame();
        for (int i = 0; i < kMenuBoxes; ++i)
            draw.DrawSpriteAt(float(i % 40) * 48.0f, float(i / 40) * 21.0f, blank, 40.0f, 16.0f, 0xE5000000u);
    }
    state.SetItemsProcessed(state.iterations() * kMenuBoxes);
    DynamicGeometry::EndFrame();
    DynamicGeometry::Release();
}
BENCHMARK(BM_DrawSpriteAtBoxes);

void BM_SpriteBatchQuads(benchmark::State& state)
{
    CSpriteBatch batch;
    const float aUv[4][2] = {{0.03125f, 0.03125f}, {0.09375f, 0.03125f}, {0.03125f, 0.09375f}, {0.09375f, 0.09375f}};
    for (auto _ : state)
    {
        for (int i = 0; i < kMenuBoxes; ++i)
        {
            if (batch.GetCount() >= CSpriteBatch::kCapacity)
                batch.Reset();
            const float x = float(i % 40) * 48.0f / 1920.0f, y = float(i / 40) * 21.0f / 1080.0f;
            const float w = 40.0f / 1920.0f, h = 16.0f / 1080.0f;
            const float aCorners[4][2] = {{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}};
            benchmark::DoNotOptimize(batch.QueueQuad(aCorners, aUv, 0xE5000000u, 0x10000, true, 0));
        }
        batch.Reset();
    }
    state.SetItemsProcessed(state.iterations() * kMenuBoxes);
}
BENCHMARK(BM_SpriteBatchQuads);
} // namespace

