#pragma once
// The effects' world as a test sets it: every hook answered as a game at full day with no players and no
// clock, the weather, fog, camera holes, view and texture overrides of the engine's own records. A test's
// world overrides what it changes.
#include "engine/render/effects/EffectWorldInputs.h"

class CTestEffectWorldInputs : public CEffectWorldRecordInputs
{
public:
    float GetNightFactor(float, int32_t) override { return 0.0f; }
    float GetNightFactorInside(float) override { return 0.0f; }
    float GetLightNightFactor() override { return 0.0f; }
    double GetGameTime() override { return 0.0; }
    int32_t GetLocalPlayerCount() override { return 0; }
    bool GetLocalPlayerLamp(int32_t, SEffectLamp*) override { return false; }
};
