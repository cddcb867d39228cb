// The level's pathfinding graph: its table walk and cost search, the nearest point, the edge costs that
// obstacles and barricades change, its file, and a level without a graph.
#include "game/levels/navigation/PathfindingGraph.h"

#include "game/levels/instances/GameObject.h"
#include "game/levels/objects/markers/CollisionPathfinding.h"
#include "support/LogCapture.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <functional>
#include <limits>
#include <queue>
#include <utility>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using Points = std::vector<std::array<float, 3>>;

std::vector<int32_t> Nodes(const SPathfindingGraph& g, const SPathPoint* p, int32_t n)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < n; ++i)
    {
        int32_t nFound = -1;
        for (int32_t k = 0; k < g.nNodeCount; ++k)
            if (p[i].vPosition[0] == g.nodes[size_t(k)].vPosition[0] && p[i].vPosition[2] == g.nodes[size_t(k)].vPosition[2])
                nFound = k;
        out.push_back(nFound);
    }
    return out;
}

float Factor(const SPathfindingGraph& g, int32_t nNode, int32_t nTo)
{
    const SPathfindingNode& n = g.nodes[size_t(nNode)];
    for (int32_t s = 0; s < n.nNeighbours; ++s)
        if (n.aNeighbours[s].nNode == nTo)
            return g.edgeFactors[size_t(nNode * kPathNeighbours + s)];
    return -1.0f;
}

// Six points along x, 1000 apart.
std::unique_ptr<SPathfindingGraph> Line(uint8_t nMode)
{
    Points pts;
    std::vector<SPathEdge> edges;
    for (int i = 0; i < 6; ++i)
    {
        pts.push_back({1000.0f * float(i), 0.0f, 0.0f});
        if (i)
            edges.push_back({i - 1, i, 1.0f});
    }
    return BuildPathfindingGraph(pts, edges, nMode);
}

// A square 0 (0,0) - 1 (1000,0) - 3 (1000,1000) and 0 - 2 (0,1000) - 3: two routes of equal length.
std::unique_ptr<SPathfindingGraph> Square()
{
    return BuildPathfindingGraph({{0, 0, 0}, {1000, 0, 0}, {0, 0, 1000}, {1000, 0, 1000}},
                                 {{0, 1, 1.0f}, {0, 2, 1.0f}, {1, 3, 1.0f}, {2, 3, 1.0f}}, 1);
}

TEST(PathfindingGraphTest, WithoutAGraphThereIsNoPath)
{
    SPathPoint out[8];
    const float a[3] = {0, 0, 0}, b[3] = {100, 0, 0};
    EXPECT_EQ(FindPath(nullptr, a, b, out, 8), -1);
    EXPECT_EQ(SearchPath(nullptr, 0, 1, out, 8), -1);
    EXPECT_EQ(GetNextHop(nullptr, 0, 1), -1);
    EXPECT_EQ(FindNearestNode(nullptr, a, b, true), -1);
    AddEdgeCost(nullptr, a, 250.0f, 1000.0f);
    SetCrossingEdgeFactor(nullptr, a, b, 0.0f, 3.0f);
    FreePathfindingGraph();
    EXPECT_EQ(GetPathfindingGraph(), nullptr);
}

TEST(PathfindingGraphTest, TableWalkAndShortcuts)
{
    auto g = Line(0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(GetNextHop(g.get(), 0, 5), 1);
    EXPECT_EQ(GetNextHop(g.get(), 5, 0), 4);
    EXPECT_EQ(GetNextHop(g.get(), 2, 2), -1);
    SPathPoint out[16];

    // Near and in sight: the destination alone.
    const float from[3] = {0, 0, -50}, near[3] = {1500, 0, 900};
    ASSERT_EQ(FindPath(g.get(), from, near, out, 16), 1);
    EXPECT_EQ(out[0].vPosition[0], 1500.0f);
    EXPECT_EQ(out[0].vPosition[2], 900.0f);

    // Far: the first hop replaces the start when it is in sight, the last node goes when the one before
    // it sees the destination, and the destination closes the path.
    const float far[3] = {3000, 0, 2500};
    const int32_t n = FindPath(g.get(), from, far, out, 16);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(Nodes(*g, out, 2), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(out[2].vPosition[2], 2500.0f);

    // Start and goal at one node: that node, then the destination lying more than 15 away.
    const float a[3] = {3000, 0, -1100}, b[3] = {3000, 0, 1100};
    ASSERT_EQ(FindPath(g.get(), a, b, out, 16), 2);
    EXPECT_EQ(Nodes(*g, out, 1), std::vector<int32_t>{3});
    EXPECT_EQ(out[1].vPosition[2], 1100.0f);

    // The caller's buffer bounds the table walk too.
    const float end[3] = {5000, 0, 2500};
    EXPECT_LE(FindPath(g.get(), a, end, out, 2), 2);
}

TEST(PathfindingGraphTest, CostSearchOrderClosedEdgesAndCuts)
{
    auto g = Square();
    ASSERT_NE(g, nullptr);
    SPathPoint out[8];
    // Equal totals: the most recently opened record goes first, so the route through node 2 wins.
    ASSERT_EQ(SearchPath(g.get(), 0, 3, out, 8), 3);
    EXPECT_EQ(Nodes(*g, out, 3), (std::vector<int32_t>{0, 2, 3}));
    // Above 500 an edge opens no node.
    g->edgeFactors[size_t(0 * kPathNeighbours + 1)] = 501.0f; // 0 -> 2
    ASSERT_EQ(SearchPath(g.get(), 0, 3, out, 8), 3);
    EXPECT_EQ(Nodes(*g, out, 3), (std::vector<int32_t>{0, 1, 3}));
    g->edgeFactors[size_t(0 * kPathNeighbours + 0)] = 600.0f; // 0 -> 1
    EXPECT_EQ(SearchPath(g.get(), 0, 3, out, 8), -1);
    g->edgeFactors[size_t(0 * kPathNeighbours + 0)] = 500.0f; // exactly 500 stays open
    EXPECT_EQ(SearchPath(g.get(), 0, 3, out, 8), 3);
    // Cut at the goal end.
    ASSERT_EQ(SearchPath(g.get(), 0, 3, out, 2), 2);
    EXPECT_EQ(Nodes(*g, out, 2), (std::vector<int32_t>{0, 1}));

    // Work records cover nodes below 6000 only: beyond, -1 and never a read past them.
    SPathfindingGraph big;
    big.nNodeCount = 6002;
    big.nodes.resize(6002);
    big.nodes[0].nNeighbours = 1;
    big.nodes[0].aNeighbours[0] = {10.0f, 6001};
    big.nodes[6001].nNeighbours = 1;
    big.nodes[6001].aNeighbours[0] = {10.0f, 0};
    EXPECT_EQ(SearchPath(&big, 0, 6001, out, 8), -1);
    EXPECT_EQ(SearchPath(&big, 6001, 0, out, 8), -1);
    EXPECT_EQ(SearchPath(&big, 0, 0, out, 8), 1);
}

// The cost search as a linked open list scanned whole from its newest record, a record replacing the
// choice only when strictly cheaper: the search's order written the plain way, to check the heap against.
// The node indices from start to goal (cut at the goal end to nMax), or empty when there is no route.
std::vector<int32_t> ListSearch(const SPathfindingGraph& g, int32_t nStart, int32_t nGoal, int32_t nMax)
{
    struct SRecord
    {
        int32_t nNode = -1, nParent = -1, nNextOpen = -1;
        float fCost = 0, fEstimate = 0;
        bool bClosed = false;
    };
    const int32_t n = std::min(g.nNodeCount, kPathSearchNodes);
    std::vector<SRecord> w(static_cast<size_t>(n));
    auto estimate = [&](int32_t v) {
        const float* a = g.nodes[size_t(v)].vPosition;
        const float* b = g.nodes[size_t(nGoal)].vPosition;
        const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    w[size_t(nStart)] = {nStart, -1, -1, 0.0f, estimate(nStart), false};
    int32_t nOpen = nStart, nFound = -1;
    while (nOpen >= 0)
    {
        int32_t nPick = nOpen, nPickPrev = -1;
        float fPick = w[size_t(nOpen)].fCost + w[size_t(nOpen)].fEstimate;
        for (int32_t prev = nOpen, r = w[size_t(nOpen)].nNextOpen; r >= 0; prev = r, r = w[size_t(r)].nNextOpen)
            if (w[size_t(r)].fCost + w[size_t(r)].fEstimate < fPick)
            {
                fPick = w[size_t(r)].fCost + w[size_t(r)].fEstimate;
                nPick = r;
                nPickPrev = prev;
            }
        if (nPick == nGoal)
        {
            nFound = nPick;
            break;
        }
        (nPickPrev < 0 ? nOpen : w[size_t(nPickPrev)].nNextOpen) = w[size_t(nPick)].nNextOpen;
        w[size_t(nPick)].bClosed = true;
        const SPathfindingNode& node = g.nodes[size_t(nPick)];
        for (int32_t s = 0; s < node.nNeighbours; ++s)
        {
            const int32_t nb = node.aNeighbours[s].nNode;
            if (nb >= n)
                continue;
            const float f = g.edgeFactors[size_t(nPick * kPathNeighbours + s)];
            const float c = f * node.aNeighbours[s].fLength + w[size_t(nPick)].fCost;
            SRecord& r = w[size_t(nb)];
            if (r.nNode < 0)
            {
                if (f <= kPathClosedFactor)
                {
                    r = {nb, nPick, nOpen, c, estimate(nb), false};
                    nOpen = nb;
                }
            }
            else if (!r.bClosed && c < r.fCost)
            {
                r.fCost = c;
                r.nParent = nPick;
            }
        }
    }
    std::vector<int32_t> path;
    for (int32_t r = nFound; r >= 0; r = w[size_t(r)].nParent)
        path.insert(path.begin(), r);
    if (int32_t(path.size()) > nMax)
        path.resize(size_t(nMax));
    return path;
}

// A square grid of points 100 apart joined to their right and lower neighbours and, where bDiagonals, to
// some lower-right ones: many routes of equal cost.
std::unique_ptr<SPathfindingGraph> PathGrid(int32_t nSide, bool bDiagonals, float fJitter)
{
    Points pts;
    std::vector<SPathEdge> edges;
    for (int32_t z = 0; z < nSide; ++z)
        for (int32_t x = 0; x < nSide; ++x)
        {
            pts.push_back({100.0f * float(x) + fJitter * std::sin(float(x * 7 + z * 3)), 0.0f,
                           100.0f * float(z) + fJitter * std::cos(float(x * 5 - z * 11))});
            const int32_t i = z * nSide + x;
            if (x + 1 < nSide)
                edges.push_back({i, i + 1, 1.0f});
            if (z + 1 < nSide)
                edges.push_back({i, i + nSide, 1.0f});
            if (bDiagonals && x + 1 < nSide && z + 1 < nSide && (x + z) % 3 == 0)
                edges.push_back({i, i + nSide + 1, 1.0f});
        }
    return BuildPathfindingGraph(pts, edges, 1);
}

// Points scattered in a square, each joined to a few others by a fixed sequence (a graph in pieces, so
// that some goals cannot be reached).
std::unique_ptr<SPathfindingGraph> Scattered(int32_t nPoints, uint32_t nSeed)
{
    uint32_t r = nSeed;
    auto next = [&r] { return r = r * 1664525u + 1013904223u, r >> 8; };
    Points pts;
    std::vector<SPathEdge> edges;
    std::vector<int32_t> degree(size_t(nPoints), 0);
    for (int32_t i = 0; i < nPoints; ++i)
        pts.push_back({float(next() % 5000), float(next() % 3) * 50.0f, float(next() % 5000)});
    for (int32_t i = 0; i < nPoints * 2; ++i)
    {
        const int32_t a = int32_t(next() % uint32_t(nPoints)), b = int32_t(next() % uint32_t(nPoints));
        if (a == b || degree[size_t(a)] >= 8 || degree[size_t(b)] >= 8)
            continue;
        ++degree[size_t(a)];
        ++degree[size_t(b)];
        edges.push_back({a, b, 1.0f});
    }
    return BuildPathfindingGraph(pts, edges, 1);
}

TEST(PathfindingGraphTest, HeapSearchFindsTheListSearchPaths)
{
    struct SCase
    {
        const char* pName;
        std::unique_ptr<SPathfindingGraph> g;
        bool bVaryFactors; // some edges dearer, some closed (above 500), as obstacles and barricades leave them
    };
    SCase cases[] = {
        {"even grid (ties everywhere)", PathGrid(12, false, 0.0f), false},
        {"even grid with diagonals", PathGrid(12, true, 0.0f), false},
        {"even grid, factors changed", PathGrid(12, true, 0.0f), true},
        {"jittered grid", PathGrid(15, true, 20.0f), false},
        {"scattered, in pieces", Scattered(300, 7), false},
        {"scattered, factors changed", Scattered(300, 11), true},
    };
    for (SCase& c : cases)
    {
        ASSERT_NE(c.g, nullptr) << c.pName;
        SPathfindingGraph& g = *c.g;
        if (c.bVaryFactors)
            for (size_t i = 0; i < g.edgeFactors.size(); ++i)
                g.edgeFactors[i] = i % 7 == 0 ? 3.0f : i % 11 == 0 ? 1001.0f : i % 13 == 0 ? 10.0f : 1.0f;
        // Past the wrap of the search generations too: the records then start cleared again.
        g.nSearchGeneration = 0xFFFFFFFFu - 20u;
        uint32_t r = 12345;
        int32_t nRoutes = 0;
        for (int32_t k = 0; k < 150; ++k)
        {
            r = r * 1664525u + 1013904223u;
            const int32_t a = int32_t((r >> 8) % uint32_t(g.nNodeCount));
            const int32_t b = int32_t((r >> 20) % uint32_t(g.nNodeCount));
            const int32_t nMax = k % 5 == 0 ? 3 : 64;
            const std::vector<int32_t> want = ListSearch(g, a, b, nMax);
            SPathPoint out[64];
            const int32_t n = SearchPath(&g, a, b, out, nMax);
            if (want.empty())
            {
                EXPECT_EQ(n, -1) << c.pName << ": " << a << " to " << b;
                continue;
            }
            ++nRoutes;
            ASSERT_EQ(n, int32_t(want.size())) << c.pName << ": " << a << " to " << b;
            for (int32_t i = 0; i < n; ++i)
                EXPECT_EQ(std::memcmp(out[i].vPosition, g.nodes[size_t(want[size_t(i)])].vPosition, 12), 0)
                    << c.pName << ": " << a << " to " << b << ", point " << i;
        }
        EXPECT_GT(nRoutes, 20) << c.pName;
    }
}

// The whole next-hop table made at once, the plain way: for each goal a shortest-path pass over the edges
// into it (a priority queue of {distance, point}), then for each point reached the edge to its neighbour
// strictly nearer the goal with the shortest route, or else the pass's own tree edge. table[a][goal]: the
// neighbour, -1 for none.
std::vector<std::vector<int32_t>> WholeHopTable(const SPathfindingGraph& g)
{
    const int32_t n = g.nNodeCount;
    const float kFar = std::numeric_limits<float>::infinity();
    std::vector<std::vector<std::pair<int32_t, int32_t>>> into(static_cast<size_t>(n)); // {from, slot}
    for (int32_t a = 0; a < n; ++a)
        for (int32_t s = 0; s < g.nodes[size_t(a)].nNeighbours; ++s)
            into[size_t(g.nodes[size_t(a)].aNeighbours[s].nNode)].push_back({a, s});
    std::vector<std::vector<int32_t>> table(size_t(n), std::vector<int32_t>(size_t(n), -1));
    for (int32_t goal = 0; goal < n; ++goal)
    {
        std::vector<float> dist(size_t(n), kFar);
        std::vector<int32_t> tree(size_t(n), -1);
        using Item = std::pair<float, int32_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
        dist[size_t(goal)] = 0.0f;
        open.push({0.0f, goal});
        while (!open.empty())
        {
            const auto [d, v] = open.top();
            open.pop();
            if (d > dist[size_t(v)])
                continue;
            for (const auto& [from, slot] : into[size_t(v)])
            {
                const float f = d + g.nodes[size_t(from)].aNeighbours[slot].fLength;
                if (f < dist[size_t(from)])
                {
                    dist[size_t(from)] = f;
                    tree[size_t(from)] = slot;
                    open.push({f, from});
                }
            }
        }
        for (int32_t a = 0; a < n; ++a)
        {
            if (a == goal || dist[size_t(a)] == kFar)
                continue;
            const SPathfindingNode& node = g.nodes[size_t(a)];
            int32_t nBest = -1;
            float fBest = kFar;
            for (int32_t s = 0; s < node.nNeighbours; ++s)
            {
                const float fThere = dist[size_t(node.aNeighbours[s].nNode)];
                if (node.aNeighbours[s].fLength + fThere < fBest && fThere < dist[size_t(a)])
                {
                    fBest = node.aNeighbours[s].fLength + fThere;
                    nBest = s;
                }
            }
            if (nBest < 0)
                nBest = tree[size_t(a)];
            if (nBest >= 0)
                table[size_t(a)][size_t(goal)] = node.aNeighbours[nBest].nNode;
        }
    }
    return table;
}

// Each goal's column is made when first asked for: asked in any order, again, or after other goals, the hops
// are those of the whole table made at once, on grids full of ties, graphs in pieces and points that share a
// place; and a level load makes no column.
TEST(PathfindingGraphTest, HopColumnsMadeWhenAskedMatchTheWholeTable)
{
    Points same = {{0, 0, 0}, {0, 0, 0}, {100, 0, 0}, {100, 0, 0}, {200, 0, 0}};
    struct SCase
    {
        const char* pName;
        std::unique_ptr<SPathfindingGraph> g;
    };
    SCase cases[] = {
        {"even grid (ties everywhere)", PathGrid(12, false, 0.0f)},
        {"even grid with diagonals", PathGrid(11, true, 0.0f)},
        {"jittered grid", PathGrid(13, true, 20.0f)},
        {"scattered, in pieces", Scattered(301, 7)},
        {"scattered, seed 11", Scattered(250, 11)},
        {"scattered, seed 23", Scattered(199, 23)},
        {"points at one place", BuildPathfindingGraph(same, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {0, 3}}, 0)},
    };
    for (SCase& c : cases)
    {
        ASSERT_NE(c.g, nullptr) << c.pName;
        const SPathfindingGraph& g = *c.g;
        for (const std::vector<uint8_t>& column : g.hopColumns)
            EXPECT_TRUE(column.empty()) << c.pName << ": a column made at load";
        const std::vector<std::vector<int32_t>> want = WholeHopTable(g);
        const int32_t n = g.nNodeCount;
        uint32_t r = 99;
        for (int32_t k = 0; k < 3 * n; ++k) // goals in a scattered order, most of them asked twice
        {
            r = r * 1664525u + 1013904223u;
            const int32_t goal = int32_t((r >> 8) % uint32_t(n));
            for (int32_t a = 0; a < n; ++a)
                ASSERT_EQ(GetNextHop(&g, a, goal), want[size_t(a)][size_t(goal)]) << c.pName << ": " << a << " to " << goal;
        }
        for (int32_t goal = 0; goal < n; ++goal)
            for (int32_t a = 0; a < n; ++a)
                ASSERT_EQ(GetNextHop(&g, a, goal), want[size_t(a)][size_t(goal)]) << c.pName << ": " << a << " to " << goal;
    }
}

TEST(PathfindingGraphTest, NearestNodeKeepsToItsHeight)
{
    auto g = BuildPathfindingGraph({{0, 400, 0}, {100, 0, 0}, {50, 160, 0}, {60, 150, 0}}, {}, 0);
    ASSERT_NE(g, nullptr);
    const float p[3] = {0, 0, 0};
    EXPECT_EQ(FindNearestNode(g.get(), p, p, false), 3) << "the nearest within 150 of the height";
    const float high[3] = {0, 1000, 0};
    EXPECT_EQ(FindNearestNode(g.get(), high, high, false), 0) << "none left: 0";
    // The earlier node wins a tie.
    auto tie = BuildPathfindingGraph({{10, 0, 0}, {-10, 0, 0}}, {}, 0);
    EXPECT_EQ(FindNearestNode(tie.get(), p, p, false), 0);
}

TEST(PathfindingGraphTest, ObstaclesAndBarricadesChangeEdgeCosts)
{
    auto g = Line(1);
    // An obstacle on the edge 1-2 at x 1500: its edges, and those of nodes inside the sphere.
    const float obstacle[3] = {1500, 0, 0};
    AddEdgeCost(g.get(), obstacle, 250.0f, 1000.0f);
    EXPECT_FLOAT_EQ(Factor(*g, 1, 2), 1001.0f);
    EXPECT_FLOAT_EQ(Factor(*g, 2, 1), 1001.0f);
    EXPECT_FLOAT_EQ(Factor(*g, 0, 1), 1.0f);
    EXPECT_FLOAT_EQ(Factor(*g, 2, 3), 1.0f);
    SPathPoint out[8];
    EXPECT_EQ(SearchPath(g.get(), 0, 5, out, 8), -1) << "the only route is closed";
    AddEdgeCost(g.get(), obstacle, 250.0f, -1000.0f);
    EXPECT_FLOAT_EQ(Factor(*g, 1, 2), 1.0f);
    EXPECT_EQ(SearchPath(g.get(), 0, 5, out, 8), 6);

    // A barricade across the edge 3-4; an edge at 10 or more keeps its factor.
    const float p[3] = {3500, 0, -100}, q[3] = {3500, 0, 100};
    g->edgeFactors[size_t(4 * kPathNeighbours + 1)] = 12.0f; // 4 -> 5
    SetCrossingEdgeFactor(g.get(), p, q, 0.0f, 3.0f);
    EXPECT_FLOAT_EQ(Factor(*g, 3, 4), 3.0f);
    EXPECT_FLOAT_EQ(Factor(*g, 4, 3), 3.0f);
    EXPECT_FLOAT_EQ(Factor(*g, 2, 3), 1.0f);
    const float r[3] = {4500, 0, -100}, s[3] = {4500, 0, 100};
    SetCrossingEdgeFactor(g.get(), r, s, 0.0f, 3.0f);
    EXPECT_FLOAT_EQ(Factor(*g, 4, 5), 12.0f);
    // Parallel segments do not cross.
    const float u[3] = {0, 0, 0}, v[3] = {5000, 0, 0};
    SetCrossingEdgeFactor(g.get(), u, v, 0.0f, 7.0f);
    EXPECT_FLOAT_EQ(Factor(*g, 0, 1), 1.0f);
}

class PathfindingFileTest : public ::testing::Test
{
protected:
    std::string Path(const char* pName) const { return (m_folder.Path() / pName).string(); }
    void WriteBytes(const char* pName, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream(Path(pName), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           std::streamsize(bytes.size()));
    }
    std::vector<uint8_t> ReadBytes(const char* pName) const
    {
        std::ifstream in(Path(pName), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    testsupport::CTempRunFolder m_folder;
};

TEST_F(PathfindingFileTest, RoundTripAndRefusals)
{
    const Points pts = {{0, 0, 0}, {500, 0, 0}, {500, 0, 500}, {0, 0, 500}, {250, 0, 900}, {-400, 0, 250}};
    const std::vector<SPathEdge> edges = {{0, 1, 1.0f}, {1, 2, 1.0f}, {2, 3, 2.0f}, {3, 0, 1.0f}, {2, 4, 1.0f},
                                          {3, 5, 1.0f}};
    ASSERT_TRUE(WritePathfindingGraph(Path("g.pfg").c_str(), pts, edges, 1));
    auto g = LoadPathfindingGraph(Path("g.pfg").c_str());
    ASSERT_NE(g, nullptr);
    auto ref = BuildPathfindingGraph(pts, edges, 1);
    EXPECT_EQ(g->nNodeCount, 6);
    EXPECT_EQ(g->nSearchMode, 1);
    for (int32_t a = 0; a < 6; ++a)
        for (int32_t b = 0; b < 6; ++b)
            EXPECT_EQ(GetNextHop(g.get(), a, b), GetNextHop(ref.get(), a, b)) << a << " to " << b;
    EXPECT_EQ(g->edgeFactors, ref->edgeFactors);
    EXPECT_FLOAT_EQ(Factor(*g, 3, 2), 2.0f);
    EXPECT_FLOAT_EQ(g->nodes[1].aNeighbours[0].fLength, 500.0f);
    // Following the table from anywhere reaches the goal.
    for (int32_t a = 0; a < 6; ++a)
        for (int32_t b = 0; b < 6; ++b)
        {
            int32_t n = a, nSteps = 0;
            while (n != b && n >= 0 && nSteps++ < 6)
                n = GetNextHop(g.get(), n, b);
            EXPECT_EQ(n, b) << a << " to " << b;
        }

    const std::vector<uint8_t> good = ReadBytes("g.pfg");
    struct SCase
    {
        const char* pName;
        std::vector<uint8_t> bytes;
    };
    std::vector<SCase> cases;
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.end() - 5)});
    cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 10)});
    std::vector<uint8_t> counts = good;
    counts[8] = 0xFF; // node count far past the file
    cases.push_back({"counts past the file", counts});
    std::vector<uint8_t> missing = good;
    const size_t nEdge = 20 + 6 * 12;
    missing[nEdge + 4] = 9; // the first edge goes to node 9
    cases.push_back({"edge to a missing node", missing});
    std::vector<uint8_t> magic = good;
    magic[0] = 'X';
    cases.push_back({"not a graph", magic});
    for (const SCase& c : cases)
    {
        WriteBytes("bad.pfg", c.bytes);
        const std::string sLog = testsupport::CaptureLog([&] { EXPECT_EQ(LoadPathfindingGraph(Path("bad.pfg").c_str()), nullptr) << c.pName; });
        EXPECT_NE(sLog.find("refused"), std::string::npos) << c.pName << ": " << sLog;
    }
}

// Mutated files (bytes changed, replaced by extreme values, cut short or lengthened): each is refused with a
// log line, or gives a graph whose every query answers inside the graph: the table walk reaches its goal or
// says there is no route, the cost search and the path between points stay within their output, and the
// nearest point is one of the graph's.
// The cost search keeps work records for the first 6000 points: a graph of more loads as it is, and its
// load says in one line that the others are out of the search's reach.
TEST_F(PathfindingFileTest, AGraphPastTheSearchLimitLoadsAndSaysSo)
{
    for (const int32_t nPoints : {kPathSearchNodes, kPathSearchNodes + 3})
    {
        Points pts;
        std::vector<SPathEdge> edges;
        for (int32_t i = 0; i < nPoints; ++i)
            pts.push_back({10.0f * float(i % 100), 0.0f, 10.0f * float(i / 100)});
        edges.push_back({0, 1, 1.0f});
        edges.push_back({nPoints - 2, nPoints - 1, 1.0f});
        ASSERT_TRUE(WritePathfindingGraph(Path("big.pfg").c_str(), pts, edges, 1));
        std::unique_ptr<SPathfindingGraph> g;
        const std::string sLog = testsupport::CaptureLog([&] { g = LoadPathfindingGraph(Path("big.pfg").c_str()); });
        ASSERT_NE(g, nullptr) << nPoints;
        EXPECT_EQ(g->nNodeCount, nPoints);
        const bool bOver = nPoints > kPathSearchNodes;
        EXPECT_EQ(sLog.find("reaches only the first 6000") != std::string::npos, bOver) << sLog;
        // The table still routes past the limit; the search does not.
        EXPECT_EQ(GetNextHop(g.get(), nPoints - 1, nPoints - 2), nPoints - 2);
        SPathPoint out[4];
        EXPECT_EQ(SearchPath(g.get(), nPoints - 1, nPoints - 2, out, 4), bOver ? -1 : 2);
        EXPECT_EQ(SearchPath(g.get(), 1, 0, out, 4), 2);
    }
}

TEST_F(PathfindingFileTest, MutatedFilesAreRefusedOrGiveAGraphThatAnswers)
{
    const Points pts = {{0, 0, 0}, {500, 0, 0}, {500, 0, 500}, {0, 0, 500}, {250, 0, 900}, {-400, 0, 250}};
    const std::vector<SPathEdge> edges = {{0, 1, 1.0f}, {1, 2, 1.0f}, {2, 3, 2.0f}, {3, 0, 1.0f}, {2, 4, 1.0f},
                                          {3, 5, 1.0f}};
    for (uint8_t nMode : {uint8_t(0), uint8_t(1)})
    {
        ASSERT_TRUE(WritePathfindingGraph(Path("g.pfg").c_str(), pts, edges, nMode));
        const std::vector<uint8_t> good = ReadBytes("g.pfg");
        uint32_t nSeed = 0x9E3779B9u + nMode;
        const auto next = [&nSeed] {
            nSeed = nSeed * 1664525u + 1013904223u;
            return nSeed >> 8;
        };
        const uint32_t aExtremes[] = {0u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x7F800000u /* +inf */,
                                      0x7FC00000u /* NaN */, 0xFF800000u /* -inf */, 0x7F7FFFFFu /* largest */, 11u,
                                      6u, 5u};
        int nLoaded = 0, nRefused = 0;
        for (int nCase = 0; nCase < 240; ++nCase)
        {
            std::vector<uint8_t> bytes = good;
            switch (nCase % 4)
            {
            case 0: // a few bytes changed
                for (uint32_t k = 1 + next() % 4; k > 0; --k)
                    bytes[next() % bytes.size()] = static_cast<uint8_t>(next());
                break;
            case 1: // a word replaced by an extreme value, aligned as the file's fields are
            {
                const size_t at = (next() % (bytes.size() / 4)) * 4;
                const uint32_t v = aExtremes[next() % std::size(aExtremes)];
                std::memcpy(bytes.data() + at, &v, 4);
                break;
            }
            case 2: // cut short
                bytes.resize(next() % bytes.size());
                break;
            default: // lengthened with noise
                for (uint32_t k = 1 + next() % 64; k > 0; --k)
                    bytes.push_back(static_cast<uint8_t>(next()));
                break;
            }
            WriteBytes("m.pfg", bytes);
            std::unique_ptr<SPathfindingGraph> g;
            const std::string sLog =
                testsupport::CaptureLog([&] { g = LoadPathfindingGraph(Path("m.pfg").c_str()); });
            SCOPED_TRACE("mode " + std::to_string(nMode) + ", case " + std::to_string(nCase));
            if (!g)
            {
                ++nRefused;
                EXPECT_NE(sLog.find("refused"), std::string::npos) << sLog;
                continue;
            }
            ++nLoaded;
            ASSERT_EQ(g->nNodeCount, static_cast<int32_t>(g->nodes.size()));
            const int32_t n = g->nNodeCount;
            for (int32_t a = 0; a < n; ++a)
                for (int32_t b = 0; b < n; ++b)
                {
                    int32_t at = a, nSteps = 0;
                    while (at != b && at >= 0 && nSteps++ <= n)
                    {
                        at = GetNextHop(g.get(), at, b);
                        ASSERT_LT(at, n) << a << " to " << b;
                    }
                    EXPECT_TRUE(at == b || at == -1) << a << " to " << b << ": the walk loops";
                    SPathPoint aOut[8];
                    const int32_t nFound = SearchPath(g.get(), a, b, aOut, 8);
                    EXPECT_LE(nFound, 8);
                }
            SPathPoint aOut[8];
            for (const auto& from : pts)
                for (const auto& to : pts)
                {
                    const int32_t nPath = FindPath(g.get(), from.data(), to.data(), aOut, 8);
                    EXPECT_LE(nPath, 8);
                    const int32_t nNear = FindNearestNode(g.get(), from.data(), to.data(), true);
                    EXPECT_TRUE(nNear >= 0 && (nNear < n || n == 0)) << nNear;
                }
        }
        // The mutations reach both outcomes: the reader is not refusing everything.
        EXPECT_GT(nLoaded, 0);
        EXPECT_GT(nRefused, 0);
    }
}

TEST(CollisionPathfindingTest, ShapesBlockSightOnlyDuringTheSearch)
{
    {
        CCollision_Pathfinding a, b;
        a.Reset();
        b.Reset();
        EXPECT_TRUE(a.IsHidden());
        CCollision_Pathfinding::ShowAll();
        EXPECT_FALSE(a.IsHidden());
        EXPECT_FALSE(b.IsHidden());
        CCollision_Pathfinding::HideAll();
        EXPECT_TRUE(b.IsHidden());
        // The search leaves them hidden whatever it answers.
        auto g = Line(0);
        SPathPoint out[8];
        const float p[3] = {0, 0, 0}, q[3] = {9000, 0, 0};
        FindPath(g.get(), p, q, out, 8);
        EXPECT_TRUE(a.IsHidden());
    }
    EXPECT_EQ(CCollision_Pathfinding::GetFirst(), nullptr);
}
} // namespace

// A node bound to an instance: the instance's position with the not-controller warning, shown in a box once
// for that instance and logged after; a fixed node its point; another kind leaves the out point.
TEST(PathNodePositions, BoundNodesWarnOnceInABoxThenInTheLog)
{
    CInstance_Game object;
    object.m_nId = 0x2A;
    object.m_vPosition = SVec3{4.0f, 5.0f, 6.0f};
    SPathfindingNode bound;
    bound.nKind = 1;
    bound.pBound = &object;
    SPathfindingNode fixed;
    fixed.vPosition[0] = 1.0f;
    SPathfindingNode other;
    other.nKind = 2;

    testsupport::CRecorder recorder;
    float aOut[3] = {-1.0f, -1.0f, -1.0f};
    std::string log = testsupport::CaptureLog([&] {
        CheckInstanceController(bound, aOut, nullptr);
        const float aReference[3] = {100.0f, 0.0f, 0.0f};
        CheckInstanceControllerForSearch(bound, aOut, aReference);
        CheckInstanceController(bound, aOut, nullptr);
    });
    EXPECT_EQ(aOut[0], 4.0f);
    EXPECT_EQ(aOut[2], 6.0f);
    const std::string sWarning = FormatNotControllerWarning(0x2A);
    EXPECT_EQ(sWarning.substr(0, 36), "Pathfinding : Instance 2a n'est pas ");
    EXPECT_NE(sWarning.find("d\xF9 a suppression"), std::string::npos);
    EXPECT_NE(sWarning.find(".\n Solution : recreer pathfinding"), std::string::npos);
    int nBoxes = 0;
    for (const std::string& box : recorder.Boxes())
        nBoxes += box.find("Instance 2a") != std::string::npos ? 1 : 0;
    EXPECT_LE(nBoxes, 1) << "a box once for the instance";
    size_t nLogged = 0;
    for (size_t at = log.find("Instance 2a"); at != std::string::npos; at = log.find("Instance 2a", at + 1))
        ++nLogged;
    EXPECT_GE(nLogged, 2u) << "the repeats go to the log";

    CheckInstanceController(fixed, aOut, nullptr);
    EXPECT_EQ(aOut[0], 1.0f);
    aOut[0] = 9.0f;
    CheckInstanceController(other, aOut, nullptr);
    EXPECT_EQ(aOut[0], 9.0f);
}
