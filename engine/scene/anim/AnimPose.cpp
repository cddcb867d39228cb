// Bone transforms to affine matrices, and skeleton masks.
#include "engine/scene/anim/AnimPose.h"

#include <cstring>

void BoneTransformToMatrix(float* m, const BoneTransform& t)
{
    const float x = t.m_aRotation[0], y = t.m_aRotation[1], z = t.m_aRotation[2], w = t.m_aRotation[3];
    const float sx = t.m_aScale[0], sy = t.m_aScale[1], sz = t.m_aScale[2];
    m[0] = (1.0f - 2.0f * (y * y + z * z)) * sx;
    m[1] = 2.0f * (x * y + w * z) * sx;
    m[2] = 2.0f * (x * z - w * y) * sx;
    m[3] = 2.0f * (x * y - w * z) * sy;
    m[4] = (1.0f - 2.0f * (x * x + z * z)) * sy;
    m[5] = 2.0f * (y * z + w * x) * sy;
    m[6] = 2.0f * (x * z + w * y) * sz;
    m[7] = 2.0f * (y * z - w * x) * sz;
    m[8] = (1.0f - 2.0f * (x * x + y * y)) * sz;
    m[9] = t.m_aPosition[0];
    m[10] = t.m_aPosition[1];
    m[11] = t.m_aPosition[2];
}

void MultiplyAffineMatrix(float* o, const float* a, const float* b)
{
    // A point p goes through a (p.x ax + p.y ay + p.z az + at) and then b.
    for (int r = 0; r < 4; ++r)
    {
        const float* v = a + 3 * r;
        for (int c = 0; c < 3; ++c)
            o[3 * r + c] = v[0] * b[c] + v[1] * b[3 + c] + v[2] * b[6 + c] + (r == 3 ? b[9 + c] : 0.0f);
    }
}

void BuildSubtreeMask(uint8_t* pMask, const SAnimSkeleton& skeleton, int32_t nRoot)
{
    const int32_t n = skeleton.m_nNodeCount;
    if (nRoot <= 0 || nRoot >= n || !skeleton.m_pParents)
    {
        std::memset(pMask, 1, size_t(n > 0 ? n : 0));
        return;
    }
    // Parents come before their children, so one pass marks the subtree.
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t p = skeleton.m_pParents[i];
        pMask[i] = (i == nRoot) || (p >= 0 && p < i && pMask[p]);
    }
}
