#pragma once
// Whether values read from a file or a peer are numbers: NaN and infinities are refused before they reach
// positions, bodies or timers.
#include <cmath>
#include <cstdint>

inline bool AllFinite(const float* p, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(p[i]))
            return false;
    return true;
}

inline bool AllFinite3(const float* p)
{
    return AllFinite(p, 3);
}
