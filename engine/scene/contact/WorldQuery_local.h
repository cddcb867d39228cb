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
