// Matrix product order, the rotation from three angles, the bounded record accessor.
#include "game/entities/entity/GameMaths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The result is c times b with matrices stored row by row. Row 0 of c is (0, 1, 0), so it picks
// row 1 of b, giving 4, 5, 6. The opposite order would permute columns and start with 3, 1, 2.
TEST(ShellMaths, ProductTakesCFirstAndMayWriteInPlace)
{
    const float b[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const float c[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0}; // row permutation
    float out[9];
    Matrix33Multiply(out, b, c);
    const float expected[9] = {4, 5, 6, 7, 8, 9, 1, 2, 3};
    for (int n = 0; n < 9; ++n)
        EXPECT_FLOAT_EQ(out[n], expected[n]) << n;
    float inPlace[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The output is also the first operand. Row 2 of the result needs the old row 0 (1, 2, 3),
    // which a product written directly into the output would already have replaced with 4, 5, 6.
    Matrix33Multiply(inPlace, inPlace, c);
    for (int n = 0; n < 9; ++n)
        EXPECT_FLOAT_EQ(inPlace[n], expected[n]) << n;
}

TEST(ShellMaths, EulerAnglesGiveARotation)
{
    float m[9];
    MatrixFromEulerAngles(m, 0.0f, 0.0f, 0.0f);
    for (int n = 0; n < 9; ++n)
        EXPECT_FLOAT_EQ(m[n], (n % 4 == 0) ? 1.0f : 0.0f);
    MatrixFromEulerAngles(m, 0.3f, -1.1f, 2.0f);
    // Orthonormal rows with determinant 1.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            const float dot = m[i * 3] * m[j * 3] + m[i * 3 + 1] * m[j * 3 + 1] + m[i * 3 + 2] * m[j * 3 + 2];
            EXPECT_NEAR(dot, i == j ? 1.0f : 0.0f, 1e-5f);
        }
    // Orthonormal rows alone would also allow a mirroring with determinant -1, so the sign is
    // checked separately.
    const float det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                      m[2] * (m[3] * m[7] - m[4] * m[6]);
    EXPECT_NEAR(det, 1.0f, 1e-5f);
    // Ties the first angle to its place in the matrix, which the orthonormality checks cannot do.
    EXPECT_FLOAT_EQ(m[7], std::sin(0.3f));
}

TEST(ShellMaths, BoundedRecordAccessor)
{
    std::vector<SRecord216> records(3);
    EXPECT_EQ(GetBoundedRecord(records, 2), &records[2]);
    EXPECT_EQ(GetBoundedRecord(records, 3), nullptr);
    EXPECT_EQ(GetBoundedRecord(records, -1), nullptr);
    std::vector<SRecord216> none;
    EXPECT_EQ(GetBoundedRecord(none, 0), nullptr);
    static_assert(sizeof(SRecord216) == 216);
}
} // namespace
