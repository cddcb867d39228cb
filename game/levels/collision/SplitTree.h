#pragma once
// The geometry of the level editor's collision build: polygons with their planes, box clipping, and the
// tree of axis-aligned splits whose leaves (cells) hold the polygons reaching into them, with cluster cells
// on the first nodes of at most 256 polygons and the face links between neighbouring cells.
#include <cstdint>
#include <memory>
#include <vector>

struct CVertex
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    uint8_t aColour[3] = {};
    float operator[](int32_t a) const { return a == 0 ? x : (a == 1 ? y : z); }
};

// n . p + d = 0 on the plane; n . p + d <= 0 on its inner side.
struct CPlane
{
    float n[3] = {};
    float d = 0.0f;
    float Distance(const CVertex& p) const { return n[0] * p.x + n[1] * p.y + n[2] * p.z + d; }
};

class CPolygone
{
public:
    // Takes the vertices; the plane comes from the first three a, b, c: normal (c - b) x (a - b),
    // normalised, d = -(normal . a).
    explicit CPolygone(std::vector<CVertex> vertices);

    CPlane m_Plane;
    std::vector<CVertex> m_Vertices;
    int32_t m_nIndex = 0; // place in the build's polygon array
    int32_t m_nZone = 0;  // the grid block it came from
};

// A polygon's extent along one axis.
struct SortedPolygonHandler
{
    const CPolygone* pPolygon = nullptr;
    float fMin = 0.0f;
    float fMax = 0.0f;
};
using SortedList = std::vector<SortedPolygonHandler>;

// min x, max x, min y, max y, min z, max z.
struct SBounds
{
    float v[6] = {};
    float Min(int32_t a) const { return v[a * 2]; }
    float Max(int32_t a) const { return v[a * 2 + 1]; }
};

class COctreeNode;

// A face link: a neighbouring cell (or cluster-carrying node), or a split of the face between two links.
struct SFaceLink
{
    const COctreeNode* pTarget = nullptr; // set on a leaf link
    int32_t nAxis = 0;                    // link-tree node: the copied split
    float fSplit = 0.0f;
    std::unique_ptr<SFaceLink> pLower;
    std::unique_ptr<SFaceLink> pUpper;
    bool IsTree() const { return pTarget == nullptr; }
};

enum EOctreeNodeKind : int32_t
{
    e_OctreeSplit = 0,
    e_OctreeCell = 1,
};

class COctreeNode
{
public:
    int32_t m_nKind = e_OctreeCell;
    int32_t m_nId = -1;          // build order; -1 for cluster cells
    int32_t m_nPolygonCount = 0; // polygons below
    int32_t m_nFileIndex = -1;   // cell or cluster index in the file
    int32_t m_nAxis = 0;         // split nodes: the split plane's axis and coordinate
    float m_fSplit = 0.0f;
    std::vector<const CPolygone*> m_Polygons; // cells: in ascending min x
    SBounds m_Bounds;
    std::unique_ptr<SFaceLink> m_apLinks[6];
    std::unique_ptr<COctreeNode> m_pCluster; // split nodes: the cluster cell attached
    std::unique_ptr<COctreeNode> m_pLower;
    std::unique_ptr<COctreeNode> m_pUpper;
    COctreeNode* m_pParent = nullptr;

    bool IsCell() const { return m_nKind == e_OctreeCell; }
};

struct SSplitChoice
{
    double x = 0.0;
    int32_t l = 0, u = 0;
    int32_t nCost = 0;
};

// One record per polygon on each axis (its extent there), each list sorted by min.
void MakeSortedLists(const std::vector<const CPolygone*>& polygons, SortedList lists[3]);
// Six planes of a box: -x, +x, -y, +y, -z, +z faces.
void MakeBoxPlanes(const SBounds& bounds, CPlane* pPlanes);
int32_t BoxOutCode(const CVertex& p, const SBounds& bounds);
bool BoundsEqual(const SBounds& a, const SBounds& b);
bool IsNear(const CVertex& a, const CVertex& b, float fTolerance);
bool ClipPolygonToBox(const CPolygone& polygon, const CPlane* pPlanes);
bool NeedsClipping(const CPolygone& polygon, int32_t nAxis, const CPlane& split, const SBounds& bounds);
bool FindBestSplit(const SortedList& records, int32_t nAxis, const SBounds& bounds, SSplitChoice& best);

// Builds the tree over the three lists (x, y, z, each sorted by min); cells hold at most nCellLimit
// polygons when a split is found, and the first node on each path with at most nClusterLimit polygons
// carries a cluster cell. Every cell ends under one cluster-carrying split node: a cell reached without
// one (the whole level, or a part no split separates) is wrapped in a split node of its own.
std::unique_ptr<COctreeNode> BuildSplitTree(SortedList lists[3], const SBounds& bounds, int32_t nCellLimit,
                                            int32_t nClusterLimit);
void LinkParents(COctreeNode& node);
int32_t CountCells(const COctreeNode& node);
int32_t CountNodes(const COctreeNode& node);
int32_t CountSplitNodes(const COctreeNode& node);
// Fills every cell's and cluster's six face links (cell level for cells, cluster level for clusters).
void LinkCellNeighbours(const COctreeNode& root, COctreeNode& node);
// One face's link from the root; null when the face borders nothing.
std::unique_ptr<SFaceLink> FindFaceLink(const SBounds& owner, const COctreeNode& root, int32_t nFace,
                                        bool bClusterLevel);
