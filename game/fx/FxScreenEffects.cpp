/*
 * Stores a camera orientation for each of four views and hands out pointers into that table for
 * billboard drawing. UpdateBillboardViewBases has to run before a frame's sprites are drawn, or
 * they turn to the previous orientation.
 */
#include "game/fx/FxScreenEffects.h"

#include "engine/scene/camera/KelvarCamera.h"

#include <cstring>

namespace
{
constexpr float kFxIdentityBasis[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
float s_aFxViewBases[kFxBillboardViews][9] = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1},
                                              {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
} // namespace

void UpdateBillboardViewBases()
{
    for (int32_t i = 0; i < kFxBillboardViews; ++i)
    {
        float aBasis[9];
        // Starting from the identity on each pass keeps a slot that lost its camera from holding
        // its old orientation.
        std::memcpy(aBasis, kFxIdentityBasis, sizeof(aBasis));
        CKelvarCamera::GetCameraMatrix(i, aBasis); // left as is without an active camera
        std::memcpy(s_aFxViewBases[i], aBasis, sizeof(aBasis));
    }
}

const float* GetBillboardViewBasis(int32_t nView)
{
    return nView >= 0 && nView < kFxBillboardViews ? s_aFxViewBases[nView] : nullptr;
}

void ResetBillboardViewBases()
{
    for (float* p : s_aFxViewBases)
        std::memcpy(p, kFxIdentityBasis, sizeof(kFxIdentityBasis));
}
