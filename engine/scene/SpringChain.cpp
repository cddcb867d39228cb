#include "engine/scene/SpringChain.h"

#include "engine/foundation/Log.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "engine/scene/SpringChainLanes_local.h"

namespace
{
constexpr float kCapsulePush = 0.95f;       // share of the overlap removed per sample
constexpr float kColliderMargin = 1.0f;     // added to a node's radius against colliders
constexpr float kMinStiffness = 0.1f;       // stiffness at or below this pulls nothing
constexpr int kCapsuleSamples = 4;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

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
// previous node's result of the same sub-step. The velocity taken from the constrained move is measured
// after the move is stored, so every sub-step ends at rest, and with no velocity the candidate is linear in
// the position: position x (1 - stiffness h^2) + bone x stiffness h^2 - gravity h^2 on y.
//
// Sub-step k of node i needs sub-step k - 1 of node i and sub-step k of node i - 1 only, so the sub-steps
// of a batch advance down the chain together, one lane of four each: at diagonal d lane k works on node
// d - 3k. A lane's previous node is what the same lane made at the previous diagonal; its own place is what
// lane k - 1 made three diagonals earlier, long finished (a lane reading its neighbour's result of the
// previous diagonal would wait for all of it at every node). Lane 0 reads the node's position, the last
// lane writes it.
//
// The time goes into the chain of constraints, each node waiting on the one before it. The squared
// distance from the previous node's result P1 = P2 + S1 D1 (P2 the result before it, D1 its move, S1 its
// scale) is taken as |q|^2 - 2 S1 (q . D1) + S1^2 |D1|^2 with q = candidate - P2: all but S1 is known before
// the previous node has finished, so a node waits on the one before for two multiply-adds and its own scale,
// min(1, length / distance), from a reciprocal square root estimate refined by one Newton step (about 22
// bits). The result itself is then taken exactly from P1: the candidate when within reach, else P1 moved
// towards it by the scale. |D1|^2 is the previous node's own squared distance, so no second dot product.
namespace
{
constexpr int kSkew = 3;         // diagonals between a node's sub-steps
constexpr int kRecordPad = 12;   // neutral records before node 0 and after the last node
constexpr float kMinPinnedLength = std::numeric_limits<float>::min();

// What the step reads of a node, one record each (12 floats).
enum ERecordField
{
    e_RecordBX, e_RecordBY, e_RecordBZ, // the animated bone's translation
    e_RecordLength,                     // distance limit, +inf for node 0 and the padding; negative for a
                                        // node pinned to its bone (a limit of 0 then stands as -FLT_MIN)
    e_RecordX, e_RecordY, e_RecordZ,    // position
    e_RecordPad0,
    e_RecordStiffness, e_RecordGravity, // filled only when the nodes do not all share them or the chain has
                                        // colliders; stiffness 0 where it pulls nothing
    e_RecordPad1, e_RecordPad2,
    e_RecordSize
};
} // namespace

void SSpringChain::LoadWork(int32_t n, const SVec3& vFollow)
{
    if (m_nWorkNodes != n)
    {
        // The padding records stay neutral: no pull, no gravity, no limit.
        m_nWorkNodes = n;
        m_aWork.assign(size_t(n + 2 * kRecordPad) * e_RecordSize + size_t(n) * 3, 0.0f);
        for (int32_t i = -kRecordPad; i < n + kRecordPad; ++i)
            m_aWork[size_t(i + kRecordPad) * e_RecordSize + e_RecordLength] = kInfinity;
    }
    const SSpringNode* const pNodes = m_aNodes.data();
    // The nodes usually share their tuning values; each node's own are read only when they do not.
    bool bFollowShared = true, bShared = true; // bShared: gravity and stiffness
    for (int32_t i = 1; i < n; ++i)
    {
        bFollowShared &= pNodes[i].m_pFollowXZ == pNodes[0].m_pFollowXZ && pNodes[i].m_pFollowY == pNodes[0].m_pFollowY;
        bShared &= pNodes[i].m_pGravity == pNodes[0].m_pGravity && pNodes[i].m_pStiffness == pNodes[0].m_pStiffness;
    }
    m_bWorkShared = bShared;
    m_fWorkGravity = Value(pNodes[0].m_pGravity);
    m_fWorkStiffness = Value(pNodes[0].m_pStiffness) > kMinStiffness ? Value(pNodes[0].m_pStiffness) : 0.0f;
    const bool bReadOwnTuning = !bShared || !m_colliders.m_aColliders.empty(); // the collider copies read them always
    // Bone translations straight from the instance's matrix array when it has one.
    int32_t nBones = 0;
    const float* pBones = m_pInstance ? m_pInstance->GetSpringBoneMatrices(&nBones) : nullptr;
    const float fSharedXZ = Value(pNodes[0].m_pFollowXZ), fSharedY = Value(pNodes[0].m_pFollowY);
    float* __restrict pRecord = m_aWork.data() + size_t(kRecordPad) * e_RecordSize;
    uint32_t nVelocityBits = 0;
    for (int32_t i = 0; i < n; ++i, pRecord += e_RecordSize)
    {
        const SSpringNode& node = pNodes[i];
        const float fXZ = bFollowShared ? fSharedXZ : Value(node.m_pFollowXZ);
        const float fY = bFollowShared ? fSharedY : Value(node.m_pFollowY);
        const float fStiffness = bShared ? m_fWorkStiffness : Value(node.m_pStiffness);
        const float x = node.m_vPosition.x + vFollow.x * fXZ;
        const float y = node.m_vPosition.y + vFollow.y * fY;
        const float z = node.m_vPosition.z + vFollow.z * fXZ;
        const bool bPinned = !(node.m_fRadius > 0.0f);
        // A bone the instance lacks stands at the node's place; a node neither on its bone nor pulled
        // towards it does not read it.
        const float* m = nullptr;
        if (bPinned || fStiffness > kMinStiffness)
        {
            if (pBones)
                m = uint32_t(node.m_nBone) < uint32_t(nBones) ? pBones + size_t(node.m_nBone) * 12 : nullptr;
            else if (m_pInstance)
                m = m_pInstance->GetSpringBoneMatrix(node.m_nBone);
        }
        pRecord[e_RecordBX] = m ? m[3] : x;
        pRecord[e_RecordBY] = m ? m[7] : y;
        pRecord[e_RecordBZ] = m ? m[11] : z;
        const float fLength = std::max(node.m_fLength, 0.0f);
        pRecord[e_RecordLength] = bPinned ? -std::max(fLength, kMinPinnedLength) : fLength;
        pRecord[e_RecordX] = x;
        pRecord[e_RecordY] = y;
        pRecord[e_RecordZ] = z;
        if (bReadOwnTuning)
        {
            pRecord[e_RecordStiffness] = fStiffness > kMinStiffness ? fStiffness : 0.0f;
            pRecord[e_RecordGravity] = Value(node.m_pGravity);
        }
        uint32_t aBits[3];
        std::memcpy(aBits, &node.m_vVelocity, sizeof(aBits));
        nVelocityBits |= aBits[0] | aBits[1] | aBits[2];
    }
    pRecord = m_aWork.data() + size_t(kRecordPad) * e_RecordSize;
    // Node 0 has no previous node. The records before it repeat it, so a lane reaching node 0 has been moving
    // copies of it and measures node 1 from places near node 0.
    pRecord[e_RecordLength] = pRecord[e_RecordLength] < 0.0f ? -kInfinity : kInfinity;
    for (int32_t i = 1; i <= kRecordPad; ++i)
        std::copy(pRecord, pRecord + e_RecordSize, pRecord - ptrdiff_t(i) * e_RecordSize);
    // A stored velocity (set from outside: every step ends at rest) joins the first sub-step.
    m_bWorkVelocity = nVelocityBits != 0;
    if (m_bWorkVelocity)
    {
        float* pVelocity = m_aWork.data() + size_t(n + 2 * kRecordPad) * e_RecordSize;
        for (int32_t i = 0; i < n; ++i)
        {
            pVelocity[3 * i] = m_aNodes[size_t(i)].m_vVelocity.x;
            pVelocity[3 * i + 1] = m_aNodes[size_t(i)].m_vVelocity.y;
            pVelocity[3 * i + 2] = m_aNodes[size_t(i)].m_vVelocity.z;
            m_aNodes[size_t(i)].m_vVelocity = SVec3();
        }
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
    float t = fTimeStep;
    const bool bSimulate = t > 0.0f && n > 0;
    for (size_t i = bSimulate ? size_t(n) : 0; i < m_aNodes.size(); ++i) // nodes the step does not simulate
    {
        SSpringNode& node = m_aNodes[i];
        node.m_vPosition.x += vFollow.x * Value(node.m_pFollowXZ);
        node.m_vPosition.z += vFollow.z * Value(node.m_pFollowXZ);
        node.m_vPosition.y += vFollow.y * Value(node.m_pFollowY);
    }

    int nSubSteps = 0;
    if (bSimulate)
    {
        // The followed positions, the animated bones and the tuning values are read once; the last batch
        // writes the nodes' positions.
        LoadWork(n, vFollow);
        bool bFirst = true;
        while (t > 0.0f)
        {
            float aH[kMaxBatch] = {};
            int nBatch = 0;
            while (t > 0.0f && nBatch < kMaxBatch)
            {
                aH[nBatch] = std::min(t, kMaxSubStep);
                t -= aH[nBatch++];
            }
            SubStepBatch(n, aH, nBatch, bFirst, !(t > 0.0f));
            bFirst = false;
            nSubSteps += nBatch;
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

namespace
{
using SpringLanes::F4;

struct SDiagonalArgs
{
    int32_t n;              // nodes
    const float* aH;        // kMaxBatch sub-step lengths, 0 past the batch
    float* pRecords;        // the record of node 0 (padding records before and after)
    const float* pVelocity; // x, y, z per node; null unless the stored velocities join this batch
    float* pOutX;           // result of node j at pOut + j * nOutStride
    float* pOutY;
    float* pOutZ;
    ptrdiff_t nOutStride;
    SSpringColliderSet* pColliders; // null without colliders
    const SSpringNode* pNodes;
    bool bShared;           // every node has this gravity and stiffness (0 when it pulls nothing):
    float fSharedGravity;
    float fSharedStiffness;
};

template <int K, bool bShared, bool bColliders>
__attribute__((always_inline)) inline void RunDiagonals(const SDiagonalArgs& a)
{
    using namespace SpringLanes;
    const float* const pRecords = a.pRecords;
    const float* const aH = a.aH;
    // The arguments the diagonals read, in locals: the stores below cannot change them.
    const int32_t n = a.n;
    float* const pOutX = a.pOutX;
    float* const pOutY = a.pOutY;
    float* const pOutZ = a.pOutZ;
    const ptrdiff_t nOutStride = a.nOutStride;
    const float* const pVelocity = a.pVelocity;
    SSpringColliderSet* const pColliders = a.pColliders;
    const F4 vH2 = F4::Set(aH[0] * aH[0], aH[1] * aH[1], aH[2] * aH[2], aH[3] * aH[3]);
    const F4 vZero = F4::Set1(0.0f), vOne = F4::Set1(1.0f), vOneHalf = F4::Set1(1.5f), vHalf = F4::Set1(0.5f);
    // Per lane, with every node sharing its tuning: the pull (stiffness h^2), what the node keeps of its
    // place (1 - pull) and the fall (gravity h^2).
    const F4 vSharedPull = F4::Set1(a.fSharedStiffness) * vH2, vSharedKeep = vOne - vSharedPull;
    const F4 vSharedFall = F4::Set1(a.fSharedGravity) * vH2;
    // Per lane: the previous node's result (P1) and the one before it (P2), the previous node's move from
    // P2 before its constraint (D1), its scale (S1) and D1's squared length (C1).
    F4 p1X = vZero, p1Y = vZero, p1Z = vZero, p2X = vZero, p2Y = vZero, p2Z = vZero;
    F4 d1X = vZero, d1Y = vZero, d1Z = vZero, s1 = vOne, c1 = vZero;
    // The results of the last three diagonals, for the lanes' own places: diagonal d keeps its result in
    // slot d % 3, where diagonal d + 3 reads it.
    // Before any result they hold node 0's place, where the records before node 0 (its copies) start.
    F4 aRingX[kSkew], aRingY[kSkew], aRingZ[kSkew];
    for (int i = 0; i < kSkew; ++i)
    {
        aRingX[i] = F4::Set1(pRecords[e_RecordX]);
        aRingY[i] = F4::Set1(pRecords[e_RecordY]);
        aRingZ[i] = F4::Set1(pRecords[e_RecordZ]);
    }
    // slot: d % 3.
    auto diagonal = [&](int32_t d, auto slot) __attribute__((always_inline))
    {
        constexpr int r = decltype(slot)::value;
        // Lane k: node d - 3k.
        const float* pNode = pRecords + ptrdiff_t(d) * e_RecordSize;
        constexpr ptrdiff_t kLaneStep = -ptrdiff_t(kSkew) * e_RecordSize;
        F4 bX = F4::Load(pNode), bY = F4::Load(pNode + kLaneStep), bZ = F4::Load(pNode + 2 * kLaneStep);
        F4 signedLength = F4::Load(pNode + 3 * kLaneStep);
        Transpose(bX, bY, bZ, signedLength);
        const F4 pinned = Less(signedLength, vZero);
        F4 pull = vSharedPull, keep = vSharedKeep, fall = vSharedFall;
        if constexpr (!bShared)
        {
            F4 stiffness = F4::Load(pNode + e_RecordStiffness), gravity = F4::Load(pNode + kLaneStep + e_RecordStiffness);
            F4 t2 = F4::Load(pNode + 2 * kLaneStep + e_RecordStiffness);
            F4 t3 = F4::Load(pNode + 3 * kLaneStep + e_RecordStiffness);
            Transpose(stiffness, gravity, t2, t3);
            pull = stiffness * vH2;
            keep = vOne - pull;
            fall = gravity * vH2;
        }
        // The node's place before this sub-step: the previous sub-step's result, one lane down.
        const F4 ownX = ShiftIn(aRingX[r], pNode[e_RecordX]);
        const F4 ownY = ShiftIn(aRingY[r], pNode[e_RecordY]);
        const F4 ownZ = ShiftIn(aRingZ[r], pNode[e_RecordZ]);
        F4 moveX = ownX * keep + bX * pull, moveY = ownY * keep + (bY * pull - fall), moveZ = ownZ * keep + bZ * pull;
        if (pVelocity && d < n)
        {
            const float* v = pVelocity + 3 * d;
            moveX = moveX + F4::Set(v[0] * aH[0], 0.0f, 0.0f, 0.0f);
            moveY = moveY + F4::Set(v[1] * aH[0], 0.0f, 0.0f, 0.0f);
            moveZ = moveZ + F4::Set(v[2] * aH[0], 0.0f, 0.0f, 0.0f);
        }
        F4 candX = Select(pinned, bX, moveX), candY = Select(pinned, bY, moveY), candZ = Select(pinned, bZ, moveZ);
        if constexpr (bColliders)
        {
            float aOwn[3][4], aCand[3][4];
            ownX.Store(aOwn[0]), ownY.Store(aOwn[1]), ownZ.Store(aOwn[2]);
            candX.Store(aCand[0]), candY.Store(aCand[1]), candZ.Store(aCand[2]);
            for (int l = 0; l < K; ++l)
            {
                const int32_t i = d - kSkew * l;
                if (i < 0 || i >= n || !(a.pNodes[i].m_fRadius > 0.0f))
                    continue;
                const SVec3 v = pColliders->Resolve(SVec3(aOwn[0][l], aOwn[1][l], aOwn[2][l]),
                                                      SVec3(aCand[0][l], aCand[1][l], aCand[2][l]),
                                                      a.pNodes[i].m_fRadius + kColliderMargin);
                aCand[0][l] = v.x, aCand[1][l] = v.y, aCand[2][l] = v.z;
            }
            candX = F4::Load(aCand[0]), candY = F4::Load(aCand[1]), candZ = F4::Load(aCand[2]);
        }
        // The constraint: what waits on the previous node is S1 alone, through two multiply-adds, the
        // reciprocal square root and its refinement.
        const F4 qX = candX - p2X, qY = candY - p2Y, qZ = candZ - p2Z;
        const F4 A = qX * qX + qY * qY + qZ * qZ;
        const F4 B = qX * d1X + qY * d1Y + qZ * d1Z;
        const F4 d2 = A + s1 * (s1 * c1 - (B + B));
        const F4 L = Abs(signedLength);
        const F4 within = LessEqual(d2, signedLength * signedLength);
        // s = L z (3 - d2 z^2) / 2 with z the estimate: after z, one multiply and one multiply-add.
        // A distance of 0 or below (rounding) gives no number here, and Min then gives 1.
        const F4 z = RSqrtEstimate(d2);
        const F4 halfLd2 = (L * vHalf) * d2;
        const F4 s = Min((L * vOneHalf) * z - (halfLd2 * z) * (z * z), vOne);
        const F4 dX = candX - p1X, dY = candY - p1Y, dZ = candZ - p1Z;
        const F4 outX = Select(within, candX, p1X + dX * s);
        const F4 outY = Select(within, candY, p1Y + dY * s);
        const F4 outZ = Select(within, candZ, p1Z + dZ * s);
        // Node 0 and the records before it have no limit: their scale is 1 (Min above) and they keep their
        // candidates, so the expansion measures node 1 exactly from node 0's result.
        p2X = p1X, p2Y = p1Y, p2Z = p1Z;
        d1X = dX, d1Y = dY, d1Z = dZ;
        c1 = d2; // |candidate - P1|^2, the squared length of the move just measured
        s1 = s;
        p1X = outX, p1Y = outY, p1Z = outZ;
        aRingX[r] = outX, aRingY[r] = outY, aRingZ[r] = outZ;
        // The last lane has finished node d - 3 (K - 1).
        const int32_t j = d - kSkew * (K - 1);
        if (uint32_t(j) < uint32_t(n))
        {
            pOutX[j * nOutStride] = Lane<K - 1>(outX);
            pOutY[j * nOutStride] = Lane<K - 1>(outY);
            pOutZ[j * nOutStride] = Lane<K - 1>(outZ);
        }
    };
    const int32_t nDiagonals = n + kSkew * (K - 1);
    // kSkew diagonals at a time, so that each reads and writes a fixed ring slot.
    for (int32_t d = 0; d < nDiagonals; d += kSkew)
    {
        [&]<int... r>(std::integer_sequence<int, r...>) __attribute__((always_inline))
        {
            (diagonal(d + r, std::integral_constant<int, r>()), ...);
        }(std::make_integer_sequence<int, kSkew>());
    }
}

// A batch of nBatch sub-steps; inlined into each instruction set's copy.
template <bool bShared, bool bColliders>
__attribute__((always_inline)) inline void RunBatchOf(int nBatch, const SDiagonalArgs& a)
{
    switch (nBatch)
    {
    case 4: RunDiagonals<4, bShared, bColliders>(a); break;
    case 3: RunDiagonals<3, bShared, bColliders>(a); break;
    case 2: RunDiagonals<2, bShared, bColliders>(a); break;
    default: RunDiagonals<1, bShared, bColliders>(a); break;
    }
}

// With colliders the nodes' own tuning values are read (LoadWork fills them then).
__attribute__((always_inline)) inline void RunBatchAny(int nBatch, const SDiagonalArgs& a)
{
    if (a.pColliders)
        RunBatchOf<false, true>(nBatch, a);
    else if (a.bShared)
        RunBatchOf<true, false>(nBatch, a);
    else
        RunBatchOf<false, false>(nBatch, a);
}

void RunBatch(int nBatch, const SDiagonalArgs& a)
{
    RunBatchAny(nBatch, a);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Processors with three-operand forms and fused multiply-adds wait less per node; with 32 vector registers
// the lanes' state stays in registers.
__attribute__((target("avx2,fma"))) void RunBatchAvx2(int nBatch, const SDiagonalArgs& a)
{
    RunBatchAny(nBatch, a);
}

__attribute__((target("avx512f,avx512vl,avx2,fma"))) void RunBatchAvx512(int nBatch, const SDiagonalArgs& a)
{
    RunBatchAny(nBatch, a);
}

using BatchFn = void (*)(int, const SDiagonalArgs&);
BatchFn ChooseBatch(SSpringChain::ELanes eLanes)
{
    __builtin_cpu_init();
    const bool bAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    const bool bAvx512 = bAvx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    if (bAvx512 && (eLanes == SSpringChain::e_LanesBest || eLanes == SSpringChain::e_LanesAvx512))
        return &RunBatchAvx512;
    if (bAvx2 && (eLanes == SSpringChain::e_LanesBest || eLanes == SSpringChain::e_LanesAvx2))
        return &RunBatchAvx2;
    return &RunBatch;
}
#else
using BatchFn = void (*)(int, const SDiagonalArgs&);
BatchFn ChooseBatch(SSpringChain::ELanes)
{
    return &RunBatch;
}
#endif
// Chosen at the first step (or by SelectLanes); atomic so that chains stepped on other threads read it safely.
std::atomic<BatchFn> s_pfnBatch{nullptr};
} // namespace

bool SSpringChain::SelectLanes(ELanes eLanes)
{
    const BatchFn pfnBatch = ChooseBatch(eLanes);
    s_pfnBatch.store(pfnBatch, std::memory_order_relaxed);
#if defined(__x86_64__) && defined(__GNUC__)
    return eLanes == e_LanesBest || eLanes == e_LanesPlain || (eLanes == e_LanesAvx2 && pfnBatch == &RunBatchAvx2) ||
           (eLanes == e_LanesAvx512 && pfnBatch == &RunBatchAvx512);
#else
    return eLanes == e_LanesBest || eLanes == e_LanesPlain;
#endif
}

void SSpringChain::SubStepBatch(int32_t n, const float* aH, int nBatch, bool bFirst, bool bLast)
{
    SDiagonalArgs a;
    a.n = n;
    a.aH = aH;
    a.pRecords = m_aWork.data() + size_t(kRecordPad) * e_RecordSize;
    a.pVelocity = bFirst && m_bWorkVelocity ? m_aWork.data() + size_t(n + 2 * kRecordPad) * e_RecordSize : nullptr;
    if (bLast)
    {
        static_assert(sizeof(SSpringNode) % sizeof(float) == 0, "node positions are a whole number of floats apart");
        a.pOutX = &m_aNodes[0].m_vPosition.x;
        a.pOutY = &m_aNodes[0].m_vPosition.y;
        a.pOutZ = &m_aNodes[0].m_vPosition.z;
        a.nOutStride = ptrdiff_t(sizeof(SSpringNode) / sizeof(float));
    }
    else
    {
        // The next batch starts from these positions; each is written after the batch's last read of it.
        a.pOutX = a.pRecords + e_RecordX;
        a.pOutY = a.pRecords + e_RecordY;
        a.pOutZ = a.pRecords + e_RecordZ;
        a.nOutStride = e_RecordSize;
    }
    a.pColliders = m_colliders.m_aColliders.empty() ? nullptr : &m_colliders;
    a.pNodes = m_aNodes.data();
    a.bShared = m_bWorkShared;
    a.fSharedGravity = m_fWorkGravity;
    a.fSharedStiffness = m_fWorkStiffness;
    BatchFn pfnBatch = s_pfnBatch.load(std::memory_order_relaxed);
    if (!pfnBatch)
    {
        pfnBatch = ChooseBatch(e_LanesBest);
        s_pfnBatch.store(pfnBatch, std::memory_order_relaxed);
    }
    pfnBatch(nBatch, a);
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
