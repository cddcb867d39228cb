#pragma once
// The sound calls of game code: start a voice once or as a loop, re-level it, pan it, stop it with a fade.
// Voices are named by a 64-bit handle, 0 for none; a call that cannot play returns 0 and the caller tests it.
// The process-wide player is silent until one is installed (headless runs, tools, tests that do not look
// at sound). Main thread only.
#include <cstdint>

using GameSoundHandle = uint64_t; // 0 = none

class IGameSoundPlayer
{
public:
    virtual ~IGameSoundPlayer() = default;
    // Plays once, unpositioned, at half the given volume; the sound's length in seconds goes to pLength.
    virtual GameSoundHandle PlaySoundWithVolume(int32_t /*nSoundId*/, float /*fVolume*/, float /*fPan*/,
                                                float /*fSetting*/, float* pLength)
    {
        *pLength = 0.0f;
        return 0;
    }
    // Starts the looping voice of a sound, unpositioned: volume 0..1, pan -1..1, the per-voice setting and a
    // start offset in seconds (-1: the voice's own). The voice plays until stopped.
    virtual GameSoundHandle PlaySoundWithSetting(int32_t /*nSoundId*/, float /*fVolume*/, float /*fPan*/,
                                                 float /*fSetting*/, float /*fStartOffset*/)
    {
        return 0;
    }
    // Stops the voice over fFade seconds (0: at once); 0 is ignored.
    virtual void StopSound(GameSoundHandle /*nHandle*/, float /*fFade*/) {}
    virtual void SetSoundVolume(GameSoundHandle /*nHandle*/, float /*fVolume*/) {}
    // Pan clamped to [-1, 1].
    virtual void SetSoundPan(GameSoundHandle /*nHandle*/, float /*fPan*/) {}
};

// The installed player; never null (the silent one when none is installed).
IGameSoundPlayer* GetGameSoundPlayer();
// Installs the player (not owned); null restores the silent one.
void SetGameSoundPlayer(IGameSoundPlayer* pPlayer);
