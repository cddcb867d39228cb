// Segment query cost on a generated world of 10,000 polygons in 1,000 cells: the world's cell walk
// (CKelvarWorld::QuerySegment) against testing the same segments on every polygon (the reference).
// The walk should run at least ten times the reference's rate.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/contact/WorldQuery.h"
#include "tests/engine/scene/world/WorldFixture.h"

namespace
{

// The world and the segment endpoints are shared by the benchmarks below, so that they all measure
// against the same input.
struct SFixture
{
    CKelvarWorld world{nullptr};
    std::vector<SVec3> aStarts, aEnds;

    SFixture()
    {
        InitWorldQueries(2048);
        world.LoadFromData(RandomCellWorld(10, 10, 1000.0f, 99), "bench");
        uint32_t nState = 2024;
        auto next = [&nState]() {
            // Unsigned arithmetic wraps modulo 2^32, and the fixed seed repeats the sequence from
            // run to run. Dropping the low 8 bits leaves 24, which a float holds exactly, so the
            // quotient runs from 0 up to but not including 1.
            nState = nState * 1664525u + 1013904223u;
            return static_cast<float>(nState >> 8) / static_cast<float>(1 << 24);
        };
        // The count is tied to the & 1023 in the loops below, where 1023 + 1 wraps to 0; changing
        // one means changing the other.
        for (int i = 0; i < 1024; ++i)
        {
            aStarts.emplace_back(next() * 1000, next() * 1000, next() * 1000);
            aEnds.emplace_back(next() * 1000, next() * 1000, next() * 1000);
        }
    }
};

// Built on the first call, which each benchmark makes before its timed loop, so loading the world
// is not measured.
SFixture& Fixture()
{
    static SFixture s_fixture;
    return s_fixture;
}

void BM_QuerySegment(benchmark::State& state)
{
    SFixture& f = Fixture();
    size_t i = 0;
    for (auto _ : state)
    {
        f.world.QuerySegment(f.aStarts[i], f.aEnds[i]);
        // The answer is read from the global WorldQueryResult, which keeps the query's work
        // observable to the optimiser.
        benchmark::DoNotOptimize(WorldQueryResult.m_fHitDistance);
        i = (i + 1) & 1023;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_QuerySegment);

void BM_SegmentEveryPolygonReference(benchmark::State& state)
{
    SFixture& f = Fixture();
    size_t i = 0;
    int32_t nPolygon = -1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(BruteForceSegment(f.world, f.aStarts[i], f.aEnds[i], &nPolygon));
        i = (i + 1) & 1023;
    }
    // One item per segment, as in BM_QuerySegment, makes the two rates directly comparable.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SegmentEveryPolygonReference);

void BM_GroundHeight(benchmark::State& state)
{
    SFixture& f = Fixture();
    size_t i = 0;
    for (auto _ : state)
    {
        f.world.FindGroundHeight(f.aStarts[i]);
        benchmark::DoNotOptimize(WorldQueryResult.m_fGroundHeight);
        i = (i + 1) & 1023;
    }
}
BENCHMARK(BM_GroundHeight);

void BM_CollideSphere(benchmark::State& state)
{
    SFixture& f = Fixture();
    size_t i = 0;
    for (auto _ : state)
    {
        f.world.CollideSphere(f.aStarts[i], 40.0f, false);
        benchmark::DoNotOptimize(WorldQueryResult.m_vPushOut);
        i = (i + 1) & 1023;
    }
}
BENCHMARK(BM_CollideSphere);

} // namespace
