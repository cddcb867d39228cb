#pragma once
// The engine's matrix operations.
//
// A 3x4 matrix is 12 floats, row-major: three rows of (rotation row, translation component), acting on
// column vectors with an implicit last row (0, 0, 0, 1): p' = R p + T. A 4x4 matrix is 16 floats,
// row-major. Every operation may write over one of its inputs.

// out = a * b: b is applied first.
void Matrix34Multiply(float* pOut, const float* a, const float* b);
// out = the affine inverse of m (3x3 part by cofactors over the determinant; translation -(inv * t)).
// A singular m gives non-finite values.
void Matrix34RotationInverse(float* pOut, const float* m);
// out[i][j] = sum over k of a[i][k] * b[k][j].
void Matrix44Multiply(float* pOut, const float* a, const float* b);
// The general inverse by cofactors over the determinant (not tested for 0).
void Matrix44Inverse(float* pOut, const float* m);
// The affine inverse of the 3x4 m, written as a 4x4 whose last row is (0, 0, 0, 1).
void Matrix44FromMatrix34Inverse(float* pOut, const float* m);
// View matrix: the inverse of the frame with axes side = up x forward, up' = forward x side, forward =
// target - eye (each normalised when not zero) and origin eye.
void Matrix44LookAt(float* pOut, const float* pEye, const float* pTarget, const float* pUp);
// The quaternion (x, y, z, w) of the rotation whose three rows are m[0..2], m[3..5], m[6..8].
void QuaternionOfRotationRows(const float* m, float* q);
// The three rotation rows of the quaternion (x, y, z, w), as QuaternionOfRotationRows reads them.
void RotationRowsOfQuaternion(const float* q, float* m);
