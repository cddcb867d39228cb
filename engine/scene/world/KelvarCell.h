#pragma once
// Geometry records of the world: tree nodes, polygons, floor zones and the box cells
// (cells and sectors share one record).

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/scene/world/SceneVector.h"

class CKelvarInstance;

// Face link or local-tree leaf that names no cell (outside the world).
constexpr int32_t WORLD_NO_CELL = INT32_MIN;

// Face order of the six face links and of the box.
enum EWorldFace
{
    e_Face_XMin = 0,
    e_Face_XMax,
    e_Face_YMin,
    e_Face_YMax,
    e_Face_ZMin,
    e_Face_ZMax,
    e_Face_Count
};

// One node of a binary tree of axis-aligned planes; 16 bytes in the file.
struct WorldNode
{
    int16_t m_nAxis;   // 0 x, 1 y, 2 z
    int16_t m_nSector; // sector index on a sector node, negative otherwise
    float m_fOffset;   // side of p: p[axis] + offset (<= 0 back, > 0 or NaN front)
    int32_t m_nBack;   // >= 0 node index, < 0 leaf naming cell -1 - child
    int32_t m_nFront;
};
static_assert(sizeof(WorldNode) == 16, "WorldNode is a 16-byte file record");

// True when the point goes to the back child of the node.
inline bool WorldNodeIsBack(const WorldNode& node, const SVec3& p)
{
    return p[node.m_nAxis] + node.m_fOffset <= 0.0f;
}

// Descends a cell's local subtree (child indices count from its first node) and returns the
// cell of the leaf reached, WORLD_NO_CELL for the no-cell leaf. The nodes must come from a
// validated world (acyclic, indices in range).
int32_t WalkNodeTree(const WorldNode* pNodes, const SVec3& point);

// A collision polygon: plane (n, d) with n pointing to the open side, vertex indices in order.
struct WorldPolygon
{
    int32_t m_nVertexCount;
    uint32_t m_nQueryStamp;       // stamp of the last query that tested it; ~0 after loading
    int32_t m_nOwner;             // kept for users of a hit polygon
    SVec3 m_vNormal;
    float m_fD;                   // n.p + d = 0 on the plane, > 0 in front
    const int32_t* m_pVertices;   // m_nVertexCount indices into the world's vertices

    float Distance(const SVec3& p) const { return Dot(m_vNormal, p) + m_fD; }
};

// Bounds of a polygon's vertices, kept beside each cell's polygon list so that the queries reject
// polygons far from them without reading the polygon or its vertices. Infinite for a polygon without
// vertices (no bounds test rejects it).
struct SPolygonBounds
{
    SVec3 m_vMin;
    SVec3 m_vMax;
};

// Seen from above, clearly beside the bounds: no vertical line through p meets the polygon. The margin
// (AbovePointMargin of p) leaves points on or next to the bounds to the exact edge tests. The result is
// true where beside.
inline float AbovePointMargin(const SVec3& p) { return 0.001f + 1e-5f * (std::fabs(p.x) + std::fabs(p.z)); }
inline bool BesideFromAbove(float fMinX, float fMinZ, float fMaxX, float fMaxZ, const SVec3& p, float fMargin)
{
    // every comparison made (no early exit), so that the group's loop below stays branch-free
    return (fMinX - fMargin > p.x) | (fMaxX + fMargin < p.x) | (fMinZ - fMargin > p.z) | (fMaxZ + fMargin < p.z);
}

// A cell's polygon list is also seen in groups of this many entries (the last one may be shorter): the
// bounds of a group's polygons together, and each polygon's bounds coordinate by coordinate, so that a
// query passes over a whole group it cannot reach and tests the others' polygons one after the other
// from contiguous arrays.
constexpr int32_t CELL_POLYGON_GROUP = 8;
struct alignas(16) SPolygonBoundsGroup
{
    // [coordinate][entry]; entries past the end of the list hold min +infinity and max -infinity, which
    // every bounds test rejects
    float m_afMin[3][CELL_POLYGON_GROUP];
    float m_afMax[3][CELL_POLYGON_GROUP];
};

// Calls f(i) for each entry i of the cell's polygon list, in list order, except those whose bounds
// beside(min x, min y, min z, max x, max y, max z) rejects (answers true), for a group's bounds and for
// each polygon's. It must reject any bounds inside bounds it rejects (a group's bounds hold its polygons'
// bounds) and the empty bounds (min +infinity, max -infinity).
template <class B, class F>
void ForEachCellPolygonNear(const class CKelvarCell& cell, B&& beside, F&& f);

// A run of consecutive polygons and its row of the zone link table.
struct FloorZone
{
    int32_t m_nState;        // -1 after loading
    int32_t m_nIndex;
    int32_t m_nFirstPolygon;
    int32_t m_nLastPolygon;
    uint8_t* m_pLinks;       // one byte per zone: 255 unknown, 0 closed, 1 open
};

// A convex axis-aligned box cell (or a sector, which groups cells).
class alignas(64) CKelvarCell
{
public:
    virtual ~CKelvarCell() = default;

    // Gather stamp back to ~0, instance references cleared. Returns 0.
    virtual int Reset();

    // Appends an instance reference (slot in the low 16 bits, filter mask in the high 16 bits).
    void AddInstanceReference(uint32_t nReference) { m_aInstanceRefs.push_back(nReference); }
    int32_t GetInstanceReferenceCount() const { return static_cast<int32_t>(m_aInstanceRefs.size()); }

    // Neighbour across a face at a point on it: a cell index, or WORLD_NO_CELL.
    int32_t FollowFace(int nFace, const SVec3& point) const;

    // What the queries read first shares the record's first cache line (records are line-aligned).
    uint32_t m_nGatherStamp = ~0u;
    int32_t m_nPolygonCount = 0;
    float m_afBox[6] = {};                   // x min, x max, y min, y max, z min, z max
    const int32_t* m_pPolygons = nullptr;    // polygons that touch the cell
    const SPolygonBounds* m_pGroupBounds = nullptr;        // bounds of each CELL_POLYGON_GROUP of them
    const SPolygonBoundsGroup* m_pPolygonGroups = nullptr; // and of their polygons, group by group
    int32_t m_anFaceLinks[e_Face_Count] = {WORLD_NO_CELL, WORLD_NO_CELL, WORLD_NO_CELL,
                                           WORLD_NO_CELL, WORLD_NO_CELL, WORLD_NO_CELL};
    std::vector<uint32_t> m_aInstanceRefs;   // cells only
    CKelvarInstance* m_pInstances = nullptr; // sectors only: head of the linked instances
    int32_t m_nLocalNodeCount = 0;
    const WorldNode* m_pLocalTree = nullptr; // null when the cell has no local tree

    // The bounds of entry i (0 .. m_nPolygonCount - 1) of the polygon list.
    SPolygonBounds GetPolygonBounds(int32_t i) const
    {
        const SPolygonBoundsGroup& g = m_pPolygonGroups[i / CELL_POLYGON_GROUP];
        const int32_t k = i % CELL_POLYGON_GROUP;
        return {SVec3(g.m_afMin[0][k], g.m_afMin[1][k], g.m_afMin[2][k]),
                SVec3(g.m_afMax[0][k], g.m_afMax[1][k], g.m_afMax[2][k])};
    }
};

template <class B, class F>
void ForEachCellPolygonNear(const CKelvarCell& cell, B&& beside, F&& f)
{
    for (int32_t nFirst = 0, g = 0; nFirst < cell.m_nPolygonCount; nFirst += CELL_POLYGON_GROUP, ++g)
    {
        const SPolygonBounds& all = cell.m_pGroupBounds[g];
        if (beside(all.m_vMin.x, all.m_vMin.y, all.m_vMin.z, all.m_vMax.x, all.m_vMax.y, all.m_vMax.z))
            continue;
        // one bit for each of the group's entries that beside does not reject
        const SPolygonBoundsGroup& group = cell.m_pPolygonGroups[g];
        uint32_t nNear = 0;
        for (int32_t k = 0; k < CELL_POLYGON_GROUP; ++k)
        {
            const bool bBeside = beside(group.m_afMin[0][k], group.m_afMin[1][k], group.m_afMin[2][k],
                                        group.m_afMax[0][k], group.m_afMax[1][k], group.m_afMax[2][k]);
            nNear |= static_cast<uint32_t>(!bBeside) << k;
        }
        while (nNear != 0)
        {
            const int k = std::countr_zero(nNear);
            nNear &= nNear - 1;
            if (nFirst + k < cell.m_nPolygonCount)
                f(nFirst + k);
        }
    }
}
