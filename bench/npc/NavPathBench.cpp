// The NPC path query (FindNavPathOn: nearest polygons, polygon path refusing partial ones, straight path and
// its length) against the same raw Detour sequence (findNearestPoly twice, findPath, findStraightPath) over
// the same 1,000 point pairs of the sample camp's navigation mesh. Needs ROOKFIELD_TEST_DATA (the data
// folder). The goal: the query keeps at least 85 % of the raw sequence's throughput, with no allocation.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <recastnavigation/DetourNavMeshQuery.h>

#include "engine/foundation/math/Random.h"
#include "game/levels/navigation/NavMeshManager.h"
#include "game/npc/navigation/NpcNavPath.h"

namespace
{
constexpr int32_t kPairs = 1000;
constexpr float kExtents[3] = {700.0f, 300.0f, 700.0f};

struct SCampNavigation
{
    CNavMeshManager manager;
    std::vector<float> points; // 2 x kPairs points
    bool bReady = false;
    SCampNavigation()
    {
        const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
        if (!szData || !*szData)
            return;
        manager.LoadNavMesh((std::string(szData) + "/Raids/Camp/Camp/save.nvm").c_str());
        if (!manager.GetQuery())
            return;
        RandomSeed(99);
        // Points over the camp's flat blocks, far apart: paths across several tiles.
        for (int32_t i = 0; i < 2 * kPairs; ++i)
        {
            const bool bFirst = i % 2 == 0;
            points.push_back((bFirst ? -1900.0f : 100.0f) + RandomFloat() * 1800.0f);
            points.push_back(0.0f);
            points.push_back((bFirst ? -1900.0f : -1900.0f) + RandomFloat() * 3800.0f);
        }
        bReady = true;
    }
};

SCampNavigation& Camp()
{
    static SCampNavigation s_camp;
    return s_camp;
}

void BM_FindNavPath(benchmark::State& state)
{
    SCampNavigation& camp = Camp();
    if (!camp.bReady)
    {
        state.SkipWithError("ROOKFIELD_TEST_DATA names no data folder with the camp's navigation");
        return;
    }
    float afCorners[16 * 3];
    for (auto _ : state)
        for (int32_t i = 0; i < kPairs; ++i)
        {
            float fLength = 0.0f;
            int32_t nCount = 0;
            benchmark::DoNotOptimize(FindNavPathOn(*camp.manager.GetQuery(), &camp.points[6 * i], &camp.points[6 * i + 3],
                                                   &fLength, afCorners, &nCount, 16, nullptr));
        }
    state.SetItemsProcessed(state.iterations() * kPairs);
}

void BM_RawDetour(benchmark::State& state)
{
    SCampNavigation& camp = Camp();
    if (!camp.bReady)
    {
        state.SkipWithError("ROOKFIELD_TEST_DATA names no data folder with the camp's navigation");
        return;
    }
    dtQueryFilter filter;
    SetNpcNavFilter(filter);
    dtNavMeshQuery& query = *camp.manager.GetQuery();
    static dtPolyRef s_anPath[1024];
    static float s_afPoints[1024 * 3];
    for (auto _ : state)
        for (int32_t i = 0; i < kPairs; ++i)
        {
            dtPolyRef nStart = 0, nEnd = 0;
            float a[3], b[3];
            query.findNearestPoly(&camp.points[6 * i], kExtents, &filter, &nStart, a);
            query.findNearestPoly(&camp.points[6 * i + 3], kExtents, &filter, &nEnd, b);
            int nPath = 0, nPoints = 0;
            query.findPath(nStart, nEnd, a, b, &filter, s_anPath, &nPath, 1024);
            query.findStraightPath(a, b, s_anPath, nPath, s_afPoints, nullptr, nullptr, &nPoints, 1024);
            benchmark::DoNotOptimize(nPoints);
        }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
} // namespace

BENCHMARK(BM_FindNavPath);
BENCHMARK(BM_RawDetour);
