// The path search in its cost-search mode over grid-like graphs (100 points a row, 100 units apart with a
// little jitter, joined to their right and lower neighbours and, every third point, along a diagonal),
// corner to corner, against a plain A* with std::priority_queue over the same points, edges and factors,
// at 1,250 to 5,000 points (the search reaches the first 6,000 only; goal: at least half the reference's
// speed). The graph's build, which every level load with a graph runs, at 1,250 to 10,000 points: linear,
// the next-hop table's columns being made when first asked for; one such column (one shortest-path pass
// towards a goal), N log N; and the whole table made at once by asking every goal, for comparison (a little
// more than N squared, as every level load paid before).
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <vector>

#include "game/levels/navigation/PathfindingGraph.h"

namespace
{
constexpr int32_t kWidth = 100;

struct SGrid
{
    std::vector<std::array<float, 3>> points;
    std::vector<SPathEdge> edges;
    std::unique_ptr<SPathfindingGraph> graph;
    int32_t nHeight;
    explicit SGrid(int32_t nPoints, bool bBuild = true) : nHeight(nPoints / kWidth)
    {
        for (int32_t z = 0; z < nHeight; ++z)
            for (int32_t x = 0; x < kWidth; ++x)
            {
                const float jx = 20.0f * std::sin(float(x * 7 + z * 3));
                const float jz = 20.0f * std::cos(float(x * 5 - z * 11));
                points.push_back({float(x) * 100.0f + jx, 0.0f, float(z) * 100.0f + jz});
            }
        auto id = [](int32_t x, int32_t z) { return z * kWidth + x; };
        for (int32_t z = 0; z < nHeight; ++z)
            for (int32_t x = 0; x < kWidth; ++x)
            {
                // Some edges cost more, as obstacles and barricades make them.
                const float f = ((x * 31 + z * 17) % 11 == 0) ? 3.0f : 1.0f;
                if (x + 1 < kWidth)
                    edges.push_back({id(x, z), id(x + 1, z), f});
                if (z + 1 < nHeight)
                    edges.push_back({id(x, z), id(x, z + 1), 1.0f});
                if (x + 1 < kWidth && z + 1 < nHeight && (x + z) % 3 == 0)
                    edges.push_back({id(x, z), id(x + 1, z + 1), 1.0f});
            }
        if (bBuild)
            graph = BuildPathfindingGraph(points, edges, 1);
    }
};

const SGrid& Grid(int32_t nPoints)
{
    static std::map<int32_t, std::unique_ptr<SGrid>> s_grids;
    std::unique_ptr<SGrid>& p = s_grids[nPoints];
    if (!p)
        p = std::make_unique<SGrid>(nPoints);
    return *p;
}

// A* with a binary heap over the graph's own neighbour lists and factors.
int32_t ReferenceAStar(const SPathfindingGraph& g, int32_t nStart, int32_t nGoal, std::vector<int32_t>& path)
{
    const int32_t n = g.nNodeCount;
    std::vector<float> cost(size_t(n), INFINITY);
    std::vector<int32_t> parent(size_t(n), -1);
    std::vector<char> closed(size_t(n), 0);
    const float* goal = g.nodes[size_t(nGoal)].vPosition;
    auto h = [&](int32_t v) {
        const float* p = g.nodes[size_t(v)].vPosition;
        const float dx = p[0] - goal[0], dy = p[1] - goal[1], dz = p[2] - goal[2];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    using Item = std::pair<float, int32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    cost[size_t(nStart)] = 0.0f;
    open.push({h(nStart), nStart});
    while (!open.empty())
    {
        const int32_t v = open.top().second;
        open.pop();
        if (closed[size_t(v)])
            continue;
        if (v == nGoal)
            break;
        closed[size_t(v)] = 1;
        const SPathfindingNode& node = g.nodes[size_t(v)];
        for (int32_t s = 0; s < node.nNeighbours; ++s)
        {
            const int32_t u = node.aNeighbours[s].nNode;
            const float f = g.edgeFactors[size_t(v * kPathNeighbours + s)];
            if (f > kPathClosedFactor || closed[size_t(u)])
                continue;
            const float c = cost[size_t(v)] + f * node.aNeighbours[s].fLength;
            if (c < cost[size_t(u)])
            {
                cost[size_t(u)] = c;
                parent[size_t(u)] = v;
                open.push({c + h(u), u});
            }
        }
    }
    path.clear();
    for (int32_t v = nGoal; v >= 0; v = parent[size_t(v)])
        path.push_back(v);
    return int32_t(path.size());
}

void BM_FindPathCostSearch(benchmark::State& state)
{
    const SGrid& grid = Grid(int32_t(state.range(0)));
    const float from[3] = {0.0f, 0.0f, 0.0f};
    const float to[3] = {float(kWidth - 1) * 100.0f, 0.0f, float(grid.nHeight - 1) * 100.0f};
    std::vector<SPathPoint> out(512);
    if (FindPath(grid.graph.get(), from, to, out.data(), int32_t(out.size())) < 2)
    {
        state.SkipWithError("no path corner to corner");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(FindPath(grid.graph.get(), from, to, out.data(), int32_t(out.size())));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FindPathCostSearch)->Arg(1250)->Arg(2500)->Arg(5000)->Complexity(benchmark::oNLogN);

void BM_ReferenceAStarPriorityQueue(benchmark::State& state)
{
    const SGrid& grid = Grid(int32_t(state.range(0)));
    std::vector<int32_t> path;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReferenceAStar(*grid.graph, 0, kWidth * grid.nHeight - 1, path));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReferenceAStarPriorityQueue)->Arg(1250)->Arg(2500)->Arg(5000)->Complexity(benchmark::oNLogN);

// The graph's build with its next-hop table ready, as a level load makes it.
void BM_BuildNextHopTable(benchmark::State& state)
{
    const SGrid grid(int32_t(state.range(0)), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildPathfindingGraph(grid.points, grid.edges, 1));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BuildNextHopTable)
    ->Arg(1250)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The first hop towards a goal not asked for before: its column's shortest-path pass (goals taken in turn
// from a fresh graph, which is remade outside the timing once every goal has been asked).
void BM_NextHopFirstAskOfAGoal(benchmark::State& state)
{
    SGrid grid(int32_t(state.range(0)));
    const int32_t n = grid.graph->nNodeCount;
    int32_t nGoal = 0;
    for (auto _ : state)
    {
        if (nGoal == n)
        {
            state.PauseTiming();
            grid.graph->BuildNextHopTable();
            nGoal = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(GetNextHop(grid.graph.get(), 0, nGoal++));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NextHopFirstAskOfAGoal)
    ->Arg(1250)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oNLogN);

// Every goal asked once: the whole table, as the build made it at every level load before.
void BM_WholeNextHopTable(benchmark::State& state)
{
    SGrid grid(int32_t(state.range(0)));
    const int32_t n = grid.graph->nNodeCount;
    for (auto _ : state)
    {
        grid.graph->BuildNextHopTable();
        for (int32_t nGoal = 0; nGoal < n; ++nGoal)
            benchmark::DoNotOptimize(GetNextHop(grid.graph.get(), 0, nGoal));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WholeNextHopTable)->Arg(1250)->Arg(2500)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNSquared);
} // namespace
