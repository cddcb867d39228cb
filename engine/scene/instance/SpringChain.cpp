#include "engine/scene/instance/SpringChain.h"

#include "engine/foundation/debug/Log.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

// ---- stepping -----------------------------------------------------------------------------------------
//
// One sub-step of a node: the velocity (the stored one in the first sub-step of a step, else 0, see below)
// less gravity, plus the pull towards the animated bone, moves the node to its candidate, which the
// colliders may push; a pinned node takes its bone instead. Then the distance constraint against the
// previous node's result of the same sub-step: beyond its length the node is drawn back along the line to
// the previous node. The velocity taken from the constrained move is measured after the move is stored, so
// every sub-step ends at rest.
//
// A node's candidate needs its own place before the sub-step only, and its constraint the previous node's
// result, so one pass down the chain does both. The bones and the tuning values are read once per step.

namespace
{
float StiffnessOf(const SSpringNode& node)
{
    const float f = Value(node.m_pStiffness);
    return f > kMinStiffness ? f : 0.0f;
}
} // namespace

void SSpringChain::LoadStep(int32_t n)
{
    m_aStepNodes.resize(static_cast<size_t>(n));
    // Bone translations straight from the instance's matrix array when it has one.
    int32_t nBones = 0;
    const float* pBones = m_pInstance ? m_pInstance->GetSpringBoneMatrices(&nBones) : nullptr;
    for (int32_t i = 0; i < n; ++i)
    {
        const SSpringNode& node = m_aNodes[static_cast<size_t>(i)];
        SStepNode& step = m_aStepNodes[static_cast<size_t>(i)];
        step.m_bPinned = !(node.m_fRadius > 0.0f);
        step.m_fStiffness = StiffnessOf(node);
        step.m_fGravity = Value(node.m_pGravity);
        step.m_fLength = std::max(node.m_fLength, 0.0f);
        // A bone the instance lacks stands at the node's followed place for the whole step; a node neither
        // on its bone nor pulled towards it does not read it.
        const float* m = nullptr;
        if (step.m_bPinned || step.m_fStiffness > 0.0f)
        {
            if (pBones)
                m = uint32_t(node.m_nBone) < uint32_t(nBones) ? pBones + size_t(node.m_nBone) * 12 : nullptr;
            else if (m_pInstance)
                m = m_pInstance->GetSpringBoneMatrix(node.m_nBone);
        }
        step.m_vBone = m ? SVec3(m[3], m[7], m[11]) : node.m_vPosition;
    }
}

void SSpringChain::SubStep(int32_t n, float fH, bool bFirst)
{
    const bool bColliders = !m_colliders.m_aColliders.empty();
    for (int32_t i = 0; i < n; ++i)
    {
        SSpringNode& node = m_aNodes[static_cast<size_t>(i)];
        const SStepNode& step = m_aStepNodes[static_cast<size_t>(i)];
        SVec3 vCandidate = step.m_vBone;
        if (!step.m_bPinned)
        {
            SVec3 v = bFirst ? node.m_vVelocity : SVec3();
            v.y -= fH * step.m_fGravity;
            if (step.m_fStiffness > 0.0f)
                v += (step.m_vBone - node.m_vPosition) * (step.m_fStiffness * fH);
            vCandidate = node.m_vPosition + v * fH;
            if (bColliders)
                vCandidate = m_colliders.Resolve(node.m_vPosition, vCandidate, node.m_fRadius + kColliderMargin);
        }
        // Node 0 has no previous node and keeps its candidate.
        if (i > 0)
        {
            const SVec3& vPrevious = m_aNodes[static_cast<size_t>(i) - 1].m_vPosition;
            const SVec3 vDir = vCandidate - vPrevious;
            const float fDistance = Length(vDir);
            if (fDistance > step.m_fLength)
                vCandidate = vPrevious + vDir * (step.m_fLength / fDistance);
        }
        node.m_vPosition = vCandidate;
        node.m_vVelocity = SVec3(); // every sub-step ends at rest
    }
}

int SSpringChain::Step(float fTimeStep, bool bDynamicsReset)
{
    if (bDynamicsReset)
        Reset();
    m_fTimeStep = fTimeStep;

    const int32_t n = std::min<int32_t>(m_nNodeCount, static_cast<int32_t>(m_aNodes.size()));
    SVec3 vFollow;
    if (m_pInstance)
    {
        const SVec3 vPosition = m_pInstance->GetSpringPosition();
        vFollow = vPosition - m_vLastInstancePosition;
        m_vLastInstancePosition = vPosition;
    }
    // Every node follows its share of the instance's move.
    for (SSpringNode& node : m_aNodes)
    {
        node.m_vPosition.x += vFollow.x * Value(node.m_pFollowXZ);
        node.m_vPosition.z += vFollow.z * Value(node.m_pFollowXZ);
        node.m_vPosition.y += vFollow.y * Value(node.m_pFollowY);
    }

    float t = fTimeStep;
    const bool bSimulate = t > 0.0f && n > 0;
    if (bSimulate)
        LoadStep(n);
    int nSubSteps = 0;
    while (t > 0.0f) // without nodes the sub-steps are still counted
    {
        const float fH = std::min(t, kMaxSubStep);
        t -= fH;
        if (bSimulate)
            SubStep(n, fH, nSubSteps == 0);
        ++nSubSteps;
    }
    if (m_bApplyToBones)
        WriteBones();
    return nSubSteps;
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
