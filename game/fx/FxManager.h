#pragma once
// The effects manager and the effects record of the game. The manager is updated with the pause flag,
// takes a step at each level load and a per-frame step, and keeps the unpaused frame time (the frame time,
// or 0 while the game is paused) that the shell's clocks read. The record is reset per level and released
// at a close. The effects themselves come with the effects; these keep what the shell reads and count
// the steps. Process-wide, main thread only.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"

class CKelvarInstance;

class CFxManager
{
public:
    static CFxManager& Get();

    // The frame's time and the pause flag; the unpaused frame time (the effect delta time) follows from
    // them. The first update after a game frame's step also runs the particle pool's pass.
    void Update(float fFrameTime, bool bPaused);
    // Once a game frame: the day-and-night clock steps with the unpaused frame time; the particles are due.
    void FrameStep();
    // The level's setup: the particle pool emptied (no death callbacks run).
    void LevelStep();
    // The particle pool made current, the effect delta time 0.
    void LevelReset();
    float GetUnpausedFrameTime() const { return m_fUnpausedFrameTime; }
    // The game's pause flag as the game update publishes it at the start of each frame.
    void SetGamePaused(bool bPaused);
    bool IsGamePaused() const { return m_bGamePaused; }
    // A world event of the effects' range (1500-1599) with its arguments (at most 10 are read): 1590 shakes
    // a camera, 1560 explodes an instance with debris (sub-code 0) or sets it burning (4), 1550-1553 hand
    // the whole record to the instance a0 names (CKelvarInstance::HandleMessage); other codes do nothing.
    // An instance id naming an empty slot of the world is ignored (logged once a process).
    void OnEvent(uint32_t nEventId, const uint64_t* pArgs, uint32_t nArgs);
    int32_t m_nEvents = 0;
    uint32_t m_nLastEvent = 0;
    uint64_t m_aLastArgs[10] = {};
    uint32_t m_nLastArgCount = 0;

    int32_t m_nUpdates = 0;
    int32_t m_nLevelResets = 0;

private:
    CKelvarInstance* FindEventInstance(uint32_t nEventId, int32_t nInstanceId);

    bool m_bEmptySlotLogged = false;
    float m_fUnpausedFrameTime = 0.0f;
    bool m_bGamePaused = false;
    bool m_bParticlesPending = false; // a game frame stepped since the particles' last pass
};

// Moves the value toward the target at fSpeed per second of the effect delta time (the unpaused frame
// time), never past it.
float ApproachValue(float fValue, float fTarget, float fSpeed);

class CFxRecord
{
public:
    static CFxRecord& Get();

    void LevelReset();
    void Release();
    // The bunker crash effect, and an explosion at a position.
    void BunkerCrash();
    void Explosion(const SVec3& vPosition);
    // One step of the weather; the sky display switch.
    void WeatherStep();
    void SetSkyDisplay(bool bOn) { m_bSkyDisplay = bOn; }
    bool IsSkyDisplay() const { return m_bSkyDisplay; }
    // One step of adjuster n (0..4) of the day-and-weather record, faster with bFast; other n are refused.
    static constexpr int32_t kDayWeatherAdjusters = 5;
    bool AdjustDayWeather(int32_t nAdjuster, bool bFast);
    int32_t m_anDayWeatherSteps[kDayWeatherAdjusters] = {};
    int32_t m_nFastDayWeatherSteps = 0;
    int32_t m_nWeatherSteps = 0;
    int32_t m_nLevelResets = 0;
    int32_t m_nReleases = 0;
    int32_t m_nBunkerCrashes = 0;
    int32_t m_nExplosions = 0;
    SVec3 m_vLastExplosion;

private:
    bool m_bSkyDisplay = false;
};
