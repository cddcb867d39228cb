// Skinned instance: per-frame visibility (bounds of the skeleton, view mask, distance fade, pose freezing),
// the draw-state reset and the rim overlay.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/MaterialTable.h"
#include "engine/foundation/debug/PrimitiveList.h"
#include "engine/scene/instance/InstancePolygonal.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/Rasterizer.h"
#include "engine/scene/world/SceneSettings.h"
#include "engine/scene/world/WorldEvent.h"

namespace
{
// Bounding sphere of the bounds bone's hull (a box of eight corners) through the bone's matrix.
bool BoundsOfBone(const SSkinData& skin, const SSkinBone& bone, const float* m, float* pCentre, float* pRadius)
{
    // The hull is a run of vertices in the skin's own array. The last range test subtracts instead
    // of adding, so a huge first index cannot overflow, and on any bad input the outputs stay
    // untouched.
    const int32_t nFirst = bone.m_nFirstHullVertex;
    const int32_t nCount = bone.m_nHullVertexCount;
    if (!m || !skin.m_pVertices || nCount <= 0 || nFirst < 0 || nFirst > skin.m_nVertexCount - nCount)
        return false;
    float sum[3] = {0, 0, 0};
    float last[3] = {0, 0, 0};
    for (int32_t i = 0; i < nCount; ++i)
    {
        const float* p = skin.m_pVertices[nFirst + i].m_vPosition;
        for (int c = 0; c < 3; ++c)
        {
            // The matrix is stored as three basis rows followed by the translation at index 9, so
            // each output component gathers every third float. `last` ends up holding the final
            // corner.
            last[c] = p[0] * m[c] + p[1] * m[3 + c] + p[2] * m[6 + c] + m[9 + c];
            sum[c] += last[c];
        }
    }
    float fSq = 0.0f;
    for (int c = 0; c < 3; ++c)
    {
        pCentre[c] = sum[c] / static_cast<float>(nCount);
        // The corners of a box lie equally far from their mean, so one corner gives the radius:
        // corners at ±1 around the origin give sqrt(3), about 1.73.
        fSq += (last[c] - pCentre[c]) * (last[c] - pCentre[c]);
    }
    *pRadius = std::sqrt(fSq);
    return true;
}
}

// Narrows the view bits already in m_nReserved to the views that can see the instance, and returns
// them. Skinned geometry passes the bounds, zone and distance tests; an instance without it keeps
// its incoming bits.
uint32_t CInstance_Polygonal::ComputeVisibility()
{
    m_fDistanceFade = 0.0f;
    if (m_nSector == -1 || !g_pRasterizer)
    {
        // Unlinked instances prepare nothing for drawing.
        m_nReserved = 0;
        return 0;
    }
    const SSkinData* pSkin = m_pSkin;
    if (pSkin && pSkin->HasSkinnedGeometry())
    {
        // A frozen pose at speed 0 skips the skeleton update and keeps the bounds computed before
        // it froze.
        if (!(m_nPoseState == e_Pose_Frozen && m_fAnimSpeed == 0.0f))
        {
            UpdateSkeleton(1);
            const SSkinBone* pBone = pSkin->GetBone(pSkin->m_nBoundsBone);
            // Bone numbers are one ahead of matrix slots: bone 1 uses the slot m_nFirstMatrix
            // itself.
            const float* pMatrix =
                pBone && m_nFirstMatrix >= 0 ? g_pRasterizer->GetMatrix(m_nFirstMatrix + pSkin->m_nBoundsBone - 1)
                                             : nullptr;
            // On failure the previous centre and radius stay in force, because the outputs are
            // written only after the input checks.
            if (pBone)
                BoundsOfBone(*pSkin, *pBone, pMatrix, m_vBoundCentre, &m_fBoundRadius);
            // Freezing comes after the update above, so the pose and bounds that are kept are
            // those of this frame. Dynamic instances and those with draw flag bit 0 set keep
            // updating.
            if (m_nPoseState == e_Pose_Animating && m_fAnimSpeed == 0.0f && !(m_nFlags & e_InstanceFlag_Dynamic) &&
                m_nPoseCaching != 0 && !(m_nDrawFlags & 0x1u))
                m_nPoseState = e_Pose_Frozen;
        }

        const SVec3 centre(m_vBoundCentre[0], m_vBoundCentre[1], m_vBoundCentre[2]);
        uint32_t nZones = m_nFloorZone >= 0 ? g_pRasterizer->GetZoneViewMask(m_nFloorZone) : 0u;
        // The extra zone's mask counts only when its stamp matches the rasterizer's current one; a
        // mask left from an earlier stamp would add stale views.
        if (m_nExtraZone != -1 && g_pRasterizer->GetZoneStamp(m_nExtraZone) == g_pRasterizer->m_nZoneStamp)
            nZones |= g_pRasterizer->GetZoneViewMask(m_nExtraZone);
        // A view survives only if it was requested, its volume touches the sphere and one of the
        // instance's zones is visible in it.
        const uint32_t nMask = static_cast<uint32_t>(m_nReserved) &
                               g_pRasterizer->GetSphereViewMask(centre, m_fBoundRadius) & nZones;
        m_nReserved = static_cast<int32_t>(nMask);
        if (nMask == 0)
            return 0;

        SVec3 camera;
        ISceneViews* pViews = g_pRasterizer->GetViews();
        if (m_bDistanceCull && pViews && pViews->GetCurrentCameraPosition(&camera))
        {
            const SSceneSettings& s = g_SceneSettings;
            // The limit grows with the instance's size: base 40, radius 5 and 200 percent give 40
            // + 10 = 50.
            const float fLimit = s.m_fCullBaseDistance + m_fBoundRadius * s.m_fCullRadiusPercent / 100.0f;
            const float fDistSq = LengthSq(centre - camera);
            if (fDistSq > fLimit * fLimit)
            {
                // The draw operations test m_nReserved: a culled instance must not keep its view bits.
                m_nReserved = 0;
                return 0;
            }
            // The fade runs from 0 at fNear to 1 at the limit: with limit 50 and band 10, a
            // distance of 45 gives 0.5. A band wider than the limit makes fNear negative, and
            // squaring would lose its sign, hence the separate test.
            const float fNear = fLimit - s.m_fCullFadeBand;
            // A band of 0 has no fade region: the instance is either shown or culled.
            if (s.m_fCullFadeBand > 0.0f && (fNear <= 0.0f || fDistSq > fNear * fNear))
                m_fDistanceFade = (std::sqrt(fDistSq) - fNear) / s.m_fCullFadeBand;
        }
    }
    // Catches instances whose skeleton stamp is behind this frame, such as those that skipped the
    // update above. Culled ones have already returned and do not pay for it.
    if (m_nSkeletonFrame != static_cast<uint32_t>(g_pRasterizer->m_nFrameCounter))
        UpdateSkeleton(1);
    if (m_nReserved != 0)
        UpdateLightRecord();
    return static_cast<uint32_t>(m_nReserved);
}

void CInstance_Polygonal::ResetDrawState() { m_drawState = SInstanceDrawState(); }

namespace
{
// Main thread: set and cleared by the renderer with the level's light system.
CInstance_Polygonal::LightQuery s_pfnLightQuery = nullptr;
} // namespace

void CInstance_Polygonal::SetLightQuery(LightQuery pfnQuery)
{
    s_pfnLightQuery = pfnQuery;
}

// Replaces the record with a fresh answer, or with null when no lights are wanted or no query is
// set, so no earlier record lingers. ComputeVisibility calls it just for instances that still have
// a view bit.
void CInstance_Polygonal::UpdateLightRecord()
{
    m_pLightRecord = WantsLights() && s_pfnLightQuery ? s_pfnLightQuery(this) : nullptr;
}

void CInstance_Polygonal::SetDrawFlags(uint32_t nFlags)
{
    // Bits outside kDrawFlagBits are dropped. Bit 0 also keeps ComputeVisibility from freezing the
    // pose.
    m_nDrawFlags = nFlags & kDrawFlagBits;
    if (m_pSkin && m_pSkin->m_nSkinnedCountB != 0)
    {
        m_nDrawOption = 1;
        m_fDrawOptionWeight = 1.0f;
    }
}

bool CInstance_Polygonal::HandleMessage(const SWorldEvent* pEvent)
{
    if (pEvent && pEvent->m_nId == kMsgDrawFlags)
    {
        // The flags are the second argument, so fewer than two would mean reading a value the
        // event does not carry.
        if (pEvent->m_nArgCount < 2)
        {
            LogPrintf("Instance %x: draw flags event without its flags\n", static_cast<unsigned>(m_nId));
            return false;
        }
        SetDrawFlags(static_cast<uint32_t>(pEvent->m_aArgs[1]));
        // False means the event is finished with; true would have it offered again later.
        return false;
    }
    return CKelvarInstance::HandleMessage(pEvent);
}

namespace
{
constexpr int32_t kRimSourceStride = 44;  // position, normal, then what the overlay does not read
constexpr float kRimUVScale = 0.0015f;

// Mirrors the first 24 bytes of a source vertex. ReadSourceVertex copies straight into it, so the
// order and size of its fields must match that layout.
struct SRimSourceVertex
{
    float p[3];
    float n[3];
};

SRimSourceVertex ReadSourceVertex(const uint8_t* pVertices, int32_t nIndex)
{
    SRimSourceVertex v;
    // Copying makes no demand on the alignment of the source, which arrives as an untyped pointer.
    std::memcpy(&v, pVertices + size_t(nIndex) * kRimSourceStride, sizeof(v));
    return v;
}

// The two coordinates of the plane perpendicular to the normal's largest component.
void PlanarAxes(const float* n, int* pA, int* pB)
{
    // Ties go to the earlier axis. A normal of (0.2, -0.9, 0.3) is largest in y, so the texture
    // plane is x and z.
    const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
    if (ax >= ay && ax >= az)
        *pA = 1, *pB = 2;
    else if (ay >= az)
        *pA = 0, *pB = 2;
    else
        *pA = 0, *pB = 1;
}
}

// Writes one batch per view left in m_nReserved, each with its own copy of the triangles because
// the shade depends on that view's camera. Returns the number of batches, so it relies on
// ComputeVisibility having set the mask for the frame.
int32_t CInstance_Polygonal::BuildRimOverlay(const uint16_t* pIndices, int32_t nTriangleCount, const void* pVertices,
                                             int32_t nVertexCount, int32_t nMaterial)
{
    SBatchList* pList = g_pRasterizer ? g_pRasterizer->GetBatchList() : nullptr;
    if (!pList || !pIndices || !pVertices || nTriangleCount <= 0 || nVertexCount <= 0)
        return 0;
    const uint8_t* pSource = static_cast<const uint8_t*>(pVertices);
    MorvaEngine::CMaterial* pMaterial = GetMaterial(nMaterial);
    const bool bOwnKey = pMaterial && pMaterial->m_nKind > 1;
    const float fFade = 1.0f - std::clamp(m_fFade, 0.0f, 1.0f);

    int32_t nBatches = 0;
    bool bLoggedIndex = false;
    for (int32_t nView = 0; nView < CKelvarCamera::kSlotCount; ++nView)
    {
        const uint32_t nViewBit = 1u << nView;
        if (!(static_cast<uint32_t>(m_nReserved) & nViewBit))
            continue;
        SBatchRecord* r = BatchListPush(pList, bOwnKey ? pMaterial : nullptr, RIM_BATCH_KIND,
                                        int32_t(sizeof(SRimVertex)), 0);
        // When the list takes no more records, the batches already made are kept and still closed
        // below.
        if (!r)
            break;
        r->m_nSecond = RIM_BATCH_TAG;
        r->m_nKey = bOwnKey ? nMaterial : RIM_DEFAULT_MATERIAL_KEY;
        float aCamera[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // right, up, forward rows
        CKelvarCamera::GetCameraMatrix(nView, aCamera);
        const float* pForward = &aCamera[6];

        // Whole triangles only, and always room for the trailer.
        const size_t nRoom = size_t(pList->m_pDataEnd - r->m_pElements);
        const size_t nTriangleBytes = 3 * sizeof(SRimVertex);
        // Testing the room before subtracting matters because these sizes are unsigned: a negative
        // difference would wrap to a huge triangle count.
        const size_t nFit = nRoom > sizeof(SRimBatchTrailer) ? (nRoom - sizeof(SRimBatchTrailer)) / nTriangleBytes : 0;
        if (nFit < size_t(nTriangleCount))
            LogPrintf("BuildRimOverlay : room for %zu of %d triangles in view %d\n", nFit, nTriangleCount, nView);
        SRimVertex* pOut = reinterpret_cast<SRimVertex*>(r->m_pElements);
        int32_t nWritten = 0;
        // Input and output are counted separately, so skipped triangles leave no gap in the
        // vertices.
        for (int32_t t = 0; t < nTriangleCount && size_t(nWritten) < nFit; ++t)
        {
            const uint16_t* tri = &pIndices[3 * t];
            if (tri[0] >= nVertexCount || tri[1] >= nVertexCount || tri[2] >= nVertexCount)
            {
                if (!bLoggedIndex)
                    LogPrintf("BuildRimOverlay : triangle %d indexes past %d vertices; skipped\n", t, nVertexCount);
                bLoggedIndex = true;
                continue;
            }
            SRimSourceVertex v[3];
            for (int k = 0; k < 3; ++k)
                v[k] = ReadSourceVertex(pSource, tri[k]);
            int a = 0, b = 1;
            // All three corners use the axes of the first corner's normal; choosing them per
            // corner could tear the texture across the triangle.
            PlanarAxes(v[0].n, &a, &b);
            // Removing whole tiles keeps the coordinates small without splitting a triangle at a
            // tile border: positions 1000 and 1400 scale to 1.5 and 2.1, and minus the shared base
            // 1 give 0.5 and 1.1.
            const float fBaseU = std::floor(v[0].p[a] * kRimUVScale);
            const float fBaseV = std::floor(v[0].p[b] * kRimUVScale);
            for (int k = 0; k < 3; ++k)
            {
                SRimVertex& o = pOut[3 * nWritten + k];
                std::memcpy(o.m_vPosition, v[k].p, sizeof(o.m_vPosition));
                const float fFacing = v[k].n[0] * pForward[0] + v[k].n[1] * pForward[1] + v[k].n[2] * pForward[2];
                // A is 0 where the normal lies along the view direction and 1 where it is
                // perpendicular, so the silhouette is brightest.
                const float A = std::clamp(1.0f - std::fabs(fFacing), 0.0f, 1.0f);
                // Unfaded, the grey runs from 6.3 facing the camera to 21 at the rim, stored as 6
                // and 21.
                const float fGrey = (0.7f * A + 0.3f) * fFade * 21.0f;
                // A NaN passes through clamp, and converting it to an integer is undefined, so
                // non-finite values become 0.
                const uint8_t g = std::isfinite(fGrey) ? uint8_t(int(std::clamp(fGrey, 0.0f, 255.0f))) : 0;
                o.m_aColour[0] = o.m_aColour[1] = o.m_aColour[2] = g;
                o.m_aColour[3] = 127;
                o.m_vUV[0] = v[k].p[a] * kRimUVScale - fBaseU;
                o.m_vUV[1] = v[k].p[b] * kRimUVScale - fBaseV;
            }
            ++nWritten;
        }
        r->m_nCount = 3 * nWritten;
        if (nRoom >= sizeof(SRimBatchTrailer))
        {
            SRimBatchTrailer trailer{};
            trailer.m_nViewBit = nViewBit;
            std::memcpy(trailer.m_vCentre, m_vBoundCentre, sizeof(trailer.m_vCentre));
            trailer.m_fRadius = m_fBoundRadius;
            // The trailer follows the last vertex actually written, so a reader finds it from
            // m_nCount. nFit has already set its space aside.
            std::memcpy(r->m_pElements + size_t(r->m_nCount) * sizeof(SRimVertex), &trailer, sizeof(trailer));
            r->m_nExtraBytes = int32_t(sizeof(SRimBatchTrailer));
        }
        ++nBatches;
    }
    if (nBatches > 0)
        BatchListClose(pList);
    return nBatches;
}
