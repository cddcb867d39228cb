#pragma once
// Three-float helpers shared by the camera files.
#include <cmath>

namespace CamVec
{
inline void Copy(float* o, const float* a)
{
    o[0] = a[0];
    o[1] = a[1];
    o[2] = a[2];
}
inline void Set(float* o, float x, float y, float z)
{
    o[0] = x;
    o[1] = y;
    o[2] = z;
}
inline float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float Length(const float* a) { return std::sqrt(Dot(a, a)); }
inline void Cross(float* o, const float* a, const float* b)
{
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    o[0] = x;
    o[1] = y;
    o[2] = z;
}
// Normalises in place; false (v unchanged) for a vector of no length or not finite.
inline bool Normalise(float* v)
{
    const float fLen = Length(v);
    if (!(fLen > 0.0f) || !std::isfinite(fLen))
        return false;
    v[0] /= fLen;
    v[1] /= fLen;
    v[2] /= fLen;
    return true;
}
}  // namespace CamVec
