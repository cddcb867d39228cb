#pragma once
// The level effects of a test shell: what a test does not answer itself draws no sprite or trail and keeps
// no weather.
#include "game/levels/level/LevelEffects.h"

class CLevelEffectsBase : public ILevelEffects
{
public:
    void EmitSprite(float /*fSize*/, uint32_t /*nRgb*/, uint8_t /*nAlpha*/, const SVec3& /*vPosition*/, int32_t /*nTexture*/) override { }
    void DrawHeatHazeTrail(SFxHeatHazeTrail& /*trail*/) override {}
    bool TriggerBoneSparks(SFxBoneSparkSlots& /*slots*/, int32_t /*nSlot*/, const float* /*pFacing3*/) override { return false; }
    void CopyWeatherToRecord(SWeatherRecord& record) override { (void)record; }
    void CopyWeatherFromRecord(const SWeatherRecord& record) override { (void)record; }
    void ResetWeather() override {}
};
