/*
 * Turns and blends headings, does small vector sums, eases values over time and interpolates
 * rotations, without state kept between calls. AngleDistance and AngleTurnSign split a turn into
 * size and direction; AngleApproach joins them again and wraps the result, and
 * AngleApproachOverTime repeats that in short time steps. PingPongLerp picks a step and the
 * direction of travel, then leaves the curve to EaseInOut. InterpolateOrientation goes from matrix
 * rows to quaternions, through Slerp, and back to rows.
 */
#include "engine/foundation/math/Angles.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kStep = 1.0f / 60.0f; // seconds, longest step of the time-stepped approaches

// Wraps into [0, 2*pi] by whole turns. Large values go through fmod so that the loop is bounded.
float WrapClosed(float x)
{
    // NaN fails the comparisons below and would be returned unchanged, so it is replaced by 0
    // here.
    if (!std::isfinite(x))
        return 0.0f;
    // fmod keeps the sign of x, so a large negative value is still negative afterwards and the
    // second loop lifts it by one turn.
    if (x > 64.0f * kTwoPi || x < -64.0f * kTwoPi)
        x = std::fmod(x, kTwoPi);
    // The test is strict, so exactly 2*pi stays as it is; WrapAngle folds that case to 0.
    while (x > kTwoPi)
        x -= kTwoPi;
    while (x < 0.0f)
        x += kTwoPi;
    return x;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Vector3
// ---------------------------------------------------------------------------------------------------
void Vector3::Set(Vector3& out, float fX, float fY, float fZ)
{
    out.x = fX;
    out.y = fY;
    out.z = fZ;
}

void Vector3::Add(Vector3& out, const Vector3& a, const Vector3& b)
{
    out = {a.x + b.x, a.y + b.y, a.z + b.z};
}

void Vector3::AddTo(Vector3& a, const Vector3& b)
{
    a.x += b.x;
    a.y += b.y;
    a.z += b.z;
}

void Vector3::Sub(Vector3& out, const Vector3& a, const Vector3& b)
{
    out = {a.x - b.x, a.y - b.y, a.z - b.z};
}

void Vector3::SubFrom(Vector3& a, const Vector3& b)
{
    a.x -= b.x;
    a.y -= b.y;
    a.z -= b.z;
}

void Vector3::Cross(Vector3& out, const Vector3& a, const Vector3& b)
{
    // Computed into a temporary so that out may alias a or b.
    const Vector3 r{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    out = r;
}

float Vector3::Dot(const Vector3& a, const Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float Vector3::CosAngle(const Vector3& a, const Vector3& b)
{
    const float fLen = std::sqrt(Dot(a, a)) * std::sqrt(Dot(b, b));
    // Avoids 0/0 for a zero vector, and also covers lengths so small that their product underflows
    // to 0.
    if (fLen == 0.0f)
        return 0.0f;
    return Dot(a, b) / fLen;
}

void Vector3::Clear(Vector3& v)
{
    v = {0.0f, 0.0f, 0.0f};
}

// ---------------------------------------------------------------------------------------------------
// Headings
// ---------------------------------------------------------------------------------------------------
int AngleTurnSign(float a, float b)
{
    // Both angles are expected within one turn. A difference under pi is already the short way;
    // otherwise the short way crosses 0 and the sign flips. From 0.1 to 6.2 the difference is 6.1,
    // so the answer is -1.
    const float d = b - a;
    if (std::fabs(d) < kPi)
        return d > 0.0f ? 1 : -1;
    return d < 0.0f ? 1 : -1;
}

float AngleDistance(float a, float b)
{
    const float hi = std::max(a, b);
    const float lo = std::min(a, b);
    const float d = hi - lo;
    // Past half a turn the way through 0 is shorter: for 0.1 and 6.2 it is 6.283 - 6.2 + 0.1,
    // about 0.183.
    if (d > kPi)
        return kTwoPi - hi + lo;
    return d;
}

float AngleApproach(float a, float b, float fFraction)
{
    // With a = 0.1, b = 6.2 and fraction 1 this gives 0.1 - 0.183 = -0.083, which wraps to 6.2.
    // The fraction is not limited, so a value above 1 goes past b.
    const float x = a + AngleDistance(a, b) * fFraction * static_cast<float>(AngleTurnSign(a, b));
    return WrapClosed(x);
}

float WrapAngle(float x)
{
    x = WrapClosed(x);
    // A tiny negative value plus one turn rounds up to exactly 2*pi, which is the same heading as 0.
    if (x >= kTwoPi)
        x = 0.0f;
    return x;
}

float HeadingFromDirection(const Vector3& vDir)
{
    // Rounding can push a unit vector's x just past 1, where acos gives NaN. The price of the
    // clamp is that x = 1 yields about 0.0045 instead of 0.
    const float fX = std::clamp(vDir.x, -0.99999f, 0.99999f);
    float a = std::acos(fX);
    // acos covers just the half turn with z >= 0; a negative z is mirrored to the other half, so
    // (0, 0, -1) gives 3*pi/2.
    if (vDir.z < 0.0f)
        a = kTwoPi - a;
    return a;
}

float HeadingFromVector(const Vector3& v)
{
    // atan2(x, z) measures from +z toward +x, while headings run from +x toward +z. The offset
    // converts: +z gives 2*pi - 1.5*pi = pi/2 and +x gives 0. The vector's length has no
    // influence.
    const float a = kTwoPi - (std::atan2(v.x, v.z) + kPi + kPi * 0.5f);
    return WrapClosed(a);
}

void DirectionFromAngle(Vector3& out, float a)
{
    out = {std::cos(a), 0.0f, std::sin(a)};
}

float AngleApproachOverTime(float fAngle, float fTarget, float fRate, float fTime)
{
    // An infinite time would never count down to 0 and the loop below would not end.
    if (!std::isfinite(fTime))
        return fAngle;
    float fRemaining = fTime;
    while (fRemaining > 0.0f)
    {
        // The last step takes what is left: 0.025 s becomes one step of 1/60 s and one of about
        // 0.0083 s.
        const float dt = std::min(fRemaining, kStep);
        fAngle = AngleApproach(fAngle, fTarget, dt * fRate);
        fRemaining -= dt;
    }
    return fAngle;
}

void DampedApproach(Vector3& out, const Vector3& vStart, const Vector3& vTarget, float fRate, float fTime)
{
    // The target is read after this assignment, so out may be the same object as vStart but not as
    // vTarget.
    out = vStart;
    if (!std::isfinite(fTime))
        return;
    float fRemaining = fTime;
    while (fRemaining > 0.0f)
    {
        const float dt = std::min(fRemaining, kStep);
        // With rate 6 a full step closes a tenth of the remaining gap: from 0 toward 10 the values
        // are 1, then 1.9. A rate above 60 makes k exceed 1 and overshoots.
        const float k = dt * fRate;
        out.x += k * (vTarget.x - out.x);
        out.y += k * (vTarget.y - out.y);
        out.z += k * (vTarget.z - out.z);
        fRemaining -= dt;
    }
}

// ---------------------------------------------------------------------------------------------------
// Interpolation
// ---------------------------------------------------------------------------------------------------
float EaseInOut(float a, float b, float t, float t1, float t0)
{
    float s;
    if (t1 > t0)
        s = (std::clamp(t, t0, t1) - t0) / (t1 - t0);
    else
        s = t >= t1 ? 1.0f : 0.0f; // empty interval: a step
    // Two parabolas that meet at s = 0.5 with e = 0.5; s = 0.25 gives 0.125 and s = 0.75 gives
    // 0.875.
    const float e = s <= 0.5f ? 2.0f * s * s : 1.0f - 2.0f * (1.0f - s) * (1.0f - s);
    return b + (a - b) * e;
}

float PingPongLerp(float a, float b, float t, int nCount, float fEnd, float fStart)
{
    if (nCount <= 0)
        return a;
    const float g = (fEnd - fStart) / static_cast<float>(nCount);
    int nStep = -1;
    for (int k = 0; k < nCount; ++k)
    {
        // Steps are open below and closed above, so a t on a border belongs to the earlier step
        // and t = fStart belongs to none.
        if (fStart + k * g < t && t <= fStart + (k + 1) * g)
        {
            nStep = k;
            break;
        }
    }
    int nSwaps = nStep;
    if (nStep < 0)
    {
        nStep = nCount - 1;
        // nCount + 1 has the same parity as nCount - 1, so a t outside the range sees the pair in
        // the order of the last step.
        nSwaps = nCount + 1;
    }
    float fFirst = a;
    float fSecond = b;
    // For a = 0, b = 10 and three steps over 0 to 3, t = 1.25 lies in step 1: one swap, so the
    // value runs from 10 to 0 and is 8.75 there.
    if (nSwaps & 1)
        std::swap(fFirst, fSecond);
    const float fLo = fStart + nStep * g;
    const float fHi = fStart + (nStep + 1) * g;
    // EaseInOut runs from its second argument (s = 0) to its first (s = 1).
    return EaseInOut(fSecond, fFirst, t, fHi, fLo);
}

// ---------------------------------------------------------------------------------------------------
// Orientation interpolation
// ---------------------------------------------------------------------------------------------------
namespace
{
struct SQuat
{
    float x, y, z, w;
};

// Rows of a rotation matrix to a unit quaternion (the largest diagonal term picks the stable branch).
SQuat QuatFromRows(const float* m)
{
    const float m00 = m[0], m01 = m[1], m02 = m[2];
    const float m10 = m[3], m11 = m[4], m12 = m[5];
    const float m20 = m[6], m21 = m[7], m22 = m[8];
    const float tr = m00 + m11 + m22;
    SQuat q;
    // In each branch s is four times the component that the branch takes from the diagonal, which
    // keeps the divisor away from 0. A half turn about x has trace -1, where the first formula
    // would divide by 0; the second gives s = 4 and x = 1.
    if (tr > 0.0f)
    {
        const float s = std::sqrt(tr + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    }
    else if (m00 > m11 && m00 > m22)
    {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    }
    else if (m11 > m22)
    {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    }
    else
    {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q;
}

void RowsFromQuat(float* m, SQuat q)
{
    // Slerp's linear weights give a length slightly below 1, and unnormalised it would scale the
    // matrix. A zero quaternion is left alone and yields the identity.
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (len > 0.0f)
        q = {q.x / len, q.y / len, q.z / len, q.w / len};
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    m[0] = 1.0f - 2.0f * (yy + zz);
    m[1] = 2.0f * (xy - wz);
    m[2] = 2.0f * (xz + wy);
    m[3] = 2.0f * (xy + wz);
    m[4] = 1.0f - 2.0f * (xx + zz);
    m[5] = 2.0f * (yz - wx);
    m[6] = 2.0f * (xz - wy);
    m[7] = 2.0f * (yz + wx);
    m[8] = 1.0f - 2.0f * (xx + yy);
}

SQuat Slerp(SQuat a, SQuat b, float t)
{
    float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation; negating b when the dot product is negative selects the
    // shorter arc.
    if (c < 0.0f)
    {
        b = {-b.x, -b.y, -b.z, -b.w};
        c = -c;
    }
    // These linear weights stand when the two are almost equal, where sin(theta) nears 0. That
    // also keeps acos from seeing a cosine that rounding has pushed above 1.
    float ka = 1.0f - t;
    float kb = t;
    if (c < 0.9995f)
    {
        const float theta = std::acos(c);
        const float s = std::sin(theta);
        ka = std::sin((1.0f - t) * theta) / s;
        kb = std::sin(t * theta) / s;
    }
    return {a.x * ka + b.x * kb, a.y * ka + b.y * kb, a.z * ka + b.z * kb, a.w * ka + b.w * kb};
}
} // namespace

void InterpolateOrientation(float* pOut, const float* a, const float* b, float t)
{
    // Both inputs are converted to values before pOut is written, so pOut may be a or b.
    RowsFromQuat(pOut, Slerp(QuatFromRows(a), QuatFromRows(b), t));
}
