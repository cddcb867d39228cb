/*
 * Turns mesh triangles into the collision world file beside a level. Triangles are gathered in
 * world space with their zone; Build then sorts them into a split tree, links neighbouring cells
 * and lets SWriter flatten tree and links into arrays of indexes. The order matters: links need
 * the finished tree, and file indexes must be given before any link or tree record is written,
 * because records refer to cells and clusters by index. Save builds, validates and writes.
 */
#include "game/levels/collision/CollisionBuild.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/world/WorldFile.h"
#include "game/levels/instances/MeshNodeTriangles.h"

namespace
{
const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Works on row vectors: the item's rotation, then the scale, then the parent's rotation, then the
// position. The scale acts between the two rotations, so with an uneven scale the steps can't be
// swapped. With R identity, scale (2,1,1) and a Q whose first row is (0,1,0), vertex (1,0,0) lands
// at the position plus (0,2,0).
CVertex Transform(const float* v, const float* pPosition, const float* R, const float* pScale, const float* Q)
{
    float w[3], u[3];
    for (int32_t k = 0; k < 3; ++k)
        w[k] = v[0] * R[k] + v[1] * R[3 + k] + v[2] * R[6 + k];
    for (int32_t k = 0; k < 3; ++k)
        u[k] = w[k] * pScale[k];
    CVertex out;
    out.x = pPosition[0] + u[0] * Q[0] + u[1] * Q[3] + u[2] * Q[6];
    out.y = pPosition[1] + u[0] * Q[1] + u[1] * Q[4] + u[2] * Q[7];
    out.z = pPosition[2] + u[0] * Q[2] + u[1] * Q[5] + u[2] * Q[8];
    return out;
}

// Flattens a linked tree into the file data. Number comes first, then the cell and sector arrays
// are sized from its two counts, then Cells fills them.
struct SWriter
{
    SWorldFileData& data;
    int32_t nCells = 0;
    int32_t nClusters = 0;

    // Returns the first stored vertex closer than the tolerance, or appends a new one. Stored
    // vertices never move, so the order of arrival decides: x = 0, 0.06 and 0.12 give two
    // vertices, as 0.06 joins 0 but 0.12 is too far from it. Each call scans the whole list, so
    // the cost grows with the square of the vertex count.
    int32_t SharedVertex(const CVertex& v)
    {
        for (size_t i = 0; i < data.m_aVertices.size(); ++i)
        {
            const SVec3& p = data.m_aVertices[i].m_vPosition;
            CVertex stored;
            stored.x = p.x;
            stored.y = p.y;
            stored.z = p.z;
            if (IsNear(stored, v, CCollisionBuilder::kSharedVertexTolerance))
                return int32_t(i);
        }
        SWorldFileVertex out;
        out.m_vPosition = SVec3{v.x, v.y, v.z};
        data.m_aVertices.push_back(out);
        return int32_t(data.m_aVertices.size() - 1);
    }

    // Cells and clusters numbered upper subtree first.
    void Number(COctreeNode& node)
    {
        if (node.IsCell())
        {
            node.m_nFileIndex = nCells++;
            return;
        }
        if (node.m_pCluster)
            node.m_pCluster->m_nFileIndex = nClusters++;
        if (node.m_pUpper)
            Number(*node.m_pUpper);
        if (node.m_pLower)
            Number(*node.m_pLower);
    }

    // Encodes a link as one number: a target becomes its complemented index (cell 0 is -1, cell 5
    // is -6), so it stays negative, while a tree node becomes its offset from nRoot. At cluster
    // level the target is the split node that carries the cluster, hence the cluster's own index.
    int32_t LinkValue(const SFaceLink* pLink, bool bCluster, std::vector<WorldNode>& nodes, int32_t nRoot)
    {
        if (!pLink)
            return WORLD_NO_CELL;
        if (!pLink->IsTree())
        {
            const COctreeNode* pTarget = pLink->pTarget;
            const int32_t nIndex = bCluster && pTarget->m_pCluster ? pTarget->m_pCluster->m_nFileIndex
                                                                   : pTarget->m_nFileIndex;
            return ~nIndex;
        }
        const int32_t nAt = int32_t(nodes.size());
        // The node takes its place before its children, which puts the root of the link at nRoot.
        // The split is stored negated, as a plane distance: a split at 10 becomes -10.
        nodes.push_back(WorldNode{int16_t(pLink->nAxis), -1, -pLink->fSplit, 0, 0});
        const int32_t nUpper = LinkValue(pLink->pUpper.get(), bCluster, nodes, nRoot);
        const int32_t nLower = LinkValue(pLink->pLower.get(), bCluster, nodes, nRoot);
        // Written through the index, since the recursive calls may have grown the vector and moved
        // its nodes.
        nodes[size_t(nAt)].m_nFront = nUpper;
        nodes[size_t(nAt)].m_nBack = nLower;
        return nAt - nRoot;
    }

    SWorldFileCell Record(const COctreeNode& node, bool bCluster)
    {
        SWorldFileCell cell;
        for (const CPolygone* p : node.m_Polygons)
            cell.m_aPolygons.push_back(p->m_nIndex);
        std::memcpy(cell.m_afBox, node.m_Bounds.v, sizeof cell.m_afBox);
        for (int32_t f = 0; f < 6; ++f)
        {
            const SFaceLink* pLink = node.m_apLinks[f].get();
            // The six faces share one local tree array. A face with a tree stores where its part
            // starts, and the child offsets inside count from there: if the first face used 3
            // nodes, the second face's tree starts at 3 and its first child node is offset 1.
            const int32_t nRoot = int32_t(cell.m_aLocalTree.size());
            const int32_t nValue = LinkValue(pLink, bCluster, cell.m_aLocalTree, nRoot);
            cell.m_anFaceLinks[f] = pLink && pLink->IsTree() ? nRoot : nValue;
        }
        return cell;
    }

    // The node's record (root: 0), upper child first; a cell child is its complemented index.
    int32_t TreeNodes(const COctreeNode& node)
    {
        const int32_t nAt = int32_t(data.m_aTree.size());
        data.m_aTree.push_back(WorldNode{int16_t(node.m_nAxis),
                                         int16_t(node.m_pCluster ? node.m_pCluster->m_nFileIndex : -1),
                                         -node.m_fSplit, 0, 0});
        // A node wrapping a single cell has no upper child; both sides then lead to that cell.
        const COctreeNode* pUpper = node.m_pUpper ? node.m_pUpper.get() : node.m_pLower.get();
        const int32_t nUpper = pUpper->IsCell() ? ~pUpper->m_nFileIndex : TreeNodes(*pUpper);
        const COctreeNode& lower = *node.m_pLower;
        const int32_t nLower = lower.IsCell() ? ~lower.m_nFileIndex : TreeNodes(lower);
        data.m_aTree[size_t(nAt)].m_nFront = nUpper;
        data.m_aTree[size_t(nAt)].m_nBack = nLower;
        return nAt;
    }

    void Cells(const COctreeNode& node)
    {
        if (node.IsCell())
        {
            // Stored by file index, so the slot must already exist.
            data.m_aCells[size_t(node.m_nFileIndex)] = Record(node, false);
            return;
        }
        // The cluster's record is added to those of the cells below it, not written in their
        // place.
        if (node.m_pCluster)
            data.m_aSectors[size_t(node.m_pCluster->m_nFileIndex)] = Record(*node.m_pCluster, true);
        if (node.m_pUpper)
            Cells(*node.m_pUpper);
        if (node.m_pLower)
            Cells(*node.m_pLower);
    }
};
} // namespace

std::string MakeWorldFilePath(const char* pLevelPath)
{
    std::string path = pLevelPath ? pLevelPath : "";
    const size_t nSlash = path.find_last_of("/\\");
    const size_t nDot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "maps.v2/arena" becomes
    // "maps.v2/arena.gel". A null path gives just ".gel".
    if (nDot != std::string::npos && (nSlash == std::string::npos || nDot > nSlash))
        path.resize(nDot);
    return path + ".gel";
}

void CCollisionBuilder::AddTriangle(const float* a, const float* b, const float* c, int32_t nZone)
{
    std::vector<CVertex> v(3);
    const float* src[3] = {a, b, c};
    for (int32_t i = 0; i < 3; ++i)
    {
        v[size_t(i)].x = src[i][0];
        v[size_t(i)].y = src[i][1];
        v[size_t(i)].z = src[i][2];
    }
    auto pPolygon = std::make_unique<CPolygone>(std::move(v));
    pPolygon->m_nZone = nZone;
    // The position in the list is also the polygon's index in the file, so Build must write the
    // polygons in this order.
    pPolygon->m_nIndex = int32_t(m_Polygons.size());
    m_Polygons.push_back(std::move(pPolygon));
}

int32_t CCollisionBuilder::AddMeshCollision(int32_t nMesh, const float* pPosition, const float* pRotation,
                                            const float* pScale, const float* pParentRotation, int32_t nZone)
{
    const CpuMeshHandle h = MeshGetCpuMesh(nMesh);
    if (h < 0)
        return 0;
    const float* Q = pParentRotation ? pParentRotation : kIdentity;
    int32_t nAdded = 0;
    const int32_t nNodes = int32_t(CpuMeshGetNodeCount(h));
    for (int32_t nNode = 0; nNode < nNodes; ++nNode)
    {
        const uint32_t nFlags = CpuMeshGetNodeFlags(h, nNode);
        // Sphere, capsule and box nodes are passed over even when flagged for collision; only
        // triangle geometry is gathered here.
        if (!(nFlags & e_CpuNodeCollision) || (nFlags & (e_CpuNodeSphere | e_CpuNodeCapsule | e_CpuNodeBox)))
            continue;
        const float* pVerts = CpuMeshGetNodeVertices(h, nNode);
        ForEachNodeTriangle(h, nNode, "Collision", [&](int32_t a, int32_t b, int32_t c) {
            float w[3][3];
            const int32_t corners[3] = {a, b, c};
            for (int32_t k = 0; k < 3; ++k)
            {
                // Vertices are four floats apart, of which the first three are used.
                const CVertex v = Transform(&pVerts[corners[k] * 4], pPosition, pRotation, pScale, Q);
                w[k][0] = v.x;
                w[k][1] = v.y;
                w[k][2] = v.z;
            }
            AddTriangle(w[0], w[1], w[2], nZone);
            ++nAdded;
        });
    }
    return nAdded;
}

bool CCollisionBuilder::Build(SWorldFileData& out)
{
    // Cleared first, so a false return leaves no data of an earlier build.
    out = SWorldFileData();
    if (m_Polygons.empty())
        return false;
    std::vector<const CPolygone*> polygons;
    SBounds bounds;
    const CVertex& first = m_Polygons[0]->m_Vertices[0];
    // Bounds are stored as minimum and maximum pairs per axis, both started at a real vertex so
    // that the box never takes in the origin by accident.
    for (int32_t a = 0; a < 3; ++a)
        bounds.v[a * 2] = bounds.v[a * 2 + 1] = first[a];
    for (const auto& p : m_Polygons)
    {
        polygons.push_back(p.get());
        for (const CVertex& v : p->m_Vertices)
            for (int32_t a = 0; a < 3; ++a)
            {
                bounds.v[a * 2] = std::min(bounds.v[a * 2], v[a]);
                bounds.v[a * 2 + 1] = std::max(bounds.v[a * 2 + 1], v[a]);
            }
    }
    SortedList lists[3];
    MakeSortedLists(polygons, lists);
    std::unique_ptr<COctreeNode> pRoot = BuildSplitTree(lists, bounds, kCellLimit, kClusterLimit);
    LinkCellNeighbours(*pRoot, *pRoot);

    SWriter writer{out};
    writer.Number(*pRoot);
    for (const auto& p : m_Polygons)
    {
        SWorldFilePolygon polygon;
        // The plane comes from the triangle's own vertices, while the corners written may be
        // shared ones up to the tolerance away.
        polygon.m_vNormal = SVec3{p->m_Plane.n[0], p->m_Plane.n[1], p->m_Plane.n[2]};
        polygon.m_fD = p->m_Plane.d;
        for (const CVertex& v : p->m_Vertices)
            polygon.m_aVertices.push_back(writer.SharedVertex(v));
        out.m_aPolygons.push_back(std::move(polygon));
    }
    // The last polygon's zone sets the count, which relies on zones arriving in ascending order.
    const int32_t nZones = m_Polygons.back()->m_nZone + 1;
    out.m_aZoneEnds.assign(size_t(nZones > 0 ? nZones : 0), 0);
    for (const auto& p : m_Polygons)
        if (p->m_nZone >= 0 && p->m_nZone < nZones)
            out.m_aZoneEnds[size_t(p->m_nZone)] = p->m_nIndex + 1;
    // An entry is one past its zone's last polygon, and a zone without polygons takes over the end
    // before it. Three triangles in zone 0, none in zone 1 and two in zone 2 give 3, 0, 5, then 3,
    // 3, 5.
    for (int32_t z = 1; z < nZones; ++z)
        out.m_aZoneEnds[size_t(z)] = std::max(out.m_aZoneEnds[size_t(z)], out.m_aZoneEnds[size_t(z - 1)]);
    out.m_aCells.resize(size_t(writer.nCells));
    out.m_aSectors.resize(size_t(writer.nClusters));
    writer.Cells(*pRoot);
    writer.TreeNodes(*pRoot);
    return true;
}

bool CCollisionBuilder::Save(const char* pLevelPath, std::string* psGelPath)
{
    SWorldFileData data;
    if (!Build(data))
        return false;
    const std::string path = MakeWorldFilePath(pLevelPath);
    // Set before validation and writing, so the path is filled in even if those fail; without
    // triangles it is left alone.
    if (psGelPath)
        *psGelPath = path;
    std::string sError;
    if (!ValidateWorldFile(data, sError))
    {
        LogPrintf("Collision world %s not written: %s\n", path.c_str(), sError.c_str());
        return false;
    }
    if (!SaveWorldFile(path.c_str(), data))
    {
        MessageBoxPrintf("%s can't be accessed, it may be a read-only file. The collisions can't be saved.",
                         path.c_str());
        LogPrintf("Collision world %s could not be written\n", path.c_str());
        return false;
    }
    return true;
}
