#pragma once
// The answer codes every menu shares, beside its own item codes (0 and up): what a menu hands back when it
// is left without a choice.
#include <cstdint>

inline constexpr int32_t kMenuCodeBack = -2; // left with the back or cancel goal
inline constexpr int32_t kMenuCodeNone = -100; // no choice made yet
