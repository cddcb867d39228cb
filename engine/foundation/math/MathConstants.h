#pragma once
// The mathematical constants of the code base, as floats: pi, two pi and the factor from degrees to
// radians. Each is the float nearest its value.

inline constexpr float kPi = 3.1415927f;
inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kDegreesToRadians = kPi / 180.0f;
