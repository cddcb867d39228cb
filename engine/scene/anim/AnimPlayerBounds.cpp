// Bounds of the posed mesh of an animation player's owner.
#include <algorithm>
#include <cmath>

#include "engine/scene/anim/AnimPlayer.h"

bool CAnimPlayer::GetBounds(float* pCentre3, float* pRadius) const
{
    if (!m_pOwner || !m_pOwner->m_pSkeleton || !pCentre3 || !pRadius)
        return false;
    const CAnimPlayerOwner& owner = *m_pOwner;
    const int32_t nNodes = owner.m_pSkeleton->m_nNodeCount;
    if (nNodes <= 0 || !owner.m_pSkinMatrices || owner.m_nMatrixCount < nNodes)
        return false;

    // Each vertex is a weighted mix of its image under its nodes' skinning matrices, so it lies in the
    // convex hull of the mesh sphere carried by every node: one sphere around all of them holds the pose.
    const float* c = owner.m_aBoundsCentre;
    const float r = std::fabs(owner.m_fBoundsRadius);
    float aCentres[kAnimMaxNodes][3];
    float aRadii[kAnimMaxNodes];
    const int32_t n = std::min(nNodes, int32_t(kAnimMaxNodes));
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (int32_t i = 0; i < n; ++i)
    {
        const float* m = &owner.m_pSkinMatrices[12 * i];  // three rows of four
        float fScale = 0.0f;
        for (int a = 0; a < 3; ++a)
            fScale = std::max(fScale, std::sqrt(m[a] * m[a] + m[4 + a] * m[4 + a] + m[8 + a] * m[8 + a]));
        aRadii[i] = r * fScale;
        for (int k = 0; k < 3; ++k)
        {
            const float* row = &m[4 * k];
            aCentres[i][k] = row[0] * c[0] + row[1] * c[1] + row[2] * c[2] + row[3];
            lo[k] = std::min(lo[k], aCentres[i][k] - aRadii[i]);
            hi[k] = std::max(hi[k], aCentres[i][k] + aRadii[i]);
        }
    }
    float centre[3];
    for (int k = 0; k < 3; ++k)
        centre[k] = 0.5f * (lo[k] + hi[k]);
    float fRadius = 0.0f;
    for (int32_t i = 0; i < n; ++i)
    {
        const float dx = aCentres[i][0] - centre[0], dy = aCentres[i][1] - centre[1], dz = aCentres[i][2] - centre[2];
        fRadius = std::max(fRadius, std::sqrt(dx * dx + dy * dy + dz * dz) + aRadii[i]);
    }
    fRadius *= owner.m_fScaleFactor;
    if (!std::isfinite(fRadius) || !std::isfinite(centre[0]) || !std::isfinite(centre[1]) || !std::isfinite(centre[2]))
        return false;
    for (int k = 0; k < 3; ++k)
        pCentre3[k] = centre[k];
    *pRadius = std::fabs(fRadius);
    return true;
}
