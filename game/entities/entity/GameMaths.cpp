/*
 * Multiplies 3 x 3 matrices, builds a rotation from three angles and gives bounds-checked access
 * to a vector of records.
 */
#include "game/entities/entity/GameMaths.h"

#include <cmath>

void Matrix33Multiply(float* pOut9, const float* pB9, const float* pC9)
{
    // The product is summed in r and copied out last, since writing straight to the output would
    // spoil an input sharing its memory.
    float r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += pC9[i * 3 + k] * pB9[k * 3 + j];
            r[i * 3 + j] = sum;
        }
    for (int n = 0; n < 9; ++n)
        pOut9[n] = r[n];
}

void MatrixFromEulerAngles(float* pOut9, float fA, float fB, float fC)
{
    const float ca = std::cos(fA), sa = std::sin(fA);
    const float cb = std::cos(fB), sb = std::sin(fB);
    const float cc = std::cos(fC), sc = std::sin(fC);
    // With all three angles 0 this is the identity.
    const float m[9] = {cc * cb + sb * sa * sc, -sc * ca, sc * cb * sa - cc * sb,
                        sc * cb - sb * sa * cc, cc * ca,  -sc * sb - cc * cb * sa,
                        sb * ca,                sa,       cb * ca};
    for (int n = 0; n < 9; ++n)
        pOut9[n] = m[n];
}

SRecord216* GetBoundedRecord(std::vector<SRecord216>& records, int32_t nIndex)
{
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= records.size())
        return nullptr;
    // Points into the vector's storage, so it goes stale once the vector reallocates.
    return &records[static_cast<size_t>(nIndex)];
}
