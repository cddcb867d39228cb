#pragma once
// The level's queue of game sound requests (CSound) and its one kind (CSoundGameElts): requests queued
// during the frame become started records at the queue's per-frame flush, which the game update runs with
// the sound listeners. One instance per level (32 requests, 32 records), made by the level load and
// destroyed by the level close; GetLevelSounds is null outside a level. Also the gain and pan of a looped
// sound at a world position. Main thread.
#include <cstdint>
#include <vector>

class CSound
{
public:
    // A queued request: the sound resource and the instance it belongs to (null: unpositioned).
    struct SRequest
    {
        int32_t m_nResourceId = -1;
        const void* m_pInstance = nullptr;
    };

    CSound(int32_t nRequests, int32_t nRecords);
    virtual ~CSound() = default;
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // The per-frame flush: the queued requests become records while records are free, then the queue and
    // the record count are emptied. An empty queue is a normal frame.
    void Flush();

    int32_t GetQueuedCount() const { return m_nQueued; }
    int32_t GetStartedCount() const { return m_nStarted; }
    int32_t GetRequestCapacity() const { return static_cast<int32_t>(m_aRequests.size()); }
    int32_t GetRecordCapacity() const { return m_nRecordCapacity; }
    int32_t GetFlushCount() const { return m_nFlushes; }

    // The level's queue; null outside a level.
    static CSound* GetLevelSounds();

protected:
    std::vector<SRequest> m_aRequests;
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
