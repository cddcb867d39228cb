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
    const int32_t n = std::min<int32_t>(m_nNodeCount, static_cast<int32_t>(m_aNodes.size()));
    if (t > 0.0f && n > 0)
    {
        // The animated bones and the tuning values do not change during the sub-steps: they are read once.
        SWork& w = m_work;
        if (w.m_aPX.size() < static_cast<size_t>(n))
            for (std::vector<float>* pArray : {&w.m_aPX, &w.m_aPY, &w.m_aPZ, &w.m_aBX, &w.m_aBY, &w.m_aBZ,
                                               &w.m_aGravity, &w.m_aStiffness})
                pArray->resize(static_cast<size_t>(n));
        float* __restrict pX = w.m_aPX.data();
        float* __restrict pY = w.m_aPY.data();
        float* __restrict pZ = w.m_aPZ.data();
        float* __restrict pBX = w.m_aBX.data();
        float* __restrict pBY = w.m_aBY.data();
        float* __restrict pBZ = w.m_aBZ.data();
        float* __restrict pGravity = w.m_aGravity.data();
        float* __restrict pStiffness = w.m_aStiffness.data();
        const SSpringNode* pNodes = m_aNodes.data();
        for (size_t i = 0; i < static_cast<size_t>(n); ++i)
        {
            const SSpringNode& node = pNodes[i];
            const float* m = m_pInstance ? m_pInstance->GetSpringBoneMatrix(node.m_nBone) : nullptr;
            pX[i] = node.m_vPosition.x;
            pY[i] = node.m_vPosition.y;
            pZ[i] = node.m_vPosition.z;
            pBX[i] = m ? m[3] : pX[i];
            pBY[i] = m ? m[7] : pY[i];
            pBZ[i] = m ? m[11] : pZ[i];
            pGravity[i] = Value(node.m_pGravity);
            pStiffness[i] = Value(node.m_pStiffness);
        }
        // Sub-steps run in batches: within a batch, sub-step k of node i needs only sub-step k - 1 of the
        // same node and sub-step k of node i - 1, so the batch's sub-steps advance down the chain together.
        bool bFirst = true;
        while (t > 0.0f)
        {
            float aH[kMaxBatch];
            int nBatch = 0;
            while (t > 0.0f && nBatch < kMaxBatch)
            {
                aH[nBatch] = std::min(t, kMaxSubStep);
                t -= aH[nBatch++];
            }
            switch (nBatch)
            {
            case 3: SubStepBatch<3>(n, aH, bFirst); break;
            case 2: SubStepBatch<2>(n, aH, bFirst); break;
            default: SubStepBatch<1>(n, aH, bFirst); break;
            }
            bFirst = false;
            nSubSteps += nBatch;
        }
        // Every sub-step ends at rest (see SubStepBatch).
        for (int32_t i = 0; i < n; ++i)
        {
            SSpringNode& node = m_aNodes[static_cast<size_t>(i)];
            node.m_vPosition = SVec3(w.m_aPX[size_t(i)], w.m_aPY[size_t(i)], w.m_aPZ[size_t(i)]);
            node.m_vVelocity = SVec3();
        }
    }
    else
    {
        while (t > 0.0f) // no nodes: the sub-steps are still counted
        {
            t -= std::min(t, kMaxSubStep);
            ++nSubSteps;
        }
    }
    if (m_bApplyToBones)
        WriteBones();
    return nSubSteps;
}

// One sub-step of a node: gravity, the pull towards the animated bone, the colliders, then the distance
// constraint against the previous node's position of the same sub-step. The velocity taken from the
// constrained move is measured after the move is stored, so every sub-step starts from rest: only the
// first sub-step of a step uses the node's stored velocity.
namespace
{
// The step's working arrays as plain pointers (none aliases another).
struct SBatchArrays
{
    float* __restrict pX;
    float* __restrict pY;
    float* __restrict pZ;
    const float* __restrict pBX;
    const float* __restrict pBY;
    const float* __restrict pBZ;
    const float* __restrict pGravity;
    const float* __restrict pStiffness;
    const SSpringNode* pNodes;
    SSpringColliderSet* pColliders; // null without colliders
};

// Sub-step of length h for node i given the previous node's result of the same sub-step.
inline __attribute__((always_inline)) SVec3 NodeSubStep(const SBatchArrays& a, size_t i, float h,
                                                        bool bVelocity, const SVec3& vPrevious)
{
    const SSpringNode& node = a.pNodes[i];
    const SVec3 vPosition(a.pX[i], a.pY[i], a.pZ[i]);
    const SVec3 vBone(a.pBX[i], a.pBY[i], a.pBZ[i]);
    SVec3 vResolved;
    if (node.m_fRadius > 0.0f)
    {
        SVec3 v = bVelocity ? node.m_vVelocity : SVec3();
        v.y -= h * a.pGravity[i];
        const float fStiffness = a.pStiffness[i];
        if (fStiffness > kMinStiffness)
            v += (vBone - vPosition) * (fStiffness * h);
        const SVec3 vCandidate = vPosition + v * h;
        vResolved = a.pColliders ? a.pColliders->Resolve(vPosition, vCandidate, node.m_fRadius + kColliderMargin)
                                 : vCandidate;
    }
    else
    {
        vResolved = vBone;
    }
    SVec3 vOut = vResolved;
    if (i > 0)
    {
        // Distance constraint: each node at most its length from the previous one.
        const SVec3 dir = vResolved - vPrevious;
        const float fLengthSq = LengthSq(dir);
        const float fMax = node.m_fLength;
        if (fLengthSq <= fMax * fMax && fMax >= 0.0f)
            vOut = fLengthSq > 0.0f ? vResolved : vPrevious; // within reach: kept
        else
            vOut = vPrevious + dir * (std::max(fMax, 0.0f) / std::sqrt(fLengthSq));
    }
    a.pX[i] = vOut.x;
    a.pY[i] = vOut.y;
    a.pZ[i] = vOut.z;
    return vOut;
}
} // namespace

// One sub-step of a node: gravity, the pull towards the animated bone, the colliders, then the distance
// constraint against the previous node's position of the same sub-step. The velocity taken from the
// constrained move is measured after the move is stored, so every sub-step starts from rest: only the
// first sub-step of a step uses the node's stored velocity.
template <int K>
void SSpringChain::SubStepBatch(int32_t n, const float* aH, bool bFirst)
{
    SWork& w = m_work;
    const SBatchArrays a{w.m_aPX.data(), w.m_aPY.data(), w.m_aPZ.data(), w.m_aBX.data(),
                         w.m_aBY.data(), w.m_aBZ.data(), w.m_aGravity.data(), w.m_aStiffness.data(),
                         m_aNodes.data(), m_colliders.m_aColliders.empty() ? nullptr : &m_colliders};
    SVec3 aPrevious[K]; // each sub-step's result for the node it did last
    // Diagonal d holds node d - k of sub-step k; sub-steps go in order so that each reads the previous
    // node's result of its own sub-step before the next sub-step overwrites it.
    for (int32_t d = 0; d < n + K - 1; ++d)
        for (int k = 0; k < K; ++k)
        {
            const int32_t i = d - k;
            if (i >= 0 && i < n)
                aPrevious[k] = NodeSubStep(a, static_cast<size_t>(i), aH[k], bFirst && k == 0, aPrevious[k]);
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
