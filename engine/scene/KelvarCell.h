#pragma once
// Geometry records of the world: tree nodes, polygons, floor zones and the box cells
// (cells and sectors share one record).

#include <cstdint>
#include <vector>

#include "engine/scene/SceneVector.h"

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
class CKelvarCell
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

    uint32_t m_nGatherStamp = ~0u;
    int32_t m_nPolygonCount = 0;
    const int32_t* m_pPolygons = nullptr;    // polygons that touch the cell
    int32_t m_anFaceLinks[e_Face_Count] = {WORLD_NO_CELL, WORLD_NO_CELL, WORLD_NO_CELL,
                                           WORLD_NO_CELL, WORLD_NO_CELL, WORLD_NO_CELL};
    float m_afBox[6] = {};                   // x min, x max, y min, y max, z min, z max
    std::vector<uint32_t> m_aInstanceRefs;   // cells only
    CKelvarInstance* m_pInstances = nullptr; // sectors only: head of the linked instances
    int32_t m_nLocalNodeCount = 0;
    const WorldNode* m_pLocalTree = nullptr; // null when the cell has no local tree
};
