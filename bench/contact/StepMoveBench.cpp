// Character moves on a generated ground of 10,000 polygons (a 100 x 100 grid of floor tiles with low steps
// between rows and a scatter of posts): StepMoveCharacter for 1,000 characters walking against the same
// number of plain segment queries along the same moves (the reference). Cells of 40 units hold about 16
// tiles each, as a level's cells hold a few dozen polygons.
// A step move runs several queries per sub-step, so it should keep at least a quarter of the
// reference's rate.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/contact/SweptMove.h"
#include "engine/scene/contact/WorldQuery.h"
#include "tests/engine/scene/world/WorldFixture.h"

namespace
{
constexpr int kCharacters = 1000;

struct SFixture
{
    CKelvarWorld world{nullptr};
    std::vector<SVec3> aStarts, aTargets;

    SFixture()
    {
        InitWorldQueries(2048);
        uint32_t nState = 77;
        auto next = [&nState]() {
            nState = nState * 1664525u + 1013904223u;
            return static_cast<float>(nState >> 8) / static_cast<float>(1 << 24);
        };
        CWorldBuilder builder({0, -100, 0}, {1000, 300, 1000}, 25, 4, 25); // cells of 40 x 100 x 40
        auto height = [](int iz) { return static_cast<float>(iz % 4) * 2.0f; }; // steps of 2 between rows
        int nPolygons = 0;
        for (int ix = 0; ix < 100; ++ix)
            for (int iz = 0; iz < 100; ++iz, ++nPolygons)
            {
                if ((ix * 100 + iz) % 97 == 0)
                {
                    // a post instead of a tile every 97th place (walls facing +x)
                    builder.AddWallFacingPlusX(ix * 10.0f + 5.0f, 0, 100, iz * 10.0f, iz * 10.0f + 10.0f);
                    continue;
                }
                builder.AddFloor(height(iz), ix * 10.0f, ix * 10.0f + 10.0f, iz * 10.0f, iz * 10.0f + 10.0f);
            }
        world.LoadFromData(builder.Build(), "bench");
        for (int i = 0; i < kCharacters; ++i)
        {
            const float x = 50 + next() * 900, z = 50 + next() * 900;
            const SVec3 start(x, height(static_cast<int>(z / 10.0f)), z);
            aStarts.push_back(start);
            // one frame of walking: up to 8 units along each axis (about 300 units a second at 30 frames)
            aTargets.push_back(start + SVec3((next() - 0.5f) * 16, 0, (next() - 0.5f) * 16));
        }
    }
};

SFixture& Fixture()
{
    static SFixture s_fixture;
    return s_fixture;
}

void BM_StepMoveCharacter(benchmark::State& state)
{
    SFixture& f = Fixture();
    for (auto _ : state)
    {
        for (int i = 0; i < kCharacters; ++i)
        {
            SVec3 out;
            StepMoveCharacter(f.world, &out, f.aStarts[i], f.aTargets[i], 20.0f, 60.0f, 10.0f, 10.0f, nullptr, -2.0f);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCharacters);
}
BENCHMARK(BM_StepMoveCharacter);

void BM_QuerySegmentReference(benchmark::State& state)
{
    SFixture& f = Fixture();
    for (auto _ : state)
    {
        for (int i = 0; i < kCharacters; ++i)
        {
            f.world.QuerySegment(f.aStarts[i] + SVec3(0, 30, 0), f.aTargets[i] + SVec3(0, 30, 0));
            benchmark::DoNotOptimize(WorldQueryResult.m_fHitDistance);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCharacters);
}
BENCHMARK(BM_QuerySegmentReference);
} // namespace

BENCHMARK_MAIN();
