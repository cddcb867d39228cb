#pragma once
// What the effect library reads of the game around the renderer: the day-and-night clock, the weather,
// the camera holes of the current view, the lamps of the local players, the distance fog, the game clock,
// and the instance texture overrides. Those belong to game and interface code, which
// sits above the engine, so it installs a provider here at start-up. Until then (and in tests that do not
// install one) the stand-in answers full day and no players, with the weather, fog and camera holes of the
// effect environment record and the level's instance texture overrides.
//
// Everything here is read by the drawing thread while the game thread is idle or by the game thread while
// the drawing thread waits (the frame hand-off orders them); the provider pointer is set once at start-up.
#include <cstdint>

struct SEffectLamp
{
    float m_fIntensity = 0.0f;
    float m_vPosition[3] = {0, 0, 0};
    float m_fRange = 0.0f;
    float m_vDirection[3] = {1, 0, 0};
    float m_fVolume = 0.0f;
    float m_fConeAngle = 0.0f; // radians
};

struct SDistanceFog
{
    float m_fStart = 2000.0f, m_fEnd = 5000.0f;
    uint8_t m_aColour[4] = {173, 196, 255, 128}; // red, green, blue, alpha
};

// One menu clip zone in normalised screen coordinates, with its margins in menu design pixels.
struct SClipZoneCorners
{
    float m_fLeft = 0, m_fTop = 0, m_fRight = 1, m_fBottom = 1;
    float m_fMarginX = 0, m_fMarginY = 0;
};

// Every hook is answered by the provider: the game's feed (app/) and the stand-in below. What a provider
// takes from the engine's own records has a helper after the interface, and a base that answers with them.
class IEffectWorldInputs
{
public:
    virtual ~IEffectWorldInputs() = default;
    // Day and night: 0 by day, 1 at night, ramped over fWidth hours outside (inside) the day hours.
    virtual float GetNightFactor(float fWidthHours, int32_t nFlag) = 0;
    virtual float GetNightFactorInside(float fWidthHours) = 0;
    // The level's light night factor (dawn and dusk hours of the tuning file).
    virtual float GetLightNightFactor() = 0;
    // Weather: wet-skin value, water level, cloud value.
    virtual float GetWetSkin() = 0;
    virtual float GetWaterLevel() = 0;
    virtual float GetCloudValue() = 0;
    // The game clock in seconds (not the device layer's engine time).
    virtual double GetGameTime() = 0;
    virtual SDistanceFog GetDistanceFog() = 0;
    // Camera holes of the current view: count, the forty floats of parameters, and the two textures bound
    // at *pSlot and *pSlot + 1 (samplers S2 then S1), *pSlot advanced by 2.
    virtual int32_t CameraHolesCount() = 0;
    virtual void CameraHolesCopyParams(float* pOut40) = 0;
    virtual void CameraHolesBindTextures(int32_t* pSlot) = 0;
    // Forward and right axes of a camera slot's view record.
    virtual void GetCameraSlotAxes(int32_t nSlot, float* pForward3, float* pRight3) = 0;
    // The active camera's position.
    virtual void GetActiveCameraPosition(float* pOut3) = 0;
    // Local players: count, and the lamp of player n (false when the player has none).
    virtual int32_t GetLocalPlayerCount() = 0;
    virtual bool GetLocalPlayerLamp(int32_t n, SEffectLamp* pOut) = 0;
    // The instance's texture override for a sub-mesh, -1 for none.
    virtual int32_t GetTextureOverride(int32_t nInstanceId, int32_t nSubMesh) = 0;
};

// What the engine's own records answer, for the providers: the effect environment record
// (engine/render/effects/EffectEnvironment.h, written by the weather, the day-and-night cycle and the
// camera-hole code), the render matrix set's view and camera, and the level's instance texture overrides.
namespace EffectWorldRecords
{
float WetSkin();
float WaterLevel();
float CloudValue();
SDistanceFog DistanceFog();
int32_t CameraHolesCount();
void CameraHolesCopyParams(float* pOut40);
void CameraHolesBindTextures(int32_t* pSlot);
void ViewAxes(float* pForward3, float* pRight3);
void ViewCameraPosition(float* pOut3);
int32_t TextureOverride(int32_t nInstanceId, int32_t nSubMesh);
} // namespace EffectWorldRecords

// A provider whose weather, fog, camera holes, view and texture overrides are the engine's own records; it
// answers the day and night, the game clock and the local players itself.
class CEffectWorldRecordInputs : public IEffectWorldInputs
{
public:
    float GetWetSkin() override { return EffectWorldRecords::WetSkin(); }
    float GetWaterLevel() override { return EffectWorldRecords::WaterLevel(); }
    float GetCloudValue() override { return EffectWorldRecords::CloudValue(); }
    SDistanceFog GetDistanceFog() override { return EffectWorldRecords::DistanceFog(); }
    int32_t CameraHolesCount() override { return EffectWorldRecords::CameraHolesCount(); }
    void CameraHolesCopyParams(float* pOut40) override { EffectWorldRecords::CameraHolesCopyParams(pOut40); }
    void CameraHolesBindTextures(int32_t* pSlot) override { EffectWorldRecords::CameraHolesBindTextures(pSlot); }
    // The view being drawn is the camera slot's: its axes and position are the render matrix set's.
    void GetCameraSlotAxes(int32_t, float* pForward3, float* pRight3) override
    {
        EffectWorldRecords::ViewAxes(pForward3, pRight3);
    }
    void GetActiveCameraPosition(float* pOut3) override { EffectWorldRecords::ViewCameraPosition(pOut3); }
    int32_t GetTextureOverride(int32_t nInstanceId, int32_t nSubMesh) override
    {
        return EffectWorldRecords::TextureOverride(nInstanceId, nSubMesh);
    }
};

// The installed provider, or the stand-in. Null restores the stand-in.
void SetEffectWorldInputs(IEffectWorldInputs* pInputs);
IEffectWorldInputs* EffectWorld();
// Calls the stand-in answered since the last reset (its record for tests).
int32_t GetEffectWorldStandInCalls();
void ResetEffectWorldStandInCalls();

// Menu clip zones reach the interface effects through their own hook, installed by the menu framework
// when its zone table is first used (the menu code lives above the engine). Null: no zones.
using ClipZoneCountSource = int32_t (*)();
using ClipZoneSource = bool (*)(int32_t n, SClipZoneCorners* pOut);
using MenuDesignSizeSource = void (*)(float* pWidth, float* pHeight);
void SetClipZoneSources(ClipZoneCountSource pfnCount, ClipZoneSource pfnZone, MenuDesignSizeSource pfnDesign);
int32_t GetInterfaceClipZoneCount();
bool GetInterfaceClipZone(int32_t n, SClipZoneCorners* pOut);
void GetInterfaceDesignSize(float* pWidth, float* pHeight); // 1920 x 1080 without a menu framework
