/*
 * Checks the matrix, curve, rotation key and track sampling functions of MatrixCurve.h, and the
 * query hit ring, against values worked out by hand. The matrix tests push points through a matrix
 * and its inverse with TransformRow and compare the result with ExpectNear3. The track tests share
 * STrackFixture, which packs its own rotation and position keys into a byte buffer, so sampling is
 * tested together with the packing. Refusals are expected as a return value of -1, and degenerate
 * input as defined numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/scene/anim/MatrixCurve.h"
#include "engine/scene/contact/WorldQuery.h"

namespace
{
// Twelve floats are four rows of three: rows 0 to 2 are the axes and row 3, at m[9], the
// translation. The point is a row vector multiplied from the left. pOut must not be p, because
// later columns still read p after pOut[0] is written.
void TransformRow(const float* m, const float* p, float* pOut)
{
    for (int c = 0; c < 3; ++c)
        pOut[c] = p[0] * m[c] + p[1] * m[3 + c] + p[2] * m[6 + c] + m[9 + c];
}

void ExpectNear3(const float* a, float x, float y, float z, float fTolerance = 1e-4f)
{
    EXPECT_NEAR(a[0], x, fTolerance);
    EXPECT_NEAR(a[1], y, fTolerance);
    EXPECT_NEAR(a[2], z, fTolerance);
}
} // namespace

TEST(PhysicsMatrixCurve, AffineInverseRoundTrips)
{
    float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3};
    Matrix34Inverse(m);
    const float expected[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, -1, -2, -3};
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(m[i], expected[i]) << i;

    // A rotation about Y with a non-uniform scale and a translation: inverse after the matrix is the identity.
    const float c = std::cos(0.7f), s = std::sin(0.7f);
    // The rows have lengths 2, 3 and 1, so a plain transpose would not invert this matrix; only a
    // general inverse brings the points back.
    const float a[12] = {2 * c, 0, -2 * s, 0, 3, 0, s, 0, c, 10, -4, 7};
    float inv[12];
    std::memcpy(inv, a, sizeof(a));
    Matrix34Inverse(inv);
    const float aPoints[3][3] = {{0, 0, 0}, {1, 2, 3}, {-5, 0.5f, 9}};
    for (const auto& p : aPoints)
    {
        float q[3], r[3];
        TransformRow(a, p, q);
        TransformRow(inv, q, r);
        ExpectNear3(r, p[0], p[1], p[2]);
    }

    // The second row is zero, so the determinant is 0. All twelve floats are expected to be
    // cleared, including the translation 4, 5, 6.
    float singular[12] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 4, 5, 6};
    Matrix34Inverse(singular);
    for (float f : singular)
        EXPECT_EQ(f, 0.0f);
}

TEST(PhysicsMatrixCurve, ScaledInverseOfUniformScaleIsTransposeOverSquare)
{
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    // A rotation about Z times 2. With uniform scale s the inverse of the 3x3 part is its
    // transpose divided by s squared, here 4.
    const float a[12] = {2 * c, 2 * s, 0, -2 * s, 2 * c, 0, 0, 0, 2, 1, 2, 3};
    float out[12];
    Matrix34InverseScaled(a, 2, 2, 2, out);
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            EXPECT_NEAR(out[r * 3 + col], a[col * 3 + r] / 4.0f, 1e-6f);
    // The loop above compares only the 3x3 part; this round trip also covers the translation row.
    const float p[3] = {7, -1, 2};
    float q[3], back[3];
    TransformRow(a, p, q);
    TransformRow(out, q, back);
    ExpectNear3(back, 7, -1, 2);

    // Unequal scales take the general inverse; the output may be the input.
    float b[12] = {2, 0, 0, 0, 4, 0, 0, 0, 8, 2, 4, 8};
    // The translation becomes the negated one times the inverse scale: -2 x 0.5, -4 x 0.25 and -8
    // x 0.125 each give -1.
    Matrix34InverseScaled(b, 2, 4, 8, b);
    const float expected[12] = {0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 0.125f, -1, -1, -1};
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(b[i], expected[i]) << i;
}

TEST(PhysicsMatrixCurve, CatmullRomValuesAndTangents)
{
    const float p[12] = {0, 0, 0, 1, 0, 0, 2, 1, 0, 3, 1, 1};
    float pts[3 * 3];
    // The last two arguments are the first and last t, not a step: three samples over 0 to 1 fall
    // at t = 0, 0.5 and 1.
    CatmullRomSample(p, pts, 3, 0.0f, 1.0f);
    ExpectNear3(pts, 1, 0, 0);      // t = 0: P1
    ExpectNear3(pts + 6, 2, 1, 0);  // t = 1: P2
    // t = 0.5: (-P0 + 9 P1 + 9 P2 - P3) / 16
    ExpectNear3(pts + 3, (9 + 18 - 3) / 16.0f, (9 - 1) / 16.0f, -1 / 16.0f);

    float single[3] = {-1, -1, -1};
    // A single sample has no spacing to divide the range by and must land on the first t. The
    // reference is two samples over the empty range 0.25 to 0.25, the first of which is at 0.25.
    CatmullRomSample(p, single, 1, 0.25f, 1.0f);
    float expected[3];
    float two[6];
    CatmullRomSample(p, two, 2, 0.25f, 0.25f);
    std::memcpy(expected, two, sizeof(expected));
    ExpectNear3(single, expected[0], expected[1], expected[2]);

    // A count of 0 must write nothing, so the marker values have to survive.
    float untouched[3] = {42, 42, 42};
    CatmullRomSample(p, untouched, 0, 0, 1);
    ExpectNear3(untouched, 42, 42, 42);

    // Tangents at the ends: (P2 - P0) / 2 and (P3 - P1) / 2.
    float t0[3], t1[3];
    CatmullRomTangent(p, t0, 0.0f);
    CatmullRomTangent(p, t1, 1.0f);
    ExpectNear3(t0, 1, 0.5f, 0);
    ExpectNear3(t1, 1, 0.5f, 0.5f);
}

TEST(PhysicsMatrixCurve, PackedRotationKeysDecodeToUnitQuaternions)
{
    const uint8_t zero[8] = {};
    float q[4];
    UnpackRotationKey(q, zero);
    EXPECT_EQ(q[0], 0.0f);
    EXPECT_EQ(q[1], 0.0f);
    EXPECT_EQ(q[2], 0.0f);
    EXPECT_EQ(q[3], 1.0f);

    const float aQuats[][4] = {{0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, {0, -0.70710678f, 0, 0.70710678f},
                               {0.1f, -0.2f, 0.3f, -0.9273618f}, {-0.9f, 0.1f, -0.3f, 0.3f}};
    for (const auto& in : aQuats)
    {
        uint8_t key[8];
        PackRotationKey(key, in);
        UnpackRotationKey(q, key);
        const float fLength = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        EXPECT_NEAR(fLength, 1.0f, 1e-5f);
        const float fLengthIn = std::sqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2] + in[3] * in[3]);
        // Dividing by the input's length removes the rounding error of the typed-in constants. The
        // absolute value is taken because q and -q are the same rotation, so unpacking may return
        // either sign.
        const float fDot = (q[0] * in[0] + q[1] * in[1] + q[2] * in[2] + q[3] * in[3]) / fLengthIn;
        EXPECT_NEAR(std::fabs(fDot), 1.0f, 1e-5f);
    }

    // A damaged key whose x, y, z exceed the unit sphere gives w = 0, never not-a-number.
    const uint8_t damaged[8] = {0xFF, 0xFF, 0x0F, 0x40, 0x00, 0x00, 0x00, 0x00};
    UnpackRotationKey(q, damaged);
    EXPECT_FALSE(std::isnan(q[3]));
}

namespace
{
// One track, one channel with both kinds of keys: rotations first, then positions.
struct STrackFixture
{
    // The set holds raw pointers into this buffer and into the members below, so a copied fixture
    // would still point at the original one.
    std::vector<uint8_t> m_aKeys;
    SAnimTrackInfo m_track{};
    uint32_t m_nDescriptor = 0;
    SAnimKeyTrackSet m_set;

    STrackFixture(int nFrames, float fLastInterval, uint32_t nBits)
    {
        const int nRotationBytes = (nBits & e_AnimChannelRotation) ? 8 * nFrames : 0;
        // Keys start at byte 16. Four frames with both channels take 16 + 4 x 8 + 4 x 12 = 96
        // bytes, with the positions starting at byte 48.
        m_aKeys.resize(16 + static_cast<size_t>(nRotationBytes) + ((nBits & e_AnimChannelPosition) ? 12u * nFrames : 0));
        for (int f = 0; f < nFrames; ++f)
        {
            if (nBits & e_AnimChannelRotation)
            {
                // Rotation about Z by f x 90 degrees.
                const float fHalf = 0.5f * 1.5707964f * static_cast<float>(f);
                const float quat[4] = {0, 0, std::sin(fHalf), std::cos(fHalf)};
                PackRotationKey(&m_aKeys[16 + 8 * f], quat);
            }
            if (nBits & e_AnimChannelPosition)
            {
                const float pos[3] = {static_cast<float>(f), 2.0f * f, -1.0f};
                std::memcpy(&m_aKeys[16 + nRotationBytes + 12 * f], pos, 12);
            }
        }
        m_track = {nFrames, fLastInterval};
        // The low bits say which kinds of keys exist; the byte offset of the keys, 16, sits from
        // bit 8 up.
        m_nDescriptor = nBits | (16u << 8);
        m_set.m_fRate = 10.0f;
        m_set.m_nTrackCount = 1;
        m_set.m_nChannelsPerTrack = 1;
        m_set.m_pTracks = &m_track;
        m_set.m_pDescriptors = &m_nDescriptor;
        m_set.m_pKeyData = m_aKeys.data();
        m_set.m_nKeyDataSize = static_cast<uint32_t>(m_aKeys.size());
    }
};
} // namespace

TEST(PhysicsMatrixCurve, KeyTrackSamplingInterpolatesBetweenKeys)
{
    STrackFixture fx(4, 0.1f, e_AnimChannelPosition | e_AnimChannelRotation);
    float p[3];
    // At 10 frames a second, 0.25 s is frame 2.5, halfway between keys 2 and 3. Sampled positions
    // come out 100 times the stored ones, so x is 250 and y 500.
    const struct
    {
        float m_fTime;
        float m_fX;
    } aCases[] = {{0.0f, 0.0f}, {0.05f, 0.5f}, {0.1f, 1.0f}, {0.25f, 2.5f}};
    for (const auto& c : aCases)
    {
        ASSERT_EQ(SampleTrackPosition(&fx.m_set, p, 0, c.m_fTime, 0), 0);
        ExpectNear3(p, 100 * c.m_fX, 200 * c.m_fX, -100, 1e-2f);
    }
    float q[4];
    ASSERT_EQ(SampleTrackRotation(&fx.m_set, q, 0, 0.0f, 0), 0);
    EXPECT_NEAR(q[2], 0.0f, 1e-5f);  // u = 0: key 0
    EXPECT_NEAR(q[3], 1.0f, 1e-5f);
    ASSERT_EQ(SampleTrackRotation(&fx.m_set, q, 0, 0.1f, 0), 0);
    EXPECT_NEAR(q[2], std::sin(0.7853982f), 1e-4f);  // key 1: 90 degrees
    ASSERT_EQ(SampleTrackRotation(&fx.m_set, q, 0, 0.05f, 0), 0);
    // Halfway between 0 and 90 degrees about Z: 45 degrees.
    EXPECT_NEAR(q[2], std::sin(0.3926991f), 1e-4f);
    EXPECT_NEAR(q[3], std::cos(0.3926991f), 1e-4f);

    // Past the end: held at the last key rather than read beyond the track.
    ASSERT_EQ(SampleTrackPosition(&fx.m_set, p, 0, 5.0f, 0), 0);
    ExpectNear3(p, 300, 600, -100, 1e-2f);

    STrackFixture positionsOnly(3, 0.1f, e_AnimChannelPosition);
    EXPECT_EQ(SampleTrackRotation(&positionsOnly.m_set, q, 0, 0.0f, 0), -1);
    EXPECT_EQ(SampleTrackPosition(&positionsOnly.m_set, p, 1, 0.0f, 0), -1);  // no such track
}

TEST(PhysicsMatrixCurve, ShortLastIntervalReturnsItsFirstKey)
{
    STrackFixture fx(3, 0.001f, e_AnimChannelPosition);
    float p[3];
    // Frame 1 is the start of the last interval (frame count - 2).
    ASSERT_EQ(SampleTrackPosition(&fx.m_set, p, 0, 0.1f + 0.0005f, 0), 0);
    ExpectNear3(p, 100, 200, -100, 1e-3f);
}

TEST(PhysicsMatrixCurve, KeysOutsideTheKeyDataAreRefused)
{
    STrackFixture fx(4, 0.1f, e_AnimChannelPosition | e_AnimChannelRotation);
    // The size drops from 96 to 95 bytes, so only the last position key is cut. Sampling at time 0
    // is still refused, which shows that the channel's whole key range is checked, not just the
    // keys in use.
    fx.m_set.m_nKeyDataSize -= 1;
    float p[3];
    EXPECT_EQ(SampleTrackPosition(&fx.m_set, p, 0, 0.0f, 0), -1);
}

TEST(PhysicsMatrixCurve, SeventeenthHitOverwritesTheFirst)
{
    SQueryHitRing ring;
    // The ring has 16 slots. Hit 16 wraps round to slot 0 and leaves the head at 1, while slot 1
    // still holds hit 1.
    for (int i = 0; i < 17; ++i)
        RecordQueryHit(&ring, i, -i);
    EXPECT_EQ(ring.m_nHead, 1);
    EXPECT_EQ(ring.m_aEntries[0].m_nStamp, GetInstanceQueryStamp());
    EXPECT_EQ(ring.m_aEntries[0].m_nFirst, 16);
    EXPECT_EQ(ring.m_aEntries[0].m_nSecond, -16);
    EXPECT_EQ(ring.m_aEntries[1].m_nFirst, 1);
}
