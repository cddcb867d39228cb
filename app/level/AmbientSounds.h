#pragma once
// Background ambience of a level: the looping sound of the current sound environment and, at random
// intervals, single sounds of that environment, with separate day and night sets. The level's default
// environment comes from its assets file; rules switch the environment where a heat map marks the
// listener's sector. One instance per loaded level, created by the level load and updated once a frame
// by the game update. Main thread only.
//
// The sound environments of the game database, the sound playback calls, the day/night factor and the
// heat maps come through IAmbientServices.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/media/sound/GameSoundPlayer.h"

class CGameLevel;

// A sound of an environment's random set.
struct SAmbientSoundItem
{
    int32_t m_nSoundId = -1;
    float m_fVolume = 1.0f;
    float m_fMinVolume = -1.0f; // negative = unused
    float m_fMaxVolume = -1.0f;
    float m_fMinDelay = 5.0f;   // seconds
    float m_fMaxDelay = 30.0f;  // seconds
};

// A sound environment record of the game database.
struct SSoundEnvironment
{
    int32_t m_nDayLoopId = -1;
    float m_fDayLoopVolume = 1.0f;
    std::vector<SAmbientSoundItem> m_DaySounds;
    int32_t m_nNightLoopId = -1;
    float m_fNightLoopVolume = 1.0f;
    std::vector<SAmbientSoundItem> m_NightSounds;
};

using AmbientSoundHandle = GameSoundHandle; // 0 = none

// The ambience's view of the game: its playback is the game's sound player.
class IAmbientServices : public IGameSoundPlayer
{
public:
    // The database's sound environment records.
    virtual int32_t GetEnvironmentCount() const = 0;
    virtual const SSoundEnvironment* GetEnvironment(int32_t nIndex) const = 0;
    // Index of a database object by name, -1 when absent.
    virtual int32_t FindEnvironmentByName(const char* pName) const = 0;
    // 0 by day, 1 at night.
    virtual float GetAmbientNightFactor() const = 0;
    // The value of a heat map in a sector.
    virtual int32_t GetHeatMapValue(int32_t nMap, int32_t nColumn, int32_t nRow) const = 0;
    // Position of the listener (camera slot 0); false when none.
    virtual bool GetListenerPosition(float* pOut3) const = 0;
};

// The ambience without a game to ask: no environments, day, no heat maps, no listener, and silent.
class CNoAmbientServices : public IAmbientServices
{
public:
    int32_t GetEnvironmentCount() const override { return 0; }
    const SSoundEnvironment* GetEnvironment(int32_t) const override { return nullptr; }
    int32_t FindEnvironmentByName(const char*) const override { return -1; }
    float GetAmbientNightFactor() const override { return 0.0f; }
    int32_t GetHeatMapValue(int32_t, int32_t, int32_t) const override { return 0; }
    bool GetListenerPosition(float*) const override { return false; }

    GameSoundHandle StartGameSound(const SGameSoundStart&) override { return 0; }
    bool IsSoundOn() const override { return false; }
    GameSoundHandle PlaySoundWithVolume(int32_t, float, float, float, float* pLength) override
    {
        *pLength = 0.0f;
        return 0;
    }
    GameSoundHandle PlaySoundWithSetting(int32_t, float, float, float, float) override { return 0; }
    void StopSound(GameSoundHandle, float) override {}
    void SetSoundVolume(GameSoundHandle, float) override {}
    void SetSoundPan(GameSoundHandle, float) override {}
    void StopAllGameSounds() override {}
};

// The sound environment a level's assets file names by its base name (case ignored): "assets_camp.xml"
// the camp's, "assets_town.xml" the town's, "assets_swamps.xml" the swamp's; null for any other file.
// ChooseSoundEnvironment remembers the index it finds for the process; a name the database does not hold
// is looked up again next time.
const char* SoundEnvironmentOfAssets(const char* pAssetsFile);

class CAmbientSounds
{
public:
    static constexpr int32_t kMaxRules = 10;
    static constexpr int32_t kMaxHeatMap = 19;
    static constexpr int32_t kRuleHeatMapValue = 7;
    static constexpr float kLoopSwitchDelay = 1.0f; // seconds a new loop must be wanted before it plays
    static constexpr float kLoopFadeOut = 3.0f;     // seconds

    // pServices and pSectors are not owned; null services answer "nothing", null sectors leave only the
    // rules that apply everywhere.
    CAmbientSounds(IAmbientServices* pServices, const CGameLevel* pSectors);
    // The same over services it owns (they go with it).
    CAmbientSounds(std::unique_ptr<IAmbientServices> pServices, const CGameLevel* pSectors);
    ~CAmbientSounds();
    CAmbientSounds(const CAmbientSounds&) = delete;
    CAmbientSounds& operator=(const CAmbientSounds&) = delete;

    // The default environment by the level's assets file (its base name, case ignored); level kind 0 has
    // none. The default also becomes the current one; returns it.
    int32_t ChooseSoundEnvironment(const char* pAssetsFile, int32_t nLevelKind);
    // Appended unless the heat-map index is above 19 or the table is full (logged).
    bool AddEnvironmentRule(int32_t nEnvironment, int32_t nHeatMap);
    void SetCurrentEnvironment(int32_t nEnvironment) { m_nCurrent = nEnvironment; }
    void RestoreDefaultEnvironment() { m_nCurrent = m_nDefault; }
    void SetDefaultEnvironment(int32_t nEnvironment) { m_nDefault = nEnvironment; }
    void SetMasterVolume(float fVolume) { m_fMasterVolume = fVolume; }

    // Once per frame with the frame time (seconds).
    void Update(float fDt);
    // With the frame context's frame time.
    void Update();

    int32_t GetCurrentEnvironment() const { return m_nCurrent; }
    int32_t GetDefaultEnvironment() const { return m_nDefault; }
    int32_t GetRuleCount() const { return m_nRuleCount; }
    int32_t GetPlayingLoopId() const { return m_nLoopId; }
    AmbientSoundHandle GetLoopHandle() const { return m_nLoopHandle; }
    float GetLoopFadeIn() const { return m_fFadeIn; }
    // Countdown of sound i of an environment's day (or night) set; -1 outside.
    float GetCountdown(int32_t nEnvironment, bool bNight, int32_t i) const;

private:
    struct SSoundState
    {
        const SAmbientSoundItem* m_pItem = nullptr;
        float m_fCountdown = 0.0f;  // seconds
        float m_fRemaining = 0.0f;  // seconds of the last sound still playing
        AmbientSoundHandle m_nHandle = 0;
    };
    struct SEnvironmentState
    {
        std::vector<SSoundState> m_Day;
        std::vector<SSoundState> m_Night;
    };
    struct SRule
    {
        int16_t m_nEnvironment;
        int16_t m_nHeatMap; // -1 everywhere
    };

    const SSoundEnvironment* ValidEnvironment(int32_t n) const;
    void ApplyRules();
    void UpdateRandomSounds(std::vector<SSoundState>& states, float fDt);
    void UpdateLoop(const SSoundEnvironment* pEnv, bool bNight, float fDt);

    CNoAmbientServices m_DefaultServices;
    std::unique_ptr<IAmbientServices> m_pOwnedServices; // before the states that point into its records
    IAmbientServices* m_pServices;
    const CGameLevel* m_pGameLevel;
    std::vector<SEnvironmentState> m_States;
    int32_t m_nDefault = -1;
    int32_t m_nCurrent = -1;
    SRule m_aRules[kMaxRules] = {};
    uint8_t m_nRuleCount = 0;
    AmbientSoundHandle m_nLoopHandle = 0;
    float m_fMasterVolume = 1.0f;
    float m_fLoopVolume = 0.0f;  // the playing loop's record volume
    int32_t m_nLoopId = -1;
    float m_fFadeIn = 0.0f;      // 0..1
    float m_fSwitchTimer = 0.0f; // seconds
};

// The level's ambient sounds, null when none.
CAmbientSounds* GetAmbientSounds();
