// Render-item submission speed: 10,000 sub-meshes of one render item submitted through RenderItem::Submit
// (a draw record in the frame arena and a draw command on bucket 1 each) and flushed in list order with a
// draw callback that does nothing, against pushing as many draw records into a preallocated std::vector.
// Submission with its flush should run at no less than a third of the vector's rate.
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/RenderItem.h"
#include "engine/render/frame/views/RenderMatrix.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kSubMeshes = 10000;

int DoNothing(MorvaEngine::SDrawItem*)
{
    return -1;
}
MorvaEngine::MaterialDrawFunction DoNothingFor(int32_t, int32_t)
{
    return &DoNothing;
}

void BM_RenderItemSubmitAndFlush(benchmark::State& state)
{
    MorvaEngine::CreateFrameArena(16u << 20, 1);
    DrawList::Create(1);
    SetCurrentViewMask(1);
    SetInstanceDrawCallbackResolver(&DoNothingFor);
    RenderItem item;
    RenderItem::Init(&item);
    DrawList* pLists = DrawList::Get();
    for (auto _ : state)
    {
        MorvaEngine::GetFrameArena()->Reset();
        pLists->NextFrame();
        RenderItem::SSubmit q;
        q.m_pItem = &item;
        for (int i = 0; i < kSubMeshes; ++i)
        {
            q.m_nSubMesh = i;
            q.m_fZ = float(i);
            benchmark::DoNotOptimize(RenderItem::Submit(q));
        }
        pLists->Flush(e_DrawBucket1, 0, e_DrawOrderList);
    }
    state.SetItemsProcessed(state.iterations() * kSubMeshes);
    SetInstanceDrawCallbackResolver(nullptr);
    DrawList::Destroy();
}
BENCHMARK(BM_RenderItemSubmitAndFlush);

void BM_VectorPushReference(benchmark::State& state)
{
    RenderItem item;
    RenderItem::Init(&item);
    std::vector<RenderDrawRecord> records;
    records.reserve(kSubMeshes);
    for (auto _ : state)
    {
        records.clear();
        for (int i = 0; i < kSubMeshes; ++i)
        {
            RenderDrawRecord r{};
            r.m_fZ = float(i);
            r.m_fW = 1.0f;
            r.m_pItem = &item;
            r.m_nSubMesh = i;
            r.m_nViewMask = 1;
            r.m_pfnCallback = &DoNothing;
            records.push_back(r);
        }
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSubMeshes);
}
BENCHMARK(BM_VectorPushReference);
} // namespace
