#include "engine/scene/instance/SpringChain.h"

#include "engine/foundation/debug/Log.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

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
// of a batch advance down the chain together, one lane of four each: at diagonal d, lane 3 - k works on
// node d - 3k. A lane's previous node is what the same lane made at the previous diagonal; its own place is
// what the lane above made three diagonals earlier, long finished (a lane reading its neighbour's result of
// the previous diagonal would wait for all of it at every node). Lane 3 reads the node's position, the
// batch's last lane writes it.
//
// The time goes into the chain of constraints, each node waiting on the one before it. The squared
// distance from the previous node's result P1 = P2 + S1 D1 (P2 the result before it, D1 its move, S1 its
// scale) is taken as |q|^2 - 2 S1 (q . D1) + |P1 - P2|^2 with q = candidate - P2, and |P1 - P2|^2 is the
// previous node's squared limit when it was pulled back, else its own squared distance. All but S1 is known
// before the previous node has finished, so a node waits on the one before for one multiply-add and its own
// scale, min(1, length / distance), from a reciprocal square root estimate refined by one Newton step. The
// result itself is then taken exactly from P1: the candidate when within reach, else P1 moved towards it by
// the scale.
//
// Working arrays (m_aWork), written by LoadWork once per step; when the nodes share their tuning, have no
// stored velocity and meet no collider, the first batch writes the bones and lengths itself a few diagonals
// ahead (SSharedNodeLoader) and reads the places straight from the nodes:
//  - positions: x, y, z and a spare float per node, with zeros after the last node;
//  - bone x, y, z, signed length, stiffness, gravity: one array each in three rows of nRow entries, node i at
//    row i % 3, entry i / 3 + 3, so that one load gives nodes d - 9, d - 6, d - 3 and d. The three entries
//    before node 0 or 1 or 2 repeat node 0; those after the last node are neutral (no pull, no gravity, no
//    limit). The signed length is +inf for node 0 and negative for a node pinned to its bone (a limit of 0
//    then stands as -FLT_MIN); the stiffness is 0 where it pulls nothing;
//  - stored velocities, x, y, z per node (0 for pinned nodes), when a node had one; such a step reads the
//    tuning per node.
namespace
{
constexpr float kMinPinnedLength = std::numeric_limits<float>::min();
constexpr int32_t kPositionTail = 16; // entries after the last node of a position array
constexpr int32_t kRowHead = 3;       // entries before node 0, 1 or 2 in its row

// The kernel reads a node's coordinates sixteen bytes at a time.
static_assert(offsetof(SSpringNode, m_vPosition) + 8 + 16 <= sizeof(SSpringNode),
              "sixteen bytes from the position's z stay within the node");
// and writes one lane of four, naming up to three floats before the position's x.
static_assert(offsetof(SSpringNode, m_vPosition) >= 3 * sizeof(float), "three floats before the position");

struct SWorkLayout
{
    ptrdiff_t nPositions; // nodes in the position array, 4 floats each
    ptrdiff_t nRow;       // entries of a row
    // Offsets of the arrays in m_aWork. Four spare floats come first: a store of one lane of four (the kernel's
    // result) may name the three floats before the position it writes.
    ptrdiff_t Positions() const { return 4; }
    ptrdiff_t Rows(int nArray) const { return 4 + 4 * nPositions + nArray * 3 * nRow; } // 0 bone x .. 5 gravity
    ptrdiff_t Velocity() const { return Rows(6); }
    size_t Size(int32_t n) const { return size_t(Velocity() + 3 * ptrdiff_t(n)); }
};
enum ERowArray
{
    e_BoneX, e_BoneY, e_BoneZ, e_Length, e_Stiffness, e_Gravity, e_RowArrays
};

SWorkLayout WorkLayout(int32_t n)
{
    SWorkLayout l;
    l.nPositions = (ptrdiff_t(n) + kPositionTail + 3) & ~ptrdiff_t(3);
    // The last diagonal of a batch of 4 reads node n + 8: entry (n + 8) / 3 + 3, the load three more.
    l.nRow = ((ptrdiff_t(n) + 8) / 3 + kRowHead + 4 + 3) & ~ptrdiff_t(3);
    return l;
}

// Reads nodes into the working arrays: their followed places, their bones (a bone the instance lacks stands
// at the node's followed place for the whole step; a node neither on its bone nor pulled towards it does not
// read it) and their signed lengths. The kernel calls it a few diagonals ahead of the nodes it reaches, when every node shares its
// tuning, so that the reading runs beside the chain of constraints.
struct SNodeLoader
{
    SSpringNode* pNodes;
    int32_t n;
    const ISpringChainOwner* pInstance;
    const float* pBones; // the instance's bone matrices, or null to ask bone by bone
    int32_t nBones;
    float* pPositions; // x, y, z and a spare float per node
    float* pBoneX;
    float* pBoneY;
    float* pBoneZ;
    float* pLength;
    ptrdiff_t nRow;

    // bPositions: the followed place goes to the position array too. bPull: the stiffness pulls the nodes
    // towards their bones.
    template <bool bPositions, bool bPull>
    __attribute__((always_inline)) void Load(int32_t i, ptrdiff_t e, float fX, float fY, float fZ) const
    {
        const SSpringNode& node = pNodes[i];
        const bool bPinned = !(node.m_fRadius > 0.0f);
        const float fLength = std::max(node.m_fLength, 0.0f);
        pLength[e] = bPinned ? -std::max(fLength, kMinPinnedLength) : fLength;
        const float* m = nullptr;
        if (bPull || bPinned)
        {
            if (pBones)
                m = uint32_t(node.m_nBone) < uint32_t(nBones) ? pBones + size_t(node.m_nBone) * 12 : nullptr;
            else if (pInstance)
                m = pInstance->GetSpringBoneMatrix(node.m_nBone);
        }
        if (m && !bPositions)
        {
            pBoneX[e] = m[3];
            pBoneY[e] = m[7];
            pBoneZ[e] = m[11];
            return;
        }
        const float x = node.m_vPosition.x + fX;
        const float y = node.m_vPosition.y + fY;
        const float z = node.m_vPosition.z + fZ;
        pBoneX[e] = m ? m[3] : x;
        pBoneY[e] = m ? m[7] : y;
        pBoneZ[e] = m ? m[11] : z;
        if constexpr (bPositions)
        {
            pPositions[4 * i] = x;
            pPositions[4 * i + 1] = y;
            pPositions[4 * i + 2] = z;
        }
    }
    void Load(int32_t i, ptrdiff_t e, float fX, float fY, float fZ, bool bPull) const
    {
        if (bPull)
            Load<true, true>(i, e, fX, fY, fZ);
        else
            Load<true, false>(i, e, fX, fY, fZ);
    }
    // Node 0 has no previous node. The entries before the first three nodes repeat it, so a lane reaching
    // node 0 has been moving copies of it and measures node 1 from places near node 0.
    void RepeatFirst(int nArrays, float* pFirstArray, ptrdiff_t nArrayStride) const
    {
        pLength[kRowHead] = pLength[kRowHead] < 0.0f ? -kInfinity : kInfinity;
        for (int nArray = 0; nArray < nArrays; ++nArray)
        {
            float* pRows = pFirstArray + nArray * nArrayStride;
            for (int nRowIndex = 0; nRowIndex < 3; ++nRowIndex)
                std::fill_n(pRows + nRowIndex * nRow, kRowHead, pRows[kRowHead]);
        }
    }
};

// The loader of the kernel's first batch: every node shares its tuning.
struct SSharedNodeLoader
{
    SNodeLoader loader;
    float fX, fY, fZ; // the move each node follows
    bool bPull;
    static constexpr int32_t kAhead = 15; // diagonals between a node's reading and its first use, a multiple of 3

    // Nodes 0 to kAhead - 1, and the entries before node 0.
    void LoadFirst() const
    {
        for (int32_t i = 0; i < std::min(loader.n, kAhead); ++i)
            bPull ? Load<true>(i) : Load<false>(i);
        loader.RepeatFirst(e_Length + 1, loader.pBoneX, loader.pBoneY - loader.pBoneX);
    }
    // The kernel reads the nodes' places itself.
    template <bool bPull>
    __attribute__((always_inline)) void Load(int32_t i) const
    {
        if (i < loader.n)
            loader.Load<false, bPull>(i, (i % 3) * loader.nRow + i / 3 + kRowHead, fX, fY, fZ);
    }
    // Nodes 3 c, 3 c + 1 and 3 c + 2.
    template <bool bPull>
    __attribute__((always_inline)) void LoadColumn(int32_t c) const
    {
        const int32_t i = 3 * c;
        const ptrdiff_t e = c + kRowHead;
        if (i + 2 < loader.n)
        {
            loader.Load<false, bPull>(i, e, fX, fY, fZ);
            loader.Load<false, bPull>(i + 1, loader.nRow + e, fX, fY, fZ);
            loader.Load<false, bPull>(i + 2, 2 * loader.nRow + e, fX, fY, fZ);
        }
        else
        {
            Load<bPull>(i);
            Load<bPull>(i + 1);
            Load<bPull>(i + 2);
        }
    }
    __attribute__((always_inline)) void LoadColumn(int32_t c) const
    {
        if (bPull)
            LoadColumn<true>(c);
        else
            LoadColumn<false>(c);
    }
};
} // namespace

namespace
{
SNodeLoader MakeLoader(std::vector<SSpringNode>& aNodes, int32_t n, const ISpringChainOwner* pInstance, float* w)
{
    const SWorkLayout l = WorkLayout(n);
    SNodeLoader loader;
    loader.pNodes = aNodes.data();
    loader.n = n;
    loader.pInstance = pInstance;
    // Bone translations straight from the instance's matrix array when it has one.
    loader.nBones = 0;
    loader.pBones = pInstance ? pInstance->GetSpringBoneMatrices(&loader.nBones) : nullptr;
    loader.pPositions = w + l.Positions();
    loader.pBoneX = w + l.Rows(e_BoneX);
    loader.pBoneY = w + l.Rows(e_BoneY);
    loader.pBoneZ = w + l.Rows(e_BoneZ);
    loader.pLength = w + l.Rows(e_Length);
    loader.nRow = l.nRow;
    return loader;
}

// Whether every node has node 0's four tuning pointers, and whether a node has a stored velocity (bits set in
// any of its three floats); with the instruction set of the steps (see the kernel below).
void CheckNodes(const SSpringNode* pNodes, int32_t n, bool* pShared, bool* pVelocity);

float StiffnessOf(const SSpringNode& node)
{
    const float f = Value(node.m_pStiffness);
    return f > kMinStiffness ? f : 0.0f;
}
} // namespace

void SSpringChain::LoadWork(int32_t n, const SVec3& vFollow)
{
    const SWorkLayout l = WorkLayout(n);
    if (m_nWorkNodes != n)
    {
        // The entries past the last node stay neutral: no pull, no gravity, no limit.
        m_nWorkNodes = n;
        m_aWork.assign(l.Size(n), 0.0f);
        std::fill_n(m_aWork.begin() + l.Rows(e_Length), 3 * l.nRow, kInfinity);
    }
    float* const w = m_aWork.data();
    SSpringNode* const pNodes = m_aNodes.data();

    // The nodes usually share their tuning values (the same four pointers); stored velocities are rare.
    bool bSharedPointers = true;
    bool bVelocity = false;
    CheckNodes(pNodes, n, &bSharedPointers, &bVelocity);
    m_fWorkGravity = Value(pNodes[0].m_pGravity);
    m_fWorkStiffness = StiffnessOf(pNodes[0]);
    m_bWorkShared = true; // every node has node 0's gravity and stiffness
    m_bWorkVelocity = bVelocity;
    if (bSharedPointers && !m_bWorkVelocity) // the kernel for shared tuning has no stored velocities
    {
        const float fXZ = Value(pNodes[0].m_pFollowXZ), fY = Value(pNodes[0].m_pFollowY);
        m_vWorkFollow = SVec3(vFollow.x * fXZ, vFollow.y * fY, vFollow.z * fXZ);
        // Without colliders the first batch reads the nodes as it goes (SSharedNodeLoader).
        m_bWorkDeferred = m_colliders.m_aColliders.empty();
        if (!m_bWorkDeferred)
        {
            const SNodeLoader loader = MakeLoader(m_aNodes, n, m_pInstance, w);
            const bool bPull = m_fWorkStiffness > 0.0f;
            for (int32_t i = 0; i < n; ++i)
                loader.Load(i, (i % 3) * l.nRow + i / 3 + kRowHead, m_vWorkFollow.x, m_vWorkFollow.y, m_vWorkFollow.z,
                            bPull);
            loader.RepeatFirst(e_Length + 1, loader.pBoneX, loader.pBoneY - loader.pBoneX);
        }
    }
    else
    {
        m_bWorkDeferred = false;
        m_bWorkShared = !m_bWorkVelocity; // the kernel for shared tuning has no stored velocities
        const SNodeLoader loader = MakeLoader(m_aNodes, n, m_pInstance, w);
        float* __restrict const pStiffness = w + l.Rows(e_Stiffness);
        float* __restrict const pGravity = w + l.Rows(e_Gravity);
        for (int32_t i = 0; i < n; ++i)
        {
            const SSpringNode& node = pNodes[i];
            const float fStiffness = StiffnessOf(node), fGravity = Value(node.m_pGravity);
            m_bWorkShared &= fStiffness == m_fWorkStiffness && fGravity == m_fWorkGravity;
            const ptrdiff_t e = (i % 3) * l.nRow + i / 3 + kRowHead;
            const float fXZ = Value(node.m_pFollowXZ);
            loader.Load(i, e, vFollow.x * fXZ, vFollow.y * Value(node.m_pFollowY), vFollow.z * fXZ, fStiffness > 0.0f);
            pStiffness[e] = fStiffness;
            pGravity[e] = fGravity;
        }
        loader.RepeatFirst(e_RowArrays, loader.pBoneX, loader.pBoneY - loader.pBoneX);
    }
    // A stored velocity (set from outside: every step ends at rest) joins the first sub-step; a pinned node
    // takes its bone and has no use for it.
    if (m_bWorkVelocity)
    {
        float* pVelocity = w + l.Velocity();
        for (int32_t i = 0; i < n; ++i, pVelocity += 3)
        {
            SSpringNode& node = pNodes[i];
            const bool bPinned = !(node.m_fRadius > 0.0f);
            pVelocity[0] = bPinned ? 0.0f : node.m_vVelocity.x;
            pVelocity[1] = bPinned ? 0.0f : node.m_vVelocity.y;
            pVelocity[2] = bPinned ? 0.0f : node.m_vVelocity.z;
            node.m_vVelocity = SVec3();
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

// ---- the kernel, once per instruction set -------------------------------------------------------------

namespace
{
struct SDiagonalArgs
{
    int32_t n;              // nodes
    const float* aH;        // 4 sub-step lengths, 0 past the batch
    const float* pPositions; // x, y, z and a spare float per node (see the working arrays above)
    const float* pBoneX;    // the rows of the arrays read three nodes apart
    const float* pBoneY;
    const float* pBoneZ;
    const float* pLength;
    const float* pStiffness;
    const float* pGravity;
    ptrdiff_t nRow;
    const float* pVelocity; // x, y, z per node; null unless the stored velocities join this batch
    float* pOut;            // result of node j: x, y, z from pOut + j * nOutStride
    ptrdiff_t nOutStride;
    SSpringColliderSet* pColliders; // null without colliders
    const SSharedNodeLoader* pLoader; // reads the nodes as the diagonals go; null when they are read
    const SSpringNode* pNodes;
    bool bShared;           // every node has this gravity and stiffness (0 when it pulls nothing):
    float fSharedGravity;
    float fSharedStiffness;
};

// A kernel's entry points, for one instruction set.
struct SKernel
{
    void (*pfnBatch)(int nBatch, const SDiagonalArgs& a);
    void (*pfnCheck)(const SSpringNode* pNodes, int32_t n, bool* pShared, bool* pVelocity);
};

namespace SpringKernelBase
{
#define SPRING_KERNEL_ISA 0
#include "engine/scene/instance/SpringChainKernel_local.inl"
#undef SPRING_KERNEL_ISA
} // namespace SpringKernelBase

#if defined(__x86_64__) && defined(__GNUC__)
// Processors with three-operand forms and fused multiply-adds wait less per node; with AVX-512 the
// comparisons go to mask registers and the selects into the arithmetic.
#pragma GCC push_options
#pragma GCC target("ssse3,sse4.1,avx,avx2,fma")
namespace SpringKernelAvx2
{
#define SPRING_KERNEL_ISA 1
#include "engine/scene/instance/SpringChainKernel_local.inl"
#undef SPRING_KERNEL_ISA
} // namespace SpringKernelAvx2
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("ssse3,sse4.1,avx,avx2,fma,avx512f,avx512vl")
namespace SpringKernelAvx512
{
#define SPRING_KERNEL_ISA 2
#include "engine/scene/instance/SpringChainKernel_local.inl"
#undef SPRING_KERNEL_ISA
} // namespace SpringKernelAvx512
#pragma GCC pop_options

using KernelRef = const SKernel*;
KernelRef ChooseKernel(SSpringChain::ELanes eLanes)
{
    __builtin_cpu_init();
    const bool bAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    const bool bAvx512 = bAvx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    if (bAvx512 && (eLanes == SSpringChain::e_LanesBest || eLanes == SSpringChain::e_LanesAvx512))
        return &SpringKernelAvx512::kKernel;
    if (bAvx2 && (eLanes == SSpringChain::e_LanesBest || eLanes == SSpringChain::e_LanesAvx2))
        return &SpringKernelAvx2::kKernel;
    return &SpringKernelBase::kKernel;
}
bool IsKernelOf(KernelRef pKernel, SSpringChain::ELanes eLanes)
{
    return eLanes == SSpringChain::e_LanesBest || eLanes == SSpringChain::e_LanesPlain ||
           (eLanes == SSpringChain::e_LanesAvx2 && pKernel == &SpringKernelAvx2::kKernel) ||
           (eLanes == SSpringChain::e_LanesAvx512 && pKernel == &SpringKernelAvx512::kKernel);
}
#else
using KernelRef = const SKernel*;
KernelRef ChooseKernel(SSpringChain::ELanes)
{
    return &SpringKernelBase::kKernel;
}
bool IsKernelOf(KernelRef, SSpringChain::ELanes eLanes)
{
    return eLanes == SSpringChain::e_LanesBest || eLanes == SSpringChain::e_LanesPlain;
}
#endif
// Chosen at the first step (or by SelectLanes); atomic so that chains stepped on other threads read it safely.
std::atomic<KernelRef> s_pKernel{nullptr};

KernelRef CurrentKernel()
{
    KernelRef pKernel = s_pKernel.load(std::memory_order_relaxed);
    if (!pKernel)
    {
        pKernel = ChooseKernel(SSpringChain::e_LanesBest);
        s_pKernel.store(pKernel, std::memory_order_relaxed);
    }
    return pKernel;
}

void CheckNodes(const SSpringNode* pNodes, int32_t n, bool* pShared, bool* pVelocity)
{
    CurrentKernel()->pfnCheck(pNodes, n, pShared, pVelocity);
}
} // namespace

bool SSpringChain::SelectLanes(ELanes eLanes)
{
    const KernelRef pKernel = ChooseKernel(eLanes);
    s_pKernel.store(pKernel, std::memory_order_relaxed);
    return IsKernelOf(pKernel, eLanes);
}

void SSpringChain::SubStepBatch(int32_t n, const float* aH, int nBatch, bool bFirst, bool bLast)
{
    const SWorkLayout l = WorkLayout(n);
    float* const w = m_aWork.data();
    SDiagonalArgs a;
    a.n = n;
    a.aH = aH;
    a.pPositions = w + l.Positions();
    a.pBoneX = w + l.Rows(e_BoneX);
    a.pBoneY = w + l.Rows(e_BoneY);
    a.pBoneZ = w + l.Rows(e_BoneZ);
    a.pLength = w + l.Rows(e_Length);
    a.pStiffness = w + l.Rows(e_Stiffness);
    a.pGravity = w + l.Rows(e_Gravity);
    a.nRow = l.nRow;
    a.pVelocity = bFirst && m_bWorkVelocity ? w + l.Velocity() : nullptr;
    if (bLast)
    {
        static_assert(sizeof(SSpringNode) % sizeof(float) == 0, "node positions are a whole number of floats apart");
        a.pOut = &m_aNodes[0].m_vPosition.x;
        a.nOutStride = ptrdiff_t(sizeof(SSpringNode) / sizeof(float));
    }
    else
    {
        // The next batch starts from these positions; each is written after the batch's last read of it.
        a.pOut = w + l.Positions();
        a.nOutStride = 4;
    }
    a.pColliders = m_colliders.m_aColliders.empty() ? nullptr : &m_colliders;
    SSharedNodeLoader loader;
    a.pLoader = nullptr;
    if (bFirst && m_bWorkDeferred)
    {
        loader.loader = MakeLoader(m_aNodes, n, m_pInstance, w);
        loader.fX = m_vWorkFollow.x;
        loader.fY = m_vWorkFollow.y;
        loader.fZ = m_vWorkFollow.z;
        loader.bPull = m_fWorkStiffness > 0.0f;
        a.pLoader = &loader;
    }
    a.pNodes = m_aNodes.data();
    a.bShared = m_bWorkShared;
    a.fSharedGravity = m_fWorkGravity;
    a.fSharedStiffness = m_fWorkStiffness;
    CurrentKernel()->pfnBatch(nBatch, a);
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
