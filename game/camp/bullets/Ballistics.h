#pragma once
// Projectile ballistics of the bullet manager: the gravity that makes a projectile leaving at 15 degrees
// drop 80 units over a weapon's range, the vertical speed that reaches a point, the elevation of a launch.
// Pure functions of their arguments.
#include "engine/scene/world/SceneVector.h"

namespace Ballistics
{
constexpr float kLaunchDegrees = 15.0f;
constexpr float kDropOverRange = 80.0f;

// g = 2 x (-80 - tan(15 deg) x v x t) / t^2 with t = range / v (units per second squared, negative down);
// 0 for a range or speed of 0 or less.
float ComputeJavelinGravity(float fRange, float fSpeed);
// The vertical speed that reaches the target from the origin at the horizontal speed under the gravity:
// (dy - g / 2 x t^2) / t with t = horizontal distance / speed; 0 when the target is straight above or
// below.
float ComputeLaunchVerticalSpeed(const SVec3& vTarget, const SVec3& vOrigin, float fSpeed, float fGravity);
// The elevation of that launch: asin(v / |(v, speed)|) in radians with v its vertical speed (v itself when
// both are 0).
float ComputeLaunchAngle(const SVec3& vTarget, const SVec3& vOrigin, float fSpeed, float fGravity);
} // namespace Ballistics
