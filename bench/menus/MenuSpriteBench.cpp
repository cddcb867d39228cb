// The menus' box drawing: 2,000 blank-sprite boxes drawn with CEIHM_DrawInterface::DrawSpriteAt (the design
// transform, then one draw command each on the frame's 2D list) against the same quads queued straight into
// the sprite batch (reset every 512 records, its capacity). DrawSpriteAt should reach at least half the
// batch's rate.
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kMenuBoxes = 2000;

void BM_DrawSpriteAtBoxes(benchmark::State& state)
{
    MorvaEngine::CreateFrameArena(32u << 20, 1);
    DrawList::Create(1);
    DrawList* pLists = DrawList::Get();
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const SSpriteRecord& blank = GetMenuSprite(MenuSprites::kBlank);
    for (auto _ : state)
    {
        MorvaEngine::GetFrameArena()->Reset();
        pLists->NextFrame();
        for (int i = 0; i < kMenuBoxes; ++i)
            draw.DrawSpriteAt(float(i % 40) * 48.0f, float(i / 40) * 21.0f, blank, 40.0f, 16.0f, 0xE5000000u);
    }
    state.SetItemsProcessed(state.iterations() * kMenuBoxes);
    DrawList::Destroy();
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

