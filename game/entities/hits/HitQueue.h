#pragma once
// CHitEventQueue: the hits produced during one frame (at most 128), sent together once per frame by the
// game update. One queue exists per game session; its constructor publishes it and its destructor
// withdraws it. Main thread only.
#include <cstdint>

#include "game/entities/hits/HitInfo.h"

class CGameEntity;

constexpr int32_t kHitQueueCapacity = 128;

// Sends one hit at once, outside the frame's batch, as entity network event 1 to the target's owner only.
// False (logged) without a target.
bool SendHitNow(const CGameEntity* pTarget, const HitInfo& hit);
// Into the running session's queue when there is one (dropped when it is full), else sent at once.
void QueueOrSendHit(CGameEntity* pTarget, const HitInfo& hit);

class CHitEventQueue
{
public:
    CHitEventQueue();
    ~CHitEventQueue();
    CHitEventQueue(const CHitEventQueue&) = delete;
    CHitEventQueue& operator=(const CHitEventQueue&) = delete;

    // The record of the next free entry, reset, with the two entities stored beside it; null when 128
    // hits are queued (the caller drops the hit; one log line per frame that overflows). The caller fills
    // the record after the call.
    HitInfo* Push(CGameEntity* pAttacker, CGameEntity* pTarget);

    // Sends every queued hit, in order, as entity network event 1 to its target's owner only, empties
    // the queue, then has the installed shot sender send the frame's shots. An entry whose target is
    // missing is skipped with a log line.
    void SendAll();

    // What sends the frame's networked shots after the hits (the camp's networked-bullet manager, which
    // start-up installs); null: none. Main thread.
    using ShotSender = void (*)();
    static void SetShotSender(ShotSender pfnSendShots);
    static ShotSender GetShotSender();

    int32_t GetCount() const { return m_nCount; }
    const HitInfo* GetEntry(int32_t n) const { return (n >= 0 && n < m_nCount) ? &m_aEntries[n].m_Hit : nullptr; }

    // The queue of the running session, null without one.
    static CHitEventQueue* Get();

private:
    struct SEntry
    {
        HitInfo m_Hit;
        CGameEntity* m_pTarget = nullptr;
        CGameEntity* m_pAttacker = nullptr;
    };
    SEntry m_aEntries[kHitQueueCapacity];
    int32_t m_nCount = 0;
    bool m_bOverflowLogged = false; // this frame's overflow is already in the log
};

// The game session's services of the hit record: the frame's hit-event queue and the dialogue player,
// created with each game session and destroyed with it. Start-up installs them on the session.
void InstallSessionHitServices();
