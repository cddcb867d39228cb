#pragma once
// CFX_Meteo: the weather singleton as far as the effects read it. Publish hands the values to the effects
// (engine/render/effects/EffectEnvironment.h): the wet-skin value is the "skinDiffuse" level x 0.55. Main thread.
#include <cstdint>

#include "game/levels/level/LevelEffects.h"

class CFX_Meteo
{
public:
    static CFX_Meteo* Get();

    void Publish();
    float GetWetSkin() const { return m_fSkinDiffuse * 0.55f; }
    // A level's weather from its raid description: 0 sun, 1 soft sun (clouds without darkness), 2 clouds
    // (dark), 3 rain, 4 wet storm, 5 dry storm (dark; raining, state 3, but for the dry storm whose rain,
    // ground and skin stay dry); other types change nothing. Published at once.
    void SetInitialWeather(int32_t nType);
    // The weather's state into its saved record and back (published at once).
    void CopyToRecord(SWeatherRecord& record) const;
    void CopyFromRecord(const SWeatherRecord& record);
    // The cycle starts again from the sun: every level and output 0, state 0 and its time 0 (published).
    void Reset();
    // How hard it rains (0 or less: dry): the rain level while raining (state 3), easing from 1 to 0 over
    // the change time while the rain stops (state 4), 0 in any other state.
    float GetRainIntensity() const;

    float m_fSkinDiffuse = 0.0f;  // 0..1
    float m_fWaterLevel = 0.0f;
    float m_fCloud = 0.0f;
    float m_fLightValue = 0.0f;   // the directional light effect doubles it
    float m_fDarkness = 0.0f;     // 0..1: how dark the weather makes the day (above 0.5 lights the flashlights)
    float m_fRainLevel = 0.0f;    // 0..1
    int32_t m_nStatus = 0;        // 0 sun .. 5 clouds going
    float m_fStatusTime = 0.0f;   // seconds in the state
    float m_fStatusChangeTime = 0.0f; // seconds the state takes to change (the rain's stop)
    int32_t m_nPublished = 0;     // Publish calls (tests)
};

// Effect light pool: lamps for the effect systems, each a CMorvaInstanceLight added to the engine object
// list, made switched off at (0, -50000, 0).
class CMorvaInstanceLight;
class CEffectLightPool
{
public:
    // The new light (owned by the object list), or null with a log line when the list refuses it; its
    // index in the list goes to pIndex when given (-1 when refused).
    static CMorvaInstanceLight* CreateLight(int32_t* pIndex = nullptr);
    static int32_t GetCreatedCount();
};

// Sets the process-wide point-light colour factor that the effect systems animate (1.0 when idle); a
// non-finite or negative value is refused.
bool SetPointLightColourFactor(float f);

// Start-up: the depth blur follows the game session's camera.
void InstallEffectFocusSource();
