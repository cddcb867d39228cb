#pragma once
// Small numeric functions of the scene: affine 3 x 4 inverses, Catmull-Rom segments, key-track
// sampling with the packed rotation-key format, and the ring of recent query hits.
//
// Affine matrix (12 floats): the X, Y and Z axis rows (possibly scaled), then the translation row.
// Points transform as row vectors: p' = p.x * X + p.y * Y + p.z * Z + T.
#include <cstdint>

// In-place inverse. A singular 3 x 3 part gives the zero matrix with a zero translation.
void Matrix34Inverse(float* pMatrix);
// Inverse of an affine matrix whose axes carry the scales sx, sy, sz. With equal scales the
// rotation is taken as orthogonal (transpose over s^2); otherwise the general inverse.
// pOut may be pIn.
void Matrix34InverseScaled(const float* pIn, float sx, float sy, float sz, float* pOut);

// Control points: P0, P1, P2, P3 (12 floats); the segment runs from P1 (t = 0) to P2 (t = 1).
// Coefficients: four vectors C0..C3 (12 floats).
void CatmullRomCoefficients(const float* pPoints, float* pOutCoefficients);
// nCount points at evenly spaced parameters from t0 to t1 (3 floats each); nothing below 1,
// a single point at t0 for 1.
void CatmullRomSample(const float* pPoints, float* pOutPoints, int nCount, float t0, float t1);
// Derivative of the segment at t (3 floats).
void CatmullRomTangent(const float* pPoints, float* pOutVector, float t);

// Per track of an animation's key-track set.
struct SAnimTrackInfo
{
    int32_t m_nFrameCount;     // keys per channel, >= 1 for a sampled track
    float m_fLastInterval;     // seconds between the last two keys
};

// The fields of an animation's stored key data that the samplers read. The storage belongs to the
// animation data; this is a view over it.
struct SAnimKeyTrackSet
{
    float m_fRate = 0;                          // frames per second, > 0
    int32_t m_nTrackCount = 0;
    int32_t m_nChannelsPerTrack = 0;
    const SAnimTrackInfo* m_pTracks = nullptr;  // m_nTrackCount records
    const uint32_t* m_pDescriptors = nullptr;   // m_nTrackCount * m_nChannelsPerTrack, track by track
    const uint8_t* m_pKeyData = nullptr;
    uint32_t m_nKeyDataSize = 0;                // bytes at m_pKeyData
};

// Channel descriptor bits; bits 8 to 31 hold the byte offset of the channel's keys.
enum EAnimChannelBits : uint32_t
{
    e_AnimChannelPosition = 0x1,
    e_AnimChannelRotation = 0x2,
};

// Position at nTrack / nChannel and fTime (3 floats, world units: keys are stored at 1/100).
// 0, or -1 when the channel has no position keys or its keys lie outside the key data.
int SampleTrackPosition(const SAnimKeyTrackSet* pSet, float* pOut, int nTrack, float fTime, int nChannel);
// Rotation quaternion (x, y, z, w); 0, or -1 as above.
int SampleTrackRotation(const SAnimKeyTrackSet* pSet, float* pOutQuat, int nTrack, float fTime, int nChannel);

// Packed rotation key (8 bytes): the first little-endian word is the high half of a 64-bit W.
// x = W bits 63..43, y = bits 42..22, z = bits 20..0, signed 21-bit values times 2^-19;
// w = sqrt(1 - (x^2 + y^2 + z^2)).
void UnpackRotationKey(float* pOutQuat, const uint8_t* pKey);
// Writer of the same format: the quaternion is normalised and taken with w >= 0.
void PackRotationKey(uint8_t* pOutKey, const float* pQuat);

// Ring of the 16 most recent query hits.
struct SQueryHitRing
{
    int32_t m_nHead = 0;  // 0..15, the entry written next
    struct SEntry
    {
        uint32_t m_nStamp;
        int32_t m_nFirst;
        int32_t m_nSecond;
    } m_aEntries[16] = {};
};

// Writes {the world's current query stamp, first, second} at the head and advances it.
void RecordQueryHit(SQueryHitRing* pRing, int nFirst, int nSecond);
