// Position keys of bones, camera bones of skinned instances and 3x4 matrix products.
#include "engine/scene/camera/BoneSampling.h"

#include <cmath>
#include <cstdint>

#include "engine/scene/instance/InstancePolygonal.h"

namespace
{
// Limits of the camera-cut rule. The distance is kept squared (200 x 200 = 40000) so that no
// square root is needed.
constexpr float kCutTimeUnits = 25.0f;
constexpr float kCutDistanceSq = 40000.0f;

// The bone's position keys for the animation, or null when it has none usable.
const float* PositionKeys(const SSkinBone* pBone, int nAnim, int32_t* pCount)
{
    if (!pBone || !pBone->m_pPositionKeys || !pBone->m_pKeyData || nAnim < 0 || nAnim >= pBone->m_nDirectoryCount)
        return nullptr;
    const SSkinKeyRange& range = pBone->m_pPositionKeys[nAnim];
    if (range.m_nCount <= 0 || range.m_nOffset < 0)
        return nullptr;
    // Offsets count floats and a key takes four: time, x, y, z. Offset 100 with 5 keys ends at
    // 120, so the data must hold at least 120 words. The 64-bit sum cannot overflow on large
    // counts.
    const int64_t nEnd = int64_t(range.m_nOffset) + int64_t(range.m_nCount) * 4;
    if (nEnd > pBone->m_nKeyDataWords)
        return nullptr;
    *pCount = range.m_nCount;
    return pBone->m_pKeyData + range.m_nOffset;
}

// Index of the first key whose time is not below t (nCount when none).
int32_t FirstKeyNotBelow(const float* pKeys, int32_t nCount, float t)
{
    // Needs keys in ascending time. Halving narrows the range to ten or fewer, then a scan
    // finishes. With 40 keys at 0, 10, 20 and so on and t = 205, the range becomes 20-40, 20-31,
    // 20-26, and the scan stops at key 21 (time 210).
    int32_t nLow = 0, nHigh = nCount;
    while (nHigh - nLow > 10)
    {
        const int32_t nMid = (nLow + nHigh) / 2;
        if (t > pKeys[4 * nMid])
            nLow = nMid;
        else
            nHigh = nMid + 1;
    }
    int32_t i = nLow;
    while (i < nCount && pKeys[4 * i] < t)
        ++i;
    return i;
}

void Lerp(float* pOut, const float* k0, const float* k1, float t)
{
    const float fSpan = k1[0] - k0[0];
    // Two keys at the same time, or the same key passed twice, give f = 0 and so the position of
    // k0, without dividing by zero.
    const float f = fSpan != 0.0f ? (t - k0[0]) / fSpan : 0.0f;
    for (int i = 0; i < 3; ++i)
        pOut[i] = k0[1 + i] + (k1[1 + i] - k0[1 + i]) * f;
}

void Copy3(float* pOut, const float* p)
{
    pOut[0] = p[0];
    pOut[1] = p[1];
    pOut[2] = p[2];
}
}  // namespace

int SamplePosition(const SSkinBone* pBone, float* pOut3, int nAnim, float fTime)
{
    int32_t nCount = 0;
    const float* pKeys = PositionKeys(pBone, nAnim, &nCount);
    if (!pKeys)
        return -1;
    const int32_t i = FirstKeyNotBelow(pKeys, nCount, fTime);
    // Past the last key the bone holds its last position.
    if (i >= nCount)
    {
        Copy3(pOut3, pKeys + 4 * (nCount - 1) + 1);
        return 0;
    }
    const float* k1 = pKeys + 4 * i;
    // At or before the first key both ends are that key, so Lerp returns its position.
    const float* k0 = i > 0 ? k1 - 4 : pKeys;
    Lerp(pOut3, k0, k1, fTime);
    return 0;
}

int SamplePositionNoCut(const SSkinBone* pBone, float* pOut3, int nAnim, float fTime)
{
    int32_t nCount = 0;
    const float* pKeys = PositionKeys(pBone, nAnim, &nCount);
    if (!pKeys)
        return -1;
    int32_t i = FirstKeyNotBelow(pKeys, nCount, fTime);
    // Past the end the last pair is tested. Whether or not it is a cut, the result is the last
    // key's position.
    if (i >= nCount)
        i = nCount - 1;
    const float* k1 = pKeys + 4 * i;
    const float* k0 = i > 0 ? k1 - 4 : pKeys;
    const float dx = k1[1] - k0[1], dy = k1[2] - k0[2], dz = k1[3] - k0[3];
    // With keys at times 100 and 110 lying 300 units apart, 10 < 25 and 90000 > 40000, so time 105
    // gives the key at 110 and not the midpoint. When k0 and k1 are the same key the distance is 0
    // and no cut is found.
    if (static_cast<int32_t>(k1[0] - k0[0]) < kCutTimeUnits && dx * dx + dy * dy + dz * dz > kCutDistanceSq)
    {
        Copy3(pOut3, k1 + 1);
        return 0;
    }
    return SamplePosition(pBone, pOut3, nAnim, fTime);
}

// ---------------------------------------------------------------------------------------------------------
// Camera bones

const SSkinBone* CInstance_Polygonal::FindCameraBone(int32_t nAnim, uint32_t nState) const
{
    if (!m_pSkin || !m_pSkin->m_pBones)
        return nullptr;
    // Bone numbers start at 1, so bone n sits at index n - 1 and 0 ends the chain. Only the root
    // bone and its siblings are visited, not their children.
    int32_t nBone = m_pSkin->m_nRootBone;
    // The chain is bounded by the bone count so that a looped sibling list cannot hang the search.
    for (int32_t nSteps = 0; nBone >= 1 && nBone <= m_pSkin->m_nBoneCount && nSteps < m_pSkin->m_nBoneCount; ++nSteps)
    {
        const SSkinBone* pBone = &m_pSkin->m_pBones[nBone - 1];
        int32_t nCount = 0;
        // A bone in the wanted state but without usable keys for this animation is passed over,
        // and the search goes on.
        if (pBone->m_nState == nState && PositionKeys(pBone, nAnim, &nCount))
            return pBone;
        nBone = pBone->m_nNextSibling;
    }
    return nullptr;
}

bool CInstance_Polygonal::HasCameraTrack(int32_t nAnim) const { return FindCameraBone(nAnim, 128) != nullptr; }

// ---------------------------------------------------------------------------------------------------------
// Matrices

void Matrix34Identity(float* m)
{
    for (int i = 0; i < 12; ++i)
        m[i] = 0.0f;
    m[0] = m[4] = m[8] = 1.0f;
}

void Matrix34MultiplyInPlace(float* a, const float* b)
{
    // The product is built aside because each row of A is read three times; this also lets A and B
    // be the same matrix. Only row 3, the translation, adds B's translation: (1,0,0) times an
    // unrotated B with translation (0,5,0) gives (1,5,0).
    float r[12];
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 3; ++c)
            r[3 * row + c] = a[3 * row] * b[c] + a[3 * row + 1] * b[3 + c] + a[3 * row + 2] * b[6 + c] +
                             (row == 3 ? b[9 + c] : 0.0f);
    for (int i = 0; i < 12; ++i)
        a[i] = r[i];
}

void Matrix34MultiplyOrthonormal(float* a, const float* b)
{
    Matrix34MultiplyInPlace(a, b);
    // Columns of the 3x3 part: element (row r, column c) at 3r + c.
    float c0[3] = {a[0], a[3], a[6]}, c1[3] = {a[1], a[4], a[7]}, c2[3];
    const auto normalise = [](float* v) {
        const float fLen = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A zero-length column stays zero instead of being divided by zero.
        if (fLen > 0.0f)
            for (int i = 0; i < 3; ++i)
                v[i] /= fLen;
    };
    const auto cross = [](float* out, const float* x, const float* y) {
        out[0] = x[1] * y[2] - x[2] * y[1];
        out[1] = x[2] * y[0] - x[0] * y[2];
        out[2] = x[0] * y[1] - x[1] * y[0];
    };
    // The first column keeps its direction and the second only fixes the plane. The old third
    // column is not read, so a mirrored matrix comes out right-handed: columns x, y, -z become x,
    // y, z. The translation is left as multiplied.
    normalise(c0);
    cross(c2, c0, c1);
    normalise(c2);
    cross(c1, c2, c0);
    normalise(c1);
    for (int r = 0; r < 3; ++r)
    {
        a[3 * r] = c0[r];
        a[3 * r + 1] = c1[r];
        a[3 * r + 2] = c2[r];
    }
}
