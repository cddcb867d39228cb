/*
 * Solves projectile flight under constant gravity, working from the flight time that horizontal
 * distance over horizontal speed gives.
 */
#include "game/camp/bullets/Ballistics.h"
#include "engine/foundation/math/MathConstants.h"

#include <cmath>

namespace Ballistics
{
float ComputeJavelinGravity(float fRange, float fSpeed)
{
    // The negated tests also turn away values that are not numbers and keep t above 0 for the
    // divisions.
    if (!(fRange > 0.0f) || !(fSpeed > 0.0f))
        return 0.0f;
    const float t = fRange / fSpeed;
    // Range 1000 at speed 1000 gives t = 1 and 2 x (-80 - 267.9), about -696.
    const float fTan = std::tan(kLaunchDegrees * kPi / 180.0f);
    return 2.0f * (-kDropOverRange - fTan * fSpeed * t) / (t * t);
}

float ComputeLaunchVerticalSpeed(const SVec3& vTarget, const SVec3& vStart, float fSpeed, float fGravity)
{
    const float dx = vTarget.x - vStart.x;
    const float dz = vTarget.z - vStart.z;
    const float fDistance = std::sqrt(dx * dx + dz * dz);
    if (!(fSpeed > 0.0f) || !(fDistance > 0.0f))
        return 0.0f;
    const float t = fDistance / fSpeed;
    return (vTarget.y - vStart.y - fGravity * 0.5f * t * t) / t;
}

float ComputeLaunchAngle(const SVec3& vTarget, const SVec3& vOrigin, float fSpeed, float fGravity)
{
    const float v = ComputeLaunchVerticalSpeed(vTarget, vOrigin, fSpeed, fGravity);
    const float l = std::sqrt(v * v + fSpeed * fSpeed);
    return l > 0.0f ? std::asin(v / l) : v;
}
} // namespace Ballistics
