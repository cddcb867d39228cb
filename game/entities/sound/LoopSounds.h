#pragma once
// CLoopSounds: the level's table of looped object sounds. Objects that hum, burn or rattle register a
// looped sound at a position they keep current; once a frame the table starts, moves, re-levels or stops
// the voices so that only the loops audible from the camera play. 256 slots; one table per level, made by
// the level load and deleted by the level close, reached through a process-wide pointer. The voices go
// through the game's sound player; the gain and pan of a position come from a function the creator gives
// (the positioned game sounds' loop gain). Main thread only.
#include <cstdint>

#include "engine/media/sound/GameSoundPlayer.h"

class CKelvarInstance;

class CLoopSounds
{
public:
    static constexpr int32_t kSlotCount = 256;

    // Gain 0..1 and pan -1..1 of a loop at pPosition (world units).
    using FLoopSoundGain = void (*)(float* pGain, float* pPan, const float* pPosition);

    // pfnGain null: every loop is out of hearing. pPlayer null: the installed game sound player.
    explicit CLoopSounds(FLoopSoundGain pfnGain, IGameSoundPlayer* pPlayer = nullptr);
    ~CLoopSounds();
    CLoopSounds(const CLoopSounds&) = delete;
    CLoopSounds& operator=(const CLoopSounds&) = delete;

    // The level's table: Create replaces an earlier one (stopping its voices), Destroy stops every voice and
    // leaves none; Get is null outside a level.
    static CLoopSounds* Create(FLoopSoundGain pfnGain);
    static void Destroy();
    static CLoopSounds* Get();

    // Takes the first free slot for the sound at *pPosition (kept by the caller until the slot is stopped)
    // and returns its index, silent until the next Update; -1 when all 256 are used. A registration of the
    // same sound on the same position with the same setting as a used slot is reported with a message box
    // and still takes its own slot. pOwner (may be null): the loop stays silent while it is out of the world.
    int32_t AddSlot(int32_t nSoundId, float fVolume, const float* pPosition, float fSetting,
                    const CKelvarInstance* pOwner);
    // Volume 0..1 of a slot; an index outside 0..255 is ignored.
    void SetVolume(int32_t nIndex, float fVolume);
    // Stops the slot's voice over fFade seconds and frees the slot; false for an index outside 0..255 or a
    // free slot.
    bool StopSlot(int32_t nIndex, float fFade);
    // Once a frame: for each used slot, silence it while its owner is out of the world or it is out of
    // hearing, otherwise start or re-level and re-pan its voice; then "Loop Sounds Total %d, Actives %d" to
    // the screen log.
    void Update();
    // Sound event 1751 (end a sound): true when the sound is the voice of one of the slots, which is then
    // stopped at once; the slot stays registered and its owner still frees it.
    bool TakeEndSoundEvent(GameSoundHandle nSound);

    int32_t GetUsedCount() const;
    int32_t GetActiveCount() const;
    int32_t GetSoundId(int32_t nIndex) const;      // -1 for a free slot or an index outside 0..255
    GameSoundHandle GetVoice(int32_t nIndex) const; // 0 when silent or outside 0..255

private:
    struct SSlot
    {
        int32_t m_nSoundId = -1;                   // -1: free
        float m_fVolume = 1.0f;                    // 0..1
        float m_fSetting = 0.0f;                   // passed on when the voice starts
        const float* m_pPosition = nullptr;        // world units, kept current by the owner
        const CKelvarInstance* m_pOwner = nullptr; // may be null
        GameSoundHandle m_nVoice = 0;              // 0: silent
    };

    IGameSoundPlayer* Player() const;
    void Silence(SSlot& slot, float fFade);

    SSlot m_aSlots[kSlotCount];
    FLoopSoundGain m_pfnGain;
    IGameSoundPlayer* m_pPlayer;
};
