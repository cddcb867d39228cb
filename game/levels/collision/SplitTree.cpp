/*
 * Builds a binary tree of axis-aligned splits over a set of polygons and finds what borders each
 * cell. Each node holds polygon pointers sorted along the three axes; FindBestSplit prices the
 * possible cuts, Sides decides which child gets a polygon, and Build recurses until a node is
 * small enough or can't be cut. Polygons are never cut up: one that spans a split is listed in
 * both children, and clipping only decides membership. Tree and links hold plain pointers to the
 * polygons and to other nodes, so the polygons must outlive the tree. Neighbour links are made
 * after the whole tree exists.
 */
#include "game/levels/collision/SplitTree.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Passed down as the cluster limit once an ancestor carries a cluster, so a path from the root
// meets only one.
constexpr int32_t kNoCluster = -1;

CVertex Crossing(const CVertex& a, const CVertex& b, float da, float db)
{
    // The share of the way from a to b: distances -1 and 3 give 0.25. Callers pass distances of
    // strictly opposite sign, so the divisor isn't zero.
    const float t = std::fabs(da) / (std::fabs(da) + std::fabs(db));
    CVertex v;
    v.x = a.x + (b.x - a.x) * t;
    v.y = a.y + (b.y - a.y) * t;
    v.z = a.z + (b.z - a.z) * t;
    return v;
}

// Keeps the part of the polygon on the inner side of every plane; false when fewer than 3 vertices remain.
bool ClipToPlanes(std::vector<CVertex> work, const CPlane* pPlanes)
{
    // Clips against one plane after another, each pass working on what the last one kept. Negative
    // distances are inside.
    for (int32_t p = 0; p < 6 && !work.empty(); ++p)
    {
        std::vector<CVertex> kept;
        const size_t n = work.size();
        for (size_t i = 0; i < n; ++i)
        {
            const CVertex& v = work[i];
            const CVertex& w = work[(i + 1) % n];
            const float da = pPlanes[p].Distance(v);
            const float db = pPlanes[p].Distance(w);
            // Vertices on the plane are kept, so a polygon lying in a box face survives, while one
            // touching it from outside along an edge keeps 2 vertices and fails.
            if (da == 0.0f || (da < 0.0f && db <= 0.0f))
                kept.push_back(v); // on the plane, or inside
            else if (da < 0.0f && db > 0.0f)
            {
                kept.push_back(v); // leaving
                kept.push_back(Crossing(v, w, da, db));
            }
            else if (da > 0.0f && db < 0.0f)
                kept.push_back(Crossing(v, w, da, db)); // entering
            // outside: nothing
        }
        work.swap(kept);
    }
    return work.size() >= 3;
}

SBounds HalfBox(const SBounds& bounds, int32_t nAxis, double x, bool bUpper)
{
    SBounds half = bounds;
    // The upper half raises the minimum and the lower half reduces the maximum: for axis 1 that is
    // entry 2 or entry 3.
    half.v[nAxis * 2 + (bUpper ? 0 : 1)] = float(x);
    return half;
}

bool ClipToBox(const CPolygone& polygon, const SBounds& box)
{
    CPlane planes[6];
    MakeBoxPlanes(box, planes);
    return ClipPolygonToBox(polygon, planes);
}

CPlane AxisPlane(int32_t nAxis, double x)
{
    // Distances are positive above x and negative below it.
    CPlane plane;
    plane.n[nAxis] = 1.0f;
    plane.d = -float(x);
    return plane;
}

// The sides a polygon of the node goes to for a split at x: bit 0 lower, bit 1 upper.
int32_t Sides(const SortedPolygonHandler& r, int32_t nAxis, double x, const SBounds& bounds)
{
    const double fMin = r.fMin, fMax = r.fMax;
    // Touching the split doesn't count as crossing it: at x = 10 a polygon from 4 to 10 is lower
    // only and one from 10 to 15 upper only.
    if (fMax <= x && fMin < x)
        return 1;
    if (fMin >= x && fMax > x)
        return 2;
    // A polygon lying in the split plane goes to one side, chosen by its normal; zero counts as
    // positive, so it goes lower.
    if (fMin == x && fMax == x)
        return r.pPolygon->m_Plane.n[nAxis] >= 0.0f ? 1 : 2;
    // The cheap test comes first. Only when the cut may run outside the node's box is the polygon
    // clipped against both halves, which can show that just one of them holds part of it.
    if (!NeedsClipping(*r.pPolygon, nAxis, AxisPlane(nAxis, x), bounds))
        return 3;
    int32_t n = 0;
    if (ClipToBox(*r.pPolygon, HalfBox(bounds, nAxis, x, false)))
        n |= 1;
    if (ClipToBox(*r.pPolygon, HalfBox(bounds, nAxis, x, true)))
        n |= 2;
    return n;
}

// The records must be those of nAxis, since Sides reads their extents along it. The polygons kept
// are sorted afresh for all three axes.
void SplitPolygonLists(const SortedList& records, double x, int32_t nAxis, bool bUpper, const SBounds& bounds,
                       SortedList out[3])
{
    std::vector<const CPolygone*> side;
    for (const SortedPolygonHandler& r : records)
        if (Sides(r, nAxis, x, bounds) & (bUpper ? 2 : 1))
            side.push_back(r.pPolygon);
    MakeSortedLists(side, out);
}

// Shared by the whole recursion, which makes the ids unique within one tree.
struct STreeBuild
{
    int32_t nCounter = 0;
    int32_t nCellLimit = 16;
};

std::unique_ptr<COctreeNode> MakeCell(const SortedList& xs, const SBounds& bounds, bool bCluster, STreeBuild& build)
{
    auto pCell = std::make_unique<COctreeNode>();
    pCell->m_nKind = e_OctreeCell;
    // Cluster records take -1 and leave the counter alone.
    pCell->m_nId = bCluster ? -1 : build.nCounter++;
    pCell->m_nPolygonCount = int32_t(xs.size());
    pCell->m_Bounds = bounds;
    for (const SortedPolygonHandler& r : xs)
        pCell->m_Polygons.push_back(r.pPolygon);
    return pCell;
}

// Each child receives fewer polygons than its parent, because FindBestSplit refuses any cut that
// leaves all of them on one side; this is what ends the recursion.
std::unique_ptr<COctreeNode> Build(SortedList lists[3], const SBounds& bounds, int32_t nClusterLimit,
                                   STreeBuild& build)
{
    const int32_t n = int32_t(lists[0].size());
    SSplitChoice choices[3];
    int32_t nBest = -1;
    if (n > build.nCellLimit)
    {
        // The cheapest axis wins, the lower axis on a tie. If no axis offers a cut, the node
        // becomes a cell even above the limit, so the cell limit is not a guarantee.
        for (int32_t a = 0; a < 3; ++a)
            if (FindBestSplit(lists[a], a, bounds, choices[a]) && (nBest < 0 || choices[a].nCost < choices[nBest].nCost))
                nBest = a;
    }
    if (nBest < 0)
    {
        std::unique_ptr<COctreeNode> pCell = MakeCell(lists[0], bounds, false, build);
        if (nClusterLimit == kNoCluster)
            return pCell;
        // No cluster above this cell: it gets a split node of its own carrying one (upper side: the cell).
        auto pWrap = std::make_unique<COctreeNode>();
        pWrap->m_nKind = e_OctreeSplit;
        pWrap->m_nId = build.nCounter++;
        pWrap->m_nPolygonCount = n;
        pWrap->m_nAxis = 0;
        // The split lies on the box's upper x face, so the cell fills the whole lower side and the
        // upper child stays null.
        pWrap->m_fSplit = bounds.Max(0);
        pWrap->m_Bounds = bounds;
        pWrap->m_pCluster = MakeCell(lists[0], bounds, true, build);
        pWrap->m_pLower = std::move(pCell);
        return pWrap;
    }
    const SSplitChoice& choice = choices[nBest];
    auto pNode = std::make_unique<COctreeNode>();
    pNode->m_nKind = e_OctreeSplit;
    pNode->m_nId = build.nCounter++;
    pNode->m_nPolygonCount = n;
    pNode->m_nAxis = nBest;
    pNode->m_fSplit = float(choice.x);
    pNode->m_Bounds = bounds;
    // The first node on the way down that is within the limit takes the cluster. With a limit of
    // 256, a node of 600 gets none, its child of 240 gets one and the nodes below that none.
    if (nClusterLimit != kNoCluster && n <= nClusterLimit)
    {
        pNode->m_pCluster = MakeCell(lists[0], bounds, true, build);
        nClusterLimit = kNoCluster;
    }
    SortedList lower[3], upper[3];
    SplitPolygonLists(lists[nBest], choice.x, nBest, false, bounds, lower);
    SplitPolygonLists(lists[nBest], choice.x, nBest, true, bounds, upper);
    // Cleared only after both sides are drawn from them, so that deep recursion doesn't keep every
    // level's records. The caller's lists end up empty.
    for (int32_t a = 0; a < 3; ++a)
        lists[a].clear();
    // Lower before upper, so ids run the opposite way to the file indexes, which take the upper
    // side first.
    pNode->m_pLower = Build(lower, HalfBox(bounds, nBest, choice.x, false), nClusterLimit, build);
    pNode->m_pUpper = Build(upper, HalfBox(bounds, nBest, choice.x, true), nClusterLimit, build);
    return pNode;
}

// Stands in the lower child when a node wrapping a single cell has no upper one.
const COctreeNode* Upper(const COctreeNode& node)
{
    return node.m_pUpper ? node.m_pUpper.get() : node.m_pLower.get();
}
} // namespace

// Each polygon needs at least one vertex. Records are ordered by their minimum; equal minimums
// come in no fixed order. The x list also sets the order of polygons within a cell.
void MakeSortedLists(const std::vector<const CPolygone*>& polygons, SortedList lists[3])
{
    for (int32_t a = 0; a < 3; ++a)
    {
        lists[a].clear();
        for (const CPolygone* p : polygons)
        {
            SortedPolygonHandler r;
            r.pPolygon = p;
            r.fMin = r.fMax = p->m_Vertices[0][a];
            for (const CVertex& v : p->m_Vertices)
            {
                r.fMin = std::min(r.fMin, v[a]);
                r.fMax = std::max(r.fMax, v[a]);
            }
            lists[a].push_back(r);
        }
        std::sort(lists[a].begin(), lists[a].end(),
                  [](const SortedPolygonHandler& l, const SortedPolygonHandler& r) { return l.fMin < r.fMin; });
    }
}

// The normal is (c - b) x (a - b), so the winding sets its direction: (0,0,0), (1,0,0), (0,1,0)
// gives (0,0,1). A triangle without area keeps a zero normal, and fewer than three vertices leave
// the plane as constructed.
CPolygone::CPolygone(std::vector<CVertex> vertices) : m_Vertices(std::move(vertices))
{
    if (m_Vertices.size() < 3)
        return;
    const CVertex& a = m_Vertices[0];
    const CVertex& b = m_Vertices[1];
    const CVertex& c = m_Vertices[2];
    const float u[3] = {c.x - b.x, c.y - b.y, c.z - b.z};
    const float w[3] = {a.x - b.x, a.y - b.y, a.z - b.z};
    float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const float fLength = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (fLength > 0.0f)
        for (float& f : n)
            f /= fLength;
    for (int32_t k = 0; k < 3; ++k)
        m_Plane.n[k] = n[k];
    m_Plane.d = -(n[0] * a.x + n[1] * a.y + n[2] * a.z);
}

// Normals point outwards, as ClipToPlanes expects. For a box from 2 to 5 in x, a point at 3 has
// distances -1 and -2, and one at 7 has 2 from the maximum plane.
void MakeBoxPlanes(const SBounds& b, CPlane* p)
{
    for (int32_t a = 0; a < 3; ++a)
    {
        p[a * 2] = CPlane();
        p[a * 2].n[a] = -1.0f;
        p[a * 2].d = b.Min(a);
        p[a * 2 + 1] = CPlane();
        p[a * 2 + 1].n[a] = 1.0f;
        p[a * 2 + 1].d = -b.Max(a);
    }
}

// Two bits per axis, above then below: 32 and 16 for x, 8 and 4 for y, 2 and 1 for z. A point on a
// face counts as inside.
int32_t BoxOutCode(const CVertex& p, const SBounds& b)
{
    int32_t n = 0;
    n |= p.x > b.Max(0) ? 32 : (p.x < b.Min(0) ? 16 : 0);
    n |= p.y > b.Max(1) ? 8 : (p.y < b.Min(1) ? 4 : 0);
    n |= p.z > b.Max(2) ? 2 : (p.z < b.Min(2) ? 1 : 0);
    return n;
}

bool BoundsEqual(const SBounds& a, const SBounds& b)
{
    for (int32_t i = 0; i < 6; ++i)
        if (a.v[i] != b.v[i])
            return false;
    return true;
}

bool IsNear(const CVertex& a, const CVertex& b, float fTolerance)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    // Compares squares to avoid a root; a distance equal to the tolerance is not near.
    return dx * dx + dy * dy + dz * dz < fTolerance * fTolerance;
}

bool ClipPolygonToBox(const CPolygone& polygon, const CPlane* pPlanes)
{
    std::vector<CVertex> work;
    for (const CVertex& v : polygon.m_Vertices)
    {
        CVertex c = v;
        c.aColour[0] = c.aColour[1] = c.aColour[2] = 0;
        work.push_back(c);
    }
    return ClipToPlanes(std::move(work), pPlanes);
}

// Finds where the polygon's edges cross the split and tells whether that cut lies outside the
// node's box along another axis. True asks Sides for exact clipping; false makes it use both
// children.
bool NeedsClipping(const CPolygone& polygon, int32_t nAxis, const CPlane& split, const SBounds& bounds)
{
    const std::vector<CVertex>& v = polygon.m_Vertices;
    if (v.size() < 3)
        return false;
    // For a triangle these are its three edges.
    const CVertex* edges[3][2] = {{&v.back(), &v[0]}, {&v[0], &v[1]}, {&v[1], &v[2]}};
    CVertex points[2];
    int32_t codes[2] = {};
    int32_t nFound = 0;
    for (const auto& e : edges)
    {
        const CVertex& p = *e[0];
        const CVertex& q = *e[1];
        const float dq = q[nAxis] - p[nAxis];
        if (dq == 0.0f)
            continue;
        // With the split at 10 and an edge from 4 to 16, t is 6 / 12 = 0.5. Crossings at an edge's
        // end are skipped, so a cut through a vertex yields fewer than two points and the answer
        // false.
        const float t = -split.Distance(p) / (split.n[nAxis] * dq);
        if (!(t > 0.0f && t < 1.0f))
            continue;
        CVertex c;
        c.x = p.x + (q.x - p.x) * t;
        c.y = p.y + (q.y - p.y) * t;
        c.z = p.z + (q.z - p.z) * t;
        points[nFound] = c;
        codes[nFound] = BoxOutCode(c, bounds);
        if (++nFound < 2)
            continue;
        for (int32_t b = 0; b < 3; ++b)
        {
            if (b == nAxis)
                continue;
            const int32_t nAbove = 32 >> (b * 2);
            const int32_t nBelow = 16 >> (b * 2);
            const int32_t m0 = codes[0] & (nAbove | nBelow);
            const int32_t m1 = codes[1] & (nAbove | nBelow);
            // Both points beyond the same face: the whole cut is outside the box.
            if (m0 && m0 == m1)
                return true;
            for (int32_t k = 0; k < 2; ++k)
            {
                const int32_t mOut = k == 0 ? m0 : m1;
                const int32_t mIn = k == 0 ? m1 : m0;
                const CVertex& in = points[1 - k];
                if (!mOut || mIn)
                    continue;
                // One point beyond a face and the other exactly on it: the cut only touches the
                // box.
                if ((in[b] == bounds.Max(b) && (mOut & nAbove)) || (in[b] == bounds.Min(b) && (mOut & nBelow)))
                    return true;
            }
        }
        return false;
    }
    return false;
}

// Tries each distinct polygon minimum and maximum as a cut. best is written only when a cut is
// accepted. Every candidate tests every record, so the cost grows with the square of the count.
bool FindBestSplit(const SortedList& records, int32_t nAxis, const SBounds& bounds, SSplitChoice& best)
{
    const int32_t n = int32_t(records.size());
    std::vector<double> candidates;
    candidates.reserve(records.size() * 2);
    for (const SortedPolygonHandler& r : records)
    {
        candidates.push_back(r.fMin);
        candidates.push_back(r.fMax);
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    const int32_t k = n <= 200 ? 5 : (n <= 400 ? 6 : (n <= 600 ? 8 : 12));
    bool bFound = false;
    for (double x : candidates)
    {
        // A cut on the box's face would leave one half without thickness.
        if (!(x > bounds.Min(nAxis) && x < bounds.Max(nAxis)))
            continue;
        int32_t l = 0, u = 0;
        for (const SortedPolygonHandler& r : records)
        {
            const int32_t nSides = Sides(r, nAxis, x, bounds);
            // A polygon on both sides counts twice, so l + u can exceed n.
            l += nSides & 1;
            u += (nSides >> 1) & 1;
        }
        if (l <= 0 || u <= 0 || l >= n || u >= n)
            continue;
        // Favours few shared polygons and even halves, and weighs more once a side has 16 or more.
        // With n = 100, 60 and 50 cost 110 * 5 + 2 * 10 = 570; with n = 18, 10 and 9 cost 19 + 1 =
        // 20.
        const int32_t nCost =
            (l >= 16 || u >= 16) ? (l + u) * k + 2 * std::abs(l - u) : (l + u) + std::abs(l - u);
        // Above 254 polygons, both sides need at least 16. Candidates ascend, so a tie keeps the
        // lowest cut.
        if ((!bFound || nCost < best.nCost) && (n <= 254 || (l >= 16 && u >= 16)))
        {
            best.x = x;
            best.l = l;
            best.u = u;
            best.nCost = nCost;
            bFound = true;
        }
    }
    return bFound;
}

std::unique_ptr<COctreeNode> BuildSplitTree(SortedList lists[3], const SBounds& bounds, int32_t nCellLimit,
                                            int32_t nClusterLimit)
{
    STreeBuild build;
    build.nCellLimit = nCellLimit;
    std::unique_ptr<COctreeNode> pRoot = Build(lists, bounds, nClusterLimit, build);
    // Runs once the tree is complete and follows only lower and upper children, so clusters get no
    // parent here.
    LinkParents(*pRoot);
    return pRoot;
}

void LinkParents(COctreeNode& node)
{
    for (COctreeNode* pChild : {node.m_pLower.get(), node.m_pUpper.get()})
    {
        if (!pChild)
            continue;
        pChild->m_pParent = &node;
        LinkParents(*pChild);
    }
}

int32_t CountCells(const COctreeNode& node)
{
    if (node.IsCell())
        return 1;
    return (node.m_pLower ? CountCells(*node.m_pLower) : 0) + (node.m_pUpper ? CountCells(*node.m_pUpper) : 0);
}

int32_t CountNodes(const COctreeNode& node)
{
    if (node.IsCell())
        return 1;
    return 1 + (node.m_pLower ? CountNodes(*node.m_pLower) : 0) + (node.m_pUpper ? CountNodes(*node.m_pUpper) : 0);
}

int32_t CountSplitNodes(const COctreeNode& node)
{
    return CountNodes(node) - CountCells(node);
}

namespace
{
// Walks down to whatever lies across one face of the owner's box. Even faces are minimums and odd
// ones maximums. The result is null at the edge of the world, a target, or a small tree when
// several nodes share the face.
std::unique_ptr<SFaceLink> FindFrom(const SBounds& owner, const COctreeNode* pNode, int32_t nFace, bool bCluster)
{
    const int32_t a = nFace / 2;
    const float c = owner.v[nFace];
    while (pNode && !pNode->IsCell() && !(bCluster && pNode->m_pCluster))
    {
        const float s = pNode->m_fSplit;
        if (pNode->m_nAxis == a)
        {
            if (s < c)
                return FindFrom(owner, Upper(*pNode), nFace, bCluster);
            if (s > c)
                return FindFrom(owner, pNode->m_pLower.get(), nFace, bCluster);
            // The split plane is the face itself, so the neighbour is beyond it: above for a
            // maximum face, below for a minimum one. Exact comparison works because the node's
            // split and the box sides come from the same value converted to float.
            pNode = (nFace & 1) ? Upper(*pNode) : pNode->m_pLower.get();
            continue;
        }
        const int32_t b = pNode->m_nAxis;
        if (s >= owner.Max(b))
        {
            pNode = pNode->m_pLower.get();
            continue;
        }
        if (s <= owner.Min(b))
        {
            pNode = Upper(*pNode);
            continue;
        }
        // The owner spans this split, so both sides border it. An owner from 0 to 8 in y meeting a
        // split at y = 5 gets a link node with one branch for each part.
        auto pLink = std::make_unique<SFaceLink>();
        pLink->nAxis = b;
        pLink->fSplit = s;
        pLink->pUpper = FindFrom(owner, Upper(*pNode), nFace, bCluster);
        pLink->pLower = FindFrom(owner, pNode->m_pLower.get(), nFace, bCluster);
        return pLink;
    }
    // Ending at the owner's own box means nothing lies beyond the face.
    if (!pNode || BoundsEqual(pNode->m_Bounds, owner))
        return nullptr;
    auto pLink = std::make_unique<SFaceLink>();
    pLink->pTarget = pNode;
    return pLink;
}
} // namespace

std::unique_ptr<SFaceLink> FindFaceLink(const SBounds& owner, const COctreeNode& root, int32_t nFace,
                                        bool bClusterLevel)
{
    return FindFrom(owner, &root, nFace, bClusterLevel);
}

// Root must be the whole tree, as every search starts there; node is the part being linked.
void LinkCellNeighbours(const COctreeNode& root, COctreeNode& node)
{
    if (node.IsCell())
    {
        for (int32_t f = 0; f < 6; ++f)
            node.m_apLinks[f] = FindFaceLink(node.m_Bounds, root, f, false);
        return;
    }
    if (node.m_pCluster)
        for (int32_t f = 0; f < 6; ++f)
            node.m_pCluster->m_apLinks[f] = FindFaceLink(node.m_Bounds, root, f, true);
    if (node.m_pLower)
        LinkCellNeighbours(root, *node.m_pLower);
    if (node.m_pUpper)
        LinkCellNeighbours(root, *node.m_pUpper);
}
