/*
 * Loads, builds and queries the navigation graph of a level, which is held in one global slot. A
 * side file is parsed into points and edges, which become nodes with neighbour slots, and the flat
 * edge lists are made from those before any hop can be asked for. FindPath first tries the
 * straight line, then picks a node near each end, checks in the hop table that a route exists, and
 * follows either that table or the cost search. The hop table depends on edge lengths alone, while
 * the edge factors changed by AddEdgeCost and SetCrossingEdgeFactor act on the cost search. Hop
 * columns and search records are scratch kept inside the graph and written even through a const
 * pointer, so queries on one graph must not overlap.
 */
#include "game/levels/navigation/PathfindingGraph.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/ZorvFile.h"
#include "engine/scene/contact/WorldQuery.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/level/LevelContent.h"
#include "game/levels/objects/markers/CollisionPathfinding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <queue>
#include <set>
#include <string>

namespace
{
std::unique_ptr<SPathfindingGraph> s_pGraph; // main thread

constexpr char kMagic[4] = {'R', 'P', 'F', 'G'};
constexpr uint32_t kVersion = 1;
// Magic, version, point count and edge count at 4 bytes each, then 1 byte of search mode and 3 of
// padding: 20. An edge is two node numbers and a factor, 12 bytes.
constexpr uint32_t kHeaderBytes = 20;
constexpr uint32_t kEdgeBytes = 12;

// Squared, to spare the root where a limit is enough: callers compare with squared limits, such as
// 225 for 15 units, or take the root themselves.
float Distance2(const float* a, const float* b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Factors lie in one flat array with kPathNeighbours entries per node, used or not, so slot 3 of
// node 2 is entry 2 * kPathNeighbours + 3. Without the array an edge costs its plain length.
float Factor(const SPathfindingGraph& g, int32_t nNode, int32_t nSlot)
{
    return g.edgeFactors.empty() ? 1.0f : g.edgeFactors[static_cast<size_t>(nNode * kPathNeighbours + nSlot)];
}

// The position written here is a snapshot. The kind and the bound instance are copied too, so that
// PointPosition can later ask the instance again where it stands.
void NodePoint(const SPathfindingGraph& g, int32_t nNode, SPathPoint* pOut)
{
    const SPathfindingNode& n = g.nodes[static_cast<size_t>(nNode)];
    pOut->nKind = n.nKind;
    pOut->pBound = n.pBound;
    GetNodePosition(&g, nNode, nullptr, pOut->vPosition);
}

// The warning of a point bound to an instance that is not a path controller (none is). The message box
// waits for the user on the asking thread, so it shows once per bound instance; the repeats (the search
// asks many times a frame, the movers every frame) only go to the log.
void WarnNotController(const CInstance_Game* pBound)
{
    static std::mutex s_Lock;
    static std::set<const CInstance_Game*> s_Shown; // under s_Lock
    const uint32_t nId = static_cast<uint32_t>(pBound->m_nId);
    bool bFirst = false;
    {
        // The lock covers the set and ends before the message box opens; otherwise a box waiting
        // for the user would block every other thread that has a warning to give.
        std::lock_guard<std::mutex> lock(s_Lock);
        // The second member of the insert result is true for a pointer not yet in the set, so a
        // single caller per instance gets the first showing.
        bFirst = s_Shown.insert(pBound).second;
    }
    if (bFirst && AreMessageBoxesEnabled())
        MessageBoxPrintf("%s", FormatNotControllerWarning(nId).c_str());
    else
        LogPrintf("%s\n", FormatNotControllerWarning(nId).c_str());
}

// A point bound to an instance is where the instance stands (with the warning); a fixed point is its
// stored position; another kind leaves the out point as it was.
void BoundOrStored(int32_t nKind, const CInstance_Game* pBound, const float* pStored3, float* pOut3)
{
    // Kind 1 with a null instance falls through to the stored position and gives no warning.
    if (nKind == 1 && pBound)
    {
        WarnNotController(pBound);
        pOut3[0] = pBound->m_vPosition.x;
        pOut3[1] = pBound->m_vPosition.y;
        pOut3[2] = pBound->m_vPosition.z;
    }
    else if (nKind == 0 || nKind == 1)
        std::memcpy(pOut3, pStored3, 12);
}

// For a bound point this reads the instance again, so the result can differ from the vPosition
// stored in the path.
void PointPosition(const SPathPoint& p, float* pOut3)
{
    BoundOrStored(p.nKind, p.pBound, p.vPosition, pOut3);
}
} // namespace

std::string FormatNotControllerWarning(uint32_t nInstanceId)
{
    // Latin-1: the u with a grave accent is the byte 0xF9.
    char aText[256];
    // The space after \xF9 matters: a hex escape takes in every hex digit that follows, so a
    // letter such as 'a' directly behind it would become part of the number. Text beyond the
    // buffer is cut, and the result is still terminated.
    std::snprintf(aText, sizeof(aText),
                  "Pathfinding : Instance %x n'est pas controller. Bug d\xF9 a suppression d'objet sans recreation "
                  "de pathfinding.\n Solution : recreer pathfinding",
                  nInstanceId);
    return aText;
}

// The last parameter is ignored, so the reference point that GetNodePosition hands on has no
// influence on the position.
void CheckInstanceController(const SPathfindingNode& node, float* pOut3, const float* /*pReference*/)
{
    BoundOrStored(node.nKind, node.pBound, node.vPosition, pOut3);
}

void CheckInstanceControllerForSearch(const SPathfindingNode& node, float* pOut3, const float* /*pReference*/)
{
    BoundOrStored(node.nKind, node.pBound, node.vPosition, pOut3);
}

namespace
{

bool Clear(const float* a, const float* b)
{
    return IsWorldSegmentClear(a, b);
}

// Reads one value and moves p past it. When too few bytes remain it returns false and leaves both
// p and the out value alone. The copy goes through memcpy because a value in the byte buffer need
// not be aligned for its type. Bytes are taken in the order of the machine.
template <class T> bool Take(const uint8_t*& p, const uint8_t* pEnd, T* pOut)
{
    if (static_cast<size_t>(pEnd - p) < sizeof(T))
        return false;
    std::memcpy(pOut, p, sizeof(T));
    p += sizeof(T);
    return true;
}
} // namespace

// ---- graph ----

// The flat edge lists, linear in the points and edges. A goal's column is one shortest-path pass (by edge
// length) towards it, made when a hop towards it is first asked for: a level load no longer pays N passes
// (a little more than N squared) for a table whose few goals in play are all it reads.
void SPathfindingGraph::BuildNextHopTable()
{
    const int32_t n = nNodeCount;
    // This also throws away columns made earlier, so the function has to run again after a change
    // to the neighbours or their lengths, or hops would follow the old edges.
    hopColumns.assign(static_cast<size_t>(n), {});
    // Incoming edges are counted one place late, at node + 1, so that the running sum below turns
    // counts into start offsets. For the edges 0-1 and 1-2 the counts 0,1,2,1 become 0,1,3,4: the
    // edges into node 1 are entries 1 and 2, and the last value is the total.
    hopFirstIn.assign(static_cast<size_t>(n) + 1, 0);
    for (int32_t a = 0; a < n; ++a)
        for (int32_t s = 0; s < nodes[size_t(a)].nNeighbours; ++s)
            ++hopFirstIn[size_t(nodes[size_t(a)].aNeighbours[s].nNode) + 1];
    for (int32_t v = 0; v < n; ++v)
        hopFirstIn[size_t(v) + 1] += hopFirstIn[size_t(v)];
    hopIncoming.assign(static_cast<size_t>(hopFirstIn[size_t(n)]), {});
    {
        // A moving copy of the start offsets says where the next edge into each node goes;
        // hopFirstIn itself must stay unchanged, since HopColumn reads its ranges.
        std::vector<int32_t> fill(hopFirstIn.begin(), hopFirstIn.end() - 1);
        for (int32_t a = 0; a < n; ++a)
            for (int32_t s = 0; s < nodes[size_t(a)].nNeighbours; ++s)
            {
                const SPathNeighbour& e = nodes[size_t(a)].aNeighbours[s];
                hopIncoming[size_t(fill[size_t(e.nNode)]++)] = {a, s, e.fLength};
            }
    }
    // Outgoing edges in the same flat form (the neighbour and its length, in slot order), read by the hop
    // choice of every pass: a few bytes an edge rather than the whole node.
    hopFirstOut.assign(static_cast<size_t>(n) + 1, 0);
    hopOutgoing.clear();
    hopOutgoing.reserve(hopIncoming.size());
    for (int32_t a = 0; a < n; ++a)
    {
        for (int32_t s = 0; s < nodes[size_t(a)].nNeighbours; ++s)
            hopOutgoing.push_back({nodes[size_t(a)].aNeighbours[s].nNode, nodes[size_t(a)].aNeighbours[s].fLength});
        // The size after node a's edges is both the end of its range and the start of the next
        // one, so a node without neighbours gets an empty range.
        hopFirstOut[size_t(a) + 1] = static_cast<int32_t>(hopOutgoing.size());
    }
    // An emptied hopDist no longer matches the node count, which makes the next HopColumn call set
    // up its scratch arrays afresh for this graph.
    hopDist.clear();
    hopTreeSlot.clear();
    hopReached.clear();
    hopOpen.clear();
    bHopTableReady = true;
}

// Gives the packed hops towards one goal, computing them at the first request and keeping them.
// Each node has four bits holding its slot + 1, or 0 for no route; the goal's own entry stays 0.
// The result is null for a goal out of range or before BuildNextHopTable has run. The graph owns
// the memory, and rebuilding the table ends its validity.
const uint8_t* SPathfindingGraph::HopColumn(int32_t nGoal) const
{
    const int32_t n = nNodeCount;
    if (!bHopTableReady || nGoal < 0 || nGoal >= n || hopColumns.size() != static_cast<size_t>(n))
        return nullptr;
    std::vector<uint8_t>& column = hopColumns[size_t(nGoal)];
    if (!column.empty())
        return column.data();
    // Two nodes share a byte, rounded up: 5 nodes take 3 bytes. Since a valid goal means at least
    // one node, a computed column is never empty, and emptiness can mark one not yet made.
    column.assign(static_cast<size_t>(n + 1) / 2, 0);
    const float kFar = std::numeric_limits<float>::infinity();
    if (hopDist.size() != static_cast<size_t>(n))
    {
        hopDist.assign(static_cast<size_t>(n), kFar);
        // The slot through which the pass reached each node: a tree towards the goal, without cycles.
        hopTreeSlot.assign(static_cast<size_t>(n), -1);
        hopReached.reserve(static_cast<size_t>(n)); // the points the pass reached, to reset
    }
    using Item = std::pair<float, int32_t>;
    // The pass starts at the goal and walks edges backwards through the incoming lists, so a
    // single pass yields the distance from every node that can reach it.
    hopDist[size_t(nGoal)] = 0.0f;
    hopReached.push_back(nGoal);
    hopOpen.clear();
    hopOpen.push_back({0.0f, nGoal});
    while (!hopOpen.empty())
    {
        // With std::greater the standard heap functions keep the smallest distance at the front;
        // pop_heap moves that item to the back, where it is read and removed.
        std::pop_heap(hopOpen.begin(), hopOpen.end(), std::greater<Item>());
        const auto [d, v] = hopOpen.back();
        hopOpen.pop_back();
        // A node is pushed again each time its distance drops, and the older entries stay in the
        // heap. One that is larger than the distance now known is out of date.
        if (d > hopDist[size_t(v)])
            continue;
        for (int32_t i = hopFirstIn[size_t(v)]; i < hopFirstIn[size_t(v) + 1]; ++i)
        {
            const SIncoming& in = hopIncoming[size_t(i)];
            float& df = hopDist[size_t(in.nFrom)];
            if (d + in.fLength < df)
            {
                // An infinite distance means the node is met for the first time, so it enters
                // hopReached once however often its distance drops later.
                if (df == kFar)
                    hopReached.push_back(in.nFrom);
                df = d + in.fLength;
                hopTreeSlot[size_t(in.nFrom)] = static_cast<int8_t>(in.nSlot);
                hopOpen.push_back({df, in.nFrom});
                std::push_heap(hopOpen.begin(), hopOpen.end(), std::greater<Item>());
            }
        }
    }
    for (const int32_t a : hopReached)
    {
        if (a == nGoal)
            continue;
        // The shortest neighbour route, among the neighbours strictly nearer the goal, so that following
        // the table never comes back to a point. Where lengths too small for the distances (or points at one
        // place) leave no neighbour nearer, the pass's own tree gives the hop.
        int32_t nBest = -1;
        float fBest = kFar;
        const float fHere = hopDist[size_t(a)];
        const SOutgoing* pOut = hopOutgoing.data() + hopFirstOut[size_t(a)];
        const int32_t nOut = hopFirstOut[size_t(a) + 1] - hopFirstOut[size_t(a)];
        for (int32_t s = 0; s < nOut; ++s)
        {
            const float fThere = hopDist[size_t(pOut[s].nTo)];
            const float f = pOut[s].fLength + fThere;
            // Both comparisons are strict. Neighbours at length 5 with 10 left and at length 3
            // with 12 left both total 15, and the lower slot is kept.
            if (f < fBest && fThere < fHere)
            {
                fBest = f;
                nBest = s;
            }
        }
        if (nBest < 0)
            nBest = hopTreeSlot[size_t(a)];
        // Even nodes use the low four bits and odd ones the high four. Node 5 leaving by slot 2
        // stores 3 in the high half of byte 2, which is 0x30. Four bits have room for slots 0 to
        // 14, as 0 is taken for no route.
        if (nBest >= 0)
            column[size_t(a) / 2] |= static_cast<uint8_t>((nBest + 1) << ((a & 1) ? 4 : 0));
    }
    // The next pass expects every distance to be infinite and every tree slot -1. Resetting just
    // the nodes reached keeps this cheap when the goal lies in a small separate part of the graph.
    for (const int32_t a : hopReached)
    {
        hopDist[size_t(a)] = kFar;
        hopTreeSlot[size_t(a)] = -1;
    }
    hopReached.clear();
    return column.data();
}

// The pointer is borrowed and is null while no graph is set. Setting or freeing the graph destroys
// the object behind it, so it must not be kept across a level load.
SPathfindingGraph* GetPathfindingGraph()
{
    return s_pGraph.get();
}

void SetPathfindingGraph(std::unique_ptr<SPathfindingGraph> pGraph)
{
    s_pGraph = std::move(pGraph);
}

void FreePathfindingGraph()
{
    s_pGraph.reset();
}

// Makes a two-way graph out of edges that are each listed once. Null comes back for too many
// points, an edge to a missing node or from a node to itself, or a node with more edges than it
// has slots. An edge listed twice takes two slots at each end. An empty point list gives a graph
// without nodes.
std::unique_ptr<SPathfindingGraph> BuildPathfindingGraph(const std::vector<std::array<float, 3>>& points,
                                                         const std::vector<SPathEdge>& edges, uint8_t nSearchMode)
{
    if (points.size() > static_cast<size_t>(kPathMaxNodes))
    {
        LogPrintf("Pathfinding graph of %zu points refused: at most %d\n", points.size(), kPathMaxNodes);
        return nullptr;
    }
    auto g = std::make_unique<SPathfindingGraph>();
    g->nNodeCount = static_cast<int32_t>(points.size());
    g->nodes.resize(points.size());
    g->edgeFactors.assign(points.size() * kPathNeighbours, 1.0f);
    g->nSearchMode = nSearchMode;
    for (size_t i = 0; i < points.size(); ++i)
        std::memcpy(g->nodes[i].vPosition, points[i].data(), 12);
    for (const SPathEdge& e : edges)
    {
        if (e.nFrom < 0 || e.nTo < 0 || e.nFrom >= g->nNodeCount || e.nTo >= g->nNodeCount || e.nFrom == e.nTo)
        {
            LogPrintf("Pathfinding graph refused: edge %d-%d names a missing node (%d nodes)\n", e.nFrom, e.nTo,
                      g->nNodeCount);
            return nullptr;
        }
        const float fLength = std::sqrt(Distance2(points[size_t(e.nFrom)].data(), points[size_t(e.nTo)].data()));
        // The edge is entered once from each end: 3-7 fills a slot of node 3 leading to 7 and a
        // slot of node 7 leading to 3. Both start with the same length and factor, but their
        // factors are separate entries and can drift apart later.
        for (const auto& [a, b] : {std::pair{e.nFrom, e.nTo}, std::pair{e.nTo, e.nFrom}})
        {
            SPathfindingNode& node = g->nodes[size_t(a)];
            if (node.nNeighbours >= kPathNeighbours)
            {
                LogPrintf("Pathfinding graph refused: point %d has more than %d edges\n", a, kPathNeighbours);
                return nullptr;
            }
            const int32_t s = node.nNeighbours++;
            node.aNeighbours[s].fLength = fLength;
            node.aNeighbours[s].nNode = static_cast<int16_t>(b);
            g->edgeFactors[size_t(a) * kPathNeighbours + size_t(s)] = e.fFactor;
        }
    }
    // Must come last, because it flattens the neighbour slots as they stand at this moment.
    g->BuildNextHopTable();
    return g;
}

// Reads the whole file into memory and checks it before building. Any refusal is logged and
// returns null, and the global graph is left alone; putting the result in place is up to the
// caller.
std::unique_ptr<SPathfindingGraph> LoadPathfindingGraph(const char* pPath)
{
    CZorvFile file;
    if (!pPath || !file.Open(pPath, e_ZorvRead, false))
    {
        LogPrintf("Pathfinding graph %s refused: cannot be opened\n", pPath ? pPath : "(null)");
        return nullptr;
    }
    const uint32_t nSize = file.GetSize();
    std::vector<uint8_t> bytes(nSize);
    // An empty file skips the read and counts as read; the magic test then refuses it.
    const bool bRead = !nSize || file.Read(bytes.data(), nSize) == nSize;
    file.Close();
    if (!bRead)
    {
        LogPrintf("Pathfinding graph %s refused: read error\n", pPath);
        return nullptr;
    }
    const uint8_t* p = bytes.data();
    const uint8_t* pEnd = p + bytes.size();
    char magic[4];
    uint32_t nVersion = 0;
    int32_t nNodes = 0, nEdges = 0;
    uint8_t nMode = 0;
    uint8_t pad[3];
    // The order of these tests is the order of the fields in the header, as each Take moves p on
    // to the next one.
    if (!Take(p, pEnd, &magic) || std::memcmp(magic, kMagic, 4) != 0 || !Take(p, pEnd, &nVersion) ||
        !Take(p, pEnd, &nNodes) || !Take(p, pEnd, &nEdges) || !Take(p, pEnd, &nMode) || !Take(p, pEnd, &pad))
    {
        LogPrintf("Pathfinding graph %s refused: not a graph file\n", pPath);
        return nullptr;
    }
    if (nVersion != kVersion)
    {
        LogPrintf("Pathfinding graph %s refused: version %u\n", pPath, nVersion);
        return nullptr;
    }
    // Worked out in 64 bits so that large counts cannot wrap round to a small size. Two points and
    // one edge need 20 + 24 + 12 = 56 bytes. Extra bytes at the end are accepted.
    const uint64_t nNeeded = uint64_t(kHeaderBytes) + uint64_t(uint32_t(nNodes)) * 12u + uint64_t(uint32_t(nEdges)) * kEdgeBytes;
    if (nNodes < 0 || nEdges < 0 || nNeeded > bytes.size())
    {
        LogPrintf("Pathfinding graph %s refused: %d points and %d edges do not fit its %u bytes\n", pPath, nNodes,
                  nEdges, nSize);
        return nullptr;
    }
    std::vector<std::array<float, 3>> points(static_cast<size_t>(nNodes));
    // The results of Take can be ignored from here on, as the size test has shown that all points
    // and edges are present.
    for (auto& pt : points)
        Take(p, pEnd, &pt);
    std::vector<SPathEdge> edges(static_cast<size_t>(nEdges));
    for (SPathEdge& e : edges)
    {
        Take(p, pEnd, &e.nFrom);
        Take(p, pEnd, &e.nTo);
        Take(p, pEnd, &e.fFactor);
        // A factor that is not finite falls back to the neutral 1, whereas a point that is not
        // finite refuses the whole file below, since the edge lengths are computed from it.
        if (!std::isfinite(e.fFactor))
            e.fFactor = 1.0f;
    }
    for (const auto& pt : points)
        if (!std::isfinite(pt[0]) || !std::isfinite(pt[1]) || !std::isfinite(pt[2]))
        {
            LogPrintf("Pathfinding graph %s refused: a point is not a number\n", pPath);
            return nullptr;
        }
    auto g = BuildPathfindingGraph(points, edges, nMode ? 1 : 0);
    if (!g)
        LogPrintf("Pathfinding graph %s refused\n", pPath);
    else if (g->nSearchMode && g->nNodeCount > kPathSearchNodes)
        LogPrintf("Pathfinding graph %s: %d points, but the cost search reaches only the first %d: no path leads "
                  "to or from the others\n",
                  pPath, g->nNodeCount, kPathSearchNodes);
    return g;
}

// Writes the layout that LoadPathfindingGraph reads, in the byte order of the machine. Edges go
// out once each, because building the graph adds the opposite direction. True means that the file
// opened and took every byte.
bool WritePathfindingGraph(const char* pPath, const std::vector<std::array<float, 3>>& points,
                           const std::vector<SPathEdge>& edges, uint8_t nSearchMode)
{
    std::vector<uint8_t> bytes;
    auto put = [&bytes](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    const int32_t nNodes = static_cast<int32_t>(points.size());
    const int32_t nEdges = static_cast<int32_t>(edges.size());
    const uint8_t pad[3] = {0, 0, 0};
    put(kMagic, 4);
    put(&kVersion, 4);
    put(&nNodes, 4);
    put(&nEdges, 4);
    put(&nSearchMode, 1);
    put(pad, 3);
    for (const auto& pt : points)
        put(pt.data(), 12);
    for (const SPathEdge& e : edges)
    {
        put(&e.nFrom, 4);
        put(&e.nTo, 4);
        put(&e.fFactor, 4);
    }
    CZorvFile file;
    if (!pPath || !file.Open(pPath, e_ZorvWrite, false))
        return false;
    const bool bOk = file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()), 1) == bytes.size();
    file.Close();
    return bOk;
}

void LoadLevelPathfindingGraph(const char* pLevelPath)
{
    // The old graph goes first, so a level whose graph is missing or refused ends up with none
    // instead of keeping that of the previous level.
    FreePathfindingGraph();
    char side[1024];
    if (!pLevelPath || !MakeLevelSidePath(side, sizeof(side), pLevelPath, ".pfg"))
        return;
    if (!CZorvFile::Exists(side, nullptr))
    {
        LogPrintf("Pathfinding graph %s: none, the level has no graph\n", side);
        return;
    }
    std::unique_ptr<SPathfindingGraph> g = LoadPathfindingGraph(side);
    if (!g)
        return;
    int32_t nEdges = 0;
    for (const SPathfindingNode& n : g->nodes)
        nEdges += n.nNeighbours;
    // The sum counts neighbour slots, and each edge fills two of them, one at either end.
    LogPrintf("Pathfinding graph %s: %d nodes, %d edges\n", side, g->nNodeCount, nEdges / 2);
    SetPathfindingGraph(std::move(g));
}

// ---- queries ----

void GetNodePosition(const SPathfindingGraph* pGraph, int32_t nNode, const float* pReference, float* pOut3)
{
    // Zeroed first, so that a null graph, a node out of range or a kind that BoundOrStored does
    // not handle gives the origin and not leftover values.
    pOut3[0] = pOut3[1] = pOut3[2] = 0.0f;
    if (!pGraph || nNode < 0 || nNode >= pGraph->nNodeCount)
        return;
    CheckInstanceController(pGraph->nodes[size_t(nNode)], pOut3, pReference);
}

// Returns the node to step to from nFrom, or -1 when there is no route or an argument is invalid.
// Equal ends also give -1, so callers have to treat arrival separately. The first question about a
// goal pays for its whole column.
int32_t GetNextHop(const SPathfindingGraph* pGraph, int32_t nFrom, int32_t nTo)
{
    if (!pGraph || nFrom < 0 || nTo < 0 || nFrom >= pGraph->nNodeCount || nTo >= pGraph->nNodeCount)
        return -1;
    const uint8_t* pColumn = pGraph->HopColumn(nTo);
    if (!pColumn)
        return -1;
    const uint8_t byte = pColumn[nFrom / 2];
    // Undoes the packing of HopColumn: for node 5 the byte 0x30 gives 3, which is slot 2, hence
    // the v - 1 below.
    const int32_t v = (nFrom & 1) ? (byte >> 4) : (byte & 0x0F);
    if (v == 0 || v > pGraph->nodes[size_t(nFrom)].nNeighbours)
        return -1;
    return pGraph->nodes[size_t(nFrom)].aNeighbours[v - 1].nNode;
}

// Collects the three nodes nearest in the horizontal plane, skipping those more than 150 units
// above or below the point, then returns the closest one with a clear line to it. If none is in
// sight, the closest wins anyway. Bound nodes take part when bIncludeBound is set.
int32_t FindNearestNode(const SPathfindingGraph* pGraph, const float* pPoint, const float* /*pOther*/,
                        bool bIncludeBound)
{
    if (!pGraph)
        return -1;
    int32_t aBest[3] = {-1, -1, -1};
    float aDist[3] = {0, 0, 0};
    int32_t nKept = 0;
    for (int32_t i = 0; i < pGraph->nNodeCount; ++i)
    {
        const SPathfindingNode& n = pGraph->nodes[size_t(i)];
        if (n.nKind == 1 && !bIncludeBound)
            continue;
        float pos[3];
        GetNodePosition(pGraph, i, nullptr, pos);
        if (std::fabs(pos[1] - pPoint[1]) > 150.0f)
            continue;
        const float dx = pos[0] - pPoint[0], dz = pos[2] - pPoint[2];
        const float d = dx * dx + dz * dz;
        int32_t k = nKept;
        // Finds the place in the sorted list from its far end; on equal distances the node found
        // earlier stays ahead.
        while (k > 0 && d < aDist[k - 1])
            --k;
        if (k >= 3)
            continue;
        // Makes room by moving later entries back, dropping the third if the list is full. With
        // 100, 400 and 900 kept, a new 250 goes to place 1, 400 moves to place 2 and 900 falls
        // out.
        for (int32_t j = std::min(nKept, 2); j > k; --j)
        {
            aBest[j] = aBest[j - 1];
            aDist[j] = aDist[j - 1];
        }
        aBest[k] = i;
        aDist[k] = d;
        nKept = std::min(nKept + 1, 3);
    }
    // When no node passes the filters the answer is node 0; -1 is returned for a null graph alone.
    if (nKept == 0)
        return 0;
    for (int32_t k = 0; k < nKept; ++k)
    {
        float pos[3];
        GetNodePosition(pGraph, aBest[k], pPoint, pos);
        // The line of sight ends 10 units above the node, not at the node itself.
        pos[1] += 10.0f;
        if (Clear(pPoint, pos) || (k == 0 && nKept == 1))
            return aBest[k];
    }
    return aBest[0];
}

namespace
{
// The open records of the cost search as a binary heap in the choice order of the search: the least cost
// plus estimate first, on equal totals the record opened last. Each record knows its place in the heap,
// so a lowered cost moves it up.
class COpenHeap
{
public:
    // Both arrays are borrowed from the graph and must hold one entry per searchable node. That is
    // enough, because SearchPath pushes a node at most once per search.
    COpenHeap(SPathSearchRecord* pWork, int32_t* pHeap) : m_pWork(pWork), m_pHeap(pHeap) {}
    bool Empty() const { return m_nSize == 0; }
    int32_t Top() const { return m_pHeap[0]; }
    void Push(int32_t r)
    {
        m_pHeap[m_nSize] = r;
        m_pWork[r].nHeapAt = m_nSize;
        Up(m_nSize++);
    }
    int32_t Pop()
    {
        const int32_t r = m_pHeap[0];
        // The -1 also tells SearchPath that this record has been expanded and may no longer be
        // lowered.
        m_pWork[r].nHeapAt = -1;
        if (--m_nSize > 0)
        {
            // The last entry fills the gap at the root and then sinks to its place. This is
            // skipped when the heap has just become empty.
            Put(0, m_pHeap[m_nSize]);
            Down(0);
        }
        return r;
    }
    // The record must still be in the heap, as its stored place is used as an index. Moving up is
    // enough, since a lower cost can only bring it forward.
    void Lowered(int32_t r) { Up(m_pWork[r].nHeapAt); }

private:
    // True when record a is chosen before record b.
    bool Before(int32_t a, int32_t b) const
    {
        const SPathSearchRecord &ra = m_pWork[a], &rb = m_pWork[b];
        const float fa = ra.fCost + ra.fEstimate, fb = rb.fCost + rb.fEstimate;
        // Of two records that both total 12, opened as number 4 and number 7, number 7 is chosen
        // first.
        return fa < fb || (!(fb < fa) && ra.nOpened > rb.nOpened);
    }
    void Put(int32_t at, int32_t r)
    {
        m_pHeap[at] = r;
        m_pWork[r].nHeapAt = at;
    }
    // The moving record is held aside while parents that come after it slide down, and it is
    // written once at the end. Places 5 and 6 both have parent 2. Put keeps each nHeapAt in step
    // with the array.
    void Up(int32_t at)
    {
        const int32_t r = m_pHeap[at];
        while (at > 0)
        {
            const int32_t parent = (at - 1) / 2;
            if (!Before(r, m_pHeap[parent]))
                break;
            Put(at, m_pHeap[parent]);
            at = parent;
        }
        Put(at, r);
    }
    void Down(int32_t at)
    {
        const int32_t r = m_pHeap[at];
        for (;;)
        {
            int32_t child = at * 2 + 1;
            if (child >= m_nSize)
                break;
            // The better of the two children has to move up, or it would end up below a record
            // that should come after it.
            if (child + 1 < m_nSize && Before(m_pHeap[child + 1], m_pHeap[child]))
                ++child;
            if (!Before(m_pHeap[child], r))
                break;
            Put(at, m_pHeap[child]);
            at = child;
        }
        Put(at, r);
    }

    SPathSearchRecord* m_pWork;
    int32_t* m_pHeap;
    int32_t m_nSize = 0;
};
} // namespace

// Best-first search on cost so far plus straight-line distance to the goal, where an edge costs
// its length times its factor. Writes the points from start to goal and returns how many, or -1
// for no route or a node outside the search limit. Equal start and goal give one point.
int32_t SearchPath(const SPathfindingGraph* pGraph, int32_t nStart, int32_t nGoal, SPathPoint* pOut, int32_t nMax)
{
    if (!pGraph || nStart < 0 || nGoal < 0 || nStart >= kPathSearchNodes || nGoal >= kPathSearchNodes ||
        nStart >= pGraph->nNodeCount || nGoal >= pGraph->nNodeCount)
        return -1;
    const int32_t nRecords = std::min(pGraph->nNodeCount, kPathSearchNodes);
    if (static_cast<int32_t>(pGraph->searchWork.size()) < nRecords)
    {
        pGraph->searchWork.resize(static_cast<size_t>(nRecords));
        pGraph->searchHeap.resize(static_cast<size_t>(nRecords));
        pGraph->searchChain.resize(static_cast<size_t>(nRecords));
    }
    SPathSearchRecord* w = pGraph->searchWork.data();
    int32_t* pChain = pGraph->searchChain.data();
    // A new generation leaves every record unvisited; when the stamps wrap, they are cleared once.
    if (++pGraph->nSearchGeneration == 0)
    {
        for (SPathSearchRecord& r : pGraph->searchWork)
            r.nGeneration = 0;
        pGraph->nSearchGeneration = 1;
    }
    const uint32_t nGen = pGraph->nSearchGeneration;
    float goal[3];
    GetNodePosition(pGraph, nGoal, nullptr, goal);
    auto estimate = [&](int32_t nNode) {
        float pos[3];
        GetNodePosition(pGraph, nNode, nullptr, pos);
        return std::sqrt(Distance2(pos, goal));
    };
    COpenHeap open(w, pGraph->searchHeap.data());
    uint32_t nOpened = 0;
    // The parent -1 ends the walk back from the goal. The heap place is -1 until Push fills it in.
    w[nStart] = {nGen, -1, 0.0f, estimate(nStart), nOpened++, -1};
    open.Push(nStart);
    int32_t nFound = -1;
    while (!open.Empty())
    {
        // The search ends when the goal is the best open record, not when it is first opened,
        // because a cheaper way to it may turn up in between.
        if (open.Top() == nGoal)
        {
            nFound = nGoal;
            break;
        }
        const int32_t nPick = open.Pop();
        const SPathfindingNode& node = pGraph->nodes[size_t(nPick)];
        for (int32_t s = 0; s < node.nNeighbours; ++s)
        {
            const int32_t nb = node.aNeighbours[s].nNode;
            // Nodes beyond the search limit have no record, so edges leading to them are ignored.
            if (nb < 0 || nb >= nRecords)
                continue;
            const float fFactor = Factor(*pGraph, nPick, s);
            // With 40 spent so far, an edge of length 100 and factor 2.5 brings the total to 290.
            const float fCost = fFactor * node.aNeighbours[s].fLength + w[nPick].fCost;
            SPathSearchRecord& r = w[nb];
            if (r.nGeneration != nGen)
            {
                // An edge above the closed limit cannot open a node. The node stays unvisited, so
                // another edge can still open it later.
                if (fFactor > kPathClosedFactor)
                    continue;
                r = {nGen, nPick, fCost, estimate(nb), nOpened++, -1};
                open.Push(nb);
            }
            else if (r.nHeapAt >= 0 && fCost < r.fCost)
            {
                r.fCost = fCost;
                r.nParent = nPick;
                // The new cost has to be stored before this call, because the heap compares
                // records by the cost they hold.
                open.Lowered(nb);
            }
        }
    }
    if (nFound < 0)
        return -1;
    int32_t nCount = 0;
    for (int32_t r = nFound; r >= 0 && nCount < nRecords; r = w[r].nParent)
        pChain[nCount++] = r;
    // The chain runs goal to start: keep the start end when cutting.
    const int32_t nWrite = std::min(nCount, std::max(nMax, 0));
    // For a chain of 5 nodes and room for 3, entries 4, 3 and 2 are written: the start and the two
    // nodes after it, without the goal.
    for (int32_t i = 0; i < nWrite; ++i)
        NodePoint(*pGraph, pChain[nCount - 1 - i], &pOut[i]);
    return nWrite;
}

// Fills pOut with the points to walk through and returns their number, or -1 when no route exists
// or the arguments leave nothing to do. The start position itself is not added, and a buffer that
// is too small loses the goal end of the path.
int32_t FindPath(const SPathfindingGraph* pGraph, const float* pFrom, const float* pTo, SPathPoint* pOut, int32_t nMax)
{
    if (!pGraph || pGraph->nNodeCount == 0 || !pOut || nMax < 1)
        return -1;
    CCollision_Pathfinding::ShowAll();
    // The destructor calls HideAll on every way out of the function, early returns included, so
    // each ShowAll is matched.
    struct SHide
    {
        ~SHide() { CCollision_Pathfinding::HideAll(); }
    } hide;
    const float from30[3] = {pFrom[0], pFrom[1] + 30.0f, pFrom[2]};
    const float to30[3] = {pTo[0], pTo[1] + 30.0f, pTo[2]};
    SPathPoint dest;
    std::memcpy(dest.vPosition, pTo, 12);
    if (Distance2(pFrom, pTo) < 4000000.0f && Clear(from30, to30))
    {
        pOut[0] = dest;
        return 1;
    }
    const int32_t nStart = FindNearestNode(pGraph, pFrom, pTo, false);
    const int32_t nGoal = FindNearestNode(pGraph, pTo, pFrom, false);
    int32_t nCount = 0;
    // Has to be handled before the hop test, since GetNextHop answers -1 for equal nodes and the
    // path would be refused.
    if (nStart == nGoal)
    {
        NodePoint(*pGraph, nStart, &pOut[0]);
        nCount = 1;
    }
    else
    {
        // A cheap test that a route exists at all. Factors play no part in it, so the cost search
        // can still fail afterwards when closed edges block the way.
        if (GetNextHop(pGraph, nStart, nGoal) < 0)
            return -1;
        if (pGraph->nSearchMode)
        {
            nCount = SearchPath(pGraph, nStart, nGoal, pOut, nMax);
            if (nCount < 0)
                return -1;
        }
        else
        {
            // Every hop of the table, bounded by the caller's buffer and by the node count.
            NodePoint(*pGraph, nStart, &pOut[0]);
            nCount = 1;
            int32_t nNode = nStart;
            for (int32_t nSteps = 0; nNode != nGoal && nSteps < pGraph->nNodeCount; ++nSteps)
            {
                nNode = GetNextHop(pGraph, nNode, nGoal);
                if (nNode < 0)
                    return -1;
                SPathPoint hop;
                NodePoint(*pGraph, nNode, &hop);
                if (nSteps == 0)
                {
                    float pos[3];
                    GetNodePosition(pGraph, nNode, pFrom, pos);
                    // If the second node can be seen from the start, it replaces the nearest node
                    // in pOut[0] and nCount stays 1, which saves a detour back to the first node.
                    // This is tried for the first hop alone.
                    if (Clear(from30, pos))
                    {
                        pOut[0] = hop;
                        continue;
                    }
                }
                if (nCount >= nMax)
                    break; // cut at the goal end
                pOut[nCount++] = hop;
            }
        }
        if (nCount >= 2)
        {
            float pos[3];
            PointPosition(pOut[nCount - 2], pos);
            // When the point before the last already sees the destination, the last is dropped.
            // For A, B, C with B in sight of the goal, the result is A, B and then the
            // destination, if that is far enough from B to be added below.
            if (Clear(pos, to30))
                --nCount;
        }
        if (nCount <= 0)
            return nCount;
    }
    float last[3];
    PointPosition(pOut[nCount - 1], last);
    // The exact destination is added when the last point is more than 15 units from it (225 is 15
    // squared) and the buffer has room.
    if (Distance2(last, pTo) > 225.0f && nCount < nMax)
        pOut[nCount++] = dest;
    return nCount;
}

// Raises the factor of the edges that start inside a sphere or run into it. The amounts add up
// over repeated calls. Stored lengths and the hop table stay the same, so the effect shows in
// SearchPath alone.
void AddEdgeCost(SPathfindingGraph* pGraph, const float* pCentre, float fRadius, float fAmount)
{
    if (!pGraph || pGraph->edgeFactors.empty())
        return;
    for (int32_t i = 0; i < pGraph->nNodeCount; ++i)
    {
        SPathfindingNode& n = pGraph->nodes[size_t(i)];
        float a[3];
        GetNodePosition(pGraph, i, nullptr, a);
        const float d = std::sqrt(Distance2(a, pCentre));
        // Edges are tested from their start node, and just for nodes within 2000 units of the
        // sphere.
        if (d > fRadius + 2000.0f)
            continue;
        for (int32_t s = 0; s < n.nNeighbours; ++s)
        {
            float& factor = pGraph->edgeFactors[size_t(i) * kPathNeighbours + size_t(s)];
            // From a node inside the sphere every outgoing edge is affected, without an
            // intersection test. The opposite direction is a slot of the other node and is judged
            // when the loop gets there.
            if (d < fRadius)
            {
                factor += fAmount;
                continue;
            }
            float b[3];
            GetNodePosition(pGraph, n.aNeighbours[s].nNode, nullptr, b);
            const float D[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float M[3] = {a[0] - pCentre[0], a[1] - pCentre[1], a[2] - pCentre[2]};
            // Coefficients of the quadratic for where a + t * D meets the sphere, with t running
            // from 0 at this node to 1 at the neighbour.
            const float qa = D[0] * D[0] + D[1] * D[1] + D[2] * D[2];
            const float qb = 2.0f * (D[0] * M[0] + D[1] * M[1] + D[2] * M[2]);
            const float qc = M[0] * M[0] + M[1] * M[1] + M[2] * M[2] - fRadius * fRadius;
            const float disc = qb * qb - 4.0f * qa * qc;
            // A zero qa means both ends are at one place and would divide by zero below; a
            // negative discriminant means that the line misses the sphere.
            if (qa <= 0.0f || disc < 0.0f)
                continue;
            // The smaller root is where the line enters. From x = 0 to 100 with the centre at 60
            // and radius 20, qa is 10000, qb -12000 and qc 3200, so t = (12000 - 4000) / 20000 =
            // 0.4, which is x = 40.
            const float t = (-qb - std::sqrt(disc)) / (2.0f * qa);
            if (t >= 0.0f && t < 1.0f)
                factor += fAmount;
        }
    }
}

// Sets the factor of every edge that crosses the segment p-q as seen from above. Heights are
// ignored, so an edge passing over or under the segment counts as well.
void SetCrossingEdgeFactor(SPathfindingGraph* pGraph, const float* p, const float* q, float /*fUnused*/, float fFactor)
{
    if (!pGraph || pGraph->edgeFactors.empty())
        return;
    const float r[2] = {q[0] - p[0], q[2] - p[2]};
    for (int32_t i = 0; i < pGraph->nNodeCount; ++i)
    {
        const SPathfindingNode& n = pGraph->nodes[size_t(i)];
        float a[3];
        GetNodePosition(pGraph, i, nullptr, a);
        for (int32_t s = 0; s < n.nNeighbours; ++s)
        {
            float b[3];
            GetNodePosition(pGraph, n.aNeighbours[s].nNode, nullptr, b);
            const float e[2] = {b[0] - a[0], b[2] - a[2]};
            const float cross = e[0] * r[1] - e[1] * r[0];
            // Near zero the two lines are parallel or one has no length; skipping them also
            // protects the divisions below.
            if (cross * cross < 0.0001f)
                continue;
            const float w[2] = {p[0] - a[0], p[2] - a[2]};
            // For an edge from (0,0) to (10,0) and p-q from (4,-5) to (4,5), cross is 100, t is
            // 0.4 and u is 0.5. Both lie between 0 and 1, so they cross; touching at an end counts
            // too.
            const float t = (w[0] * r[1] - w[1] * r[0]) / cross; // along the edge
            const float u = (w[0] * e[1] - w[1] * e[0]) / cross; // along p-q
            if (t < 0.0f || t > 1.0f || u < 0.0f || u > 1.0f)
                continue;
            float& factor = pGraph->edgeFactors[size_t(i) * kPathNeighbours + size_t(s)];
            // The factor is replaced, not added to, and one that is already 10 or more is kept, so
            // an edge at 12 stays at 12 whatever value is passed.
            if (factor < 10.0f)
                factor = fFactor;
        }
    }
}
