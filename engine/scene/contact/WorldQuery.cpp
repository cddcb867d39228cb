// [SECTION] result record and bookkeeping
// [SECTION] dynamic and mobile instances
// [SECTION] ground
// [SECTION] segment

#include "engine/scene/contact/WorldQuery.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/contact/WorldQuery_local.h"
#include "engine/scene/world/KelvarWorld.h"

// Answers ground and segment queries against the world, leaving the outcome in one shared record.
// A query first walks the polygons cell by cell, noting each cell it enters. Instances referenced
// by those cells are tested next, then the gathered dynamic instances and, when m_bMobileTests is
// set, the mobile list. The polygon walk must come first because the instance pass reads the
// visited cells it leaves behind. A new query overwrites the record, so callers copy what they
// need before starting another.
SWorldQueryResult WorldQueryResult;
// Working state shared by the queries. A polygon counts as handled when its stamp equals the
// current one, so raising the counter at the start of a query makes old marks stale without
// clearing them.
SWorldQueryState g_worldQueries;

// ---------------------------------------------------------------------------------------------
// [SECTION] result record and bookkeeping
// ---------------------------------------------------------------------------------------------

void InitWorldQueries(int32_t nCellListCapacity)
{
    // A capacity of zero or less still gives one entry, so BeginVisitedCells does not take the
    // list for uninitialised and replace it with the default size.
    g_worldQueries.m_anVisitedCells.assign(static_cast<size_t>(std::max(nCellListCapacity, 1)), 0);
    ResetWorldQueries();
}

// Leaves the mobile list, m_bMobileTests and the stamp counters as they are. Polygons keep marks
// from earlier queries, and a counter restarted from zero could match them again.
void ResetWorldQueries()
{
    SWorldQueryResult& r = WorldQueryResult;
    r.m_nPassCounter = -1;
    r.m_nHitState = 0;
    r.m_fHitDistance = 0;
    r.m_nHitCell = -1;
    r.m_nHitPolygon = 0;
    r.m_nHitInstance = 0;
    r.m_nHitPart = 0;
    r.m_vPushOut = SVec3();
    r.m_vHitPlane[0] = 0;
    r.m_vHitPlane[1] = 1;
    r.m_vHitPlane[2] = 0;
    r.m_vHitPlane[3] = 0;
    g_worldQueries.m_nVisitedCount = 0;
    ClearDynamicInstances();
}

void BeginVisitedCells()
{
    // Lets a query run before InitWorldQueries by giving the list its default size on first use.
    if (g_worldQueries.m_anVisitedCells.empty())
        g_worldQueries.m_anVisitedCells.assign(WORLD_QUERY_DEFAULT_CELL_LIST, 0);
    g_worldQueries.m_nVisitedCount = 0;
}

int32_t GetVisitedCellCount() { return g_worldQueries.m_nVisitedCount; }

int32_t GetVisitedCell(int32_t n)
{
    // Entries past the count can be left over from an earlier query, so the index is checked
    // against the count and not the list size; outside it the answer is -1.
    return n >= 0 && n < g_worldQueries.m_nVisitedCount ? g_worldQueries.m_anVisitedCells[static_cast<size_t>(n)] : -1;
}

uint32_t GetInstanceQueryStamp() { return g_worldQueries.m_nInstanceStamp; }

// The low 16 bits of a reference are the slot: 0x00030012 gives slot 0x12, or 18. The result can
// be null for a slot beyond the capacity or an empty one, so callers test it.
CKelvarInstance* CKelvarWorld::InstanceOfReference(uint32_t nReference) const
{
    const uint32_t nSlot = nReference & 0xFFFFu;
    if (nSlot >= static_cast<uint32_t>(m_nInstanceCapacity))
        return nullptr;
    return m_apInstances[nSlot];
}

// Looks the instance up again by the low 20 bits of its id and requires a floor zone.
// UnlinkPlacedInstance sets that zone to -1, which makes the mobile loops pass over the instance.
bool MobileEntryLinked(const CKelvarWorld& world, const CKelvarInstance* pInstance)
{
    const CKelvarInstance* pEntry = world.GetInstance(pInstance->m_nId & 0xFFFFF);
    return pEntry && pEntry->m_nFloorZone != -1;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] dynamic and mobile instances
// ---------------------------------------------------------------------------------------------

void ClearDynamicInstances() { g_worldQueries.m_nDynamicCount = 0; }

bool AddDynamicInstance(CKelvarInstance* pInstance)
{
    // The list stops one short of WORLD_QUERY_DYNAMIC_CAPACITY. False means either a null instance
    // or a full list.
    if (!pInstance || g_worldQueries.m_nDynamicCount >= WORLD_QUERY_DYNAMIC_CAPACITY - 1)
        return false;
    g_worldQueries.m_apDynamic[g_worldQueries.m_nDynamicCount++] = pInstance;
    return true;
}

// Rebuilds the list from the active list. It holds plain pointers that later queries call through,
// so gather again or clear it before a listed instance is destroyed.
void GatherDynamicInstances(const CKelvarWorld& world)
{
    ClearDynamicInstances();
    for (CKelvarInstance* pInstance = world.m_pActiveList; pInstance; pInstance = pInstance->m_pNextActive)
    {
        // The add comes last in the condition, so it runs just for skinned instances with the
        // dynamic flag, and its failure on a full list ends the gathering.
        if (pInstance->GetKind() == e_InstanceKind_Skinned && (pInstance->m_nFlags & e_InstanceFlag_Dynamic) &&
            !AddDynamicInstance(pInstance))
            break;
    }
}

int32_t GetDynamicInstanceCount() { return g_worldQueries.m_nDynamicCount; }

// Decides whether an instance belongs in the mobile list: one node with the collision flag is
// enough. No mesh, or a mesh without a CPU copy, gives false.
bool HasCollisionNodes(const CMorvaInstance* pInstance)
{
    if (!pInstance || pInstance->m_nMesh == -1)
        return false;
    const CpuMeshHandle h = MeshGetCpuMesh(pInstance->m_nMesh);
    if (h == -1)
        return false;
    const uint32_t nNodes = CpuMeshGetNodeCount(h);
    for (uint32_t i = 0; i < nNodes; ++i)
        if (CpuMeshGetNodeFlags(h, static_cast<int32_t>(i)) & e_CpuNodeCollision)
            return true;
    return false;
}

// Replaces the list and fixes its capacity; a negative capacity becomes 0 and a null array leaves
// the list empty. Duplicates in the array are not filtered here.
void InitMobileInstances(int32_t nCapacity, CMorvaInstance* const* ppInstances, int32_t nCount)
{
    g_worldQueries.m_nMobileCapacity = std::max(nCapacity, 0);
    g_worldQueries.m_apMobile.clear();
    g_worldQueries.m_apMobile.reserve(static_cast<size_t>(g_worldQueries.m_nMobileCapacity));
    for (int32_t i = 0; i < nCount && ppInstances; ++i)
    {
        // Checked before the node test, so a full list ends the loop even if the remaining
        // instances have no collision nodes.
        if (static_cast<int32_t>(g_worldQueries.m_apMobile.size()) >= g_worldQueries.m_nMobileCapacity)
        {
            LogPrintf("InitMobileInstances: list full at %d instances\n", g_worldQueries.m_nMobileCapacity);
            break;
        }
        if (HasCollisionNodes(ppInstances[i]))
            g_worldQueries.m_apMobile.push_back(ppInstances[i]);
    }
}

void FreeMobileInstances()
{
    g_worldQueries.m_apMobile.clear();
    g_worldQueries.m_apMobile.shrink_to_fit();
    // With a capacity of 0, AddMobileInstance refuses everything until InitMobileInstances runs
    // again.
    g_worldQueries.m_nMobileCapacity = 0;
}

int32_t GetMobileInstanceCount() { return static_cast<int32_t>(g_worldQueries.m_apMobile.size()); }

CMorvaInstance* GetMobileInstance(int32_t n)
{
    return n >= 0 && n < GetMobileInstanceCount() ? g_worldQueries.m_apMobile[static_cast<size_t>(n)] : nullptr;
}

// Removes each occurrence and keeps the order of the rest. The comparison is on base pointers, so
// an instance of another kind can be passed and simply matches nothing.
void ForgetMobileInstance(const CKelvarInstance* pInstance)
{
    std::vector<CMorvaInstance*>& aList = g_worldQueries.m_apMobile;
    aList.erase(std::remove_if(aList.begin(), aList.end(),
                               [pInstance](const CMorvaInstance* p) {
                                   return static_cast<const CKelvarInstance*>(p) == pInstance;
                               }),
                aList.end());
}

// True means the instance is in the list afterwards, so a duplicate that is not added again also
// returns true. A full list or an instance without collision nodes gives false.
bool CKelvarWorld::AddMobileInstance(CMorvaInstance* pInstance, bool bRefuseDuplicates)
{
    std::vector<CMorvaInstance*>& aList = g_worldQueries.m_apMobile;
    if (static_cast<int32_t>(aList.size()) >= g_worldQueries.m_nMobileCapacity || !HasCollisionNodes(pInstance))
        return false;
    if (bRefuseDuplicates && std::find(aList.begin(), aList.end(), pInstance) != aList.end())
        return true;
    aList.push_back(pInstance);
    return true;
}

// Removes the first occurrence by moving the last entry into its place: taking B from A, B, C, D
// leaves A, D, C. The order changes, so do not call it while looping over the list.
bool CKelvarWorld::RemoveMobileInstance(CMorvaInstance* pInstance)
{
    std::vector<CMorvaInstance*>& aList = g_worldQueries.m_apMobile;
    const auto it = std::find(aList.begin(), aList.end(), pInstance);
    if (it == aList.end())
        return false;
    *it = aList.back();
    aList.pop_back();
    return true;
}

// Unlinks first, so moving an instance does not leave it linked twice. The return value concerns
// the mobile list alone: after false for a non-null instance, LinkInstance has still been called.
bool CKelvarWorld::LinkPlacedInstance(CMorvaInstance* pInstance, const SVec3* pPoint)
{
    if (!pInstance)
        return false;
    UnlinkPlacedInstance(pInstance);
    LinkInstance(pInstance, pPoint);
    return AddMobileInstance(pInstance, true);
}

void CKelvarWorld::UnlinkPlacedInstance(CMorvaInstance* pInstance)
{
    if (!pInstance)
        return;
    RemoveMobileInstance(pInstance);
    // Sector -1 marks an instance that is not linked, so a repeated call ends here. The mobile
    // list entry is removed before this test and goes either way.
    if (pInstance->m_nSector == -1)
        return;
    UnlinkInstance(pInstance);
    pInstance->m_pNextInSector = nullptr;
    // The links are reset after UnlinkInstance, which still sees the old sector. The floor zone of
    // -1 is what MobileEntryLinked checks.
    pInstance->m_nFloorZone = -1;
    pInstance->m_nSector = -1;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] ground
// ---------------------------------------------------------------------------------------------

namespace
{
void SetHitPlane(const WorldPolygon& polygon)
{
    WorldQueryResult.m_vHitPlane[0] = polygon.m_vNormal.x;
    WorldQueryResult.m_vHitPlane[1] = polygon.m_vNormal.y;
    WorldQueryResult.m_vHitPlane[2] = polygon.m_vNormal.z;
    WorldQueryResult.m_vHitPlane[3] = polygon.m_fD;
}
} // namespace

// Finds the nearest upward-facing polygon below the point by walking down through the cells, and
// stops at the first cell that yields one. If none does, the distance stays 0 and the ground
// height stays at the point's own y.
void CKelvarWorld::DropToFloor(const SVec3& point, int32_t nStartCell)
{
    SWorldQueryResult& r = WorldQueryResult;
    r.m_fHitDistance = 0;
    r.m_fGroundHeight = point.y;
    r.m_nHitPolygon = -1;
    const uint32_t nStamp = ++g_worldQueries.m_nPolygonStamp;
    BeginVisitedCells();
    int32_t nCell = ValidStartCell(nStartCell, point);
    const SVec3 p = point; // a copy the stamps written below cannot alias
    const float fMargin = AbovePointMargin(p);

    // one cell down per step; a world whose y-min links loop still ends
    for (int32_t nStep = 0; nStep <= GetCellCount(); ++nStep)
    {
        AddVisitedCell(nCell);
        const CKelvarCell& cell = GetCell(nCell);
        // h is the greatest drop accepted so far. It starts at the cell's bottom and shrinks to
        // each floor found: from y = 100 in a cell with its bottom at 40 it is 60, and a level
        // floor at 70 makes it 30.
        float h = point.y - cell.m_afBox[2];
        bool bFound = false;
        // beside the point seen from above: not under it in any cell (no stamp needed)
        const auto beside = [p, fMargin](const auto& fMinX, const auto&, const auto& fMinZ, const auto& fMaxX,
                                         const auto&, const auto& fMaxZ) {
            return BesideFromAbove(fMinX, fMinZ, fMaxX, fMaxZ, p, fMargin);
        };
        ForEachCellPolygonNear(cell, beside, [&](int32_t i) {
            const int32_t nPolygon = cell.m_pPolygons[i];
            WorldPolygon& polygon = GetPolygon(nPolygon);
            if (polygon.m_nQueryStamp == nStamp)
                return;
            const float ny = polygon.m_vNormal.y;
            const float s = polygon.Distance(p);
            // Walls, ceilings and planes the point is on or below cannot be ground, whichever cell
            // lists them, so they are stamped at once. The lower limit on ny also keeps the
            // divisions by ny below away from zero.
            if (ny <= 0.00001f || s <= 0.0f)
            {
                polygon.m_nQueryStamp = nStamp;
                return;
            }
            // Compares distances along the normal, so h is scaled by ny. Returning without a stamp
            // matters: a floor below this cell's bottom may be listed again in the next cell and
            // must be tested there.
            if (s > ny * h + 0.1f)
                return; // a lower cell may still take it
            // Stamped before the outline test, since its answer is the same in each cell that
            // lists the polygon.
            polygon.m_nQueryStamp = nStamp;
            if (!PointOverPolygon(polygon, p))
                return;
            r.m_nHitCell = nCell;
            r.m_nHitState = e_WorldHit_Polygon;
            r.m_nHitPolygon = nPolygon;
            // Turns the distance along the normal into a vertical drop: s = 24 with ny = 0.8 gives
            // 30. Here m_fHitDistance is a length, while TraceSegmentFront stores a fraction of
            // the segment.
            r.m_fHitDistance = s / ny;
            r.m_fGroundHeight = p.y - s / ny;
            r.m_vSegmentStart = p;
            r.m_vSegmentDirection = SVec3(0, -1, 0);
            SetHitPlane(polygon);
            h = s / ny;
            bFound = true;
        });
        if (bFound)
            return;
        nCell = cell.FollowFace(e_Face_YMin, point);
        if (nCell == WORLD_NO_CELL)
            break;
    }
    r.m_nHitCell = -1;
    r.m_nHitState = e_WorldHit_Incomplete;
}

// Needs the visited cells of the DropToFloor just made. An instance referenced by several of them
// is called once per reference, under the same instance stamp.
void CKelvarWorld::InstancePassGround(const SVec3& point)
{
    ++g_worldQueries.m_nInstanceStamp;
    for (int32_t v = 0; v < g_worldQueries.m_nVisitedCount; ++v)
    {
        const CKelvarCell& cell = GetCell(g_worldQueries.m_anVisitedCells[static_cast<size_t>(v)]);
        for (uint32_t nReference : cell.m_aInstanceRefs)
            if (CKelvarInstance* pInstance = InstanceOfReference(nReference))
                pInstance->FindGround(point, nReference);
    }
    // Dynamic instances are tested whichever cells were visited.
    for (int32_t i = 0; i < g_worldQueries.m_nDynamicCount; ++i)
        g_worldQueries.m_apDynamic[i]->FindGround(point, OpenIdArgument(g_worldQueries.m_apDynamic[i]->m_nId));
}

void CKelvarWorld::FindGroundHeight(const SVec3& point, int32_t nStartCell)
{
    SWorldQueryResult& r = WorldQueryResult;
    r.m_nHitState = e_WorldHit_Incomplete;
    DropToFloor(point, nStartCell);
    InstancePassGround(point);
    if (r.m_bMobileTests)
    {
        for (CMorvaInstance* pInstance : g_worldQueries.m_apMobile)
        {
            if (pInstance->m_nFlags & e_InstanceFlag_NoCollision)
                continue;
            // Bounds are brought up to date before the centre and radius are read, or the
            // rejection below could use an old position.
            pInstance->UpdateBounds();
            const float dx = point.x - pInstance->m_vBoundsCentre.x;
            const float dz = point.z - pInstance->m_vBoundsCentre.z;
            // The query runs straight down, so height is ignored and the bounds act as an upright
            // cylinder. With radius 5, offsets 3 and 4 give 25 and pass; 4 and 4 give 32 and are
            // skipped.
            if (dx * dx + dz * dz > pInstance->m_fBoundsRadius * pInstance->m_fBoundsRadius)
                continue;
            if (!MobileEntryLinked(*this, pInstance))
                continue;
            pInstance->FindGround(point, OpenIdArgument(pInstance->m_nId));
        }
    }
    // Derived again from the distance, so a distance written by an instance also reaches the
    // height: 30 below y = 100 gives 70.
    r.m_fGroundHeight = point.y - r.m_fHitDistance;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] segment
// ---------------------------------------------------------------------------------------------

bool RayCrossesPolygon(const CKelvarWorld& world, const WorldPolygon& polygon, const SVec3& start, const SVec3& dir)
{
    if (polygon.m_nVertexCount == 0)
        return true;
    // Starting from the last vertex makes the closing edge the first one tested.
    SVec3 u = world.GetVertex(polygon.m_pVertices[polygon.m_nVertexCount - 1]) - start;
    for (int32_t i = 0; i < polygon.m_nVertexCount; ++i)
    {
        const SVec3 v = world.GetVertex(polygon.m_pVertices[i]) - start;
        // Each edge spans a plane with the start, and the direction must not lie on its positive
        // side. Zero passes, so a line through a shared edge is not lost between neighbours. Just
        // one winding passes, and position along the line is left to the caller's parameter t.
        if (Dot(Cross(u, v), dir) > 0.0f)
            return false;
        u = v;
    }
    return true;
}

// Picks the faces a segment can leave through, at most one per axis: 2a is the minimum face and 2a
// + 1 the maximum. From inside the box, direction (3, 0, -2) gives faces 1 and 4. A zero-length
// segment gives none.
SExitFaces CandidateFaces(const CKelvarCell& cell, const SVec3& s, const SVec3& d)
{
    SExitFaces faces;
    for (int a = 0; a < 3; ++a)
    {
        if (d[a] < 0.0f && s[a] >= cell.m_afBox[2 * a])
            faces.m_anFaces[faces.m_nCount++] = 2 * a;
        else if (d[a] > 0.0f && s[a] <= cell.m_afBox[2 * a + 1])
            faces.m_anFaces[faces.m_nCount++] = 2 * a + 1;
    }
    return faces;
}

// Finds the nearest exit as a fraction of the segment. With x max 10, z min 0, a start at x 4, z 6
// and direction 3, -2, the planes lie at t = 2 and t = 3, so face 1 at 2 wins. When false is
// returned, the outputs are untouched.
bool CellExit(const CKelvarCell& cell, const SExitFaces& faces, const SVec3& s, const SVec3& d, int* pFace, float* pT)
{
    bool bAny = false;
    for (int i = 0; i < faces.m_nCount; ++i)
    {
        const int nFace = faces.m_anFaces[i];
        const int a = nFace / 2;
        const float fPlane = cell.m_afBox[nFace];
        // Skips a plane the start is already beyond, which would give a negative t.
        if ((nFace & 1) ? s[a] > fPlane : s[a] < fPlane)
            continue;
        const float t = (fPlane - s[a]) / d[a];
        if (!bAny || t < *pT)
        {
            *pT = t;
            *pFace = nFace;
            bAny = true;
        }
    }
    return bAny;
}

// Enters the first cell and fixes the candidate faces for the whole walk, as the direction does
// not change. The cell is recorded even when false is returned, so an instance pass still covers
// it.
bool SSegmentWalk::Begin(int32_t nStartCell)
{
    BeginVisitedCells();
    m_nCell = SWorldQueryAccess::ValidStartCell(m_World, nStartCell, m_vStart);
    AddVisitedCell(m_nCell);
    m_Faces = CandidateFaces(m_World.GetCell(m_nCell), m_vStart, m_vDir);
    return m_Faces.m_nCount != 0 &&
           CellExit(m_World.GetCell(m_nCell), m_Faces, m_vStart, m_vDir, &m_nExitFace, &m_fExit);
}

// Call after Begin has returned true, as it continues from the stored exit face and fraction.
// Fractions are measured from the segment's start in each cell, so they can be compared between
// cells.
bool SSegmentWalk::Next()
{
    const int32_t nNext = m_World.GetCell(m_nCell).FollowFace(m_nExitFace, m_vStart + m_vDir * m_fExit);
    if (nNext == WORLD_NO_CELL)
        return false;
    m_nCell = nNext;
    AddVisitedCell(m_nCell);
    CellExit(m_World.GetCell(m_nCell), m_Faces, m_vStart, m_vDir, &m_nExitFace, &m_fExit);
    return true;
}

// Finds the first polygon the segment enters from its front. On a hit m_fHitDistance is a fraction
// of the segment, not a length. A segment with no way out of its first cell, such as one of zero
// length, ends as incomplete.
void CKelvarWorld::TraceSegmentFront(const SVec3& start, const SVec3& end, int32_t nStartCell)
{
    SWorldQueryResult& r = WorldQueryResult;
    const uint32_t nStamp = ++g_worldQueries.m_nPolygonStamp;
    const SVec3 d = end - start;
    r.m_nHitPolygon = 0;
    SSegmentWalk walk(*this, start, d);
    if (!walk.Begin(nStartCell))
    {
        r.m_nHitCell = -1;
        r.m_nHitState = e_WorldHit_Incomplete;
        return;
    }

    // each cell is entered once along a segment; the bound ends walks through looping links
    for (int32_t nStep = 0; nStep <= GetCellCount(); ++nStep)
    {
        const CKelvarCell& cell = GetCell(walk.m_nCell);
        float fBestDen = 1.0f; // denominator of the best parameter (1 for a cell exit)
        float fBest = walk.m_fExit;
        bool bHit = false;
        for (int32_t i = 0; i < cell.m_nPolygonCount; ++i)
        {
            const int32_t nPolygon = cell.m_pPolygons[i];
            WorldPolygon& polygon = GetPolygon(nPolygon);
            if (polygon.m_nQueryStamp == nStamp)
                continue;
            // Kept so that a polygon turned down for distance can be offered again by a later
            // cell.
            const uint32_t nPreviousStamp = polygon.m_nQueryStamp;
            polygon.m_nQueryStamp = nStamp;
            const float b = -polygon.Distance(start);
            const float w = Dot(polygon.m_vNormal, d);
            // What passes has w < b <= 0, so w is not zero and t lies from 0 up to but not
            // including 1. A start 4 in front with w = -10 gives b = -4 and t = 0.4; with w = -3
            // the segment stops short.
            if (b > 0.0f || w > 0.0f || b <= w)
                continue; // behind, leaving through the back, or ending before the plane
            const float t = b / w;
            // beyond the best so far (with a small tolerance): a later cell may take it up
            if (t > fBest + 0.1f / std::fabs(fBestDen * w))
            {
                polygon.m_nQueryStamp = nPreviousStamp;
                continue;
            }
            if (!RayCrossesPolygon(*this, polygon, start, d))
                continue;
            fBestDen = w;
            fBest = t;
            r.m_nHitPolygon = nPolygon;
            bHit = true;
        }
        if (bHit)
        {
            const WorldPolygon& polygon = GetPolygon(r.m_nHitPolygon);
            r.m_nHitCell = walk.m_nCell;
            r.m_nHitState = e_WorldHit_Polygon;
            r.m_fHitDistance = fBest;
            SetHitPlane(polygon);
            r.m_vSegmentStart = start;
            r.m_vSegmentDirection = d;
            return;
        }
        // Without a hit fBest is still the cell exit, and an exit beyond 1 means the segment ends
        // inside this cell.
        if (fBest > 1.0f)
        {
            r.m_nHitState = e_WorldHit_None;
            return;
        }
        if (!walk.Next())
            break;
    }
    r.m_nHitCell = -1;
    r.m_nHitState = e_WorldHit_None;
}

// Runs after the trace and uses its visited cells. The walk stops at the cell with the hit, so
// instances referenced just from cells farther on are not tested.
void CKelvarWorld::InstancePassSegment(const SVec3& start, const SVec3& end)
{
    ++g_worldQueries.m_nInstanceStamp;
    for (int32_t v = 0; v < g_worldQueries.m_nVisitedCount; ++v)
    {
        const CKelvarCell& cell = GetCell(g_worldQueries.m_anVisitedCells[static_cast<size_t>(v)]);
        for (uint32_t nReference : cell.m_aInstanceRefs)
            if (CKelvarInstance* pInstance = InstanceOfReference(nReference))
                pInstance->CollideSegment(start, end, nReference);
    }
    for (int32_t i = 0; i < g_worldQueries.m_nDynamicCount; ++i)
        g_worldQueries.m_apDynamic[i]->CollideSegment(start, end, OpenIdArgument(g_worldQueries.m_apDynamic[i]->m_nId));
}

namespace
{
// Parameter at which the segment enters the sphere: 0 when it starts inside; false when it never does.
bool SegmentEntersSphere(const SVec3& s, const SVec3& d, const SVec3& c, float fRadius, float* pT)
{
    const SVec3 m = s - c;
    // Constant term of the quadratic for the distance to the centre equalling the radius; zero or
    // less means the start is in or on the sphere.
    const float fC = Dot(m, m) - fRadius * fRadius;
    if (fC <= 0.0f)
    {
        *pT = 0.0f;
        return true;
    }
    const float fA = Dot(d, d);
    const float fB = 2.0f * Dot(d, m);
    const float fDisc = fB * fB - 4.0f * fA * fC;
    // Rejects a segment of no length before the divisions, and a line that misses the sphere.
    if (fA <= 0.0f || fDisc < 0.0f)
        return false;
    const float fRoot = std::sqrt(fDisc);
    // The smaller root is the entry. Start 0, direction 20 along x, centre at 10 and radius 2 give
    // fA = 400, fB = -400, fC = 96, a root of 80, and so 0.4 and 0.6: entry at x = 8.
    const float t1 = (-fB - fRoot) / (2.0f * fA);
    const float t2 = (-fB + fRoot) / (2.0f * fA);
    // With the start outside, both roots have the same sign, so negative ones put the sphere
    // behind the start.
    if (t1 < 0.0f && t2 < 0.0f)
        return false;
    *pT = t1;
    return true;
}
} // namespace

// Polygons first, then instances of the visited cells and dynamic ones, then mobile instances
// whose bounding sphere the segment enters between 0 and 1.
void CKelvarWorld::QuerySegment(const SVec3& start, const SVec3& end, int32_t nStartCell)
{
    TraceSegmentFront(start, end, nStartCell);
    InstancePassSegment(start, end);
    if (!WorldQueryResult.m_bMobileTests)
        return;
    const SVec3 d = end - start;
    for (CMorvaInstance* pInstance : g_worldQueries.m_apMobile)
    {
        if (pInstance->m_nFlags & e_InstanceFlag_NoCollision)
            continue;
        pInstance->UpdateBounds();
        float t = 0.0f;
        if (!SegmentEntersSphere(start, d, pInstance->m_vBoundsCentre, pInstance->m_fBoundsRadius, &t) || t < 0.0f ||
            t > 1.0f)
            continue;
        if (!MobileEntryLinked(*this, pInstance))
            continue;
        pInstance->CollideSegment(start, end, OpenIdArgument(pInstance->m_nId));
    }
}

// Runs a full query and so overwrites WorldQueryResult. No world, or an incomplete query, counts
// as clear. Polygons block from their front alone, so swapping the two ends can change the answer.
bool IsWorldSegmentClear(const float* pStart3, const float* pEnd3)
{
    if (!g_pKelvarWorld)
        return true;
    g_pKelvarWorld->QuerySegment(SVec3{pStart3[0], pStart3[1], pStart3[2]}, SVec3{pEnd3[0], pEnd3[1], pEnd3[2]});
    return WorldQueryResult.m_nHitState != e_WorldHit_Polygon && WorldQueryResult.m_nHitState != e_WorldHit_Instance;
}
