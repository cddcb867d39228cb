#pragma once
// The bloom effects: two separable 6-pair bloom passes (a 15-tap kernel read through bilinear pairs) and
// the final bloom composition. Screen effects: source bitmap in game semantic 41, destination in 45.
#include "engine/render/effects/EffectFramework.h"

int DrawBloomHorizontal(SDrawCallbackContext* pContext);   // "BloomSeparable15TapHorizontal"
int DrawBloomVertical(SDrawCallbackContext* pContext);     // "BloomSeparable15TapVertical"
int DrawFinalRenderBloom(SDrawCallbackContext* pContext);  // "FinalRenderBloom"; destination -1: back buffer

// The bloom tap table: three registers of (offset k, weight k, offset k+1, weight k+1) for k = 0, 2, 4,
// offsets k x fStep, weights exp(-k^2 / (2 x 1.8^2)) normalised over the six.
void BuildBloomTapRegisters(float fStep, float (*pOut)[4]);

// The registers each pass computed at its first call (tests; zero before).
const float (*GetBloomPassRegisters(bool bVertical))[4]; // 3 tap registers, then the size register
// Forgets the registers so the next call computes them again (a new device in tests).
void ResetBloomPassRegisters();
