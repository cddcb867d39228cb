#pragma once
// Small helpers the effect spawners share: uniform random numbers, normalising, byte clamping and the
// effect delta time.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/foundation/math/Random.h"
#include "game/fx/FxManager.h"

// Uniform in [a, b].
inline float FxUniform(float a, float b)
{
    return a + RandomFloat() * (b - a);
}

// Unit length; a zero vector is left as it is. The length before.
inline float FxNormalise3(float* v)
{
    const float f = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (f > 0.0f)
        v[0] /= f, v[1] /= f, v[2] /= f;
    return f;
}

// trunc(f) held to 0-255.
inline uint8_t FxByte(float f)
{
    return std::isfinite(f) ? uint8_t(std::clamp(std::trunc(f), 0.0f, 255.0f)) : uint8_t(0);
}

// The effect delta time of this game update, seconds.
inline float FxDt()
{
    return CFxManager::Get().GetUnpausedFrameTime();
}

inline bool FxFinite3(const float* v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}
