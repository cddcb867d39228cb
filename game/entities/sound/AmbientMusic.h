#pragma once
// The level's ambient music: the day or night theme of the current sound environment while nothing
// threatens, a combat theme when enough hostile NPCs are near the players' centre, a jingle when every
// local player is down, the menu theme in menu levels and the event tracks other parts ask for. It looks
// at the situation five times a second and changes the track only when the mode changes; a mode lasts at
// least 7 s unless the new one is urgent (6). One object per level, owned by the game session. Main thread.
//
// What it needs of the layers above (the frame's characters and their threat test, the local players,
// the level kind, the day/night clock) comes through IAmbientMusicWorld, which the shell installs; the
// tracks go to the engine's sound manager.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"

class CGameEntity;
struct SSoundEnvironmentRecord;

class IAmbientMusicWorld
{
public:
    virtual ~IAmbientMusicWorld() = default;

    struct SCharacter
    {
        SVec3 vPosition;
        bool bActive = false;
        bool bThreat = false;     // a hostile NPC that threatens the players
        CGameEntity* pEntity = nullptr;
    };
    // The frame's character list.
    virtual int32_t GetCharacterCount() const = 0;
    virtual bool GetCharacter(int32_t nIndex, SCharacter* pOut) const = 0;
    // The players controlled here; *pDown counts those that are down and not in their last stand.
    virtual int32_t CountLocalPlayers(int32_t* pDown) const = 0;
    // The level kind of the last level load (0 the menu level).
    virtual int32_t GetLevelKind() const = 0;
    // The day/night clock says night; the ambient night factor (0 day .. 1 night).
    virtual bool IsNight() const = 0;
    virtual float GetAmbientNightFactor() const = 0;
    // The current sound environment (an index of the game database's records; -1 none).
    virtual int32_t GetSoundEnvironment() const = 0;
    // The sound environment's record (the game database's; null outside its records).
    virtual const SSoundEnvironmentRecord* GetSoundEnvironmentRecord(int32_t nIndex) const = 0;
};

class CAmbientMusic
{
public:
    enum EMode : int32_t
    {
        e_ModeNone = 0,
        e_ModeDay = 1,
        e_ModeNight = 2,
        e_ModeCombat = 3,
        e_ModeMenu = 5,
        e_ModePlayersDown = 6,
        e_ModeCampAttack = 8,
        e_ModeCampAttackSuccess = 9,
        e_ModeCampAttackFailed = 10,
    };
    static constexpr float kEvaluationPeriod = 0.2f;  // seconds
    static constexpr float kMinModeTime = 7.0f;        // seconds
    static constexpr float kThreatRadius = 3000.0f;    // world units around the players' centre
    static constexpr int32_t kDefaultThreshold = 5;    // threatening NPCs for the combat theme
    static constexpr int32_t kMessageMusicThreshold = 60; // presentation message, int answer
    static constexpr int32_t kMenuTrack = 0;
    static constexpr int32_t kFirstCombatTrack = 9;     // 9..13
    static constexpr int32_t kCombatTracks = 5;
    static constexpr int32_t kPlayersDownTrack = 14;
    static constexpr int32_t kCampAttackTrack = 16;     // 16..18 for modes 8..10

    // The situation's source for every level's music (null: the defaults, a calm day with nothing near).
    // Returns the previous one.
    static IAmbientMusicWorld* SetWorld(IAmbientMusicWorld* pWorld);
    static IAmbientMusicWorld& GetWorld();

    // Ignored when the mode is the current one, or when less than 7 s were spent in the current mode and
    // the new one is not 6; otherwise the mode's track starts (or the music stops).
    void SetMode(int32_t nMode);
    // Once a frame with the game frame time (0 while paused).
    void Update(float fFrameTime);

    int32_t GetMode() const { return m_nMode; }
    float GetTimeInMode() const { return m_fTimeInMode; }
    int32_t GetThreatCount() const { return m_nThreatCount; }
    int32_t GetThreshold() const { return m_nThreshold; }

private:
    void Play(int32_t nPreviousMode);

    float m_fCountdown = 0.0f;
    float m_fTimeInMode = 100.0f;
    int32_t m_nMode = e_ModeNone;
    int32_t m_nThreatCount = 0;
    int32_t m_nThreshold = kDefaultThreshold;
};
