#pragma once
// The fixed pool of 20 debug curve sets that the characters' on-screen network statistics borrow: each
// set has an in-use flag, a name, a screen position (viewport coordinates), three display flags and its
// curves (CDebugCurves). A set is taken while a character is on screen and given back when it leaves or
// stops. Main thread; development aid only.
#include <cstdint>

#include "engine/foundation/debug/DebugCurves.h"

struct SDebugCurveSet
{
    uint8_t bInUse = 0;
    const char* pName = "";
    float aScreen[2] = {0.0f, 0.0f};
    uint8_t abDisplay[3] = {1, 1, 1};
    int32_t nZero = 0;
    CDebugCurves curves;
};

namespace DebugCurvePool
{
constexpr int32_t kSets = 20;
// The first free set, now in use; null when all 20 are in use.
SDebugCurveSet* Take();
// Flags the set free and empties its curves.
void Give(SDebugCurveSet* pSet);
int32_t GetInUseCount();
// One sample (x, y, colour ARGB) on the set's first curve.
void AddSample(SDebugCurveSet& set, float x, float y, uint32_t nColour);
// The sample count held by the set's first curve (0 when empty).
int32_t GetSampleCount(const SDebugCurveSet& set);
const CDebugCurves::SSample* GetLastSample(const SDebugCurveSet& set);
// The per-frame curve update: the first curve's bounds follow its samples.
void UpdateCurves(SDebugCurveSet& set);
} // namespace DebugCurvePool
