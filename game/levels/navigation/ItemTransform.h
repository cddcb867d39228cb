#pragma once
// An item's mesh vertex in the world: scaled per axis, multiplied as a row vector by the 3 x 3 rotation
// rows, then moved by the position.
#include <cstdint>

inline void TransformItemVertex(const float* v, const float* pRotation, const float* pPosition, const float* pScale,
                                float* pOut)
{
    const float s[3] = {v[0] * pScale[0], v[1] * pScale[1], v[2] * pScale[2]};
    for (int32_t k = 0; k < 3; ++k)
        pOut[k] = s[0] * pRotation[k] + s[1] * pRotation[3 + k] + s[2] * pRotation[6 + k] + pPosition[k];
}
