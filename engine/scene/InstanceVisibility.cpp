// Skinned instance: per-frame visibility (bounds of the skeleton, view mask, distance fade, pose freezing)
// and the draw-state reset.
#include <cmath>

#include "engine/scene/InstancePolygonal.h"
#include "engine/scene/Rasterizer.h"
#include "engine/scene/SceneSettings.h"

namespace
{
// Bounding sphere of the bounds bone's hull (a box of eight corners) through the bone's matrix.
bool BoundsOfBone(const SSkinData& skin, const SSkinBone& bone, const float* m, float* pCentre, float* pRadius)
{
    const int32_t nFirst = bone.m_nFirstHullVertex;
    const int32_t nCount = bone.m_nHullVertexCount;
    // The range test subtracts instead of adding nFirst and nCount, so large values cannot
    // overflow. On failure the outputs stay untouched and the caller keeps its previous sphere.
    if (!m || !skin.m_pVertices || nCount <= 0 || nFirst < 0 || nFirst > skin.m_nVertexCount - nCount)
        return false;
    float sum[3] = {0, 0, 0};
    float last[3] = {0, 0, 0};
    for (int32_t i = 0; i < nCount; ++i)
    {
        const float* p = skin.m_pVertices[nFirst + i].m_vPosition;
        for (int c = 0; c < 3; ++c)
        {
            // Row-vector layout: three axis rows of three floats, then the translation in m[9] to
            // m[11].
            last[c] = p[0] * m[c] + p[1] * m[3 + c] + p[2] * m[6 + c] + m[9 + c];
            sum[c] += last[c];
        }
    }
    float fSq = 0.0f;
    for (int c = 0; c < 3; ++c)
    {
        pCentre[c] = sum[c] / static_cast<float>(nCount);
        // The radius is measured to the last corner only. That suffices for a box moved rigidly,
        // whose corners all lie equally far from their mean: half sizes 1, 2, 2 give a radius of
        // 3.
        fSq += (last[c] - pCentre[c]) * (last[c] - pCentre[c]);
    }
    *pRadius = std::sqrt(fSq);
    return true;
}
}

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
        // A frozen instance with zero speed keeps the sphere of its last update.
        if (!(m_nPoseState == e_Pose_Frozen && m_fAnimSpeed == 0.0f))
        {
            UpdateSkeleton(1);
            const SSkinBone* pBone = pSkin->GetBone(pSkin->m_nBoundsBone);
            // Bone numbers count from 1 here: bone 1 uses the matrix at m_nFirstMatrix itself.
            const float* pMatrix =
                pBone && m_nFirstMatrix >= 0 ? g_pRasterizer->GetMatrix(m_nFirstMatrix + pSkin->m_nBoundsBone - 1)
                                             : nullptr;
            if (pBone)
                BoundsOfBone(*pSkin, *pBone, pMatrix, m_vBoundCentre, &m_fBoundRadius);
            // Freezing is decided after the update, so the pose that is kept has been computed at
            // least once.
            if (m_nPoseState == e_Pose_Animating && m_fAnimSpeed == 0.0f && !(m_nFlags & e_InstanceFlag_Dynamic) &&
                m_nPoseCaching != 0 && !(m_nDrawFlags & 0x1u))
                m_nPoseState = e_Pose_Frozen;
        }

        const SVec3 centre(m_vBoundCentre[0], m_vBoundCentre[1], m_vBoundCentre[2]);
        // The extra zone adds its views only if its stamp is the current one; an older stamp means
        // its mask is stale.
        uint32_t nZones = m_nFloorZone >= 0 ? g_pRasterizer->GetZoneViewMask(m_nFloorZone) : 0u;
        if (m_nExtraZone != -1 && g_pRasterizer->GetZoneStamp(m_nExtraZone) == g_pRasterizer->m_nZoneStamp)
            nZones |= g_pRasterizer->GetZoneViewMask(m_nExtraZone);
        // The mask only narrows the bits already in m_nReserved. With 0b111 stored, 0b110 from the
        // sphere and 0b011 from the zones, 0b010 remains.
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
            // Larger objects stay visible farther out: base 100, radius 10 and 50 percent give a
            // limit of 105.
            const float fLimit = s.m_fCullBaseDistance + m_fBoundRadius * s.m_fCullRadiusPercent / 100.0f;
            const float fDistSq = LengthSq(centre - camera);
            if (fDistSq > fLimit * fLimit)
            {
                // The draw operations test m_nReserved: a culled instance must not keep its view bits.
                m_nReserved = 0;
                return 0;
            }
            // With limit 105 and band 20 the fade starts at 85, and distance 95 gives 0.5. A start
            // at or below 0 is tested by sign, since its square would lose the sign and compare
            // wrongly.
            const float fNear = fLimit - s.m_fCullFadeBand;
            // A band of 0 has no fade region: the instance is either shown or culled.
            if (s.m_fCullFadeBand > 0.0f && (fNear <= 0.0f || fDistSq > fNear * fNear))
                m_fDistanceFade = (std::sqrt(fDistSq) - fNear) / s.m_fCullFadeBand;
        }
    }
    // Catches instances that skipped the update above, because they are frozen or have no skinned
    // geometry, and whose skeleton is not of this frame.
    if (m_nSkeletonFrame != static_cast<uint32_t>(g_pRasterizer->m_nFrameCounter))
        UpdateSkeleton(1);
    return static_cast<uint32_t>(m_nReserved);
}

void CInstance_Polygonal::ResetDrawState() { m_drawState = SInstanceDrawState(); }
