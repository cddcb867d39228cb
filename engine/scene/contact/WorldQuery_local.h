#pragma once
// Bookkeeping shared by the world queries and the volume collisions.

#include <vector>

#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/contact/WorldQuery.h"

struct SWorldQueryState
{
    std::vector<int32_t> m_anVisitedCells; // capacity fixed at InitWorldQueries
    int32_t m_nVisitedCount = 0;
    uint32_t m_nPolygonStamp = 0;
    uint32_t m_nInstanceStamp = 0;
    uint32_t m_nGatherStamp = 0;
    CKelvarInstance* m_apDynamic[WORLD_QUERY_DYNAMIC_CAPACITY] = {};
    int32_t m_nDynamicCount = 0;
    std::vector<CMorvaInstance*> m_apMobile;
    int32_t m_nMobileCapacity = 0;
};

extern SWorldQueryState g_worldQueries;

// Starts a new visited-cell list (made with the default capacity when none was made yet).
void BeginVisitedCells();
// Appends a cell; a full list stops adding.
inline void AddVisitedCell(int32_t nCell)
{
    if (g_worldQueries.m_nVisitedCount < static_cast<int32_t>(g_worldQueries.m_anVisitedCells.size()))
        g_worldQueries.m_anVisitedCells[static_cast<size_t>(g_worldQueries.m_nVisitedCount++)] = nCell;
}
// The id argument of a dynamic or mobile instance: slot with the filter half 0xFFFF.
inline uint32_t OpenIdArgument(int32_t nId) { return (static_cast<uint32_t>(nId) & 0xFFFFu) | 0xFFFF0000u; }
// The table entry at the low 20 bits of a mobile instance's id, when it exists and has a floor zone.
bool MobileEntryLinked(const CKelvarWorld& world, const CKelvarInstance* pInstance);

// The faces a segment may leave its cells through, fixed by the start cell.
struct SExitFaces
{
    int m_anFaces[3];
    int m_nCount = 0;
};
SExitFaces CandidateFaces(const CKelvarCell& cell, const SVec3& s, const SVec3& d);
// Exit of a cell among the candidate faces whose plane the start has not passed in its box.
// Returns false when none qualifies (the previous exit then stays).
bool CellExit(const CKelvarCell& cell, const SExitFaces& faces, const SVec3& s, const SVec3& d, int* pFace, float* pT);

// The world's private steps that the queries' helpers take.
struct SWorldQueryAccess
{
    static int32_t ValidStartCell(const CKelvarWorld& world, int32_t nStartCell, const SVec3& point)
    {
        return world.ValidStartCell(nStartCell, point);
    }
};

// A segment's walk through the cells: the start cell and its exit, then cell after cell through the exit
// faces, each cell entered added to the visited cells.
struct SSegmentWalk
{
    SSegmentWalk(const CKelvarWorld& world, const SVec3& vStart, const SVec3& vDir)
        : m_World(world), m_vStart(vStart), m_vDir(vDir)
    {
    }

    const CKelvarWorld& m_World;
    SVec3 m_vStart;
    SVec3 m_vDir;
    int32_t m_nCell = -1;
    SExitFaces m_Faces;
    int m_nExitFace = 0;
    float m_fExit = 0.0f; // segment parameter at which the walk leaves the current cell

    // Begins the visited cells with the start cell; false when the segment leaves it through none of the
    // candidate faces.
    bool Begin(int32_t nStartCell);
    // Enters the next cell through the exit face; false at the world's edge.
    bool Next();
};
