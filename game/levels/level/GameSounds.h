#pragma once
// The level's queue of game sound requests (CSound) and its one kind (CSoundGameElts): requests queued
// during the frame become started records at the queue's per-frame flush, which the game update runs with
// the sound listeners. One instance per level (32 requests, 32 records), made by the level load and
// destroyed by the level close; GetLevelSounds is null outside a level. Also the gain and pan of a looped
// sound at a world position. Main thread.
#include <cstdint>
#include <vector>

#include "engine/media/sound/GameSoundPlayer.h"

class CKelvarInstance;

// What a queue knows of one of its sounds.
struct SSoundDescription
{
    int32_t m_nResourceId = -1;
    int32_t m_nVolumePercent = 100;
    float m_fPitch = 1.0f;
    float m_fStartOffset = 0.0f; // seconds, used when above 0
    int32_t m_anOther[2] = {0, 0};
    float m_fDistance = 0.0f;    // hundreds of world units
};

class CSound
{
public:
    // A queued request: the sound (a description index) and the instance it belongs to (null: unpositioned).
    struct SRequest
    {
        int32_t m_nResourceId = -1;
        const CKelvarInstance* m_pInstance = nullptr;
    };
    // A started record.
    struct SRecord
    {
        int32_t m_nResourceId = -1;
        SSoundDescription m_Description;
        bool m_bStarted = false;
        const CKelvarInstance* m_pInstance = nullptr;
        GameSoundHandle m_nSound = 0;
    };

    CSound(int32_t nRequests, int32_t nRecords);
    virtual ~CSound() = default;
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // Queues a request for the next flush; false (nothing queued) when the queue is full.
    bool Queue(int32_t nDescription, const CKelvarInstance* pInstance);
    // The per-frame flush: the queued requests become records while records are free, every record whose
    // description names a sound is started (positioned at its instance when it has one), then the queue
    // and the record count are emptied. An empty queue is a normal frame.
    void Flush();
    // The description of a sound by index.
    virtual SSoundDescription GetDescription(int32_t nIndex) const = 0;
    void SetPitchOverride(float fPitch) { m_fPitchOverride = fPitch; }
    // The record of the last flush (its playing sound), null outside the records it started.
    const SRecord* GetLastRecord(int32_t nIndex) const;

    int32_t GetQueuedCount() const { return m_nQueued; }
    int32_t GetStartedCount() const { return m_nStarted; }
    int32_t GetRequestCapacity() const { return static_cast<int32_t>(m_aRequests.size()); }
    int32_t GetRecordCapacity() const { return m_nRecordCapacity; }
    int32_t GetFlushCount() const { return m_nFlushes; }

    // The level's queue; null outside a level.
    static CSound* GetLevelSounds();

protected:
    std::vector<SRequest> m_aRequests;
    std::vector<SRecord> m_aRecords;
    int32_t m_nLastStarted = 0;     // records the last flush started
    int32_t m_nQueued = 0;          // requests waiting for the next flush
    int32_t m_nStarted = 0;         // records started by the flush in progress
    int32_t m_nRecordCapacity = 0;
    int32_t m_nFlushes = 0;         // flushes run on this queue
    float m_fPitchOverride = 1.0f;  // 1.0: each description's own pitch
};

// The game elements' sounds: one description (resource 0, volume 25 %, pitch 1.0, distance 0.75).
class CSoundGameElts : public CSound
{
public:
    static constexpr int32_t kRequests = 32;
    static constexpr int32_t kRecords = 32;

    CSoundGameElts() : CSound(kRequests, kRecords) {}
    // Index 0: resource 0, volume 25 %, pitch 1.0, no offset, distance 0.75; other indices name no sound.
    SSoundDescription GetDescription(int32_t nIndex) const override;

    // The level's instance: Create replaces an earlier one; Destroy leaves none.
    static CSoundGameElts* Create();
    static void Destroy();
};

// Distances of the loop gain (world units): full gain up to the first, none from the second on.
constexpr float kLoopSoundFullGainDistance = 800.0f;
constexpr float kLoopSoundSilentDistance = 2000.0f;

// Gain (0..1) of a looped sound at pPosition by its distance from the game camera rig's point (the game
// session's camera; camera slot 0's position without one), falling linearly between 800 and 2000 units;
// pan (-1..1) from where the position projects in camera slot 0's view, its sign changed for a position
// behind the camera. A gain of 0 leaves the pan as the projection gave it.
void ComputeLoopSoundGain(float* pGain, float* pPan, const float* pPosition);

// ---- the game's sound calls -------------------------------------------------------------------------------
// All return the playing sound's handle, 0 when nothing plays (sound switched off, no sound system, no
// such resource, no voice record free, refused by the default output). Resource 155 always plays with
// minimum distance 200 and attenuation 0.9.

// The defaults of a positioned sound, 600 and 1.5 unless changed in the debug menu ("Sound min dist",
// "Sound attenuation", "Sound attenuation * 10", registered with the first positioned sound).
float GetDefaultSoundMinDistance();
float GetDefaultSoundAttenuation();
void SetDefaultSoundValues(float fMinDistance, float fAttenuation);

// A sound positioned at pPosition, else at the instance's position (neither: nothing); a negative minimum
// distance or attenuation takes the default. A position that is not a number is logged ("ERROR PLAY SOUND
// 3D pos nan ...") and the sound starts at the listener instead.
GameSoundHandle PlaySound3D(int32_t nResourceId, const CKelvarInstance* pInstance, float fVolume, float fPitch,
                            const float* pPosition, float fMinDistance, float fAttenuation);
// The same with a start offset in seconds (0 none, -1 the voice's own).
GameSoundHandle PlaySound3DWithOffset(int32_t nResourceId, const CKelvarInstance* pInstance, float fVolume,
                                      float fPitch, const float* pPosition, float fMinDistance, float fAttenuation,
                                      float fStartOffset);
// Unpositioned at half the volume; nothing for a volume of 0 or below.
GameSoundHandle PlaySoundWithVolume(int32_t nResourceId, float fVolume, float fListenerValue, float fPitch);
// Unpositioned, looped, at the volume given.
GameSoundHandle PlaySoundLooped(int32_t nResourceId, float fVolume, float fPitch, float fListenerValue);
// As PlaySoundWithVolume with a start offset, without the volume test.
GameSoundHandle PlaySoundWithSetting(int32_t nResourceId, float fVolume, float fListenerValue, float fPitch,
                                     float fStartOffset);
// Half the volume for the first listener.
void SetSoundVolume(GameSoundHandle nSound, float fVolume);
// Pan clamped to [-1, 1].
void SetSoundPan(GameSoundHandle nSound, float fPan);
// Stops with a fade (seconds); 0 is ignored.
void StopSound(GameSoundHandle nSound, float fFade);
// Stops and releases every sound of the default output (each level load, right after its queue exists).
void StopAllGameSounds();

// ---- sound-event bindings ----------------------------------------------------------------------------------
// 100 keyed entries serving the sound world events 1600-1800 of level scripts: an event whose argument is
// a bound key takes the bound value instead; event 1751 removes the binding first. Cleared at level load.
struct SSoundEventBinding
{
    int32_t m_nKey = 0;
    int32_t m_nValue = 0;
    int32_t m_nNext = -1; // -1: free, or the list's end
};

class SoundEventBindings
{
public:
    static constexpr int32_t kCapacity = 100;

    void Init();
    // Binds a key (prepended to the used list); false when all 100 are used or the key is bound already.
    bool Add(int32_t nKey, int32_t nValue);
    SSoundEventBinding* Find(int32_t nKey);
    void Remove(int32_t nKey);
    void Clear();
    int32_t GetCount() const;

    // The process-wide table.
    static SoundEventBindings& Get();
    // The world-event dispatcher's use: the argument of sound event nId after the bindings (1751 removes
    // the binding it used).
    static int64_t Translate(uint32_t nId, int64_t nArgument);

private:
    SSoundEventBinding m_aEntries[kCapacity];
    int32_t m_nHead = -1;
    bool m_abUsed[kCapacity] = {};
};
