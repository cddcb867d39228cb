// The editor grid's drawing and builds: the collision world and the navigation of the placed models, the
// reachable-item index, and the navigation file.
#include "game/levels/editor/EditorGrid.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshFile.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/DebugDraw.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/collision/CollisionBuild.h"
#include "game/levels/navigation/BuildContext.h"
#include "game/levels/navigation/NavMeshBuilder.h"

#include <recastnavigation/DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kGridLineColour = 0xff0000;
constexpr uint32_t kSelectionColour = 0x00ff00;
constexpr uint32_t kFloorZoneColour = 0xffffff;
constexpr uint32_t kHouseZoneColour = 0xffffff;
constexpr int32_t kMaxItemIds = 256;
constexpr int32_t kMaxItemPositions = 512;

// A block's world transform as the level's block grid places it.
bool IsCollisionNode(uint32_t nFlags)
{
    // A node flagged as collision passes only if it carries none of the sphere, capsule and box
    // flags: collision alone gives true, collision plus box gives false. CountCollisionPolygons
    // applies this to item variants and not to blocks.
    return (nFlags & e_CpuNodeCollision) && !(nFlags & (e_CpuNodeSphere | e_CpuNodeCapsule | e_CpuNodeBox));
}
} // namespace

CEditorGrid::~CEditorGrid() = default;

SVec3 CEditorGrid::GetCellCentre(int32_t nColumn, int32_t nRow) const
{
    // Cells are 2000 wide and the grid is centred on the origin, with columns along x and rows
    // along z. On a side of 4, column 0 gives (0 - 4 + 1) * 1000 = -3000 and column 3 gives 3000.
    return SVec3{float(2 * nColumn - GetSide() + 1) * 1000.0f, 0.0f, float(2 * nRow - GetSide() + 1) * 1000.0f};
}

void CEditorGrid::GetBlockRotation(int32_t nQuarterTurns, float* pRows9)
{
    // The block item's own rows (exact quarter turns).
    CBlock block;
    // A turn count outside 0 to 3 is not wrapped: 4 or -1 gives the unturned rows, the same as 0.
    block.SetRotation(nQuarterTurns >= 0 && nQuarterTurns <= 3 ? nQuarterTurns : 0);
    block.GetWorldRotation(pRows9);
}

// ---- drawing

void CEditorGrid::Draw(bool bShowLines, const SVec3& vEye, float fFrameTime)
{
    // The blocks with a mesh: their conditions, then the editor's draw of each (UpdateBlock); with the
    // lines shown, a selected block outlines its house zones and boxes its items.
    const int32_t nSide = GetSide();
    // The selection list is spread into one flag per cell, so UpdateBlock can look a cell up
    // without searching. The index, column + row * side, must stay the same in both methods.
    m_SelectedCells.assign(size_t(nSide) * size_t(nSide), 0);
    for (const SCell& cell : m_Selection)
        if (IsInside(cell.nColumn, cell.nRow))
            m_SelectedCells[size_t(cell.nColumn) + size_t(cell.nRow) * size_t(nSide)] = 1;
    // UpdateBlock has no parameter for this, so the flag is raised just for the CBlockGrid::Update
    // call and lowered again; a block update run from elsewhere then shows no selection.
    m_bDrawSelection = bShowLines;
    CBlockGrid::Update();
    m_bDrawSelection = false;
    if (m_pNavBuilder)
        m_pNavBuilder->DrawNavigation(m_nNavigationView, vEye, fFrameTime);
    if (!bShowLines)
        return;
    DrawGridLines();
    for (const SCell& cell : m_Selection)
    {
        const SVec3 c = GetCellCentre(cell.nColumn, cell.nRow);
        // The corners go round the cell in the order a, b, d, e, 1000 from the centre on each
        // side: a centre at -3000 spans -4000 to -2000. Height 20 keeps the outline above the grid
        // lines, which lie at 2.
        const SVec3 a{c.x - 1000.0f, 20.0f, c.z - 1000.0f}, b{c.x + 1000.0f, 20.0f, c.z - 1000.0f};
        const SVec3 d{c.x + 1000.0f, 20.0f, c.z + 1000.0f}, e{c.x - 1000.0f, 20.0f, c.z + 1000.0f};
        DrawDebugLine(a, b, kSelectionColour, kSelectionColour, false);
        DrawDebugLine(b, d, kSelectionColour, kSelectionColour, false);
        DrawDebugLine(d, e, kSelectionColour, kSelectionColour, false);
        DrawDebugLine(e, a, kSelectionColour, kSelectionColour, false);
    }
}

void CEditorGrid::UpdateBlock(CBlock& block, int32_t nColumn, int32_t nRow)
{
    const size_t nCell = size_t(nColumn) + size_t(nRow) * size_t(GetSide());
    const bool bSelected = m_bDrawSelection && nCell < m_SelectedCells.size() && m_SelectedCells[nCell] != 0;
    if (auto* pBlock = dynamic_cast<CEditorBlock*>(&block))
        pBlock->DrawEditor(bSelected);
    else
        block.Update();
}

int32_t CEditorGrid::DrawHouseZones(const CEditorItem& item)
{
    // Corner k: bit 0 the sign along axis 0, bit 1 along axis 1, bit 2 along axis 2; the twelve edges.
    static constexpr int32_t kZoneEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                                  {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    int32_t nLines = 0;
    for (int32_t n = 0; n < item.GetZoneCount(); ++n)
    {
        const SOrientedBox box = item.PlaceInWorld(item.GetZone(n)->localBox);
        SVec3 halfAxes[3];
        box.GetHalfAxes(halfAxes);
        SVec3 corners[8];
        // Corner 5, binary 101, takes plus on axis 0, minus on axis 1 and plus on axis 2. Each
        // pair in kZoneEdges differs in a single bit, so it runs along one axis: 1 to 5 differs by
        // 4, which is axis 2.
        for (int32_t k = 0; k < 8; ++k)
            corners[k] = box.vCentre + halfAxes[0] * ((k & 1) ? 1.0f : -1.0f) +
                         halfAxes[1] * ((k & 2) ? 1.0f : -1.0f) + halfAxes[2] * ((k & 4) ? 1.0f : -1.0f);
        for (const auto& edge : kZoneEdges)
            DrawDebugLine(corners[edge[0]], corners[edge[1]], kHouseZoneColour, kHouseZoneColour, false);
        nLines += 12;
    }
    return nLines;
}

void CEditorGrid::DrawGridLines() const
{
    const float fHalf = 1000.0f * float(GetSide());
    // Runs to the side inclusive, since n cells need n + 1 lines to close the border: a side of 4
    // gives lines from -4000 to 4000 in both directions.
    for (int32_t i = 0; i <= GetSide(); ++i)
    {
        const float f = -fHalf + 2000.0f * float(i);
        DrawDebugLine(SVec3{f, 2.0f, -fHalf}, SVec3{f, 2.0f, fHalf}, kGridLineColour, kGridLineColour, false);
        DrawDebugLine(SVec3{-fHalf, 2.0f, f}, SVec3{fHalf, 2.0f, f}, kGridLineColour, kGridLineColour, false);
    }
}

int32_t CEditorGrid::DrawFloorZones(const CKelvarWorld& world, const SVec3& vPoint) const
{
    constexpr float kAbove = 30.0f;
    constexpr int32_t kPoints = 9;
    SVec3 points[kPoints];
    int32_t nPoints = 0;
    // Up to nine probes: the given point, lifted by 30, and the centres of those of its eight
    // neighbour cells that lie in the grid. The point's own cell is left out because the point
    // stands for it.
    points[nPoints++] = SVec3{vPoint.x, vPoint.y + kAbove, vPoint.z};
    const float fHalf = 1000.0f * float(GetSide());
    // floor and not a plain cast, which rounds towards zero: a point just past the low edge must
    // give column -1, not 0.
    const int32_t nColumn = int32_t(std::floor((vPoint.x + fHalf) / kBlockSize));
    const int32_t nRow = int32_t(std::floor((vPoint.z + fHalf) / kBlockSize));
    for (int32_t dr = -1; dr <= 1; ++dr)
        for (int32_t dc = -1; dc <= 1; ++dc)
            if ((dc != 0 || dr != 0) && IsInside(nColumn + dc, nRow + dr))
            {
                const SVec3 c = GetCellCentre(nColumn + dc, nRow + dr);
                points[nPoints++] = SVec3{c.x, kAbove, c.z};
            }
    int32_t zones[kPoints];
    int32_t nZones = 0, nLines = 0;
    for (int32_t p = 0; p < nPoints; ++p)
    {
        const int32_t nZone = world.FindFloorZone(points[p]);
        // A zone met by several probes is drawn once. Each probe adds at most one entry, so nine
        // places are enough for zones.
        if (nZone < 0 || nZone >= world.GetFloorZoneCount() || std::find(zones, zones + nZones, nZone) != zones + nZones)
            continue;
        zones[nZones++] = nZone;
        const FloorZone& zone = world.GetFloorZone(nZone);
        for (int32_t n = zone.m_nFirstPolygon; n <= zone.m_nLastPolygon && n < world.GetPolygonCount(); ++n)
        {
            const WorldPolygon& polygon = world.GetPolygon(n);
            for (int32_t v = 0; v < polygon.m_nVertexCount; ++v)
            {
                const int32_t a = polygon.m_pVertices[v];
                // The modulo closes the outline: with 4 vertices, vertex 3 pairs with vertex 0. An
                // index outside the vertex array drops that edge alone.
                const int32_t b = polygon.m_pVertices[(v + 1) % polygon.m_nVertexCount];
                if (a < 0 || b < 0 || a >= world.GetVertexCount() || b >= world.GetVertexCount())
                    continue;
                DrawDebugLine(world.GetVertex(a), world.GetVertex(b), kFloorZoneColour, kFloorZoneColour, false);
                ++nLines;
            }
        }
    }
    return nLines;
}

// ---- builds

void CEditorGrid::AttachNavigation(CNavMeshManager& manager)
{
    // A second call keeps the first builder and ignores the manager passed. Until the first call
    // BuildNavMesh, LoadNavMesh and SaveNavMesh return false and FillReachableItems returns 0.
    if (!m_pNavBuilder)
        m_pNavBuilder = std::make_unique<CNavMeshBuilder>(manager);
}

int32_t CEditorGrid::CountCollisionPolygons()
{
    // Adds up triangles straight from the meshes without running a collision build; a handle of -1
    // stands for no CPU mesh and counts 0.
    const auto count = [](const CEditorItem& item, bool bVariant) {
        const CpuMeshHandle h = item.m_pMeshInstance && item.m_nMesh >= 0 ? MeshGetCpuMesh(item.m_nMesh) : -1;
        int32_t n = 0;
        if (h >= 0)
            for (int32_t k = 0; k < int32_t(CpuMeshGetNodeCount(h)); ++k)
                if (bVariant ? IsCollisionNode(CpuMeshGetNodeFlags(h, k)) : (CpuMeshGetNodeFlags(h, k) & e_CpuNodeCollision))
                    n += int32_t(CpuMeshGetNodeTriangleCount(h, k));
        return n;
    };
    int32_t nCount = 0;
    for (int32_t nCell = 0; nCell < GetSide() * GetSide(); ++nCell)
    {
        // On a side of 4, cell 6 is column 2, row 1. The result is dereferenced at once, so every
        // cell inside the grid must have a block.
        const CEditorBlock& block = *GetBlock(nCell % GetSide(), nCell / GetSide());
        // A block without a usable mesh is skipped together with its children, so their variants
        // are not counted either.
        if (!block.m_pMeshInstance || block.m_nMesh < 0 || MeshGetCpuMesh(block.m_nMesh) < 0)
            continue;
        nCount += count(block, false);
        // The chosen variants of its direct children that have geometry.
        for (int32_t i = 0; i < block.GetChildCount(); ++i)
        {
            const auto* pGroup = dynamic_cast<const CItemsGroup*>(block.GetChild(i));
            const CEditorItem* pVariant = pGroup && pGroup->m_bSolid ? pGroup->GetSelectedVariant() : nullptr;
            if (pVariant)
                nCount += count(*pVariant, true);
        }
    }
    m_nCollisionPolygons = nCount;
    return nCount;
}

int32_t CEditorGrid::CollectCollisionPolygons(const CEditorItem& item, int32_t nZone, CCollisionBuilder& builder)
{
    // Walks the item tree depth first and returns the polygons added by the item and its
    // descendants. An item that adds none itself is still descended into, while a hidden child
    // cuts off its whole subtree. The hidden flag of the starting item is not tested.
    int32_t nAdded = 0;
    // The item itself: with an engine record, a mesh and geometry.
    if (item.m_pMeshInstance && item.m_nMesh >= 0 && item.m_bSolid)
    {
        const SVec3 p = item.GetWorldPosition(), sc = item.GetWorldScale();
        const float afPosition[3] = {p.x, p.y, p.z}, afScale[3] = {sc.x, sc.y, sc.z};
        float afParent[9];
        if (item.GetParent())
            item.GetParent()->GetWorldRotation(afParent);
        // Rotation goes in two parts, the item's own rows and the parent's world rows, while
        // position and scale are already world values. A root item passes null, as afParent is
        // then unset.
        nAdded += builder.AddMeshCollision(item.m_nMesh, afPosition, item.GetRotationRows(), afScale,
                                           item.GetParent() ? afParent : nullptr, nZone);
    }
    // Then every child not hidden, at any depth, with the same zone.
    for (int32_t i = 0; i < item.GetChildCount(); ++i)
        if (const CEditorItem* pChild = item.GetChild(i); pChild && !(pChild->m_nFlags & CEditorItem::kFlagHidden))
            nAdded += CollectCollisionPolygons(*pChild, nZone, builder);
    return nAdded;
}

int32_t CEditorGrid::BuildCollisions(const char* pLevelPath)
{
    BuildContext context;
    context.resetTimers();
    context.startTimer(RC_TIMER_TOTAL);
    CCollisionBuilder builder;
    int32_t nZone = 0;
    for (int32_t row = 0; row < GetSide(); ++row)
        for (int32_t column = 0; column < GetSide(); ++column)
        {
            CEditorBlock& block = *GetBlock(column, row);
            // Reset first, so that a block adding nothing keeps no number from an earlier build.
            // Zones count only contributing blocks: polygon counts of 10, 0 and 5 give zones 0, -1
            // and 1.
            block.nZone = -1;
            if (CollectCollisionPolygons(block, nZone, builder) > 0)
                block.nZone = nZone++;
        }
    m_nCollisionPolygons = builder.GetPolygonCount();
    if (m_nCollisionPolygons > 0)
    {
        std::string sWorld;
        if (builder.Save(pLevelPath ? pLevelPath : "", &sWorld) && g_pKelvarWorld)
        {
            // The world reloads from the new file (its name without the extension).
            const size_t nDot = sWorld.rfind('.');
            g_pKelvarWorld->Load(sWorld.substr(0, nDot).c_str());
        }
    }
    else
        LogPrintf("Editor grid: no collision polygon, no world file written\n");
    context.stopTimer(RC_TIMER_TOTAL);
    return context.getAccumulatedTime(RC_TIMER_TOTAL);
}

bool CEditorGrid::BuildNavMesh(const std::vector<SVec3>& spawns, const CBlockGrid* pItems)
{
    if (!m_pNavBuilder)
        return false;
    BuildContext context;
    context.resetTimers();
    context.startTimer(RC_TIMER_TOTAL);
    m_pNavBuilder->Clear();
    // Every block and its shown items that have geometry and an engine record, at their world transforms.
    const auto add = [](void* pBuilder, const CEditorItem& item) {
        // The lambda captures nothing and gets the builder as a void pointer, so
        // CollectBuildMeshes can take it as a plain callback. Unlike the collision build, it hands
        // over the full world rotation.
        const SVec3 p = item.GetWorldPosition(), sc = item.GetWorldScale();
        const float afPosition[3] = {p.x, p.y, p.z}, afScale[3] = {sc.x, sc.y, sc.z};
        float afRotation[9];
        item.GetWorldRotation(afRotation);
        if (item.m_nMesh >= 0)
            static_cast<CNavMeshBuilder*>(pBuilder)->AddItemGeometry(item.m_nMesh, afPosition, afRotation, afScale,
                                                                     true, true);
    };
    for (int32_t row = 0; row < GetSide(); ++row)
        for (int32_t column = 0; column < GetSide(); ++column)
            CollectBuildMeshes(m_pNavBuilder.get(), *GetBlock(column, row), add);
    const bool bBuilt = m_pNavBuilder->BuildTiledNavigation();
    context.startTimer(RC_TIMER_TEMP);
    if (bBuilt && pItems)
        FillReachableItems(spawns, *pItems);
    context.stopTimer(RC_TIMER_TEMP);
    // The total must be stopped before it is read on the next line. 2500000 then becomes 2.5
    // seconds, the reachable pass included.
    context.stopTimer(RC_TIMER_TOTAL);
    m_pNavBuilder->m_fBuildTime = float(context.getAccumulatedTime(RC_TIMER_TOTAL)) / 1e6f;
    if (!bBuilt)
        LogPrintf("Editor grid: the navigation mesh could not be built\n");
    return bBuilt;
}

int32_t CEditorGrid::FillReachableItems(const std::vector<SVec3>& spawns, const CBlockGrid& items)
{
    if (!m_pNavBuilder)
        return 0;
    CNavMeshManager& manager = m_pNavBuilder->GetManager();
    SReachableItemIndex& index = manager.GetReachableItems();
    // Cleared before the query is checked, so without a navigation mesh the index ends up empty
    // and not stale.
    ReachableItemIndexClear(index);
    dtNavMeshQuery* pQuery = manager.GetQuery();
    if (!pQuery)
        return 0;
    dtQueryFilter filter;
    SetQueryFilterDefaultFlags(filter);
    // Half sizes of the search box: a polygon is looked for within 700 sideways and 300 up or down
    // of the point.
    static const float kExtents[3] = {700.0f, 300.0f, 700.0f};
    static dtPolyRef s_aPath[256]; // main thread
    int32_t nAdded = 0;
    int32_t aIds[kMaxItemIds];
    static float s_afPositions[kMaxItemPositions * 3];
    for (const SVec3& source : spawns)
    {
        const float afFrom[3] = {source.x, source.y, source.z};
        dtPolyRef nFrom = 0;
        float afFromNearest[3];
        // The status is not needed: nFrom stays 0 when no polygon is near, and the test further
        // down then skips every item for this spawn.
        pQuery->findNearestPoly(afFrom, kExtents, &filter, &nFrom, afFromNearest);
        for (int32_t k = 0; k < items.GetSide(); ++k)
            for (int32_t l = 0; l < items.GetSide(); ++l)
            {
                const CBlock* pBlock = items.GetCell(l, k);
                if (!pBlock)
                    continue;
                int32_t nIds = 0;
                pBlock->CollectIds(aIds, kMaxItemIds, &nIds, true, false);
                for (int32_t i = 0; i < nIds; ++i)
                {
                    int32_t nPositions = 0;
                    // The capacity is given in floats, three per position, while nPositions counts
                    // positions.
                    pBlock->CollectItemPositions(aIds[i], s_afPositions, kMaxItemPositions * 3, &nPositions, true, false);
                    for (int32_t p = 0; p < nPositions; ++p)
                    {
                        const float* pTarget = &s_afPositions[3 * p];
                        dtPolyRef nTo = 0;
                        float afTo[3];
                        pQuery->findNearestPoly(pTarget, kExtents, &filter, &nTo, afTo);
                        int nPath = 0;
                        if (!nFrom || !nTo)
                            continue;
                        const dtStatus status =
                            pQuery->findPath(nFrom, nTo, afFromNearest, afTo, &filter, s_aPath, &nPath, 256);
                        // For an unreachable target Detour still succeeds, with a path to the
                        // nearest polygon it got to and the partial flag set, so that flag must be
                        // refused too.
                        if (dtStatusFailed(status) || dtStatusDetail(status, DT_PARTIAL_RESULT) || nPath <= 0)
                            continue;
                        if (ReachableItemIndexAdd(index, l, k, aIds[i], pTarget) == e_ReachableFound)
                            ++nAdded;
                    }
                }
            }
    }
    return nAdded;
}

bool CEditorGrid::LoadNavMesh(const char* pPath)
{
    if (!m_pNavBuilder || !pPath)
        return false;
    m_pNavBuilder->Reload(pPath);
    return m_pNavBuilder->GetManager().HasNavigation();
}

bool CEditorGrid::SaveNavMesh(const char* pPath)
{
    return m_pNavBuilder && pPath && m_pNavBuilder->SaveNavMeshFile(pPath);
}
