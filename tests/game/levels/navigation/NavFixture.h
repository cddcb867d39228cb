/*
 * Gives navigation tests a small world whose answer is known: a flat strip that can be walked from
 * end to end. The fixture's SetUp feeds the ground to a builder, which leaves its result in the
 * manager, and sets up two query filters. A test then changes the mesh, for instance with a box
 * hull as an obstacle, and asks again whether the far end can be reached or how many polygons an
 * area has. The free helpers work on a manager or builder passed in, so other fixtures can use
 * them too.
 */
#pragma once
// A built corridor: flat ground 1,200 x 300 units (two tiles across, one down) made by the navigation
// build, and path checks across it.
#include <recastnavigation/DetourNavMeshQuery.h>

#include "game/levels/navigation/LockedNavMesh.h"
#include "game/levels/navigation/NavMeshBuilder.h"
#include "game/levels/navigation/NavMeshManager.h"

#include <gtest/gtest.h>

namespace navtest
{
// With X1 > X0 and Z1 > Z0 this corner order gives both triangles a normal along +Y. Recast takes
// a triangle as walkable by its upward normal, so the reverse order would give no ground.
inline void AddGround(CNavMeshBuilder& builder, float fX0, float fZ0, float fX1, float fZ1, float fY)
{
    const float verts[] = {fX0, fY, fZ0, fX0, fY, fZ1, fX1, fY, fZ1, fX1, fY, fZ0};
    const int32_t tris[] = {0, 1, 2, 0, 2, 3};
    builder.AddTriangles(verts, 4, tris, 2);
}

// A box hull in XZ at the given Y (already grown: used as is by the tile cache).
struct SBoxHull
{
    // The corners follow one another round the box, as a hull needs, and not in rows.
    float afPoints[12];
    float afCentre[3];
    SBoxHull(float fX0, float fZ0, float fX1, float fZ1, float fY)
        : afPoints{fX0, fY, fZ0, fX1, fY, fZ0, fX1, fY, fZ1, fX0, fY, fZ1},
          afCentre{(fX0 + fX1) * 0.5f, fY, (fZ0 + fZ1) * 0.5f}
    {
    }
};

// Whether a path with the filter reaches from one point to the other.
inline bool PathReaches(CNavMeshManager& manager, const float* pFrom, const float* pTo, const dtQueryFilter& filter)
{
    dtNavMeshQuery* pQuery = manager.GetQuery();
    // Detour takes these as half sizes, so the search box is 100 wide and 200 high. An end point
    // with no polygon in its box keeps reference 0 and counts as not reached.
    const float extents[3] = {50.0f, 100.0f, 50.0f};
    dtPolyRef nStart = 0, nEnd = 0;
    float afStart[3], afEnd[3];
    pQuery->findNearestPoly(pFrom, extents, &filter, &nStart, afStart);
    pQuery->findNearestPoly(pTo, extents, &filter, &nEnd, afEnd);
    if (!nStart || !nEnd)
        return false;
    dtPolyRef path[256];
    int32_t nPath = 0;
    const dtStatus status = pQuery->findPath(nStart, nEnd, afStart, afEnd, &filter, path, &nPath, 256);
    // When the way is blocked, findPath still succeeds with a path to the nearest polygon it could
    // get to. Success alone therefore proves nothing; the partial flag and the last polygon
    // decide.
    return dtStatusSucceed(status) && !dtStatusDetail(status, DT_PARTIAL_RESULT) && nPath > 0 &&
           path[nPath - 1] == nEnd;
}

class CCorridorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The builder lives only for this call and its mesh stays in m_Manager, so the memory
        // figures are copied out before it goes.
        CNavMeshBuilder builder(m_Manager);
        AddGround(builder, 0.0f, 0.0f, 1200.0f, 300.0f, 0.0f);
        ASSERT_TRUE(builder.BuildTiledNavigation());
        m_fCompressedKb = builder.m_fCompressedMemoryKb;
        m_fRawKb = builder.m_fRawMemoryKb;
        SetQueryFilterNpcCosts(m_NpcFilter);
        SetQueryFilterDefaultFlags(m_DefaultFilter);
    }
    bool Reaches(const dtQueryFilter& filter) { return PathReaches(m_Manager, m_afFrom, m_afTo, filter); }
    // Goes through the tile slots, skipping those without a header because they hold no tile.
    // Off-mesh links are polygons of another type and are not counted.
    int32_t CountPolys(uint8_t nArea)
    {
        int32_t n = 0;
        const dtNavMesh* pMesh = m_Manager.GetNavMesh();
        for (int32_t i = 0; i < pMesh->getMaxTiles(); ++i)
        {
            const dtMeshTile* pTile = pMesh->getTile(i);
            if (!pTile->header)
                continue;
            for (int32_t p = 0; p < pTile->header->polyCount; ++p)
                if (pTile->polys[p].getArea() == nArea && pTile->polys[p].getType() == DT_POLYTYPE_GROUND)
                    ++n;
        }
        return n;
    }

    CNavMeshManager m_Manager;
    dtQueryFilter m_NpcFilter;
    dtQueryFilter m_DefaultFilter;
    float m_afFrom[3] = {80.0f, 0.0f, 150.0f};
    float m_afTo[3] = {1120.0f, 0.0f, 150.0f};
    float m_fCompressedKb = 0.0f;
    float m_fRawKb = 0.0f;
};
} // namespace navtest
