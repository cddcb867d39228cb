#pragma once
// NPC navigation over the level's navigation mesh (CNavMeshManager of the level's block grid): the path
// follower CNpcNavPath that a moving behaviour updates every frame with its position and destination
// (replanned every 0.5 s, at most 16 corners kept), the one-shot path query FindNavPath that refuses
// partial paths, and PickRandomNavPoint, a random point of the mesh in a ring around a character away from
// the camp's buildings. Fixed buffers on the stack; main thread only.
#include <cstdint>

class dtNavMeshQuery;
class dtQueryFilter;
class CNavMeshManager;

class CNpcNavPath
{
public:
    static constexpr int32_t kMaxCorners = 16;
    static constexpr float kReplanPeriod = 0.5f;
    static constexpr float kReachDistance = 20.0f;
    static constexpr float kHoldDistance = 200.0f;
    static constexpr float kHoldHeight = 100.0f;
    static constexpr float kStepSkipDistance = 60.0f;
    static constexpr float kStepSkipHeight = 50.0f;

    CNpcNavPath();
    // No corner, index 0, the next update plans at once.
    void Clear();
    // Stores the position and destination, replans when due, advances along the corners.
    void Update(const float* pPosition3, const float* pDestination3);
    // The destination itself at the last corner, otherwise the current corner.
    void GetCurrentTarget(float* pOut3) const;
    void SetUnderwater(bool bOn) { m_bUnderwater = bOn ? 1 : 0; }
    int32_t GetCornerCount() const { return m_nCount; }
    int32_t GetIndex() const { return m_nIndex; }
    const float* GetCorner(int32_t i) const { return i >= 0 && i < m_nCount ? m_afCorners[i] : nullptr; }

private:
    void Plan();
    float m_afCorners[kMaxCorners][3] = {};
    int32_t m_nCount = 0;
    int32_t m_nIndex = 0;
    float m_aPosition[3] = {0, 0, 0};
    float m_aDestination[3] = {0, 0, 0};
    float m_fReplanTimer = 0.0f;
    uint8_t m_bReplanning = 1;
    uint8_t m_bUnderwater = 0;
};

// The level's navigation (null without a level, a grid or a mesh).
CNavMeshManager* GetLevelNavigation();
// The NPC filter (flag 0x01 excluded, area 2 costs 50, area 4 costs 10) and the underwater one.
void SetNpcNavFilter(dtQueryFilter& filter);
void SetUnderwaterNavFilter(dtQueryFilter& filter);

// Whether B can be reached from A in full: false (length 1e9, count 0) without a mesh, for a partial path
// or a path without points. Copies at most nCapacity straight-path points and adds up the path's length
// when asked.
bool FindNavPath(const float* pFrom3, const float* pTo3, float* pLength, float* pCorners3, int32_t* pCount,
                 int32_t nCapacity, const dtQueryFilter* pFilter);
// The same on a given query (the benchmark and tests use their own mesh).
bool FindNavPathOn(dtNavMeshQuery& query, const float* pFrom3, const float* pTo3, float* pLength, float* pCorners3,
                   int32_t* pCount, int32_t nCapacity, const dtQueryFilter* pFilter);

// A random point of the mesh in ring r around the entity of that network id (negative: this peer's first
// player): between 2000 + 2000 r and 2800 + 2000 r along the portals, 2000 units from every camp building.
bool PickRandomNavPoint(float* pOut3, int32_t nEntityId, int32_t nRing);
// The ring query itself on a query object: the polygons entered through a portal lying between the two
// radii of the centre, one random point of each, those within 2000 units of a listed point left out.
bool PickRandomNavPointOn(dtNavMeshQuery& query, const float* pCentre3, int32_t nRing, const float* pAvoid3,
                          int32_t nAvoid, float* pOut3);
// The candidates of the ring query (at most nCapacity, one per polygon, in walk order); their count.
int32_t GatherRingNavPoints(dtNavMeshQuery& query, const float* pCentre3, int32_t nRing, const float* pAvoid3,
                            int32_t nAvoid, float* pOut3, int32_t nCapacity);
