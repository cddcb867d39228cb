#pragma once
// The effects' world as a test sets it: every hook answered as a game at full day with no players and no
// clock, the weather, fog, camera holes, view and texture overrides of the engine's own records. A test's
// world overrides what it changes.
#include "engine/render/effects/EffectWorldInputs.h"

class CTestEffectWorldInputs : public IEffectWorldInputs
{
public:
    float GetNightFactor(float, int32_t) override { return 0.0f; }
    float GetNightFactorInside(float) override { return 0.0f; }
    float GetLightNightFactor() override { return 0.0f; }
    float GetWetSkin() override { return EffectWorldRecords::WetSkin(); }
    float GetWaterLevel() override { return EffectWorldRecords::WaterLevel(); }
    float GetCloudValue() override { return EffectWorldRecords::CloudValue(); }
    double GetGameTime() override { return 0.0; }
    SDistanceFog GetDistanceFog() override { return EffectWorldRecords::DistanceFog(); }
    int32_t CameraHolesCount() override { return EffectWorldRecords::CameraHolesCount(); }
    void CameraHolesCopyParams(float* pOut40) override { EffectWorldRecords::CameraHolesCopyParams(pOut40); }
    void CameraHolesBindTextures(int32_t* pSlot) override { EffectWorldRecords::CameraHolesBindTextures(pSlot); }
    void GetCameraSlotAxes(int32_t, float* pForward3, float* pRight3) override
    {
        EffectWorldRecords::ViewAxes(pForward3, pRight3);
    }
    void GetActiveCameraPosition(float* pOut3) override { EffectWorldRecords::ViewCameraPosition(pOut3); }
    int32_t GetLocalPlayerCount() override { return 0; }
    bool GetLocalPlayerLamp(int32_t, SEffectLamp*) override { return false; }
    int32_t GetTextureOverride(int32_t nInstanceId, int32_t nSubMesh) override
    {
        return EffectWorldRecords::TextureOverride(nInstanceId, nSubMesh);
    }
};
