#pragma once
// The sound calls of game code: start a voice once or as a loop, positioned or not, re-level it, pan it,
// stop it with a fade. Voices are named by a 64-bit handle, 0 for none; a call that cannot play returns 0
// and the caller tests it. The process-wide player is silent until one is installed (headless runs, tools,
// tests that do not look at sound); CSoundManagerGamePlayer plays through the engine's sound manager.
// Main thread only.
#include <cstdint>

using GameSoundHandle = uint64_t; // 0 = none

// Everything a game sound starts with.
struct SGameSoundStart
{
    int32_t m_nResourceId = -1;     // packed resource id of a sound (type 0); negative: nothing plays
    const void* m_pOwner = nullptr; // the world instance it belongs to (admission), null for none
    bool m_bPositioned = false;
    bool m_bAtListener = false;     // positioned at listener 0 (a position that could not be used)
    float m_vPosition[3] = {0, 0, 0};
    float m_fMinDistance = 600.0f;  // world units; the second and third distances are 5 and 20 times it
    float m_fSecondDistance = -1.0f; // world units; negative: 5 x the minimum distance
    float m_fAttenuation = 1.5f;
    uint32_t m_nListenerMask = 0;   // 0: the manager's default
    float m_fVolume = 1.0f;         // 0..1 for each of the 4 listeners
    float m_fListenerValue = 0.0f;  // each listener's pan, -1..1
    float m_fPitch = 1.0f;          // negative: reversed, at its absolute value
    float m_fStartOffset = 0.0f;    // seconds; 0 none, -1 the voice's own
    bool m_bLoop = false;
};

class IGameSoundPlayer
{
public:
    virtual ~IGameSoundPlayer() = default;
    // The core start of every game sound; 0 when nothing plays.
    virtual GameSoundHandle StartGameSound(const SGameSoundStart& start) = 0;
    // False while sound effects are switched off (nothing then plays).
    virtual bool IsSoundOn() const = 0;
    // Plays once, unpositioned, at half the given volume; the sound's length in seconds goes to pLength.
    virtual GameSoundHandle PlaySoundWithVolume(int32_t nSoundId, float fVolume, float fPan,
                                                float fSetting, float* pLength) = 0;
    // Starts the looping voice of a sound, unpositioned: volume 0..1, pan -1..1, the per-voice setting and a
    // start offset in seconds (-1: the voice's own). The voice plays until stopped.
    virtual GameSoundHandle PlaySoundWithSetting(int32_t nSoundId, float fVolume, float fPan,
                                                 float fSetting, float fStartOffset) = 0;
    // Stops the voice over fFade seconds (0: at once); 0 is ignored.
    virtual void StopSound(GameSoundHandle nHandle, float fFade) = 0;
    virtual void SetSoundVolume(GameSoundHandle nHandle, float fVolume) = 0;
    // Pan clamped to [-1, 1].
    virtual void SetSoundPan(GameSoundHandle nHandle, float fPan) = 0;
    // Stops and releases every sound of the default output.
    virtual void StopAllGameSounds() = 0;
};

// The player installed while no other is (before start-up, after shutdown, headless tools): sound is off,
// nothing starts, and stopping or changing a voice has no voice to act on.
class CSilentGameSoundPlayer : public IGameSoundPlayer
{
public:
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

// The installed player; never null (the silent one when none is installed).
IGameSoundPlayer* GetGameSoundPlayer();
// Installs the player (not owned); null restores the silent one.
void SetGameSoundPlayer(IGameSoundPlayer* pPlayer);

// The player over the engine's sound manager (g_pSoundManager) and its default controller
// (g_pDefaultSoundController); without either nothing plays.
class CSoundManagerGamePlayer : public IGameSoundPlayer
{
public:
    // Refused starts (no record free, the controller full, no such resource), for the run's log checks.
    int32_t GetRefusedCount() const { return m_nRefused; }

    GameSoundHandle StartGameSound(const SGameSoundStart& start) override;
    bool IsSoundOn() const override;
    GameSoundHandle PlaySoundWithVolume(int32_t nSoundId, float fVolume, float fPan, float fSetting,
                                        float* pLength) override;
    GameSoundHandle PlaySoundWithSetting(int32_t nSoundId, float fVolume, float fPan, float fSetting,
                                         float fStartOffset) override;
    void StopSound(GameSoundHandle nHandle, float fFade) override;
    void SetSoundVolume(GameSoundHandle nHandle, float fVolume) override;
    void SetSoundPan(GameSoundHandle nHandle, float fPan) override;
    void StopAllGameSounds() override;

private:
    int32_t m_nRefused = 0;
};
