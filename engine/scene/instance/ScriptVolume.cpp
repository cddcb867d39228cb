// Script volumes of skinned instances and the world's script-volume passes.
#include "engine/scene/instance/ScriptVolume.h"

#include "engine/scene/instance/InstancePolygonal.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/anim/MatrixCurve.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/contact/WorldQuery_local.h"

namespace
{
IScriptVolumeEvents* g_pScriptVolumeEvents = nullptr;  // registered by the script machine
bool g_bScriptVolumeDebug = false;

// Here the translation sits in m[9] to m[11] and each axis takes three floats in a row. Apply in
// MorvaInstanceCollision.cpp expects it at m[3], m[7] and m[11], so matrices for one do not suit
// the other.
SVec3 Transform(const float* m, const SVec3& p)
{
    return {p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9], p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
            p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]};
}

// The point lies in front of none of the volume's polygons (a point on a face is inside).
bool PointInVolume(CInstance_Polygonal& inst, int32_t nVolume, const SVec3& vPoint)
{
    float inv[12];
    // The order matters: inv is filled by the first call and is read only if that call succeeded.
    return inst.GetScriptVolumeInverse(nVolume, inv) && inst.IsInsideScriptVolumeSpace(nVolume, inv, vPoint);
}

// Sends the outlines of the bone's hull polygons as world-space lines. The caller must have
// checked m_pSkin, which is dereferenced at once.
void DrawVolume(CInstance_Polygonal& inst, int32_t nBone, IScriptVolumeEvents& events)
{
    const SSkinData& skin = *inst.m_pSkin;
    const SSkinBone* pBone = skin.GetBone(nBone);
    const float* m = inst.GetBoneMatrix(nBone);
    if (!pBone || !m || !skin.m_pVertices)
        return;
    const SHullPolygon* pPolygon = pBone->m_pPolygons;
    // PolygonFits runs before the body reads a polygon, the first one included, so the walk ends
    // at the first polygon that does not fit the skin's data.
    for (int32_t k = 0; pPolygon && k < pBone->m_nPolygonCount && skin.PolygonFits(*pBone, pPolygon);
         ++k, pPolygon = pPolygon->Next())
    {
        // Draws at most four corners. The modulo below closes the outline, joining corner 3 to
        // corner 0 in a quad.
        const uint32_t n = pPolygon->m_nVertexCount < 4 ? pPolygon->m_nVertexCount : 4;
        for (uint32_t i = 0; i < n; ++i)
        {
            const uint16_t a = pPolygon->Indices()[i], b = pPolygon->Indices()[(i + 1) % n];
            // A bad vertex number ends this outline only; the next polygon is still drawn.
            if (a >= skin.m_nVertexCount || b >= skin.m_nVertexCount)
                break;
            const float* pa = skin.m_pVertices[a].m_vPosition;
            const float* pb = skin.m_pVertices[b].m_vPosition;
            events.DrawDebugLine(Transform(m, SVec3(pa[0], pa[1], pa[2])), Transform(m, SVec3(pb[0], pb[1], pb[2])));
        }
    }
}

// The ids run parallel to the skin's volumes; -1 means that no script object listens.
int32_t VolumeScriptObject(const CInstance_Polygonal& inst, int32_t i)
{
    return inst.m_pVolumeScriptIds ? inst.m_pVolumeScriptIds[i] : -1;
}
} // namespace

void SetScriptVolumeEvents(IScriptVolumeEvents* pEvents) { g_pScriptVolumeEvents = pEvents; }
IScriptVolumeEvents* GetScriptVolumeEvents() { return g_pScriptVolumeEvents; }
void SetScriptVolumeDebug(bool bOn) { g_bScriptVolumeDebug = bOn; }
bool IsScriptVolumeDebug() { return g_bScriptVolumeDebug; }

// Finds the volume's bone and inverts its matrix, allowing for the instance's scale, which gives
// the way from world space to bone space. On false pInverse12 is not written.
bool CInstance_Polygonal::GetScriptVolumeInverse(int32_t nVolume, float* pInverse12)
{
    if (!m_pSkin || !m_pSkin->m_pScriptVolumeBones || nVolume < 0 || nVolume >= m_pSkin->m_nScriptVolumeCount)
        return false;
    const float* m = GetBoneMatrix(m_pSkin->m_pScriptVolumeBones[nVolume]);
    if (!m)
        return false;
    Matrix34InverseScaled(m, m_vScale[0], m_vScale[1], m_vScale[2], pInverse12);
    return true;
}

// Moves the point into bone space, where the hull's planes are stored, so one transform serves the
// whole volume. For a plane with normal (0,1,0) and distance -2, a point at y = 2 gives 0 and is
// inside, while y = 2.5 gives 0.5 and is outside.
bool CInstance_Polygonal::IsInsideScriptVolumeSpace(int32_t nVolume, const float* pInverse12,
                                                    const SVec3& vPoint) const
{
    if (!m_pSkin || !m_pSkin->m_pScriptVolumeBones || nVolume < 0 || nVolume >= m_pSkin->m_nScriptVolumeCount)
        return false;
    const SSkinBone* pBone = m_pSkin->GetBone(m_pSkin->m_pScriptVolumeBones[nVolume]);
    if (!pBone || pBone->m_nPolygonCount <= 0 || !pBone->m_pPolygons)
        return false; // a bone without polygons bounds nothing
    const SVec3 p = Transform(pInverse12, vPoint);
    const SHullPolygon* pPolygon = pBone->m_pPolygons;
    for (int32_t k = 0; k < pBone->m_nPolygonCount; ++k, pPolygon = pPolygon->Next())
    {
        // A polygon that does not fit makes the answer false for the whole volume, as its plane
        // cannot be read.
        if (!m_pSkin->PolygonFits(*pBone, pPolygon))
            return false;
        const float* n = pPolygon->m_vNormal;
        if (n[0] * p.x + n[1] * p.y + n[2] * p.z + pPolygon->m_fDistance > 0.0f)
            return false;
    }
    return true;
}

// A plain query that stops at the first volume holding the point and posts no events.
int CInstance_Polygonal::IsInsideScriptVolume(const SVec3& vPoint)
{
    if (!m_pSkin || !m_pSkin->m_pScriptVolumeBones)
        return 0;
    for (int32_t i = 0; i < m_pSkin->m_nScriptVolumeCount; ++i)
        if (PointInVolume(*this, i, vPoint))
            return 1;
    return 0;
}

// Reports by posted events. The loop goes on after a hit, because each volume has its own script
// object to tell.
int CInstance_Polygonal::TestScriptVolumes(const SVec3& vPoint, const CKelvarInstance* pMover)
{
    if (m_nSector == -1 || !m_pSkin || !m_pSkin->m_pScriptVolumeBones || !pMover)
        return 0;
    // Must come before the loop: the volumes' inverses are taken from the bone matrices.
    EnsureSkeleton();
    IScriptVolumeEvents* pEvents = g_pScriptVolumeEvents;
    int nResult = 0;
    for (int32_t i = 0; i < m_pSkin->m_nScriptVolumeCount; ++i)
    {
        const bool bInside = PointInVolume(*this, i, vPoint);
        nResult |= bInside ? 1 : 0;
        const int32_t nObject = VolumeScriptObject(*this, i);
        if (!pEvents || nObject < 0)
            continue; // a volume tied to no script object reports to nobody
        // An Entered event that QueryEvent already reports counts as being inside, so the entry is
        // not posted a second time before Contains reflects it.
        const bool bWasInside = pEvents->Contains(nObject, pMover->m_nId) ||
                                pEvents->QueryEvent(e_ScriptVolume_Entered, m_nId, nObject, pMover->m_nId);
        // Outside before and inside now posts Entered. Inside before posts Inside while the point
        // stays and Left once it is out, unless a Left is already reported. Outside both times
        // posts nothing.
        if (!bWasInside && bInside)
            pEvents->PostEvent(e_ScriptVolume_Entered, m_nId, nObject, pMover->m_nId);
        else if (bWasInside && !pEvents->QueryEvent(e_ScriptVolume_Left, m_nId, nObject, pMover->m_nId))
            pEvents->PostEvent(bInside ? e_ScriptVolume_Inside : e_ScriptVolume_Left, m_nId, nObject, pMover->m_nId);
    }
    return nResult;
}

// The counterpart of TestScriptVolumes that records stamps instead of posting events; the inside
// test is the same.
int CInstance_Polygonal::TrackScriptVolumes(const SVec3& vPoint, const CKelvarInstance* pMover)
{
    if (m_nSector == -1 || !m_pSkin || m_pSkin->m_nScriptVolumeCount <= 0 || !m_pSkin->m_pScriptVolumeBones ||
        !pMover)
        return 0;
    EnsureSkeleton();
    IScriptVolumeEvents* pEvents = g_pScriptVolumeEvents;
    int nResult = 0;
    for (int32_t i = 0; i < m_pSkin->m_nScriptVolumeCount; ++i)
    {
        const int32_t nBone = m_pSkin->m_pScriptVolumeBones[i];
        const bool bInside = PointInVolume(*this, i, vPoint);
        nResult |= bInside ? 1 : 0;
        if (!pEvents)
            continue;
        // Drawn before the script object is looked up, so that volumes without one show up too.
        if (g_bScriptVolumeDebug)
            DrawVolume(*this, nBone, *pEvents);
        const int32_t nObject = VolumeScriptObject(*this, i);
        if (nObject < 0)
            continue;
        const int32_t nMover = pMover->m_nId;
        // The mover counts as having been inside if the object contains it or its latest entry
        // came after its leaving. It is then stamped Inside or Left, except when a leaving after
        // the entry is already on record.
        if (pEvents->Contains(nObject, nMover) || pEvents->EnteredAfterLeft(nObject, nMover))
        {
            if (!pEvents->LeftAfterEntered(nObject, nMover))
                pEvents->Stamp(bInside ? e_ScriptStamp_Inside : e_ScriptStamp_Left, nObject, nMover);
        }
        else if (bInside)
            pEvents->Stamp(e_ScriptStamp_Entered, nObject, nMover);
    }
    return nResult;
}

// ---------------------------------------------------------------------------------------------
// The world's passes
// ---------------------------------------------------------------------------------------------

namespace
{
// The instance's script-volume hook by kind: render instances (4) and skinned instances (1).
int RunHook(CKelvarInstance* pInstance, const SVec3& point, const CKelvarInstance* pMover, bool bTrack)
{
    // The kind picks the class and the cast confirms it; an instance whose class does not match
    // its kind gives 0.
    const int32_t nKind = pInstance->GetKind();
    if (nKind == e_InstanceKind_Render)
    {
        if (auto* pRender = dynamic_cast<CMorvaInstance*>(pInstance))
            return bTrack ? pRender->TrackScriptVolumes(point, pMover) : pRender->TestScriptVolumes(point, pMover);
    }
    else if (nKind == e_InstanceKind_Skinned)
    {
        auto* pSkinned = dynamic_cast<CInstance_Polygonal*>(pInstance);
        if (!pSkinned)
            return 0;
        if (bTrack)
            return pSkinned->TrackScriptVolumes(point, pMover);
        // Checking the count here spares instances without volumes the EnsureSkeleton call that
        // TestScriptVolumes makes before its loop.
        if (pSkinned->m_pSkin && pSkinned->m_pSkin->m_nScriptVolumeCount > 0)
            return pSkinned->TestScriptVolumes(point, pMover);
    }
    return 0;
}
}

int CKelvarWorld::TestScriptVolumes(const SVec3& point, int32_t nCell, const CKelvarInstance* pMover)
{
    // -1 asks for the cell to be looked up from the point; a caller that knows the cell passes it
    // and saves the search.
    if (nCell == -1)
        nCell = FindCell(point);
    if (nCell < 0 || nCell >= GetCellCount())
        return 0;
    int nResult = 0;
    // A hook may add references to the cell: walk by index over the references present at the start.
    const CKelvarCell& cell = GetCell(nCell);
    const size_t nRefs = cell.m_aInstanceRefs.size();
    // The second bound ends the walk early if a hook has made the list shorter.
    for (size_t i = 0; i < nRefs && i < cell.m_aInstanceRefs.size(); ++i)
        if (CKelvarInstance* pInstance = InstanceOfReference(cell.m_aInstanceRefs[i]))
            if (pInstance->GetKind() == e_InstanceKind_Render || pInstance->GetKind() == e_InstanceKind_Skinned)
                nResult = RunHook(pInstance, point, pMover, false);
    return nResult;
}

// Runs the tracking hook on the instances of the point's cell and then on the dynamic ones, at
// most once for each instance in a call.
void CKelvarWorld::TrackScriptVolumes(const SVec3& point, const CKelvarInstance* pMover)
{
    // A fresh number for each call marks the instances already visited. One that is in the cell
    // and in the dynamic list carries the number by the second meeting and is skipped.
    const uint32_t nStamp = ++g_worldQueries.m_nInstanceStamp;
    auto visit = [&](CKelvarInstance* pInstance) {
        if (!pInstance || pInstance->m_nQueryStamp == nStamp)
            return;
        pInstance->m_nQueryStamp = nStamp;
        RunHook(pInstance, point, pMover, true);
    };
    const int32_t nCell = FindCell(point);
    if (nCell >= 0 && nCell < GetCellCount())
    {
        const CKelvarCell& cell = GetCell(nCell);
        const size_t nRefs = cell.m_aInstanceRefs.size();
        for (size_t i = 0; i < nRefs && i < cell.m_aInstanceRefs.size(); ++i)
            visit(InstanceOfReference(cell.m_aInstanceRefs[i]));
    }
    // Runs even when the point lies in no cell, so dynamic instances are tracked there too.
    for (int32_t i = 0; i < g_worldQueries.m_nDynamicCount; ++i)
        visit(g_worldQueries.m_apDynamic[i]);
}
