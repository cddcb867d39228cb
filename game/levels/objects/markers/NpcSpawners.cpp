/*
 * Keeps two kinds of spawner in static lists and prepares their spawn places at reset.
 * CSpawnerPolyline drops its position and polyline points to the ground, while CVirtualNpcSpawner
 * gathers the indices of the pathfinding nodes inside its volume. The pathfinding graph must
 * therefore exist before a virtual spawner resets, or it finds no points. The timed lists are
 * shared by the virtual spawners: CreateSharedLists makes them once a spawner is listed, and the
 * destructor of the last one frees them.
 */
#include "game/levels/objects/markers/NpcSpawners.h"

#include "engine/foundation/memory/IdContainers.h"
#include "engine/foundation/debug/Log.h"
#include "game/levels/level/GroundHeight.h"
#include "game/levels/objects/LevelLists.h"
#include "engine/scene/camera/Polyline.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/levels/navigation/PathfindingGraph.h"
#include "platform/process/CallTrace.h"

#include <algorithm>
#include <memory>

namespace
{
// Main thread.
CSpawnerPolyline* s_pPolylineSpawners = nullptr; // newest first
CVirtualNpcSpawner* s_pVirtualSpawners = nullptr; // newest first
// The virtual spawners' two shared timed id lists, while the level has spawners.
std::unique_ptr<CTimedIdList> s_apSpawnerSharedLists[2];

} // namespace

// ---- CSpawnerPolyline ----

CSpawnerPolyline::CSpawnerPolyline() : m_pNext(s_pPolylineSpawners)
{
    // The initializer has already stored the old head in m_pNext, so the list stays whole when
    // this object becomes the head.
    s_pPolylineSpawners = this;
}

CSpawnerPolyline::~CSpawnerPolyline()
{
    levellists::Unlink(s_pPolylineSpawners, this, &CSpawnerPolyline::m_pNext);
}

void CSpawnerPolyline::Reset()
{
    CInstance_Game::Reset();
    float fHeight = 0.0f;
    if (FindGroundHeightUnder(m_vPosition, &fHeight))
        m_vPosition.y = fHeight + kGroundLift;
    if (!m_pPolyline)
        return;
    for (int32_t i = 0; i < m_pPolyline->m_nPointCount; ++i)
    {
        // Edits the polyline's own points in place, so whoever reads the polyline later sees the
        // grounded heights.
        SPolylinePoint& point = m_pPolyline->m_pPoints[i];
        if (FindGroundHeightUnder(SVec3(point.x, point.y, point.z), &fHeight))
            point.y = fHeight + kGroundLift;
    }
}

void CSpawnerPolyline::StopAnimation()
{
    for (SSpawnReservation& r : m_aReservations)
        r = SSpawnReservation();
}

int32_t CSpawnerPolyline::GetCount()
{
    return levellists::Count(s_pPolylineSpawners, &CSpawnerPolyline::m_pNext);
}

// ---- CVirtualNpcSpawner ----

CVirtualNpcSpawner::CVirtualNpcSpawner() : m_pNext(s_pVirtualSpawners)
{
    s_pVirtualSpawners = this;
}

CVirtualNpcSpawner::~CVirtualNpcSpawner()
{
    levellists::Unlink(s_pVirtualSpawners, this, &CVirtualNpcSpawner::m_pNext);
    // The test follows the unlinking, so an empty list means this was the last spawner. Pointers
    // from GetSharedList end here.
    if (!s_pVirtualSpawners)
        for (std::unique_ptr<CTimedIdList>& p : s_apSpawnerSharedLists)
            p.reset();
}

void CVirtualNpcSpawner::Reset()
{
    CInstance_Game::Reset();
    // Kind in the low 5 bits, subtype from bit 5: 9 | (41 << 5) = 1321.
    m_nTypeWord = (m_nTypeWord & ~0x7FFu) | kGameKind | (kSubtype << 5);
    // Must come before TakeVolumeExtents, which shrinks the scale that the volume test depends on.
    CollectPoints();
    TakeVolumeExtents(*this, m_vExtents);
    m_aRecords.clear();
    m_bAllIdle = true;
}

void CVirtualNpcSpawner::CollectPoints()
{
    m_aPoints.clear();
    const SPathfindingGraph* pGraph = GetPathfindingGraph();
    int32_t nNodes = pGraph ? pGraph->nNodeCount : 0;
    if (nNodes >= kMaxPoints)
    {
        MessageBoxPrintf("CVirtualNpcSpawner : Trop de point de pathfinding, augmentez la limite");
        // The cap also keeps node indices within the int16_t they are stored in.
        nNodes = kMaxPoints;
    }
    LinkToCell();
    // Game objects hand their placement to their engine instance; the volume is a bone of this object's
    // own skin, posed here from the same placement.
    UpdateSkeleton(1);
    CInstance_Polygonal::UpdateSkeleton(1);
    float mInverse[12];
    // The inverse is computed once and reused for every node. On failure the point list is already
    // empty.
    if (!GetScriptVolumeInverse(0, mInverse))
    {
        MessageBoxPrintf("CVirtualNpcSpawner : pas de volumes dans une instance VirtualNpcSpawner %x",
                         static_cast<unsigned>(m_nId));
        return;
    }
    for (int32_t i = 0; i < nNodes; ++i)
    {
        float p[3];
        GetNodePosition(pGraph, i, nullptr, p);
        if (IsInsideScriptVolumeSpace(0, mInverse, SVec3(p[0], p[1], p[2])))
            m_aPoints.push_back(static_cast<int16_t>(i));
    }
    if (m_aPoints.empty())
        MessageBoxPrintf("CVirtualNpcSpawner %x ne contient pas de points de pathfinding, il est donc inutile.\n"
                         "Verifiez qu'il est bien plac\xEF\xBF\xBD.",
                         static_cast<unsigned>(m_nId));
}

void CVirtualNpcSpawner::Update()
{
    // An empty record list counts as all idle, and so do states other than 1. Records are changed
    // from outside through GetRecords, so the answer is as old as the last Update.
    m_bAllIdle = std::none_of(m_aRecords.begin(), m_aRecords.end(),
                              [](const SVirtualSpawnRecord& r) { return r.nState == 1; });
}

void CVirtualNpcSpawner::CreateSharedLists()
{
    TraceCall("CVirtualNpcSpawner::CreateSharedLists");
    if (!s_pVirtualSpawners)
        return;
    // A second call replaces both lists, which destroys the old ones and their contents.
    for (int32_t n = 0; n < 2; ++n)
        s_apSpawnerSharedLists[n] = std::make_unique<CTimedIdList>(kSharedListCapacity, kSharedListLifetimes[n]);
}

bool CVirtualNpcSpawner::HasSharedLists()
{
    // The two lists are made and freed together, so the first one answers for both.
    return s_apSpawnerSharedLists[0] != nullptr;
}

CTimedIdList* CVirtualNpcSpawner::GetSharedList(int32_t n)
{
    return n >= 0 && n < 2 ? s_apSpawnerSharedLists[n].get() : nullptr;
}

int32_t CVirtualNpcSpawner::GetCount()
{
    return levellists::Count(s_pVirtualSpawners, &CVirtualNpcSpawner::m_pNext);
}
