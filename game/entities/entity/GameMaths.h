#pragma once
// Small shared helpers of the game code: 3 x 3 row-major matrix product and rotation from three angles,
// and the bounded accessor of a vector of fixed-size records.
#include <cstddef>
#include <cstdint>
#include <vector>

// out = c x b: out[i][j] = sum over k of c[i][k] x b[k][j]. out may be b or c.
void Matrix33Multiply(float* pOut9, const float* pB9, const float* pC9);
// With ca, sa, cb, sb, cc, sc the cosines and sines of the angles (radians):
// [cc cb + sb sa sc, -sc ca, sc cb sa - cc sb; sc cb - sb sa cc, cc ca, -sc sb - cc cb sa; sb ca, sa, cb ca].
void MatrixFromEulerAngles(float* pOut9, float fA, float fB, float fC);

// A vector of 216-byte records: the address of record i when 0 <= i < count, else null.
constexpr size_t kSharedRecordBytes = 216;
struct SRecord216
{
    uint8_t aBytes[kSharedRecordBytes];
};
SRecord216* GetBoundedRecord(std::vector<SRecord216>& records, int32_t nIndex);
