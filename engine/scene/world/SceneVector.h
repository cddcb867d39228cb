/*
 * Plain float triple with componentwise operators, and dot, cross and length helpers that work on
 * it by value, with no normalising and no tolerance.
 */
#pragma once
// Three-float vector used by the world's geometry, queries and collisions.
// World space: y is up.

#include <cmath>

struct SVec3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr SVec3() = default;
    constexpr SVec3(float fX, float fY, float fZ) : x(fX), y(fY), z(fZ) {}

    // An axis other than 0 or 1 reads z; there is no range check.
    float operator[](int nAxis) const { return nAxis == 0 ? x : (nAxis == 1 ? y : z); }
    float& operator[](int nAxis) { return nAxis == 0 ? x : (nAxis == 1 ? y : z); }

    SVec3 operator+(const SVec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    SVec3 operator-(const SVec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    SVec3 operator-() const { return {-x, -y, -z}; }
    SVec3 operator*(float f) const { return {x * f, y * f, z * f}; }
    SVec3& operator+=(const SVec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    // Exact comparison: 0 equals -0, and a vector holding a NaN is not equal even to itself.
    bool operator==(const SVec3& o) const { return x == o.x && y == o.y && z == o.z; }
};

inline float Dot(const SVec3& a, const SVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Order matters: (1,0,0) with (0,1,0) gives (0,0,1), and swapped it gives (0,0,-1).
inline SVec3 Cross(const SVec3& a, const SVec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float LengthSq(const SVec3& a) { return Dot(a, a); }
inline float Length(const SVec3& a) { return std::sqrt(Dot(a, a)); }
