// Animation player: the per-frame work (rows, pose, custom keys), cross-fades and the root point.
//
// [SECTION] Cross-fades
// [SECTION] UpdateRows
// [SECTION] BuildPose
// [SECTION] Custom keys and the root point
#include <cmath>
#include <cstring>

#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/scene/anim/AnimLog_local.h"
#include "engine/scene/anim/AnimPlayer.h"

namespace
{
// Skeleton record matrices: three rows of four floats, row i holding component i of each axis and of the
// translation.
void StoreTransposed(float* pOut12, const float* pAffine12)
{
    // Element i of the three axes and of the translation makes output row i, so the translation,
    // at 9 to 11 in the input, lands at 3, 7 and 11.
    for (int i = 0; i < 3; ++i)
    {
        pOut12[4 * i + 0] = pAffine12[i];
        pOut12[4 * i + 1] = pAffine12[3 + i];
        pOut12[4 * i + 2] = pAffine12[6 + i];
        pOut12[4 * i + 3] = pAffine12[9 + i];
    }
}

int32_t SkeletonNodes(const CAnimPlayerOwner* pOwner)
{
    if (!pOwner || !pOwner->m_pSkeleton)
        return 0;
    return pOwner->m_pSkeleton->m_nNodeCount;
}
}  // namespace

// [SECTION] Cross-fades

void PoseBlend::Init(CAnimPlayerOwner* pOwner)
{
    // Every field is set before the first return, so a refused blend is idle with null poses,
    // which Start and Apply check for.
    m_pOwner = pOwner;
    m_fStart = -10.0f;
    m_fDuration = 0.0f;
    m_pLastPose = nullptr;
    m_pSnapshot = nullptr;
    m_nNodeCount = 0;
    const int32_t nNodes = SkeletonNodes(pOwner);
    MorvaEngine::CMixedAllocator* pArena = GetAnimArena();
    if (nNodes <= 0 || nNodes > kAnimMaxNodes || !pArena)
        return;
    const uint64_t nBytes = uint64_t(nNodes) * sizeof(BoneTransform);
    m_pLastPose = static_cast<BoneTransform*>(pArena->AllocRaw(nBytes, 32, 0, nullptr));
    m_pSnapshot = static_cast<BoneTransform*>(pArena->AllocRaw(nBytes, 32, 0, nullptr));
    if (!m_pLastPose || !m_pSnapshot)
    {
        AnimLog("PoseBlend::Init: out of arena memory for %d nodes\n", nNodes);
        m_pLastPose = m_pSnapshot = nullptr;
        return;
    }
    // Gives a Start that comes before the first Apply a defined pose to copy.
    for (int32_t i = 0; i < nNodes; ++i)
        m_pLastPose[i] = m_pSnapshot[i] = kBoneIdentity;
    m_nNodeCount = nNodes;
}

void PoseBlend::Start(float fDuration)
{
    // The last pose was stored after blending, so a start in mid-fade goes on from the mixed pose
    // and does not jump.
    if (m_pLastPose && m_pSnapshot)
        std::memcpy(m_pSnapshot, m_pLastPose, sizeof(BoneTransform) * size_t(m_nNodeCount));
    m_fStart = GetAnimEngineTime();
    m_fDuration = fDuration;
}

void PoseBlend::Cancel()
{
    m_fStart = -10.0f;
    m_fDuration = 0.0f;
}

void PoseBlend::Apply(BoneTransform* pPose, const uint8_t* pMask, float fNow)
{
    // Poses sized for another skeleton than the owner's current one are left alone.
    if (!m_pLastPose || !m_pSnapshot || !m_pOwner || !m_pOwner->m_pSkeleton ||
        m_pOwner->m_pSkeleton->m_nNodeCount != m_nNodeCount)
        return;
    const SAnimSkeleton& skeleton = *m_pOwner->m_pSkeleton;
    const float fElapsed = fNow - m_fStart;
    // At 0.1 s of a 0.4 s blend the new pose has weight 0.25. When idle, with the start at -10 and
    // the duration 0, a clock running from 0 never gets in here, so nothing is divided by 0.
    if (fElapsed < m_fDuration)
        BlendPoses(pPose, m_pSnapshot, pPose, fElapsed / m_fDuration, skeleton, pMask);
    std::memcpy(m_pLastPose, pPose, sizeof(BoneTransform) * size_t(skeleton.m_nNodeCount));
}

// [SECTION] UpdateRows

void CAnimPlayer::UpdateRows()
{
    if (!m_pMainSet)
        return;
    const float fNow = GetAnimEngineTime();
    for (int32_t r = 0; r < GetRowCount(); ++r)
    {
        m_pOutputs[r].m_fWeight = 0.0f;
        AnimRow* pRow = GetRow(r);
        if (!pRow || pRow->m_pSlots[pRow->m_nCurrentSlot].m_nAnim < 0)
            continue;
        AnimRow& row = *pRow;
        // With the clock before the start, the time into the animation would be negative.
        if (fNow < row.m_fStart)
            row.m_fStart = fNow;

        // Each round is one wrap or one hand-over to the next slot, as a long frame can pass
        // several animations. The limit bounds the work of one call.
        for (int32_t nStep = 0; nStep < kMaxTransitionsPerUpdate; ++nStep)
        {
            AnimSlot& slot = row.m_pSlots[row.m_nCurrentSlot];
            const float fAbsSpeed = std::fabs(row.m_fSpeed);
            float fRaw = row.m_fTime;
            if (row.m_fSpeed != 0.0f)
            {
                fRaw = (fNow - row.m_fStart) * fAbsSpeed;
                row.m_fTime = fRaw;
            }
            const float fLen = GetAnimLength(slot.m_nAnim);
            if (fRaw < fLen)
                break;
            if (slot.m_bLoop && fLen > 0.0f)
            {
                const float fWrapped = fRaw - std::trunc(fRaw / fLen) * fLen;
                if (row.m_fSpeed == 0.0f)
                {
                    // Held past its end: the stored position wraps, there is no clock to move.
                    row.m_fTime = fWrapped;
                    break;
                }
                // Started at 10 with speed 2 and length 3, at 14 the raw time is 8 and wraps to 2,
                // so the start moves to 13 and the next round reads (14 - 13) * 2 = 2.
                row.m_fStart = fNow - fWrapped / fAbsSpeed;
                continue;
            }
            // The animation ended (a zero-length animation ends at once, even when it loops).
            const AnimSlot finished = slot;
            const int32_t nFinishedSlot = row.m_nCurrentSlot;
            const float fFinishedSpeed = row.m_fSpeed;
            // Emptied before the ring moves on: with one slot per row, next is this same slot and
            // has to read as empty.
            slot = {-1, 0.0f, 0, 0.0f, 0};
            row.m_nCurrentSlot = (row.m_nCurrentSlot + 1) % m_nSlotsPerRow;
            AnimSlot& next = row.m_pSlots[row.m_nCurrentSlot];
            if (next.m_nAnim >= 0)
            {
                // A fade started here snapshots an earlier frame's pose, as BuildPose has not yet
                // run for this one.
                OnAnimChange(r, finished.m_nAnim, next.m_nAnim);
                row.m_fSpeed = next.m_fSpeed;
                // The time past the end carries over, so a chain does not lag: 2.25 reached in a 2
                // s animation, with a next speed of 0.5, puts the start 0.5 s back, which reads as
                // 0.25.
                if (row.m_fSpeed != 0.0f)
                    row.m_fStart = fNow - (fRaw - fLen) / std::fabs(row.m_fSpeed);
                else
                {
                    row.m_fStart = fNow;
                    row.m_fTime = 0.0f;
                }
                continue;
            }
            if (r != 0)
                break;  // other rows fall idle
            // Row 0 holds the last frame of its last animation.
            row.m_nCurrentSlot = nFinishedSlot;
            row.m_pSlots[nFinishedSlot] = {finished.m_nAnim, 0.0f, finished.m_nMaskNode, finished.m_fWeight,
                                           finished.m_bLoop};
            row.m_fSpeed = 0.0f;
            row.m_fStart = fNow - (fLen - 0.001f);
            // Staying 0.001 s short of the length keeps the next update from ending the animation
            // again: a 2 s one is held at 1.999. Played backwards, its last frame is at 0.
            row.m_fTime = fFinishedSpeed >= 0.0f ? fLen - 0.001f : 0.0f;
            break;
        }

        const AnimSlot& cur = row.m_pSlots[row.m_nCurrentSlot];
        if (cur.m_nAnim < 0)
            continue;
        AnimRowOutput& out = m_pOutputs[r];
        out = {cur.m_fWeight, cur.m_nAnim, GetTime(r), cur.m_nMaskNode};

        // Fade in at the start and out at the end of the animation, eased.
        const float s = row.m_fSpeed, t = out.m_fTime, fLen = GetAnimLength(cur.m_nAnim);
        // Fade times are real seconds; times the speed they give a stretch of animation time.
        // Speed 2 and a fade-in of 0.5 cover the first 1 s, so at 0.25 g is 0.25. With a fade time
        // or speed of 0 the stretch is empty, nothing is divided and g stays 1.
        const float fi = row.m_fFadeIn, fo = row.m_fFadeOut;
        float g = 1.0f;
        if (s >= 0.0f)
        {
            if (t < s * fi)
                g = t / (s * fi);
            else if (t > fLen - s * fo)
                g = (fLen - t) / (s * fo);
        }
        else
        {
            // Backwards, time runs from the length down to 0, so the fade-out lies at the low end
            // and the fade-in at the high end.
            if (t < -s * fo)
                g = t / (-s * fo);
            else if (t > fLen - (-s * fi))
                g = (fLen - t) / (-s * fi);
        }
        // Two parabolas that meet at 0.5: g of 0.25 gives 0.125 and g of 0.75 gives 0.875, so the
        // weight moves off and settles gently.
        const float e = g <= 0.5f ? 2.0f * g * g : 1.0f - 2.0f * (1.0f - g) * (1.0f - g);
        out.m_fWeight *= e;
    }
}

// [SECTION] BuildPose

bool CAnimPlayer::EnsureMatrices(int32_t nNodes)
{
    CAnimPlayerOwner& owner = *m_pOwner;
    if (owner.m_pBoneMatrices && owner.m_pSkinMatrices && owner.m_nMatrixCount >= nNodes)
        return true;
    MorvaEngine::CMixedAllocator* pArena = owner.m_pSkeletonArena ? owner.m_pSkeletonArena : GetAnimArena();
    if (!pArena)
        return false;
    float* pBones = pArena->AllocMatrices(uint32_t(nNodes));
    float* pSkins = pArena->AllocMatrices(uint32_t(nNodes));
    if (!pBones || !pSkins)
    {
        AnimLog("CAnimPlayer::BuildPose: out of arena memory for %d bone matrices\n", nNodes);
        return false;
    }
    // Handed over only when both exist, so a failure leaves the owner's arrays and count as they
    // were.
    owner.m_pBoneMatrices = pBones;
    owner.m_pSkinMatrices = pSkins;
    owner.m_nMatrixCount = nNodes;
    return true;
}

void CAnimPlayer::ApplyPoseToSkeleton(const BoneTransform* pPose, const SAnimSkeleton& skeleton)
{
    static thread_local float s_aAffine[kAnimMaxNodes * 12];  // model-to-world affine of each node
    float aWorld[12];
    m_pOwner->GetWorldAffine(aWorld);
    for (int32_t i = 0; i < skeleton.m_nNodeCount; ++i)
    {
        float aLocal[12];
        BoneTransformToMatrix(aLocal, pPose[i]);
        const int32_t p = skeleton.m_pParents ? skeleton.m_pParents[i] : -1;
        // Parents come first; anything else is treated as a root rather than read before it is written.
        const float* pParent = (p >= 0 && p < i) ? &s_aAffine[12 * p] : aWorld;
        float* pBone = &s_aAffine[12 * i];
        MultiplyAffineMatrix(pBone, aLocal, pParent);
        StoreTransposed(&m_pOwner->m_pBoneMatrices[12 * i], pBone);
        float aSkin[12];
        // The inverse bind takes a vertex into the node's own space first, and the bone then
        // carries it into the world.
        if (skeleton.m_pInverseBind)
            MultiplyAffineMatrix(aSkin, &skeleton.m_pInverseBind[12 * i], pBone);
        else
            std::memcpy(aSkin, pBone, sizeof(aSkin));
        StoreTransposed(&m_pOwner->m_pSkinMatrices[12 * i], aSkin);
    }
}

// Layers the outputs of the last UpdateRows from row 0 up, fades the result, then walks the
// skeleton to fill the owner's matrices. Without an owner, a skeleton or room for matrices it
// changes nothing.
void CAnimPlayer::BuildPose()
{
    if (!m_pOwner || !m_pOwner->m_pSkeleton)
        return;
    const SAnimSkeleton& skeleton = *m_pOwner->m_pSkeleton;
    const int32_t nNodes = skeleton.m_nNodeCount;
    if (nNodes <= 0 || nNodes > kAnimMaxNodes || !EnsureMatrices(nNodes))
        return;

    if (!m_pMainSet)
    {
        // Rest pose placed by the world matrix. Each rest transform is relative to the node's parent, so a
        // child stands where its parent's rest puts it (parents come first; anything else is a root).
        static thread_local float s_aRestAffine[kAnimMaxNodes * 12]; // model-to-world affine of each node
        float aWorld[12];
        m_pOwner->GetWorldAffine(aWorld);
        for (int32_t i = 0; i < nNodes; ++i)
        {
            float aRest[12];
            BoneTransformToMatrix(aRest, skeleton.m_pRest ? skeleton.m_pRest[i] : kBoneIdentity);
            const int32_t p = skeleton.m_pParents ? skeleton.m_pParents[i] : -1;
            const float* pParent = (p >= 0 && p < i) ? &s_aRestAffine[12 * p] : aWorld;
            float* pBone = &s_aRestAffine[12 * i];
            MultiplyAffineMatrix(pBone, aRest, pParent);
            StoreTransposed(&m_pOwner->m_pBoneMatrices[12 * i], pBone);
            // At rest the mesh stands as it was modelled, so the world matrix alone carries its
            // vertices.
            StoreTransposed(&m_pOwner->m_pSkinMatrices[12 * i], aWorld);
        }
        return;
    }

    BoneTransform aWork[kAnimMaxNodes];
    BoneTransform aRowPose[kAnimMaxNodes];
    uint8_t aMask[kAnimMaxNodes];
    // Nodes that no row reaches still need a defined transform, as ApplyPoseToSkeleton reads them
    // all.
    for (int32_t i = 0; i < nNodes; ++i)
        aWork[i] = kBoneIdentity;
    const float fNow = GetAnimEngineTime();

    for (int32_t r = 0; r < GetRowCount(); ++r)
    {
        const AnimRowOutput& o = m_pOutputs[r];
        if (!(o.m_fWeight > 0.0f))
            continue;
        const AnimData* pAnim = FindAnim(o.m_nAnim, nullptr, nullptr);
        if (!pAnim)
            continue;
        BuildSubtreeMask(aMask, skeleton, o.m_nMaskNode);
        const float t = o.m_fTime > 0.0f ? o.m_fTime : 0.0f;
        // Row 0 has nothing beneath to mix with, so a weight of 0.4 gives the same pose as 1 and
        // only 0 leaves it out. A higher row mixes by its weight unless that is practically 1.
        const bool bStraight = o.m_fWeight >= 0.999f || r == 0;
        BoneTransform* pPose = bStraight ? aWork : aRowPose;
        EvaluateAnimation(pPose, *pAnim, skeleton, t, aMask);
        if (m_pRowBlends)
            m_pRowBlends[r].Apply(pPose, aMask, fNow);
        if (!bStraight)
            BlendPoses(aWork, aWork, aRowPose, o.m_fWeight, skeleton, aMask);
    }
    // Runs last and with no mask, so it fades the combined pose of the rows over the whole
    // skeleton.
    if (m_pPlayerBlend)
        m_pPlayerBlend->Apply(aWork, nullptr, fNow);
    ApplyPoseToSkeleton(aWork, skeleton);
}

// [SECTION] Custom keys and the root point

void CAnimPlayer::FireCustomKeys()
{
    // The owner receives the keys of this call only; the previous receiver is put back afterwards so that
    // no later call reaches an owner that has gone.
    IAnimCustomKeyReceiver* pPrevious = GetAnimCustomKeyReceiver();
    SetAnimCustomKeyReceiver(m_pOwner);
    for (int32_t r = 0; r < GetRowCount(); ++r)
    {
        AnimRow* pRow = GetRow(r);
        const AnimRowOutput& o = m_pOutputs[r];
        if (!pRow || !(o.m_fWeight > 0.0f))
            continue;
        const int32_t a = o.m_nAnim, pa = pRow->m_nLastKeyAnim;
        const float t = o.m_fTime, pt = pRow->m_fLastKeyTime;
        // Backward and held rows fire nothing, but their animation and time are still noted below.
        if (pRow->m_fSpeed > 0.0f)
        {
            const auto fire = [&](int32_t nAnim, float fFrom, float fTo) {
                AnimSet* pSet = nullptr;
                int32_t nLocal = 0;
                if (FindAnim(nAnim, &pSet, &nLocal))
                    FireAnimCustomKeys(pSet, nLocal, fFrom, fTo, r);
            };
            // After a hand-over the rest of the old animation's keys come first, then those at the
            // start of the new one. After a Play pa is -1, so there is no tail.
            if (a != pa)
            {
                if (pa >= 0)
                    fire(pa, pt, 10000.0f);
                // A new animation first seen at 0.1 s or later does not fire the keys that lie
                // before that point.
                if (t < 0.1f)
                    fire(a, 0.0f, t);
            }
            else if (t < pt)
            {
                // Wrapped since the last frame: the tail of the previous pass first.
                fire(a, pt, 10000.0f);
                // In a 2 s loop going from 1.9 to 0.1, the keys from 1.9 on have fired by now and
                // those from 0 to 0.1 follow.
                fire(a, 0.0f, t);
            }
            else
                fire(a, pt, t);
        }
        // Rows without weight skip this, so when such a row counts again its interval starts from
        // the last time noted.
        pRow->m_nLastKeyAnim = a;
        pRow->m_fLastKeyTime = t;
    }
    SetAnimCustomKeyReceiver(pPrevious);
}

void CAnimPlayer::UpdateFrame(uint32_t nFrame)
{
    if (nFrame == m_nLastFrame)
        return;
    // Stored before the work, so a call with the same number made from a key receiver returns at
    // once.
    m_nLastFrame = nFrame;
    // UpdateRows writes the outputs that the other two read, so the order is fixed.
    UpdateRows();
    BuildPose();
    FireCustomKeys();
}

bool CAnimPlayer::GetRootKey(float* pPoint4, float* pValue) const
{
    if (!m_pOwner)
        return false;
    // With no animation on row 0, or one that no set holds, the bounds centre and scaled radius
    // stand in. A known animation whose root key cannot be sampled gives false instead.
    const int32_t a = GetCurrentAnim(0);
    const AnimData* pAnim = a >= 0 ? FindAnim(a, nullptr, nullptr) : nullptr;
    float aPoint[3];
    if (pAnim)
    {
        if (!pAnim->SampleRootKey(aPoint, pValue, GetTime(0)))
            return false;
    }
    else
    {
        std::memcpy(aPoint, m_pOwner->m_aBoundsCentre, sizeof(aPoint));
        *pValue = m_pOwner->m_fBoundsRadius * m_pOwner->m_fScaleFactor;
    }
    float aWorld[12];
    m_pOwner->GetWorldAffine(aWorld);
    // The point times the three axes plus the translation, which start at 0, 3, 6 and 9 in aWorld.
    for (int c = 0; c < 3; ++c)
        pPoint4[c] = aPoint[0] * aWorld[c] + aPoint[1] * aWorld[3 + c] + aPoint[2] * aWorld[6 + c] + aWorld[9 + c];
    pPoint4[3] = 1.0f;
    return true;
}
