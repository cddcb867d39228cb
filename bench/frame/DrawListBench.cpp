// Draw-list speed: command creation from four threads under the lock (against one thread), and a
// back-to-front flush of 100,000 commands whose execute does nothing, against std::sort of 100,000 float
// keys. The sorted flush should run at no less than a quarter of the sort's speed.
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/views/RenderMatrix.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
constexpr int kSortCount = 100000;
constexpr int kCommandsPerThread = 200000;

// The draw lists on a frame arena large enough for every command of a run (no device needed).
void MakeLists(uint64_t nArenaBytes)
{
    MorvaEngine::CreateFrameArena(nArenaBytes, 1);
    MorvaEngine::GetFrameArena()->AttachLock();
    DrawList::Create(1);
    DrawList::EnableLock();
}

void BM_NewCommand(benchmark::State& state)
{
    if (state.thread_index() == 0)
        MakeLists(uint64_t(kCommandsPerThread) * 128u * uint64_t(state.threads()) + (1u << 20));
    for (auto _ : state)
        benchmark::DoNotOptimize(NewDrawCommand(2, 1, 0));
    if (state.thread_index() == 0)
        DrawList::Destroy();
}
BENCHMARK(BM_NewCommand)->Threads(1)->Iterations(kCommandsPerThread)->UseRealTime();
BENCHMARK(BM_NewCommand)->Threads(4)->Iterations(kCommandsPerThread)->UseRealTime();

std::vector<float> RandomKeys()
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> d(0.0f, 5000.0f);
    std::vector<float> keys(kSortCount);
    for (float& k : keys)
        k = d(rng);
    return keys;
}

void BM_DepthSortedFlush(benchmark::State& state)
{
    MakeLists(64u << 20);
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SetProjectionMatrix(id);
    SetViewMatrix(id);
    SetCurrentViewMask(1);
    for (float k : RandomKeys())
        if (DrawCommand* c = NewDrawCommand(2, 1, 0)) // kind 2: execute does nothing
            c->m_fZ = k;
    DrawList* l = DrawList::Get();
    for (auto _ : state)
        l->Flush(e_DrawBucket1, 0, e_DrawOrderBackToFront);
    state.SetItemsProcessed(state.iterations() * kSortCount);
    DrawList::Destroy();
}
BENCHMARK(BM_DepthSortedFlush);

void BM_StdSortReference(benchmark::State& state)
{
    const std::vector<float> keys = RandomKeys();
    std::vector<float> work(keys.size());
    for (auto _ : state)
    {
        std::copy(keys.begin(), keys.end(), work.begin());
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * kSortCount);
}
BENCHMARK(BM_StdSortReference);
} // namespace
