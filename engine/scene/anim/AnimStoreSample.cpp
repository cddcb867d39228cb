// Key decompression, sampling, pose evaluation and blending, custom keys.
//
// [SECTION] Packed rotations and slerp
// [SECTION] Key position and samplers
// [SECTION] Poses
// [SECTION] Custom keys
#include <cmath>
#include <cstring>

#include "engine/scene/anim/AnimStore_local.h"

using namespace AnimStoreLocal;

// [SECTION] Packed rotations and slerp

namespace
{
inline float Signed21(uint32_t n)
{
    // Two's-complement 21-bit field, scaled by 2^-19.
    const int32_t v = (n & 0x100000u) ? int32_t(n) - 0x200000 : int32_t(n);
    return float(v) * (1.0f / 524288.0f);
}
}  // namespace

void DecodePackedRotation(const uint8_t* pPacked, float* pOut)
{
    const uint32_t a = LoadU32(pPacked);
    const uint32_t b = LoadU32(pPacked + 4);
    const float x = Signed21(a >> 11);
    const float y = Signed21(((a & 0x7FFu) << 10) | (b >> 22));
    const float z = Signed21(b & 0x1FFFFFu);
    // Rounding may push the sum slightly above 1: w stays 0 then, never NaN.
    const float w2 = 1.0f - (x * x + y * y + z * z);
    pOut[0] = x;
    pOut[1] = y;
    pOut[2] = z;
    pOut[3] = w2 > 0.0f ? std::sqrt(w2) : 0.0f;
}

void QuaternionSlerp(float* pOut, const float* q1, const float* q2, float x)
{
    float d = q1[0] * q2[0] + q1[1] * q2[1] + q1[2] * q2[2] + q1[3] * q2[3];
    if (d > 0.999f || d < -0.999f)
    {
        const float s = d > 0.0f ? x : -x;
        for (int i = 0; i < 4; ++i)
            pOut[i] = (1.0f - x) * q1[i] + s * q2[i];
        return;
    }
    float b[4] = {q2[0], q2[1], q2[2], q2[3]};
    float diff = 0.0f, sum = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        diff += (q1[i] - q2[i]) * (q1[i] - q2[i]);
        sum += (q1[i] + q2[i]) * (q1[i] + q2[i]);
    }
    if (diff > sum)
        for (float& f : b)
            f = -f;
    const float c = q1[0] * b[0] + q1[1] * b[1] + q1[2] * b[2] + q1[3] * b[3];
    const float s = std::sqrt(std::fabs(1.0f - c * c));
    const float theta = std::atan2(s, c);
    const float ka = std::sin((1.0f - x) * theta) / s;
    const float kb = std::sin(x * theta) / s;
    for (int i = 0; i < 4; ++i)
        pOut[i] = ka * q1[i] + kb * b[i];
}

// [SECTION] Key position and samplers

namespace
{
struct SKeyPos
{
    int32_t k0;
    int32_t k1;
    float frac;
};

// The two keys around t and the blend between them; false when the animation has no keys.
bool KeyAt(const AnimData& a, float t, SKeyPos& out)
{
    if (a.m_nKeyCount <= 0)
        return false;
    float f = a.m_fSampleRate * t;
    if (!(f >= 0.0f))  // negative or NaN
        f = 0.0f;
    if (f > float(a.m_nKeyCount))
        f = float(a.m_nKeyCount);
    const int32_t k = int32_t(std::floor(f));
    float frac = f - float(k);
    if (a.m_nKeyCount == k + 2)
    {
        // The last interval may be longer than the others.
        if (a.m_fLastInterval < 0.16f)
            frac = 0.0f;
        else
        {
            frac = frac / (a.m_fLastInterval * a.m_fSampleRate);
            if (frac > 1.0f)
                frac = 1.0f;
        }
    }
    if (k >= a.m_nKeyCount - 1)
    {
        // At or past the last key: hold it rather than read past the table.
        out = {a.m_nKeyCount - 1, a.m_nKeyCount - 1, 0.0f};
        return true;
    }
    out = {k, k + 1, frac};
    return true;
}

inline void LoadVec3(const uint8_t* p, float* pOut)
{
    pOut[0] = LoadF32(p);
    pOut[1] = LoadF32(p + 4);
    pOut[2] = LoadF32(p + 8);
}

inline void LoadRotation(const uint8_t* p, bool bPacked, float* pOut)
{
    if (bPacked)
        DecodePackedRotation(p, pOut);
    else
        for (int i = 0; i < 4; ++i)
            pOut[i] = LoadF32(p + 4 * i);
}

inline void Lerp3(float* pOut, const float* a, const float* b, float x)
{
    for (int i = 0; i < 3; ++i)
        pOut[i] = a[i] + (b[i] - a[i]) * x;
}

inline uint32_t RotationBytes(uint32_t nFlags) { return (nFlags & e_AnimTrackPackedRotation) ? 8 : 16; }

// The static record of node n, or null.
inline const uint8_t* StaticRecord(const AnimData& a, int32_t n)
{
    if (!a.m_pStaticRecords || n < a.m_nTrackCount || n >= a.m_nNodeCount)
        return nullptr;
    return a.m_pStaticRecords + size_t(n - a.m_nTrackCount) * size_t(a.m_nStaticStride);
}

// Where a track's position keys start in the key data: after its rotation keys.
inline size_t PositionKeyOffset(const AnimData& a, uint32_t nDesc)
{
    size_t nOffset = nDesc >> 8;
    if (nDesc & e_AnimTrackRotation)
        nOffset += size_t(a.m_nKeyCount) * RotationBytes(nDesc);
    return nOffset;
}

// The vector keys (12 bytes each) at nOffset in the key data, blended around t; pOut is left as it is
// when the animation has no keys.
void BlendVec3Keys(const AnimData& a, size_t nOffset, float t, float* pOut)
{
    SKeyPos kp;
    if (!KeyAt(a, t, kp))
        return;
    float v0[3], v1[3];
    LoadVec3(a.m_pKeyData + nOffset + size_t(kp.k0) * 12, v0);
    LoadVec3(a.m_pKeyData + nOffset + size_t(kp.k1) * 12, v1);
    Lerp3(pOut, v0, v1, kp.frac);
}
}  // namespace

void AnimData::SampleRotation(float* pOut, int32_t n, float t) const
{
    pOut[0] = pOut[1] = pOut[2] = 0.0f;
    pOut[3] = 1.0f;
    if (n < 0)
        return;
    if (n < m_nTrackCount)
    {
        const uint32_t nDesc = m_pTrackDescriptors[n];
        SKeyPos kp;
        if (!(nDesc & e_AnimTrackRotation) || !KeyAt(*this, t, kp))
            return;
        const uint32_t nSize = RotationBytes(nDesc);
        const uint8_t* pTable = m_pKeyData + (nDesc >> 8);
        float q0[4], q1[4];
        LoadRotation(pTable + size_t(kp.k0) * nSize, nSize == 8, q0);
        LoadRotation(pTable + size_t(kp.k1) * nSize, nSize == 8, q1);
        QuaternionSlerp(pOut, q0, q1, kp.frac);
        return;
    }
    if (m_nStaticFlags & e_AnimTrackRotation)
        if (const uint8_t* p = StaticRecord(*this, n))
            LoadRotation(p, (m_nStaticFlags & e_AnimTrackPackedRotation) != 0, pOut);
}

void AnimData::SamplePosition(float* pOut, int32_t n, float t) const
{
    pOut[0] = pOut[1] = pOut[2] = 0.0f;
    if (n < 0)
        return;
    if (n < m_nTrackCount)
    {
        const uint32_t nDesc = m_pTrackDescriptors[n];
        if (!(nDesc & e_AnimTrackPosition))
            return;
        if (nDesc & e_AnimTrackConstPosition)
        {
            if (m_pConstants)
                std::memcpy(pOut, m_pConstants + size_t(n) * 6, 12);
            return;
        }
        BlendVec3Keys(*this, PositionKeyOffset(*this, nDesc), t, pOut);
        return;
    }
    if (m_nStaticFlags & e_AnimTrackPosition)
        if (const uint8_t* p = StaticRecord(*this, n))
            LoadVec3(p + m_nStaticPositionOffset, pOut);
}

void AnimData::SampleScale(float* pOut, int32_t n, float t) const
{
    pOut[0] = pOut[1] = pOut[2] = 1.0f;
    if (n < 0)
        return;
    if (n < m_nTrackCount)
    {
        const uint32_t nDesc = m_pTrackDescriptors[n];
        if (!(nDesc & e_AnimTrackScale))
            return;
        if (nDesc & e_AnimTrackConstScale)
        {
            if (m_pConstants)
                std::memcpy(pOut, m_pConstants + size_t(n) * 6 + 3, 12);
            return;
        }
        // The scale keys follow the position keys when the position is keyed.
        size_t nOffset = PositionKeyOffset(*this, nDesc);
        if ((nDesc & e_AnimTrackPosition) && !(nDesc & e_AnimTrackConstPosition))
            nOffset += size_t(m_nKeyCount) * 12;
        BlendVec3Keys(*this, nOffset, t, pOut);
        return;
    }
    if (m_nStaticFlags & e_AnimTrackScale)
        if (const uint8_t* p = StaticRecord(*this, n))
            LoadVec3(p + m_nStaticScaleOffset, pOut);
}

bool AnimData::SampleRootKey(float* pOut3, float* pOutValue, float t) const
{
    if (!m_pRootKeys || m_nRootKeyCount <= 0)
        return false;
    // Root keys follow the animation's key timing but have their own count.
    SKeyPos kp;
    AnimData timing = *this;
    timing.m_nKeyCount = m_nRootKeyCount;
    if (!KeyAt(timing, t, kp))
        return false;
    const float* a = m_pRootKeys + size_t(kp.k0) * 4;
    const float* b = m_pRootKeys + size_t(kp.k1) * 4;
    Lerp3(pOut3, a, b, kp.frac);
    *pOutValue = a[3] + (b[3] - a[3]) * kp.frac;
    return true;
}

// [SECTION] Poses

namespace
{
// The animation node that drives skeleton node i (by name id), or -1.
int32_t FindAnimNode(const AnimData& anim, int32_t nNameId, int32_t nHint)
{
    if (nNameId < 0)
        return -1;  // a name the dictionary could not take matches nothing
    if (nHint < anim.m_nNodeCount && anim.m_pNodes[nHint].m_nNameId == nNameId)
    {
        // The first node with that id is the one that counts: make sure no earlier node has it.
        bool bEarlier = false;
        for (int32_t j = 0; j < nHint && !bEarlier; ++j)
            bEarlier = anim.m_pNodes[j].m_nNameId == nNameId;
        if (!bEarlier)
            return nHint;
    }
    for (int32_t j = 0; j < anim.m_nNodeCount; ++j)
        if (anim.m_pNodes[j].m_nNameId == nNameId)
            return j;
    return -1;
}
}  // namespace

void EvaluateAnimation(BoneTransform* pPose, const AnimData& anim, const SAnimSkeleton& skeleton, float t,
                       const uint8_t* pMask)
{
    const int32_t nNodes = skeleton.m_nNodeCount < kAnimMaxNodes ? skeleton.m_nNodeCount : kAnimMaxNodes;
    for (int32_t i = 0; i < nNodes; ++i)
    {
        if (pMask && !pMask[i])
            continue;
        const int32_t j = skeleton.m_pNameIds ? FindAnimNode(anim, skeleton.m_pNameIds[i], i) : -1;
        BoneTransform& bone = pPose[i];
        if (j < 0)
        {
            bone = skeleton.m_pRest ? skeleton.m_pRest[i] : kBoneIdentity;
            continue;
        }
        anim.SamplePosition(bone.m_aPosition, j, t);
        anim.SampleRotation(bone.m_aRotation, j, t);
        anim.SampleScale(bone.m_aScale, j, t);
    }
}

void BlendPoses(BoneTransform* pOut, const BoneTransform* pA, const BoneTransform* pB, float x,
                const SAnimSkeleton& skeleton, const uint8_t* pMask)
{
    const int32_t nNodes = skeleton.m_nNodeCount < kAnimMaxNodes ? skeleton.m_nNodeCount : kAnimMaxNodes;
    for (int32_t i = 0; i < nNodes; ++i)
    {
        if (pMask && !pMask[i])
            continue;
        BoneTransform r;
        Lerp3(r.m_aPosition, pA[i].m_aPosition, pB[i].m_aPosition, x);
        Lerp3(r.m_aScale, pA[i].m_aScale, pB[i].m_aScale, x);
        QuaternionSlerp(r.m_aRotation, pA[i].m_aRotation, pB[i].m_aRotation, x);
        pOut[i] = r;
    }
}

// [SECTION] Custom keys

namespace
{
IAnimCustomKeyReceiver* g_pCustomKeyReceiver = nullptr;  // main thread only
}

void SetAnimCustomKeyReceiver(IAnimCustomKeyReceiver* pReceiver) { g_pCustomKeyReceiver = pReceiver; }
IAnimCustomKeyReceiver* GetAnimCustomKeyReceiver() { return g_pCustomKeyReceiver; }

int32_t FireAnimCustomKeys(const AnimSet* pSet, int32_t nAnim, float fFrom, float fTo, int32_t nRow)
{
    if (!pSet || nAnim < 0 || nAnim >= pSet->m_nAnimCount || !pSet->m_ppCustomKeyBlocks)
        return 0;
    const uint8_t* pBlock = pSet->m_ppCustomKeyBlocks[nAnim];
    if (!pBlock)
        return 0;
    // The reader checked the count and every data offset against the block's size.
    IAnimCustomKeyReceiver* pReceiver = g_pCustomKeyReceiver;
    const uint32_t nCount = LoadU32(pBlock);
    int32_t nFired = 0;
    for (uint32_t i = 0; i < nCount; ++i)
    {
        const uint8_t* pEntry = pBlock + 4 + 8 * i;
        const float fTime = LoadF32(pEntry);
        if (fTime >= fTo)
            break;
        if (!(fTime >= fFrom))
            continue;
        const uint32_t nData = 4u + LoadU16(pEntry + 4);
        const uint32_t nBlockSize = pSet->m_pCustomKeyBlockSizes ? pSet->m_pCustomKeyBlockSizes[nAnim] : 0;
        const SAnimCustomKey key = {nAnim, fTime, int32_t(LoadU16(pEntry + 6)), pBlock + nData,
                                    nBlockSize > nData ? int32_t(nBlockSize - nData) : 0};
        if (pReceiver)
            pReceiver->OnCustomKey(key, nRow);
        g_pCustomKeyReceiver = pReceiver;
        ++nFired;
    }
    return nFired;
}
