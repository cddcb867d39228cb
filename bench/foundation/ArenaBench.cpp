// Arena allocation of mixed small sizes against the global new/delete of the same sequence.
#include "engine/foundation/memory/MixedAllocator.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

namespace
{
constexpr int kBatch = 4096;
// Eight entries, so i & 7 cycles through them without a division. One cycle asks for 296 bytes and
// a batch of 4096 runs 512 cycles, 151,552 bytes before any overhead, well inside the 1 MiB arenas
// below.
constexpr std::array<unsigned, 8> kSizes = {8, 24, 16, 40, 12, 64, 32, 100};

// Records as the engine makes them: filled by the caller after allocation; one kind owns something to
// release, so its destructor runs at the reset.
struct SSmall { uint32_t m_a[3]; };
struct SMedium
{
    uint64_t m_a[5];
    int* m_pCounter = nullptr;
    ~SMedium()
    {
        // The user-written destructor makes the type non-trivially destructible, which gives the
        // typed benchmarks their destructor work. With new the pointer starts null, so only the
        // check is paid.
        if (m_pCounter)
            ++*m_pCounter;
    }
};
struct SLarge { float m_a[24]; };

void BM_ArenaAllocBytesMixed(benchmark::State& state)
{
    MorvaEngine::CMixedAllocator arena(1024 * 1024, 1);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(arena.AllocBytes(kSizes[i & 7]));
        // The reset belongs in the timed loop: it is the counterpart of the delete loop in the
        // reference, and it lets the next iteration reuse the space.
        arena.Reset();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ArenaAllocBytesMixed);

void BM_NewDeleteBytesMixed(benchmark::State& state)
{
    std::vector<char*> live(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            live[i] = new char[kSizes[i & 7]];
            // Letting the pointer escape keeps the compiler from eliding the new and delete pair.
            benchmark::DoNotOptimize(live[i]);
        }
        for (int i = 0; i < kBatch; ++i)
            delete[] live[i];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_NewDeleteBytesMixed);

// Typed objects with destructor records, against new and delete of the same objects.
void BM_ArenaAllocTypedMixed(benchmark::State& state)
{
    MorvaEngine::CMixedAllocator arena(1024 * 1024, 1);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; i += 3)
        {
            benchmark::DoNotOptimize(arena.Alloc<SSmall>(1));
            benchmark::DoNotOptimize(arena.Alloc<SMedium>(1));
            benchmark::DoNotOptimize(arena.Alloc<SLarge>(2));
        }
        arena.Reset();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ArenaAllocTypedMixed);

void BM_NewDeleteTypedMixed(benchmark::State& state)
{
    // i takes 0, 3 and so on up to 4095, which is 1366 rounds, and 4096 / 3 + 1 is exactly 1366,
    // so each round has its own slot.
    std::vector<SSmall*> smalls(kBatch / 3 + 1);
    std::vector<SMedium*> mediums(kBatch / 3 + 1);
    std::vector<SLarge*> larges(kBatch / 3 + 1);
    for (auto _ : state)
    {
        int n = 0;
        for (int i = 0; i < kBatch; i += 3, ++n)
        {
            smalls[n] = new SSmall;
            mediums[n] = new SMedium;
            larges[n] = new SLarge[2];
            benchmark::DoNotOptimize(smalls[n]);
            benchmark::DoNotOptimize(mediums[n]);
            benchmark::DoNotOptimize(larges[n]);
        }
        // n has ended as the round count, so the walk starts at the last filled slot and frees in
        // reverse order of creation.
        for (int k = n - 1; k >= 0; --k)
        {
            delete[] larges[k];
            delete mediums[k];
            delete smalls[k];
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_NewDeleteTypedMixed);
} // namespace
