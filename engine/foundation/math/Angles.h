#pragma once
// Heading and angle arithmetic in the horizontal plane, 3-float vectors, time-stepped approach and eased
// interpolation. Angles are radians; headings lie in [0, 2*pi). A heading a is the direction
// (cos a, 0, sin a) in the X-Z plane (y is up).

#include "engine/foundation/math/MathConstants.h"

struct Vector3
{
    float x;
    float y;
    float z;

    static void Set(Vector3& out, float fX, float fY, float fZ);
    static void Add(Vector3& out, const Vector3& a, const Vector3& b);   // out = a + b
    static void AddTo(Vector3& a, const Vector3& b);                     // a += b
    static void Sub(Vector3& out, const Vector3& a, const Vector3& b);   // out = a - b
    static void SubFrom(Vector3& a, const Vector3& b);                   // a -= b
    static void Cross(Vector3& out, const Vector3& a, const Vector3& b); // out = a x b
    static float Dot(const Vector3& a, const Vector3& b);
    static float CosAngle(const Vector3& a, const Vector3& b); // (a.b) / (|a||b|); 0 for a zero vector
    static void Clear(Vector3& v);
};

// +1 when turning from a to b the short way is positive, -1 otherwise (also when a == b).
int AngleTurnSign(float a, float b);
// Shortest distance between two headings, in [0, pi].
float AngleDistance(float a, float b);
// Moves a toward b by the given fraction of their distance, the short way; wrapped into [0, 2*pi].
// 0 when the result is not finite.
float AngleApproach(float a, float b, float fFraction);
// Wraps into [0, 2*pi); 0 for a value that is not finite.
float WrapAngle(float x);
// Heading of a unit vector in the X-Z plane.
float HeadingFromDirection(const Vector3& vDir);
// Heading of any vector, by atan2; 0 when not finite.
float HeadingFromVector(const Vector3& v);
void DirectionFromAngle(Vector3& out, float a);

// Repeats AngleApproach(angle, target, dt * rate) in steps of at most 1/60 s over fTime seconds.
float AngleApproachOverTime(float fAngle, float fTarget, float fRate, float fTime);
// out = start, then per step of at most 1/60 s: out += dt * rate * (target - out). No step when fTime <= 0.
void DampedApproach(Vector3& out, const Vector3& vStart, const Vector3& vTarget, float fRate, float fTime);

// Eased value over [t0, t1]: s = clamped, normalised t; e = 2s^2 (s <= 0.5) or 1 - 2(1-s)^2; b + (a-b)e.
float EaseInOut(float a, float b, float t, float t1, float t0);
// (start, end] cut into nCount steps; the pair (a, b) swaps once per earlier step and eases over the step
// holding t. Outside the range, t is clamped into the last step and the pair swaps nCount + 1 times.
float PingPongLerp(float a, float b, float t, int nCount, float fEnd, float fStart);

// Rotation between two 3x3 rotations (9 floats, rows): both are turned into unit quaternions, joined by
// spherical interpolation along the shorter arc at t (0 gives a, 1 gives b) and turned back.
void InterpolateOrientation(float* pOut, const float* a, const float* b, float t);
