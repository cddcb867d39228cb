// Radius queries of 2,000 units on the entity grid over 1,000 to 10,000 entities spread on a 32,000-unit
// level, against a scan of every entity doing the same type and distance test for the same answers. Both
// grow linearly with the entity count (a query's cells hold a fixed share of the level); the grid's slope
// is the share of the level a query's cells cover.
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/GameEntity.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace
{
constexpr int kMostEntities = 10000;
constexpr int kCentres = 256;
constexpr float kLevel = 32000.0f;
constexpr float kRadius = 2000.0f;
constexpr int32_t kType = 2002;

class CBenchEntity : public CGameEntity
{
public:
    CBenchEntity(int32_t nType, const SVec3& vAt) : m_vAt(vAt) { SetEntityType(nType); }
    void GetPosition(SEntityPosition* pOut) override
    {
        pOut->x = m_vAt.x;
        pOut->y = m_vAt.y;
        pOut->z = m_vAt.z;
    }
    SVec3 m_vAt;
};

struct SLevel
{
    explicit SLevel(int nEntities)
    {
        grid.SetWorldSize(int32_t(kLevel));
        uint32_t nSeed = 2024;
        auto next = [&nSeed]() {
            nSeed = nSeed * 1664525u + 1013904223u;
            return (float((nSeed >> 8) & 0xFFFF) / 65535.0f - 0.5f) * kLevel * 0.999f;
        };
        for (int i = 0; i < nEntities; ++i)
        {
            const SVec3 vAt{next(), next() * 0.05f, next()};
            entities.push_back(std::make_unique<CBenchEntity>(kType + i % 4, vAt));
            grid.Add(entities.back().get(), vAt);
        }
        for (int i = 0; i < kCentres; ++i)
            centres.push_back({next(), 0.0f, next()});
    }

    int32_t Scan(const SVec3& vCentre, CGameEntity** ppOut, int32_t nMax)
    {
        int32_t nCount = 0;
        for (const auto& pEntity : entities)
        {
            if (pEntity->GetEntityType() != kType)
                continue;
            SEntityPosition position;
            pEntity->GetPosition(&position);
            const SVec3 d{position.x - vCentre.x, position.y - vCentre.y, position.z - vCentre.z};
            if (LengthSq(d) < kRadius * kRadius && nCount < nMax)
                ppOut[nCount++] = pEntity.get();
        }
        return nCount;
    }

    CEntityGrid grid;
    std::vector<std::unique_ptr<CBenchEntity>> entities;
    std::vector<SVec3> centres;
};

// The level of nEntities, made on first use.
SLevel& Level(int nEntities)
{
    static std::map<int, std::unique_ptr<SLevel>> s_levels;
    std::unique_ptr<SLevel>& p = s_levels[nEntities];
    if (!p)
    {
        p = std::make_unique<SLevel>(nEntities);
        // Both ways give the same answers, or the comparison means nothing.
        static CGameEntity* s_apGrid[kMostEntities];
        static CGameEntity* s_apScan[kMostEntities];
        for (const SVec3& vCentre : p->centres)
            if (p->grid.FindInRadius(vCentre, kRadius, kType, s_apGrid, kMostEntities) !=
                p->Scan(vCentre, s_apScan, kMostEntities))
            {
                std::fprintf(stderr, "grid and scan disagree\n");
                std::abort();
            }
    }
    return *p;
}

void BM_GridRadiusQuery(benchmark::State& state)
{
    SLevel& level = Level(int(state.range(0)));
    static CGameEntity* apFound[kMostEntities];
    int64_t nFound = 0;
    for (auto _ : state)
        for (const SVec3& vCentre : level.centres)
        {
            nFound += level.grid.FindInRadius(vCentre, kRadius, kType, apFound, kMostEntities);
            benchmark::DoNotOptimize(apFound);
        }
    state.SetItemsProcessed(state.iterations() * kCentres);
    state.counters["found"] = double(nFound) / double(state.iterations() * kCentres);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GridRadiusQuery)->Arg(1000)->Arg(2500)->Arg(5000)->Arg(10000)->Complexity(benchmark::oN);

void BM_ScanRadiusQuery(benchmark::State& state)
{
    SLevel& level = Level(int(state.range(0)));
    static CGameEntity* apFound[kMostEntities];
    int64_t nFound = 0;
    for (auto _ : state)
        for (const SVec3& vCentre : level.centres)
        {
            nFound += level.Scan(vCentre, apFound, kMostEntities);
            benchmark::DoNotOptimize(apFound);
        }
    state.SetItemsProcessed(state.iterations() * kCentres);
    state.counters["found"] = double(nFound) / double(state.iterations() * kCentres);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ScanRadiusQuery)->Arg(1000)->Arg(2500)->Arg(5000)->Arg(10000)->Complexity(benchmark::oN);
} // namespace
