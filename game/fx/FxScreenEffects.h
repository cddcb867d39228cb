#pragma once
// Screen effects and the billboard view bases. Once a frame the effect update stores, for each of the four
// views, the orientation of that view's camera (rows: right, up and forward axes, world space); camera-
// facing sprites turn to the basis of the view they are drawn for. Main thread only.
#include <cstdint>

inline constexpr int32_t kFxBillboardViews = 4;

// Record i takes the orientation of the active camera of camera slot i (identity for a slot without one).
void UpdateBillboardViewBases();
// The 3 x 3 basis of view n (rows right, up, forward); null outside 0-3.
const float* GetBillboardViewBasis(int32_t nView);
// Every basis back to the identity (a view without a camera faces +z).
void ResetBillboardViewBases();
