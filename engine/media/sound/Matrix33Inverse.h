// In-place inverse of a row-major 3 x 3 float matrix, shared by the sound listeners and physics bodies.
#pragma once

// Replaces the matrix by its inverse: the adjugate divided by the determinant; a determinant of 0
// gives the zero matrix.
inline void Matrix33Inverse(float* m)
{
    const float a = m[0], b = m[1], c = m[2];
    const float d = m[3], e = m[4], f = m[5];
    const float g = m[6], h = m[7], i = m[8];
    const float c00 = e * i - f * h, c01 = c * h - b * i, c02 = b * f - c * e;
    const float c10 = f * g - d * i, c11 = a * i - c * g, c12 = c * d - a * f;
    const float c20 = d * h - e * g, c21 = b * g - a * h, c22 = a * e - b * d;
    const float det = a * c00 + b * c10 + c * c20;
    const float s = det != 0.0f ? 1.0f / det : 0.0f;
    m[0] = c00 * s; m[1] = c01 * s; m[2] = c02 * s;
    m[3] = c10 * s; m[4] = c11 * s; m[5] = c12 * s;
    m[6] = c20 * s; m[7] = c21 * s; m[8] = c22 * s;
}
