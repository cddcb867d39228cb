#pragma once
// Four-float lanes for the spring chain step (SpringChain.cpp): SSE where the compiler has it, plain arrays
// elsewhere. The operations are inline so that a caller compiled for a wider instruction set (three-operand
// forms, fused multiply-add) gets them in its own encoding.
#include <algorithm>
#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace SpringLanes
{
#if defined(__SSE2__)
struct F4
{
    __m128 v;
    static F4 Load(const float* p) { return {_mm_loadu_ps(p)}; }
    static F4 Set1(float f) { return {_mm_set1_ps(f)}; }
    static F4 Set(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
    void Store(float* p) const { _mm_storeu_ps(p, v); }
    F4 operator+(F4 o) const { return {_mm_add_ps(v, o.v)}; }
    F4 operator-(F4 o) const { return {_mm_sub_ps(v, o.v)}; }
    F4 operator*(F4 o) const { return {_mm_mul_ps(v, o.v)}; }
};
// Lanes 0-2 move up one and lane 0 takes f.
inline F4 ShiftIn(F4 a, float f)
{
    return {_mm_move_ss(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(a.v), 4)), _mm_set_ss(f))};
}
// The lower of a and b; b where a is not a number.
inline F4 Min(F4 a, F4 b) { return {_mm_min_ps(a.v, b.v)}; }
inline F4 Max(F4 a, F4 b) { return {_mm_max_ps(a.v, b.v)}; }
inline F4 Abs(F4 a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
// Masks: all bits set where the comparison holds, else 0.
inline F4 LessEqual(F4 a, F4 b) { return {_mm_cmple_ps(a.v, b.v)}; }
inline F4 Less(F4 a, F4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
// mask ? a : b, lane by lane, for masks from the comparisons.
inline F4 Select(F4 mask, F4 a, F4 b) { return {_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v))}; }
// Estimate of 1 / sqrt(a), 12 bits.
inline F4 RSqrtEstimate(F4 a) { return {_mm_rsqrt_ps(a.v)}; }
template <int K>
inline float Lane(F4 a)
{
    return _mm_cvtss_f32(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(K, K, K, K)));
}
// Rows to columns: afterwards a holds the first values of the four, b the second and so on.
inline void Transpose(F4& a, F4& b, F4& c, F4& d) { _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v); }
#else
struct F4
{
    float v[4];
    static F4 Load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
    static F4 Set1(float f) { return {{f, f, f, f}}; }
    static F4 Set(float a, float b, float c, float d) { return {{a, b, c, d}}; }
    void Store(float* p) const { std::copy(v, v + 4, p); }
    template <class Op>
    F4 Map(F4 o, Op op) const
    {
        return {{op(v[0], o.v[0]), op(v[1], o.v[1]), op(v[2], o.v[2]), op(v[3], o.v[3])}};
    }
    F4 operator+(F4 o) const { return Map(o, [](float a, float b) { return a + b; }); }
    F4 operator-(F4 o) const { return Map(o, [](float a, float b) { return a - b; }); }
    F4 operator*(F4 o) const { return Map(o, [](float a, float b) { return a * b; }); }
};
inline F4 ShiftIn(F4 a, float f) { return {{f, a.v[0], a.v[1], a.v[2]}}; }
inline F4 Min(F4 a, F4 b) { return a.Map(b, [](float x, float y) { return x < y ? x : y; }); }
inline F4 Max(F4 a, F4 b) { return a.Map(b, [](float x, float y) { return x > y ? x : y; }); }
inline F4 Abs(F4 a) { return a.Map(a, [](float x, float) { return std::fabs(x); }); }
// Masks are 1 or 0 here.
inline F4 LessEqual(F4 a, F4 b) { return a.Map(b, [](float x, float y) { return x <= y ? 1.0f : 0.0f; }); }
inline F4 Less(F4 a, F4 b) { return a.Map(b, [](float x, float y) { return x < y ? 1.0f : 0.0f; }); }
inline F4 Select(F4 mask, F4 a, F4 b)
{
    F4 r;
    for (int k = 0; k < 4; ++k)
        r.v[k] = mask.v[k] != 0.0f ? a.v[k] : b.v[k];
    return r;
}
inline F4 RSqrtEstimate(F4 a) { return a.Map(a, [](float x, float) { return 1.0f / std::sqrt(x); }); }
template <int K>
inline float Lane(F4 a)
{
    return a.v[K];
}
inline void Transpose(F4& a, F4& b, F4& c, F4& d)
{
    F4* r[4] = {&a, &b, &c, &d};
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            std::swap(r[i]->v[j], r[j]->v[i]);
}
#endif
} // namespace SpringLanes
