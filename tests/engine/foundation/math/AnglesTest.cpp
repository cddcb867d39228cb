/*
 * Checks the angle, heading, damping, vector, easing and orientation helpers against values worked
 * out by hand. Angles are in radians and a wrapped angle lies in the half-open range from 0 up to
 * 2*pi. The tests share no state: each calls free functions with literal input and compares within
 * a tolerance chosen for that function. Much of the weight lies on the edges: crossing zero, equal
 * angles, infinite input, zero-length vectors and empty intervals.
 */
#include "engine/foundation/math/Angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <limits>

TEST(Angles, DistanceTurnSignAndWrap)
{
    // The short way between 0.1 and 6.2 crosses zero, so the distance is 0.1 + 6.2832 - 6.2 =
    // 0.1832, not 6.1. Swapping the arguments must give the same positive value.
    EXPECT_NEAR(AngleDistance(0.1f, 6.2f), 0.1f + kTwoPi - 6.2f, 1e-5f);
    EXPECT_NEAR(AngleDistance(6.2f, 0.1f), 0.1832f, 1e-3f);
    EXPECT_NEAR(AngleDistance(1.0f, 2.0f), 1.0f, 1e-6f);

    struct TurnCase
    {
        float a, b;
        int sign;
    };
    // The sign is +1 when the short way from a to b goes up. From 6.2 to 0.1 it goes up through
    // 2*pi, although b is the smaller number. Equal angles have no direction and must answer -1,
    // so a caller never gets 0 for them.
    for (const TurnCase& c : {TurnCase{6.2f, 0.1f, 1}, TurnCase{0.1f, 6.2f, -1}, TurnCase{1.0f, 2.0f, 1},
                              TurnCase{2.0f, 1.0f, -1}, TurnCase{1.0f, 1.0f, -1}})
        EXPECT_EQ(AngleTurnSign(c.a, c.b), c.sign) << c.a << " -> " << c.b;

    struct WrapCase
    {
        float x, expected;
    };
    // The last case guards the open end of the range: -1e-9 + 2*pi rounds back to 2*pi itself in
    // float, which EXPECT_LT below would reject. It has to come out as 0.
    for (const WrapCase& c : {WrapCase{-0.5f, kTwoPi - 0.5f}, WrapCase{kTwoPi, 0.0f}, WrapCase{1.0f, 1.0f},
                              WrapCase{3.0f * kTwoPi + 1.0f, 1.0f}, WrapCase{-1e-9f, 0.0f}})
    {
        const float w = WrapAngle(c.x);
        EXPECT_NEAR(w, c.expected, 1e-4f) << c.x;
        EXPECT_GE(w, 0.0f);
        EXPECT_LT(w, kTwoPi);
    }
}

TEST(Angles, NonFiniteAndHugeInputsEndWithoutHanging)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Infinity and NaN have no place on the circle and must come out as exactly 0.
    EXPECT_EQ(WrapAngle(inf), 0.0f);
    EXPECT_EQ(WrapAngle(std::nanf("")), 0.0f);
    EXPECT_EQ(AngleApproach(inf, 1.0f, 0.5f), 0.0f);
    // Neighbouring floats near 1e30 lie much further apart than 2*pi, so subtracting 2*pi in a
    // loop would never change the value. Only the range is checked, since no particular angle is
    // meaningful here.
    const float w = WrapAngle(1e30f);
    EXPECT_GE(w, 0.0f);
    EXPECT_LT(w, kTwoPi);
    // An infinite last argument leaves the start angle 1.0 as it was.
    EXPECT_EQ(AngleApproachOverTime(1.0f, 2.0f, 1.0f, inf), 1.0f);
}

TEST(Angles, ApproachTakesTheShortWayAcrossZero)
{
    // From 6.2 to 0.1 the short way passes 2*pi: halfway lands just past 0.
    const float a = AngleApproach(6.2f, 0.1f, 0.5f);
    // The gap is 0.1832 and half of it is 0.0916, so the sum 6.2916 wraps to about 0.0084.
    EXPECT_NEAR(a, std::fmod(6.2f + 0.0916f, kTwoPi), 1e-3f);
    EXPECT_NEAR(AngleApproach(1.0f, 2.0f, 0.25f), 1.25f, 1e-6f);
    EXPECT_NEAR(AngleApproachOverTime(1.0f, 1.0f, 5.0f, 1.0f), 1.0f, 1e-6f);
}

TEST(Angles, HeadingsAndDirections)
{
    // The sample angles stay inside 0 to 2*pi because the heading is compared with them directly,
    // without wrapping. HeadingFromDirection is allowed a larger error than HeadingFromVector:
    // 5e-3 against 1e-4.
    for (float a : {0.0f, 0.5f, 2.0f, 3.5f, 5.9f})
    {
        Vector3 d;
        DirectionFromAngle(d, a);
        EXPECT_NEAR(HeadingFromDirection(d), a, 5e-3f) << a;
        // Any length: the atan2 form gives the same heading.
        EXPECT_NEAR(HeadingFromVector({d.x * 7.0f, 0.0f, d.z * 7.0f}), a, 1e-4f) << a;
    }
    // Fixes the axes: +z is a quarter turn. The round trip above would also pass if both functions
    // agreed on some other convention.
    EXPECT_NEAR(HeadingFromVector({0.0f, 0.0f, 1.0f}), kPi / 2.0f, 1e-6f);
}

TEST(Angles, DampedApproachStepsOfOneSixtieth)
{
    const Vector3 start{0, 0, 0};
    const Vector3 target{1, 2, -4};
    Vector3 out;
    // No elapsed time means no step, so the output must still be written, with the start point.
    DampedApproach(out, start, target, 3.0f, 0.0f);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.z, 0.0f);

    DampedApproach(out, start, target, 3.0f, 0.05f);
    // Three steps of 1/60 s: each closes 1/20 of the remaining gap.
    const float k = 1.0f - std::pow(1.0f - 3.0f / 60.0f, 3.0f);
    // 0.95 cubed is 0.857375, so k is 0.142625 and the expected point is about (0.1426, 0.2853,
    // -0.5705).
    EXPECT_NEAR(out.x, 1.0f * k, 1e-4f);
    EXPECT_NEAR(out.y, 2.0f * k, 1e-4f);
    EXPECT_NEAR(out.z, -4.0f * k, 1e-4f);
}

TEST(Angles, VectorOperations)
{
    Vector3 a, b, c;
    Vector3::Set(a, 1, 0, 0);
    Vector3::Set(b, 0, 1, 0);
    Vector3::Cross(c, a, b);
    EXPECT_EQ(c.z, 1.0f);
    Vector3::Cross(a, a, b); // out may alias an input
    EXPECT_EQ(a.z, 1.0f);
    // The z result needs the old a.x of 1, while the new a.x is 0. Writing x before reading it for
    // z would leave a.z at 0.
    EXPECT_EQ(a.x, 0.0f);
    EXPECT_NEAR(Vector3::CosAngle({1, 1, 0}, {1, 0, 0}), std::sqrt(0.5f), 1e-6f);
    // A zero vector has no angle; the answer is 0 instead of the NaN that 0 / 0 would give.
    EXPECT_EQ(Vector3::CosAngle({0, 0, 0}, {1, 0, 0}), 0.0f);
    Vector3::Add(c, {1, 2, 3}, {4, 5, 6});
    Vector3::SubFrom(c, {1, 1, 1});
    EXPECT_EQ(c.x, 4.0f);
    EXPECT_EQ(c.z, 8.0f);
    EXPECT_EQ(Vector3::Dot(c, {1, 1, 1}), 4.0f + 6.0f + 8.0f);
}

TEST(Angles, EaseAndPingPong)
{
    // From b at t0 to a at t1, half way at the middle.
    EXPECT_FLOAT_EQ(EaseInOut(10.0f, 0.0f, 0.0f, 1.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(EaseInOut(10.0f, 0.0f, 1.0f, 1.0f, 0.0f), 10.0f);
    EXPECT_FLOAT_EQ(EaseInOut(10.0f, 0.0f, 0.5f, 1.0f, 0.0f), 5.0f);
    // Tells the curve apart from other eases: the first half follows 2 * t * t, so 10 * 2 * 0.0625
    // = 1.25. A cubic smoothstep would give 1.5625.
    EXPECT_FLOAT_EQ(EaseInOut(10.0f, 0.0f, 0.25f, 1.0f, 0.0f), 1.25f);
    EXPECT_FLOAT_EQ(EaseInOut(10.0f, 0.0f, 7.0f, 1.0f, 1.0f), 10.0f); // empty interval: no division

    // Two steps over (0, 2]: the first goes 0 -> 10, the second back 10 -> 0.
    EXPECT_NEAR(PingPongLerp(0.0f, 10.0f, 1.0f, 2, 2.0f, 0.0f), 10.0f, 1e-5f);
    EXPECT_NEAR(PingPongLerp(0.0f, 10.0f, 0.5f, 2, 2.0f, 0.0f), 5.0f, 1e-5f);
    // Each of the two steps lasts 1. The end time 2.0 still belongs to the second step, so the
    // value is back at 0 instead of starting a third step towards 10.
    EXPECT_NEAR(PingPongLerp(0.0f, 10.0f, 2.0f, 2, 2.0f, 0.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(PingPongLerp(0.0f, 10.0f, 1.5f, 2, 2.0f, 0.0f), 5.0f, 1e-5f);
    // With no steps the first value is returned, and nothing is divided by the step count.
    EXPECT_EQ(PingPongLerp(3.0f, 10.0f, 1.5f, 0, 2.0f, 0.0f), 3.0f);
}

TEST(Angles, InterpolateOrientationAboutOneAxis)
{
    // Rotations about y by 0 and by 1.2 radians: the midpoint is the rotation by 0.6.
    auto rotY = [](float a, float* m) {
        const float c = std::cos(a), s = std::sin(a);
        const float r[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
        std::copy(r, r + 9, m);
    };
    float a[9], b[9], mid[9], expect[9], out[9];
    rotY(0.0f, a);
    rotY(1.2f, b);
    rotY(0.6f, expect);
    // Averaging the matrices entry by entry would fail here: the mean of cos 0 and cos 1.2 is
    // 0.681, while cos 0.6 is 0.825.
    InterpolateOrientation(mid, a, b, 0.5f);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(mid[i], expect[i], 1e-5f) << i;
    InterpolateOrientation(out, a, b, 1.0f);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(out[i], b[i], 1e-5f) << i;
    // A half turn and beyond takes the shorter arc: from 0 to 3.0 rad about y, then 0 to -3.0.
    rotY(3.0f, b);
    // 3.0 is just under half a turn, so the short arc still runs through 1.5. Near a half turn the
    // axis is hard to recover from a matrix, and the tolerance below is wider for it.
    InterpolateOrientation(out, a, b, 0.5f);
    rotY(1.5f, expect);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(out[i], expect[i], 1e-4f) << i;
}
