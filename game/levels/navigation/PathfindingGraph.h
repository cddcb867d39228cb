#pragma once
// The level's pathfinding graph: points joined by weighted edges (at most 10 per point) with a next-hop
// table, for characters that cannot walk straight to a destination. One graph per level, reached through
// a process-wide pointer (null when the level has none; every operation then answers "no path" or does
// nothing). Edge factors multiply edge lengths into costs; objects raise and lower them while the level
// runs, and a factor above 500 closes an edge for the cost search. Main thread only.
//
// Graph file (".pfg" beside the level file; little-endian, no padding):
//   magic "RPFG", version (uint32, 1), node count (int32), edge count (int32), search mode (uint8: 0
//   follow the next-hop table, 1 cost search), 3 zero bytes;
//   node count x position (3 floats, y up);
//   edge count x {from node (int32), to node (int32), factor (float)}: an edge joins both ways, its length
//   is the distance between its points.
// The next-hop table is not stored: each goal's column is made by a shortest-path pass over the edge
// lengths the first time a hop towards it is asked for.
// A file that is truncated, names more nodes than it holds, an edge to a missing node, a point with more
// than 10 edges, or more than 32,767 nodes, is refused with a log line.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CInstance_Game;

constexpr int32_t kPathNeighbours = 10;
constexpr int32_t kPathSearchNodes = 6000;     // work records of the cost search
constexpr float kPathClosedFactor = 500.0f;    // above: closed for the cost search
constexpr int32_t kPathMaxNodes = 32767;       // neighbour indices are 16-bit

struct SPathNeighbour
{
    float fLength = 0.0f;
    int16_t nNode = -1;
};

struct SPathfindingNode
{
    int32_t nKind = 0;                   // 0 a fixed point, 1 a point bound to a level instance
    float vPosition[3] = {0, 0, 0};      // kind 0
    CInstance_Game* pBound = nullptr;    // kind 1 (not owned)
    SPathNeighbour aNeighbours[kPathNeighbours];
    int8_t nNeighbours = 0;
};

struct SPathPoint
{
    int32_t nKind = 0;
    float vPosition[3] = {0, 0, 0};
    CInstance_Game* pBound = nullptr;
};

// One work record of the cost search. A record is visited in the search whose generation it carries;
// any other generation reads as unvisited, so a search starts without clearing the records.
struct SPathSearchRecord
{
    uint32_t nGeneration = 0; // the search that visited it (0: none yet)
    int32_t nParent = -1;
    float fCost = 0.0f;
    float fEstimate = 0.0f;
    uint32_t nOpened = 0;     // the order it was opened in: the later wins a tie
    int32_t nHeapAt = -1;     // its place in the open heap, -1 once closed
};

struct SPathfindingGraph
{
    std::vector<SPathfindingNode> nodes;
    int32_t nNodeCount = 0;
    // The next-hop table, one column per goal, made the first time a hop towards that goal is asked for
    // (one shortest-path pass, N log N) and kept: hopColumns[goal], byte a / 2, holds the slot + 1 of a's
    // edge towards the goal (0: no route), the even a in the low nibble. Empty until asked for.
    mutable std::vector<std::vector<uint8_t>> hopColumns;
    bool bHopTableReady = false;
    // The edges in flat form for the columns' passes: those reaching node v are hopIncoming[hopFirstIn[v] ..
    // hopFirstIn[v + 1]), those leaving node a hopOutgoing[hopFirstOut[a] .. hopFirstOut[a + 1]).
    struct SIncoming
    {
        int32_t nFrom;
        int32_t nSlot; // of the edge at the node it leaves
        float fLength;
    };
    struct SOutgoing
    {
        int32_t nTo;
        float fLength;
    };
    std::vector<int32_t> hopFirstIn, hopFirstOut;
    std::vector<SIncoming> hopIncoming;
    std::vector<SOutgoing> hopOutgoing;
    // A column pass's work, made with the first column and kept.
    mutable std::vector<float> hopDist;
    mutable std::vector<int8_t> hopTreeSlot;
    mutable std::vector<int32_t> hopReached;
    mutable std::vector<std::pair<float, int32_t>> hopOpen;
    std::vector<float> edgeFactors;      // node x 10 + neighbour slot; empty: no factors
    uint8_t nSearchMode = 0;
    // The cost search's work records (one per node below 6000), its open heap and its path chain, made
    // with the graph's first search and kept, so that a search allocates nothing; the generation of the
    // last search.
    mutable std::vector<SPathSearchRecord> searchWork;
    mutable std::vector<int32_t> searchHeap;
    mutable std::vector<int32_t> searchChain;
    mutable uint32_t nSearchGeneration = 0;

    // Readies the next-hop table from the edges (shortest paths by edge length): the flat edge lists and no
    // column yet, linear in the points. Call again after the edges change.
    void BuildNextHopTable();
    // The goal's column (made now if it was not yet); null before BuildNextHopTable or for a goal outside.
    const uint8_t* HopColumn(int32_t nGoal) const;
};

// The level's graph; null when it has none. Setting one frees the previous one.
SPathfindingGraph* GetPathfindingGraph();
void SetPathfindingGraph(std::unique_ptr<SPathfindingGraph> pGraph);
// The level close.
void FreePathfindingGraph();

// A graph of fixed points from positions and edges {from, to, factor} (both ways), with its table; null
// (logged) for an edge to a missing node or a point with more than 10 edges.
struct SPathEdge
{
    int32_t nFrom = 0;
    int32_t nTo = 0;
    float fFactor = 1.0f;
};
std::unique_ptr<SPathfindingGraph> BuildPathfindingGraph(const std::vector<std::array<float, 3>>& points,
                                                         const std::vector<SPathEdge>& edges, uint8_t nSearchMode);
// The file's reader and writer. The reader logs why it refuses a file; the writer answers false when the
// file cannot be written.
std::unique_ptr<SPathfindingGraph> LoadPathfindingGraph(const char* pPath);
bool WritePathfindingGraph(const char* pPath, const std::vector<std::array<float, 3>>& points,
                           const std::vector<SPathEdge>& edges, uint8_t nSearchMode);
// The level load: the graph beside the level file (".pfg"), or none; its one-line report is logged.
void LoadLevelPathfindingGraph(const char* pLevelPath);

// A node's position: kind 0 the stored point, kind 1 the bound instance's position (no level instance is a
// path controller, so the reference point changes nothing, and a warning with the instance's id goes to a
// message box the first time for each instance, to the log afterwards); another kind leaves the out point.
// The search asks for its neighbours' positions with the second form.
void CheckInstanceController(const SPathfindingNode& node, float* pOut3, const float* pReference);
void CheckInstanceControllerForSearch(const SPathfindingNode& node, float* pOut3, const float* pReference);
// The warning's text for an instance id.
std::string FormatNotControllerWarning(uint32_t nInstanceId);
// Kind 0: the stored point; kind 1: the bound instance's position. Zero for an index outside the graph.
void GetNodePosition(const SPathfindingGraph* pGraph, int32_t nNode, const float* pReference, float* pOut3);
// -1 when there is no route (or no graph).
int32_t GetNextHop(const SPathfindingGraph* pGraph, int32_t nFrom, int32_t nTo);
// The node nearest the point horizontally within 150 of its height, preferring one in sight; 0 when none
// (and -1 without a graph). The other point is not used.
int32_t FindNearestNode(const SPathfindingGraph* pGraph, const float* pPoint, const float* pOther, bool bIncludeBound);
// Writes the path's points from near `from` to `to`; the count, or -1 without a route.
int32_t FindPath(const SPathfindingGraph* pGraph, const float* pFrom, const float* pTo, SPathPoint* pOut,
                 int32_t nMax);
// The cost search between two nodes; -1 when the goal cannot be reached (or a node is 6000 or above).
int32_t SearchPath(const SPathfindingGraph* pGraph, int32_t nStart, int32_t nGoal, SPathPoint* pOut, int32_t nMax);
// Adds the amount to the factors of the edges near the centre.
void AddEdgeCost(SPathfindingGraph* pGraph, const float* pCentre, float fRadius, float fAmount);
// Every edge crossing the segment p-q horizontally whose factor is below 10 takes the factor.
void SetCrossingEdgeFactor(SPathfindingGraph* pGraph, const float* p, const float* q, float fUnused, float fFactor);
