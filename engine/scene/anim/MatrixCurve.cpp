/*
 * Holds maths over plain float arrays: affine inverses, cubic curve segments and key-track
 * sampling, plus a small ring writer. Sampling a track runs through FindKeyWindow, which turns a
 * time into two key indices and a blend factor, then KeysInside, which checks the channel's whole
 * key range against the data size, and only then reads the keys. Rotations pass through
 * UnpackRotationKey and Slerp, while positions are blended linearly. The pack and unpack functions
 * must agree on one bit layout, so a change to either needs the same change in the other.
 */
#include "engine/scene/anim/MatrixCurve.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/scene/contact/WorldQuery.h"

namespace
{
// 3 x 3 inverse by adjugate over determinant; zero when singular. pOut may alias pIn.
void Inverse33(const float* a, float* pOut)
{
    float c[9];
    c[0] = a[4] * a[8] - a[5] * a[7];
    c[1] = a[2] * a[7] - a[1] * a[8];
    c[2] = a[1] * a[5] - a[2] * a[4];
    c[3] = a[5] * a[6] - a[3] * a[8];
    c[4] = a[0] * a[8] - a[2] * a[6];
    c[5] = a[2] * a[3] - a[0] * a[5];
    c[6] = a[3] * a[7] - a[4] * a[6];
    c[7] = a[1] * a[6] - a[0] * a[7];
    c[8] = a[0] * a[4] - a[1] * a[3];
    const float det = a[0] * c[0] + a[1] * c[3] + a[2] * c[6];
    const float f = det != 0.0f ? 1.0f / det : 0.0f;
    for (int i = 0; i < 9; ++i)
        pOut[i] = c[i] * f;
}

// t' = -(t x m), t a row vector and m the 3 x 3 part.
void NegatedTranslation(const float* t, const float* m, float* pOut)
{
    float r[3];
    for (int c = 0; c < 3; ++c)
        r[c] = -(t[0] * m[c] + t[1] * m[3 + c] + t[2] * m[6 + c]);
    std::memcpy(pOut, r, sizeof(r));
}

void Slerp(float* pOut, const float* q0, const float* q1In, float t)
{
    float q1[4] = {q1In[0], q1In[1], q1In[2], q1In[3]};
    float d = q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3];
    // q and -q are the same rotation; flipping one end when the dot product is negative takes the
    // shorter arc.
    if (d < 0.0f)
    {
        for (float& v : q1)
            v = -v;
        d = -d;
    }
    float k0 = 1.0f - t;
    float k1 = t;
    // Close to 1 the sine nears zero, and rounding above 1 would make acos not-a-number, so linear
    // weights are kept there. At d = 0 and t = 0.5 both weights are sin(45 degrees) / 1 = 0.707.
    if (d <= 0.999f)
    {
        const float fAngle = std::acos(d);
        const float fSin = std::sin(fAngle);
        k0 = std::sin((1.0f - t) * fAngle) / fSin;
        k1 = std::sin(t * fAngle) / fSin;
    }
    for (int i = 0; i < 4; ++i)
        pOut[i] = k0 * q0[i] + k1 * q1[i];
}

void WriteU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

float SignedBits21(uint64_t v)
{
    // Bit 20 is the sign: 0x180000 is 1572864, less 2097152 gives -524288, which scales by 2^-19
    // to -1.0.
    int32_t n = static_cast<int32_t>(v & 0x1FFFFF);
    if (n & 0x100000)
        n -= 0x200000;
    return static_cast<float>(n) * 1.9073486e-6f;
}

// Frame, interpolation factor and key range of one channel; false when the sample cannot be taken.
struct SKeyWindow
{
    int32_t m_nFrame;
    int32_t m_nNext;
    float m_fU;
    uint32_t m_nDescriptor;
    int32_t m_nFrameCount;
};

bool FindKeyWindow(const SAnimKeyTrackSet* pSet, int nTrack, int nChannel, float fTime, uint32_t nBit,
                   SKeyWindow* pOut)
{
    if (!pSet || !pSet->m_pTracks || !pSet->m_pDescriptors || nTrack < 0 || nTrack >= pSet->m_nTrackCount ||
        nChannel < 0 || nChannel >= pSet->m_nChannelsPerTrack || !(pSet->m_fRate > 0.0f))
        return false;
    const uint32_t d = pSet->m_pDescriptors[nTrack * pSet->m_nChannelsPerTrack + nChannel];
    if (!(d & nBit))
        return false;
    const SAnimTrackInfo& track = pSet->m_pTracks[nTrack];
    if (track.m_nFrameCount < 1)
        return false;
    const float fRate = pSet->m_fRate;
    float fFrame = std::floor(fRate * fTime);
    // Times outside the track are held at its ends rather than reading keys that are not there.
    if (!(fFrame >= 0.0f))
        fFrame = 0.0f;
    int32_t f = fFrame > static_cast<float>(track.m_nFrameCount - 1) ? track.m_nFrameCount - 1
                                                                      : static_cast<int32_t>(fFrame);
    const float fLocal = fTime - static_cast<float>(f) / fRate;
    float u;
    // The last interval can differ from 1 / rate. At 30 frames per second with 10 keys and a last
    // interval of 0.02 s, time 0.28 gives frame 8, 0.0133 s into it, and u = 0.667. An interval
    // under 0.0016 s holds the earlier key instead of dividing by almost nothing.
    if (f == track.m_nFrameCount - 2)
        u = track.m_fLastInterval < 0.0016f ? 0.0f : fLocal / track.m_fLastInterval;
    else
        u = fLocal * fRate;
    if (u < 0.0f)
        u = 0.0f;
    if (u > 1.0f)
        u = 1.0f;
    pOut->m_nFrame = f;
    pOut->m_nNext = f + 1 < track.m_nFrameCount ? f + 1 : f;
    pOut->m_fU = u;
    pOut->m_nDescriptor = d;
    pOut->m_nFrameCount = track.m_nFrameCount;
    return true;
}

bool KeysInside(const SAnimKeyTrackSet* pSet, uint64_t nStart, uint64_t nKeySize, int32_t nFrameCount)
{
    return pSet->m_pKeyData && nStart + nKeySize * static_cast<uint64_t>(nFrameCount) <= pSet->m_nKeyDataSize;
}
} // namespace

void Matrix34Inverse(float* pMatrix)
{
    // The 3 x 3 part goes first because the new translation is formed with the inverted axes. Axes
    // scaled by 2 with translation (4, 0, 0) become axes of 0.5 with (-2, 0, 0).
    Inverse33(pMatrix, pMatrix);
    NegatedTranslation(pMatrix + 9, pMatrix, pMatrix + 9);
}

void Matrix34InverseScaled(const float* pIn, float sx, float sy, float sz, float* pOut)
{
    float m[12];
    if (sx != sy || sx != sz)
    {
        Inverse33(pIn, m);
    }
    else
    {
        const float aScale[3] = {sx, sy, sz};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
            {
                // For one equal scale s the axes are s times orthogonal unit rows, so the
                // transpose over s^2 is the inverse: with s = 2 an entry of 2 becomes 0.5. A zero
                // scale gives zeros.
                const float s2 = aScale[c] * aScale[c];
                m[r * 3 + c] = s2 != 0.0f ? pIn[c * 3 + r] / s2 : 0.0f;
            }
    }
    NegatedTranslation(pIn + 9, m, m + 9);
    std::memcpy(pOut, m, sizeof(m));
}

void CatmullRomCoefficients(const float* p, float* pOut)
{
    for (int i = 0; i < 3; ++i)
    {
        const float p0 = p[i], p1 = p[3 + i], p2 = p[6 + i], p3 = p[9 + i];
        // Left doubled; the callers multiply by 0.5. For values 0, 1, 2, 3 on one axis the
        // coefficients are 2, 2, 0, 0, so t = 0.5 gives 0.5 * (2 + 1) = 1.5.
        pOut[i] = 2.0f * p1;
        pOut[3 + i] = p2 - p0;
        pOut[6 + i] = 2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3;
        pOut[9 + i] = -p0 + 3.0f * p1 - 3.0f * p2 + p3;
    }
}

void CatmullRomSample(const float* pPoints, float* pOutPoints, int nCount, float t0, float t1)
{
    if (nCount < 1)
        return;
    float c[12];
    CatmullRomCoefficients(pPoints, c);
    const float fStep = nCount > 1 ? (t1 - t0) / static_cast<float>(nCount - 1) : 0.0f;
    for (int k = 0; k < nCount; ++k)
    {
        const float t = t0 + static_cast<float>(k) * fStep;
        for (int i = 0; i < 3; ++i)
            pOutPoints[k * 3 + i] = 0.5f * (c[i] + c[3 + i] * t + c[6 + i] * t * t + c[9 + i] * t * t * t);
    }
}

void CatmullRomTangent(const float* pPoints, float* pOutVector, float t)
{
    float c[12];
    CatmullRomCoefficients(pPoints, c);
    for (int i = 0; i < 3; ++i)
        pOutVector[i] = 0.5f * (c[3 + i] + 2.0f * c[6 + i] * t + 3.0f * c[9 + i] * t * t);
}

int SampleTrackPosition(const SAnimKeyTrackSet* pSet, float* pOut, int nTrack, float fTime, int nChannel)
{
    SKeyWindow w;
    if (!FindKeyWindow(pSet, nTrack, nChannel, fTime, e_AnimChannelPosition, &w))
        return -1;
    uint64_t nStart = w.m_nDescriptor >> 8;
    // A channel with both kinds stores its rotations first, 8 bytes each. Descriptor 0x6403 with
    // 10 frames has offset 100, so positions begin at 180 and end at 300.
    if (w.m_nDescriptor & e_AnimChannelRotation)
        nStart += 8ull * static_cast<uint64_t>(w.m_nFrameCount);
    if (!KeysInside(pSet, nStart, 12, w.m_nFrameCount))
        return -1;
    const uint8_t* pA = pSet->m_pKeyData + nStart + 12ull * static_cast<uint64_t>(w.m_nFrame);
    const uint8_t* pB = pSet->m_pKeyData + nStart + 12ull * static_cast<uint64_t>(w.m_nNext);
    for (int i = 0; i < 3; ++i)
        pOut[i] = 100.0f * ((1.0f - w.m_fU) * LittleEndian::LoadF32(pA + 4 * i) + w.m_fU * LittleEndian::LoadF32(pB + 4 * i));
    return 0;
}

int SampleTrackRotation(const SAnimKeyTrackSet* pSet, float* pOutQuat, int nTrack, float fTime, int nChannel)
{
    SKeyWindow w;
    if (!FindKeyWindow(pSet, nTrack, nChannel, fTime, e_AnimChannelRotation, &w))
        return -1;
    const uint64_t nStart = w.m_nDescriptor >> 8;
    if (!KeysInside(pSet, nStart, 8, w.m_nFrameCount))
        return -1;
    float q0[4], q1[4];
    UnpackRotationKey(q0, pSet->m_pKeyData + nStart + 8ull * static_cast<uint64_t>(w.m_nFrame));
    UnpackRotationKey(q1, pSet->m_pKeyData + nStart + 8ull * static_cast<uint64_t>(w.m_nNext));
    Slerp(pOutQuat, q0, q1, w.m_fU);
    return 0;
}

void UnpackRotationKey(float* pOutQuat, const uint8_t* pKey)
{
    // Bit 21 belongs to no component; PackRotationKey leaves it 0.
    const uint64_t w = (static_cast<uint64_t>(LittleEndian::LoadU32(pKey)) << 32) | LittleEndian::LoadU32(pKey + 4);
    const float x = SignedBits21(w >> 43);
    const float y = SignedBits21(w >> 22);
    const float z = SignedBits21(w);
    // A damaged key could give a sum above 1; w is then 0 instead of not-a-number.
    const float fRest = 1.0f - (x * x + y * y + z * z);
    pOutQuat[0] = x;
    pOutQuat[1] = y;
    pOutQuat[2] = z;
    pOutQuat[3] = fRest > 0.0f ? std::sqrt(fRest) : 0.0f;
}

void PackRotationKey(uint8_t* pOutKey, const float* pQuat)
{
    float q[4] = {pQuat[0], pQuat[1], pQuat[2], pQuat[3]};
    float fLength = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // A zero quaternion is stored as three zeros, which unpack to the identity.
    if (fLength == 0.0f)
    {
        q[0] = q[1] = q[2] = 0.0f;
        fLength = 1.0f;
    }
    // w is not stored and comes back non-negative, so a quaternion with w below 0 is negated
    // whole: (0, 0, 0.6, -0.8) is written with z = -0.6 and unpacks with w = 0.8.
    const float fSign = q[3] < 0.0f ? -1.0f : 1.0f;
    uint64_t aBits[3];
    for (int i = 0; i < 3; ++i)
    {
        float v = fSign * q[i] / fLength * 524288.0f;  // 2^19
        v = std::round(v);
        if (v > 1048575.0f)
            v = 1048575.0f;
        if (v < -1048576.0f)
            v = -1048576.0f;
        // Through int64 first, since converting a negative float straight to an unsigned type is
        // undefined; the mask then keeps the low 21 bits of the two's complement.
        aBits[i] = static_cast<uint64_t>(static_cast<int64_t>(v)) & 0x1FFFFF;
    }
    const uint64_t w = (aBits[0] << 43) | (aBits[1] << 22) | aBits[2];
    WriteU32(pOutKey, static_cast<uint32_t>(w >> 32));
    WriteU32(pOutKey + 4, static_cast<uint32_t>(w));
}

void RecordQueryHit(SQueryHitRing* pRing, int nFirst, int nSecond)
{
    // Once all 16 entries are written, the head points at the oldest, which is replaced next.
    SQueryHitRing::SEntry& e = pRing->m_aEntries[pRing->m_nHead & 15];
    e.m_nStamp = GetInstanceQueryStamp();
    e.m_nFirst = nFirst;
    e.m_nSecond = nSecond;
    pRing->m_nHead = (pRing->m_nHead + 1) & 15;
}
