/*
 * Gathers the hits of a frame in a fixed array and sends them as network events in one pass. The
 * session hooks create and destroy the queue, whose constructor publishes it through a static
 * pointer. QueueOrSendHit looks that pointer up and falls back to SendHitNow when no queue exists.
 */
#include "game/entities/hits/HitQueue.h"

#include "engine/foundation/debug/Log.h"
#include "game/entities/sound/DialoguePlayer.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/GameSession.h"

#include <memory>

namespace
{
CHitEventQueue* s_pHitEventQueue = nullptr; // main thread
// Static rather than part of a queue, so one installation serves the queues of successive
// sessions.
CHitEventQueue::ShotSender s_pfnSendShots = nullptr; // main thread
// The running session's own queue and dialogue player (main thread).
std::unique_ptr<CHitEventQueue> s_pSessionQueue;
std::unique_ptr<CDialoguePlayer> s_pSessionDialogue;

void CreateSessionHitServices()
{
    s_pSessionQueue = std::make_unique<CHitEventQueue>();
    s_pSessionDialogue = std::make_unique<CDialoguePlayer>();
}

// Reverse order of creation.
void DestroySessionHitServices()
{
    s_pSessionDialogue.reset();
    s_pSessionQueue.reset();
}
} // namespace

void InstallSessionHitServices()
{
    CGameSession::AddServiceHooks(CreateSessionHitServices, DestroySessionHitServices);
}

CHitEventQueue::CHitEventQueue()
{
    if (s_pHitEventQueue)
        LogPrintf("CHitEventQueue: a second queue replaces the published one\n");
    s_pHitEventQueue = this;
}

CHitEventQueue::~CHitEventQueue()
{
    // A replaced queue must not withdraw its successor: on a second CreateSessionHitServices the
    // new queue is built before the old one is destroyed.
    if (s_pHitEventQueue == this)
        s_pHitEventQueue = nullptr;
}

CHitEventQueue* CHitEventQueue::Get()
{
    return s_pHitEventQueue;
}

HitInfo* CHitEventQueue::Push(CGameEntity* pAttacker, CGameEntity* pTarget)
{
    if (m_nCount >= kHitQueueCapacity)
    {
        if (!m_bOverflowLogged)
            LogPrintf("CHitEventQueue::Push: %d hits queued this frame, further hits dropped\n", kHitQueueCapacity);
        // Stays set until SendAll, which limits the log to one line per batch.
        m_bOverflowLogged = true;
        return nullptr;
    }
    SEntry& entry = m_aEntries[m_nCount++];
    entry.m_Hit.Reset();
    entry.m_pTarget = pTarget;
    entry.m_pAttacker = pAttacker;
    return &entry.m_Hit;
}

void CHitEventQueue::SendAll()
{
    for (int32_t n = 0; n < m_nCount; ++n)
    {
        SEntry& entry = m_aEntries[n];
        if (!entry.m_pTarget)
        {
            LogPrintf("CHitEventQueue::SendAll: hit %d has no target, not sent\n", entry.m_Hit.m_nHitId);
            continue;
        }
        CGameEntity::SendNetworkEvent(entry.m_pTarget->GetNetworkId(), kNetEventHit, &entry.m_Hit.m_PackList,
                                      true, false);
    }
    // Only the count goes back to zero; Push resets each record when it is used again.
    m_nCount = 0;
    m_bOverflowLogged = false;
    // Runs even when no hit was queued.
    if (s_pfnSendShots)
        s_pfnSendShots();
}

void CHitEventQueue::SetShotSender(ShotSender pfnSendShots)
{
    s_pfnSendShots = pfnSendShots;
}

CHitEventQueue::ShotSender CHitEventQueue::GetShotSender()
{
    return s_pfnSendShots;
}

void QueueOrSendHit(CGameEntity* pTarget, const HitInfo& hit)
{
    if (CHitEventQueue* pQueue = CHitEventQueue::Get())
    {
        // The assignment leaves the entry's own pack list in place, and that list is what SendAll
        // sends.
        if (HitInfo* pEntry = pQueue->Push(nullptr, pTarget))
            *pEntry = hit;
        return;
    }
    SendHitNow(pTarget, hit);
}

bool SendHitNow(const CGameEntity* pTarget, const HitInfo& hit)
{
    if (!pTarget)
    {
        LogPrintf("SendHitNow: hit %d has no target, not sent\n", hit.m_nHitId);
        return false;
    }
    return CGameEntity::SendNetworkEvent(pTarget->GetNetworkId(), kNetEventHit, &hit.m_PackList, true, false);
}
