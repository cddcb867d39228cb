#include "engine/scene/SpringChain.h"

#include "engine/foundation/Log.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kCapsulePush = 0.95f;       // share of the overlap removed per sample
constexpr float kColliderMargin = 1.0f;     // added to a node's radius against colliders
constexpr float kMinStiffness = 0.1f;       // stiffness at or below this pulls nothing
constexpr int kCapsuleSamples = 4;

SVec3 TransformPoint(const float* m, const SVec3& p)
{
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

float Value(const float* p)
{
    return p ? *p : 0.0f;
}
} // namespace

// ---- colliders ----------------------------------------------------------------------------------------

SVec3 SSpringCollider::Resolve(const SVec3& vCurrent, float fRadius)
{
    if (m_nType != e_Capsule || m_pShape == nullptr)
        return vCurrent;
    SSpringCapsule& shape = *m_pShape;
    if (m_pOwner && m_pOwner->GetRenderItemFrame() != m_nUpdateFrame)
    {
        if (const float* pSkin = m_pOwner->GetSkinningMatrixAt(m_nBoneOffset))
        {
            shape.m_vWorldA = TransformPoint(pSkin, shape.m_vBindA);
            shape.m_vWorldB = TransformPoint(pSkin, shape.m_vBindB);
            m_nUpdateFrame = m_pOwner->GetRenderItemFrame();
        }
    }
    SVec3 vOut = vCurrent;
    const float R = fRadius + shape.m_fRadius;
    for (int k = 0; k < kCapsuleSamples; ++k)
    {
        const SVec3 s = shape.m_vWorldA + (shape.m_vWorldB - shape.m_vWorldA) * (float(k) / 3.0f);
        const SVec3 d = vOut - s;
        const float c = Length(d);
        if (c < R && c > 0.0f)
            vOut += d * (kCapsulePush * (R - c) / c);
    }
    return vOut;
}

SVec3 SSpringColliderSet::Resolve(const SVec3& vFrom, const SVec3& vTo, float fRadius)
{
    (void)vFrom; // the capsules test the end point only
    SVec3 vCurrent = vTo;
    for (SSpringCollider& collider : m_aColliders)
        vCurrent = collider.Resolve(vCurrent, fRadius);
    return vCurrent;
}

// ---- chains -------------------------------------------------------------------------------------------

bool SSpringChain::SetNodeCount(int32_t nCount)
{
    if (nCount < 0 || nCount > kMaxNodes)
    {
        LogPrintf("SSpringChain: %d nodes refused (at most %d)\n", nCount, kMaxNodes);
        return false;
    }
    m_aNodes.assign(static_cast<size_t>(nCount), SSpringNode{});
    m_nNodeCount = nCount;
    return true;
}

SVec3 SSpringChain::BoneTranslation(int32_t nBone, const SVec3& vFallback) const
{
    const float* m = m_pInstance ? m_pInstance->GetSpringBoneMatrix(nBone) : nullptr;
    return m ? SVec3(m[3], m[7], m[11]) : vFallback;
}

void SSpringChain::Reset()
{
    for (SSpringNode& node : m_aNodes)
    {
        node.m_vVelocity = SVec3();
        node.m_vPosition = BoneTranslation(node.m_nBone, node.m_vPosition);
    }
    if (m_pInstance)
        m_vLastInstancePosition = m_pInstance->GetSpringPosition();
}

int SSpringChain::Step(float fTimeStep, bool bDynamicsReset)
{
    if (bDynamicsReset)
        Reset();
    m_fTimeStep = fTimeStep;

    if (m_pInstance)
    {
        const SVec3 vPosition = m_pInstance->GetSpringPosition();
        const SVec3 d = vPosition - m_vLastInstancePosition;
        for (SSpringNode& node : m_aNodes)
        {
            const float fXZ = Value(node.m_pFollowXZ);
            node.m_vPosition.x += d.x * fXZ;
            node.m_vPosition.z += d.z * fXZ;
            node.m_vPosition.y += d.y * Value(node.m_pFollowY);
        }
        m_vLastInstancePosition = vPosition;
    }

    int nSubSteps = 0;
    float t = fTimeStep;
    if (t > 0.0f)
    {
        // The animated bones do not move during the sub-steps: their translations are read once.
        const int32_t n = std::min<int32_t>(m_nNodeCount, static_cast<int32_t>(m_aNodes.size()));
        float aBones[kMaxNodes][3];
        for (int32_t i = 0; i < n; ++i)
        {
            const SSpringNode& node = m_aNodes[static_cast<size_t>(i)];
            const SVec3 b = BoneTranslation(node.m_nBone, node.m_vPosition);
            aBones[i][0] = b.x;
            aBones[i][1] = b.y;
            aBones[i][2] = b.z;
        }
        while (t > 0.0f)
        {
            const float h = std::min(t, kMaxSubStep);
            t -= h;
            SubStep(h, aBones);
            ++nSubSteps;
        }
    }
    if (m_bApplyToBones)
        WriteBones();
    return nSubSteps;
}

void SSpringChain::SubStep(float h, const float (*aBones)[3])
{
    const int32_t n = std::min<int32_t>(m_nNodeCount, static_cast<int32_t>(m_aNodes.size()));
    if (n <= 0)
        return;
    // Per-sub-step positions, local to the step (at most kMaxNodes each).
    float aResolved[kMaxNodes][3];
    const bool bColliders = !m_colliders.m_aColliders.empty();
    for (int32_t i = 0; i < n; ++i)
    {
        SSpringNode& node = m_aNodes[static_cast<size_t>(i)];
        const SVec3 vBone(aBones[i][0], aBones[i][1], aBones[i][2]);
        SVec3 vResolved;
        if (node.m_fRadius > 0.0f)
        {
            SVec3 v = node.m_vVelocity;
            v.y -= h * Value(node.m_pGravity);
            const float fStiffness = Value(node.m_pStiffness);
            if (fStiffness > kMinStiffness)
                v += (vBone - node.m_vPosition) * (fStiffness * h);
            const SVec3 vCandidate = node.m_vPosition + v * h;
            vResolved = bColliders
                            ? m_colliders.Resolve(node.m_vPosition, vCandidate, node.m_fRadius + kColliderMargin)
                            : vCandidate;
        }
        else
        {
            vResolved = vBone;
        }
        aResolved[i][0] = vResolved.x;
        aResolved[i][1] = vResolved.y;
        aResolved[i][2] = vResolved.z;
    }

    // Distance constraint: each node at most its length from the previous one. The velocity taken from the
    // constrained move is measured after the move is stored, so every sub-step starts from rest.
    SSpringNode& first = m_aNodes[0];
    first.m_vPosition = SVec3(aResolved[0][0], aResolved[0][1], aResolved[0][2]);
    first.m_vVelocity = SVec3();
    for (int32_t i = 1; i < n; ++i)
    {
        SSpringNode& node = m_aNodes[static_cast<size_t>(i)];
        const SVec3& vPrevious = m_aNodes[static_cast<size_t>(i) - 1].m_vPosition;
        const SVec3 vResolved(aResolved[i][0], aResolved[i][1], aResolved[i][2]);
        const SVec3 dir = vResolved - vPrevious;
        const float fLengthSq = LengthSq(dir);
        if (fLengthSq <= node.m_fLength * node.m_fLength && node.m_fLength >= 0.0f)
            node.m_vPosition = fLengthSq > 0.0f ? vResolved : vPrevious; // within reach: kept
        else
        {
            const float fLength = std::sqrt(fLengthSq);
            node.m_vPosition = vPrevious + dir * (std::max(node.m_fLength, 0.0f) / fLength);
        }
        node.m_vVelocity = SVec3();
    }
}

void SSpringChain::WriteBones()
{
    if (m_pInstance == nullptr)
        return;
    const int32_t n = std::min<int32_t>(m_nNodeCount, static_cast<int32_t>(m_aNodes.size()));
    for (int32_t i = 0; i + 1 < n; ++i)
    {
        const SSpringNode& node = m_aNodes[static_cast<size_t>(i)];
        const float* pCurrent = m_pInstance->GetSpringBoneMatrix(node.m_nBone);
        if (pCurrent == nullptr)
            continue;
        SVec3 X = m_aNodes[static_cast<size_t>(i) + 1].m_vPosition - node.m_vPosition;
        const float fX = Length(X);
        const SVec3 vZ(pCurrent[2], pCurrent[6], pCurrent[10]);
        SVec3 Y = Cross(vZ, X);
        const float fY = Length(Y);
        if (fX <= 0.0f || fY <= 1e-6f * fX)
            continue; // no direction to aim the bone along: it keeps its animated matrix
        X = X * (1.0f / fX);
        Y = Y * (1.0f / fY);
        const SVec3 Z = Cross(X, Y);
        const SVec3& P = node.m_vPosition;
        const float m[12] = {X.x, Y.x, Z.x, P.x, X.y, Y.y, Z.y, P.y, X.z, Y.z, Z.z, P.z};
        m_pInstance->SetBoneMatrix(node.m_nBone, m);
    }
}

// ---- chain sets ---------------------------------------------------------------------------------------

SSpringChain* CSpringChainSet::AddChain(ISpringChainOwner* pInstance, int32_t nNodes)
{
    SSpringChain chain;
    if (!chain.SetNodeCount(nNodes))
        return nullptr;
    chain.m_pInstance = pInstance;
    if (pInstance)
        chain.m_vLastInstancePosition = pInstance->GetSpringPosition();
    m_aChains.push_back(std::move(chain));
    m_nChainCount = static_cast<int32_t>(m_aChains.size());
    return &m_aChains.back();
}

void CSpringChainSet::Step(float fTimeStep, bool bDynamicsReset)
{
    m_fTimeStep = fTimeStep;
    for (int32_t i = 0; i < m_nChainCount; ++i)
        m_aChains[static_cast<size_t>(i)].Step(fTimeStep, bDynamicsReset);
}
