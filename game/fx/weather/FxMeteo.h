#pragma once
// CFX_Meteo: the level's weather in a cycle of six states (sun, clouds coming, storm gathering, rain, storm
// ending, clouds going): the state and its time give five levels between 0 and 1 (rain, storm darkness, wet
// skin, wet ground, clouds), copied each frame into the outputs that the renderer, the lighting and the game
// read (all 0 underground). Publish hands the outputs to the effects
// (engine/render/effects/EffectEnvironment.h). Main thread.
#include <cstdint>

#include "engine/media/sound/GameSoundPlayer.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/levels/level/LevelEffects.h"

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

// The weather is a network instance: the dispatch-role peer tells the others each state change (event 194:
// state, time in it, change and maximum times, rain type, the lightning's start time); the others follow.
class CFX_Meteo : public CNetworkInstance
{
public:
    static constexpr uint16_t kStatusEvent = 194;
    static constexpr int32_t kStatusPayloadBytes = 18;
    // Sounds of the language bank: the distant thunder of a gathering storm is one of the first seven,
    // the rain's loop the eighth.
    static constexpr int32_t kDistantThunderSounds = 7; // sounds 0-6
    static constexpr int32_t kRainLoopSound = 7;
    static constexpr float kRainLoopFade = 0.1f;        // seconds
    // The game mode whose levels start with the clouds coming in instead of the sun.
    static constexpr int32_t kCloudyStartGameMode = 10;
    // The camp save's element of the weather.
    static constexpr const char* kSaveElement = "meteo";

    CFX_Meteo() = default;
    ~CFX_Meteo() override; // the rain's loop stops with the weather
    CFX_Meteo(const CFX_Meteo&) = delete;
    CFX_Meteo& operator=(const CFX_Meteo&) = delete;

    // The level's weather: null outside a level. The effect manager makes one per level in the sun state
    // (Create frees the previous one and publishes the sun) and frees it at the close (Destroy).
    static CFX_Meteo* Get();
    static CFX_Meteo* Create();
    static void Destroy();

    enum EStatus : int32_t
    {
        e_Sun = 0,         // "SOLEIL"
        e_Clouds = 1,      // "NUAGEUX"
        e_Storm = 2,       // "ORAGEUX"
        e_Rain = 3,        // "PLUIE"
        e_StormEnds = 4,   // "FIN-ORAGEUX"
        e_CloudsGo = 5,    // "FIN-NUAGEUX"
        e_StatusCount = 6,
    };
    static const char* StatusName(int32_t nStatus);

    // Once a frame with the effect delta time: while dynamic, the state machine (the dispatch-role peer alone
    // leaves a state once its time is up; each change is logged); the outputs from the levels (all 0
    // underground); then published to the effects.
    void Update();
    // A level's weather from its raid description: 0 sun, 1 soft sun (clouds, a storm gathering), 2 clouds
    // (dark), 3 rain, 4 wet storm (rain with lightning), 5 dry storm (lightning without rain); whether the
    // cycle runs. Other types set the dynamic flag only. Published at once.
    void SetInitialWeather(int32_t nType, bool bDynamic = true);
    // The weather's state into its saved record and back (published at once); a rain type outside 0-2 loads
    // as 0, a state outside 0-5 as the sun, levels clamped to 0..1. Nothing is loaded once the dispatch
    // peer's state has come (event 194).
    void CopyToRecord(SWeatherRecord& record) const;
    void CopyFromRecord(const SWeatherRecord& record);
    // The camp save's "meteo" element under q (under p when q is null): read once a level, unless the
    // dispatch peer's state came first (event 194); each attribute missing takes the record's default (levels
    // and state 0, the state's times 1), damaged values are kept in range as CopyFromRecord does. The weather
    // is synchronised after, also without the element.
    void LoadXml(const tinyxml2::XMLElement* p, const tinyxml2::XMLElement* q);
    // Appends "meteo" with the saved record's seventeen attributes to the parent (to the document when null).
    void SaveXml(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pParent) const;
    // Every level, output, the thunder timer and the rain type 0, then the sun with 800 s left; in the
    // cloudy-start game mode the clouds coming in instead, from time 0.
    void Reset();
    // How hard it rains (0 or less: dry): the rain output while raining (state 3), easing from 1 to 0 over
    // the change time while the storm ends (state 4), 0 in any other state.
    float GetRainIntensity() const;
    float GetWetSkin() const { return m_fSkinDiffuseLevelReturnValue; }
    // Hands the outputs to the effects.
    void Publish();
    // The dispatch-role peer sends its state to every peer (event 194); nothing on the other peers.
    void SendStatus();
    // Event 194 on a peer without the dispatch role: the state taken whole and the weather synchronised (a
    // later camp save's weather is then not loaded); an event from a peer without the dispatch role, a state
    // outside 0-5, a rain type outside 0-2, a time that is not finite or a payload of
    // another length is ignored (logged); a change time below a millisecond is taken as one, as a loaded
    // record's is.
    void ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength) override;

    // The developer's level keys: each moves one level at 0.5 per second of the effect delta time, up or down
    // (storm darkness and clouds then keep the cloud rule: darkness above 0.5 thins the clouds). Other keys
    // are refused (false).
    enum ELevelKey : int32_t
    {
        e_KeyLuminosity = 0, // storm darkness
        e_KeyClouds = 1,
        e_KeyRain = 2,
        e_KeySkin = 3,       // wet skin
        e_KeyWater = 4,      // wet ground
        e_LevelKeyCount = 5,
    };
    static constexpr float kLevelKeyRate = 0.5f; // per second
    bool LevelKey(int32_t nKey, bool bDown);
    // The developer's weather step: the current state's time is up, so the next update leaves it (on the
    // dispatch-role peer, while the cycle runs).
    void EndStatus();

    float m_fRainLevel = 0.0f;        // 0..1
    float m_fLuminosityLevel = 0.0f;  // 0..1, storm darkness
    float m_fSkinDiffuseLevel = 0.0f; // 0..1, wet skin
    float m_fWaterLevel = 0.0f;       // 0..1, wet ground
    float m_fCloudsLevel = 0.0f;      // 0..1
    float m_fSkinDiffuseLevelReturnValue = 0.0f;
    float m_fWaterLevelReturnValue = 0.0f;
    float m_fCloudsReturnValue = 0.0f;
    float m_fRainLevelReturnValue = 0.0f;
    float m_fLuminosityLevelReturnValue = 0.0f; // how dark the weather makes the day (above 0.5 lights the flashlights)
    int32_t m_eStatus = e_Sun;
    float m_fStatusTime = 0.0f;       // seconds in the state
    float m_fStatusMaxTime = 1.0f;    // seconds after which the state may be left
    float m_fStatusChangeTime = 1.0f; // seconds of the state's ramp, > 0
    float m_fLastGameTime_Rain = -10000.0f;
    float m_fLastGameTime_Lightning = -10000.0f;
    float m_fThunderTimer = 0.0f;     // seconds to the next distant thunder
    GameSoundHandle m_nRainSound = 0; // the rain's loop, 0 while none plays
    int32_t m_nRainType = 0;          // 0 rain, 1 rain with lightning, 2 lightning without rain
    bool m_bDynamic = true;           // the state machine runs
    bool m_bSynchronised = false;     // the state came from a peer or the camp save
    int32_t m_nPublished = 0;         // Publish calls (tests)

private:
    // While it rains with lightning (state 3, rain type 1 or 2): the lightning's step.
    void UpdateLightning();
    void StartSun();
    void UpdateStatus(float dt);
    void UpdateOutputs();
    // While the storm gathers past half its ramp: a distant thunder each time the timer runs out.
    void UpdateDistantThunder(float dt);
    // The rain's loop follows the rain output; stopped with a short fade when it is dry (or underground).
    void UpdateRainSound();
    void ApplyCloudRule();
    void SetRaining(int32_t nRainType);
    int32_t NextRainType();
    int32_t m_aRainTypes[3] = {0, 1, 2}; // a shuffled sequence over the three rain types
    int32_t m_nNextRainType = 3;        // used entries of the sequence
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

// Rain fills the wells: on the host or offline, while the level's weather rains, every well gains
// dt x the rain's level / 5 (a full rain 0.2 units a second, each well within 0..3). Once a frame.
void FillWellsWithRain(float fDt);

// Sets the process-wide point-light colour factor that the effect systems animate (1.0 when idle); a
// non-finite or negative value is refused.
bool SetPointLightColourFactor(float f);

// Start-up: the depth blur follows the game session's camera.
void InstallEffectFocusSource();
