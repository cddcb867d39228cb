/*
 * Multiplies and inverts row-major 3x4 and 4x4 matrices, builds view matrices and converts
 * rotations to and from quaternions. No state is kept between calls; the matrix products and
 * inverses finish their reads before writing the output. For a view, Matrix44LookAt builds the
 * eye's frame from Normalise and Cross and passes it to Matrix44FromMatrix34Inverse, which relies
 * on Matrix34RotationInverse and, through it, on Inverse33. The quaternion functions use nine
 * packed floats, whereas the 3x4 functions step four floats per row.
 */
#include "engine/foundation/math/EngineMatrix.h"

#include <cmath>
#include <cstring>

namespace
{
// Inverse of the 3x3 part of a 3x4 matrix into r (9 floats, row-major), by cofactors.
void Inverse33(float* r, const float* m)
{
    // Elements 3, 7 and 11 hold the translation and are skipped, so the rows start at 0, 4 and 8.
    const float a = m[0], b = m[1], c = m[2];
    const float d = m[4], e = m[5], f = m[6];
    const float g = m[8], h = m[9], i = m[10];
    // These three cofactors of the first row serve twice: they expand the determinant and, scaled,
    // become the first column of the inverse. For a diagonal of 2, 4, 5 c00 is 20 and the
    // determinant 40, so r[0] is 0.5.
    const float c00 = e * i - f * h, c01 = f * g - d * i, c02 = d * h - e * g;
    const float det = a * c00 + b * c01 + c * c02;
    const float s = 1.0f / det;
    r[0] = c00 * s;
    r[1] = (c * h - b * i) * s;
    r[2] = (b * f - c * e) * s;
    r[3] = c01 * s;
    r[4] = (a * i - c * g) * s;
    r[5] = (c * d - a * f) * s;
    r[6] = c02 * s;
    r[7] = (b * g - a * h) * s;
    r[8] = (a * e - b * d) * s;
}

void Normalise(float* v)
{
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector stays zero instead of becoming NaN.
    if (len != 0.0f)
    {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
}

void Cross(float* out, const float* a, const float* b)
{
    // The local array lets out be the same as a or b.
    const float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::memcpy(out, r, sizeof(r));
}
} // namespace

void Matrix34Multiply(float* pOut, const float* a, const float* b)
{
    float r[12];
    for (int row = 0; row < 3; ++row)
    {
        for (int col = 0; col < 3; ++col)
            r[row * 4 + col] =
                a[row * 4 + 0] * b[0 * 4 + col] + a[row * 4 + 1] * b[1 * 4 + col] + a[row * 4 + 2] * b[2 * 4 + col];
        // The translation of b is transformed by the 3x3 part of a before a's own is added: with a
        // scaling by 2 and moving x by 1, and b moving x by 3, the result is 2 * 3 + 1 = 7.
        r[row * 4 + 3] =
            a[row * 4 + 0] * b[3] + a[row * 4 + 1] * b[7] + a[row * 4 + 2] * b[11] + a[row * 4 + 3];
    }
    std::memcpy(pOut, r, sizeof(r));
}

void Matrix34RotationInverse(float* pOut, const float* m)
{
    float inv[9];
    // A full inverse rather than a transpose, so scaled or sheared matrices are inverted correctly
    // too.
    Inverse33(inv, m);
    const float t[3] = {m[3], m[7], m[11]};
    float r[12];
    for (int row = 0; row < 3; ++row)
    {
        r[row * 4 + 0] = inv[row * 3 + 0];
        r[row * 4 + 1] = inv[row * 3 + 1];
        r[row * 4 + 2] = inv[row * 3 + 2];
        // Solving p' = R p + T for p gives inv * p' - inv * T. With scale 2 and translation 6 the
        // inverse has scale 0.5 and translation -3: 1 goes to 8 and back to 1.
        r[row * 4 + 3] = -(inv[row * 3 + 0] * t[0] + inv[row * 3 + 1] * t[1] + inv[row * 3 + 2] * t[2]);
    }
    std::memcpy(pOut, r, sizeof(r));
}

void Matrix44Multiply(float* pOut, const float* a, const float* b)
{
    // Collected locally because later elements still read inputs that pOut may overlap.
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j] +
                           a[i * 4 + 3] * b[3 * 4 + j];
    std::memcpy(pOut, r, sizeof(r));
}

void Matrix44Inverse(float* pOut, const float* m)
{
    float inv[16];
    // The cofactors are stored transposed: those of m's first row fill the first column of inv, at
    // 0, 4, 8 and 12. Signs alternate as on a chessboard, so a changed term must keep its place in
    // that pattern.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    // Cofactors of the second row, so none of these four uses m[4] to m[7].
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    // Cofactors of the third row, free of m[8] to m[11].
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    // Cofactors of the last row, free of m[12] to m[15].
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along the first row of m, using the four unscaled cofactors in the first column of
    // inv; this must happen before the scaling.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    const float s = 1.0f / det;
    for (int i = 0; i < 16; ++i)
        pOut[i] = inv[i] * s;
}

void Matrix44FromMatrix34Inverse(float* pOut, const float* m)
{
    float r[12];
    Matrix34RotationInverse(r, m);
    // Both layouts have four floats per row, so the 3x4 result is exactly the top three rows of
    // the 4x4.
    std::memcpy(pOut, r, sizeof(r));
    pOut[12] = 0.0f;
    pOut[13] = 0.0f;
    pOut[14] = 0.0f;
    pOut[15] = 1.0f;
}

void Matrix44LookAt(float* pOut, const float* pEye, const float* pTarget, const float* pUp)
{
    // The eye must differ from the target, and the up vector must not be parallel to the view
    // direction. Otherwise an axis stays zero and the frame has no inverse.
    float fwd[3] = {pTarget[0] - pEye[0], pTarget[1] - pEye[1], pTarget[2] - pEye[2]};
    Normalise(fwd);
    float side[3];
    // The order of the operands fixes the handedness: looking along +z with +y up gives side = +x.
    Cross(side, pUp, fwd);
    Normalise(side);
    float up[3];
    // Both operands are unit length and perpendicular, so the result needs no normalising.
    Cross(up, fwd, side);
    // The camera frame: columns side, up, forward; origin eye.
    const float frame[12] = {side[0], up[0], fwd[0], pEye[0], side[1], up[1], fwd[1], pEye[1],
                             side[2], up[2], fwd[2], pEye[2]};
    // The inverse takes world points into the eye's frame. With the eye at (0, 0, -5), the target
    // at the origin and +y up, the origin lands at z = 5.
    Matrix44FromMatrix34Inverse(pOut, frame);
}

void QuaternionOfRotationRows(const float* m, float* q)
{
    // The trace equals 4w^2 - 1 for a rotation, so a positive one means w is large enough to
    // divide by. The other branches use the largest diagonal element instead.
    const float t = m[0] + m[4] + m[8];
    if (t > 0.0f)
    {
        const float s = std::sqrt(t + 1.0f) * 2.0f;
        // Here s is 4w, and the differences across the diagonal are 4wx, 4wy and 4wz. A quarter
        // turn about z has t = 1 and s = 2.828, giving w = z = 0.707.
        q[3] = 0.25f * s, q[0] = (m[7] - m[5]) / s, q[1] = (m[2] - m[6]) / s, q[2] = (m[3] - m[1]) / s;
    }
    else if (m[0] > m[4] && m[0] > m[8])
    {
        // s is now 4x, and sums across the diagonal give the other two vector components. The
        // component taken from s comes out positive, which settles the choice between q and -q.
        const float s = std::sqrt(1.0f + m[0] - m[4] - m[8]) * 2.0f;
        q[3] = (m[7] - m[5]) / s, q[0] = 0.25f * s, q[1] = (m[1] + m[3]) / s, q[2] = (m[2] + m[6]) / s;
    }
    else if (m[4] > m[8])
    {
        const float s = std::sqrt(1.0f + m[4] - m[0] - m[8]) * 2.0f;
        q[3] = (m[2] - m[6]) / s, q[0] = (m[1] + m[3]) / s, q[1] = 0.25f * s, q[2] = (m[5] + m[7]) / s;
    }
    else
    {
        const float s = std::sqrt(1.0f + m[8] - m[0] - m[4]) * 2.0f;
        q[3] = (m[3] - m[1]) / s, q[0] = (m[2] + m[6]) / s, q[1] = (m[5] + m[7]) / s, q[2] = 0.25f * s;
    }
}

void RotationRowsOfQuaternion(const float* q, float* m)
{
    // The quaternion must have unit length; it is not normalised here, and another length would
    // distort the rows. With z = w = 0.7071 the result has m[1] = -1 and m[3] = 1, a quarter turn
    // about z.
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float r[9] = {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z),        2.0f * (x * z + w * y),
                        2.0f * (x * y + w * z),        1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x),
                        2.0f * (x * z - w * y),        2.0f * (y * z + w * x),        1.0f - 2.0f * (x * x + y * y)};
    for (int i = 0; i < 9; ++i)
        m[i] = r[i];
}
