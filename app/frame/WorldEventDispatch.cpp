// World-event routing, the pending queue and the double buffer of posted events.
#include "app/frame/WorldEventDispatch.h"

#include "engine/foundation/debug/Log.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/sound/LoopSounds.h"
#include "game/levels/level/GameSounds.h"
#include "game/fx/FxManager.h"

#include <memory>

namespace
{
// These three pointers are borrowed and may be null. A null factory leaves ids 1200-1300 counted
// but unhandled, a null effect handler sends its range to CFxManager, and a null sound manager
// still lets the loop sounds see id 1751.
WorldEventHandler s_pFactory = nullptr;   // main thread
WorldEventHandler s_pEffects = nullptr;
CSoundManager* s_pSound = nullptr;
SWorldEventCounters s_Counters;
// Null until CreateLevelPendingWorldEvents and again after the free. Instance events are still
// offered during that time, but one its instance wants kept is lost, because
// QueuePendingWorldEvent returns false on a null queue.
std::unique_ptr<SPendingWorldEvents> s_pLevelQueue;

struct SWorldEventList
{
    int32_t nCount = 0;
    SWorldEvent aEvents[kWorldEventBufferSize];
};
struct SWorldEventBuffers
{
    SWorldEventList aLists[2];
    int32_t nCurrent = 0;
    bool bFullLogged = false;
};
// The two halves of 2048 events each are allocated on the first call and then kept for the rest of
// the process.
SWorldEventBuffers& Buffers()
{
    static std::unique_ptr<SWorldEventBuffers> s_pBuffers = std::make_unique<SWorldEventBuffers>();
    return *s_pBuffers;
}

// Only the low 24 bits of a target pick the slot, so targets 0x01000005 and 5 both name slot 5.
constexpr uint32_t kInstanceSlotMask = 0xFFFFFF;

// The value is signed because the code below treats a negative target as no instance.
int64_t Target(const SWorldEvent& e)
{
    return static_cast<int64_t>(e.m_aArgs[0]);
}

// The instance an event of ids 0-499 names; null for a negative target, an empty or foreign slot.
CKelvarInstance* TargetInstance(const SWorldEvent& e)
{
    const int64_t target = Target(e);
    if (target < 0 || !g_pKelvarWorld)
        return nullptr;
    // The sign test has to come before the mask: -1 masked would become 0xFFFFFF and look like a
    // real slot number.
    const int32_t slot = static_cast<int32_t>(target & kInstanceSlotMask);
    if (slot >= g_pKelvarWorld->GetInstanceCapacity())
        return nullptr;
    return g_pKelvarWorld->GetInstance(slot);
}

// Routes an event outside 0-499; id 6 is the caller's.
void RouteOther(const SWorldEvent& e)
{
    const uint32_t id = e.m_nId;
    if (id >= 500 && id <= 999)
    {
        // Argument 0 is the target and travels separately, so the rest move down by one. With a
        // count of 3, m_aArgs[1] and m_aArgs[2] become args[0] and args[1], and the count passed
        // is 2. The clamp keeps an oversized count inside both arrays, and a count of 0 passes 0
        // rather than -1.
        int64_t args[kWorldEventMaxArgs] = {};
        const uint32_t n = e.m_nArgCount > kWorldEventMaxArgs ? kWorldEventMaxArgs : e.m_nArgCount;
        for (uint32_t i = 1; i < n; ++i)
            args[i - 1] = static_cast<int64_t>(e.m_aArgs[i]);
        ++s_Counters.nCamera;
        CKelvarCamera::OnWorldEvent(id, Target(e), args, n > 0 ? static_cast<int32_t>(n - 1) : 0);
    }
    else if (id >= 1500 && id <= 1599)
    {
        ++s_Counters.nEffect;
        if (s_pEffects)
            s_pEffects(&e);
        else
            CFxManager::Get().OnEvent(e.m_nId, e.m_aArgs, e.m_nArgCount);
    }
    else if (id >= 1600 && id <= 1800)
    {
        ++s_Counters.nSound;
        // Ending a sound: the level's loop sounds take it first when the sound is one of their voices.
        // A sound bound to the event's argument by the level's bindings takes its place.
        const uint64_t nSound =
            static_cast<uint64_t>(SoundEventBindings::Translate(id, static_cast<int64_t>(e.m_aArgs[0])));
        // Both the loop sounds and the manager receive the translated value, so the translation
        // has to come first. An id 1751 that a loop sound takes stops here, though it has already
        // been counted as a sound.
        CLoopSounds* pLoops = CLoopSounds::Get();
        if (id == 1751 && pLoops && pLoops->TakeEndSoundEvent(nSound))
            return;
        if (s_pSound)
            s_pSound->OnWorldEvent(id, nSound, e.m_aArgs[1], e.m_aArgs[2]);
    }
    else
    {
        // Ids 1200-1300 also end here when they come through DispatchWorldEvent or the pending
        // queue, because only HandleWorldEvent passes them to the factory.
        ++s_Counters.nIgnored;
    }
}

// Offers an instance event; true when the instance keeps it.
bool OfferToInstance(const SWorldEvent& e)
{
    CKelvarInstance* pInstance = TargetInstance(e);
    if (!pInstance)
    {
        // Returning false also takes a queued event out of the queue once its instance is gone, so
        // it is not offered forever.
        ++s_Counters.nDropped;
        DebugPrintf("World event %u: no instance at %lld", e.m_nId, static_cast<long long>(Target(e)));
        return false;
    }
    ++s_Counters.nInstance;
    return pInstance->HandleMessage(&e);
}
} // namespace

// The id kWorldEventFree is the sole mark of a free slot, so it is set after the event is cleared.
// The links point into this object's own aSlots, so a copied queue would still point at the
// original's slots.
void SPendingWorldEvents::Reset()
{
    for (SSlot& s : aSlots)
    {
        s.event = SWorldEvent{};
        s.event.m_nId = kWorldEventFree;
        s.pNext = nullptr;
    }
    pHead = pTail = nullptr;
}

int32_t SPendingWorldEvents::Count() const
{
    int32_t n = 0;
    // The bound ends the walk even if the links form a ring; a result of 33 therefore means that
    // the list is damaged.
    for (const SSlot* p = pHead; p && n <= kPendingWorldEventSlots; p = p->pNext)
        ++n;
    return n;
}

bool DispatchWorldEvent(SPendingWorldEvents* pQueue, const SWorldEvent& event)
{
    const uint32_t id = event.m_nId;
    // Id 6 lies within 0-499, so it must be caught before the range test or it would be offered to
    // the instance as an ordinary message.
    if (id == 6)
    {
        CancelPendingInstanceEvents(pQueue, event);
        return false;
    }
    if (id < 500)
        return OfferToInstance(event);
    RouteOther(event);
    return false;
}

bool QueuePendingWorldEvent(SPendingWorldEvents* pQueue, const SWorldEvent& event)
{
    if (!pQueue)
        return false;
    // Queue order lives in the links, not in slot positions. If slots 0, 1 and 2 are queued and 1
    // is freed, the next event is stored in slot 1 but linked after slot 2.
    for (SPendingWorldEvents::SSlot& s : pQueue->aSlots)
    {
        if (s.event.m_nId != kWorldEventFree)
            continue;
        s.event = event;
        s.pNext = nullptr;
        if (pQueue->pTail)
            pQueue->pTail->pNext = &s;
        else
            pQueue->pHead = &s;
        pQueue->pTail = &s;
        return true;
    }
    ++s_Counters.nDropped;
    return false;
}

namespace
{
// Unlinks slot s (whose kept predecessor is pPrev) and frees it.
void DropSlot(SPendingWorldEvents& q, SPendingWorldEvents::SSlot* pPrev, SPendingWorldEvents::SSlot* s)
{
    // The caller must pass the true predecessor, or null when s is the head, and must have read
    // s->pNext beforehand because it is cleared here. Dropping the only entry leaves both head and
    // tail null.
    if (pPrev)
        pPrev->pNext = s->pNext;
    else
        q.pHead = s->pNext;
    if (q.pTail == s)
        q.pTail = pPrev;
    s->event.m_nId = kWorldEventFree;
    s->pNext = nullptr;
}
} // namespace

void CancelPendingInstanceEvents(SPendingWorldEvents* pQueue, const SWorldEvent& event)
{
    if (!pQueue)
        return;
    const int64_t target = Target(event);
    if (target < 0)
        return;
    SPendingWorldEvents::SSlot* pPrev = nullptr;
    SPendingWorldEvents::SSlot* s = pQueue->pHead;
    while (s)
    {
        SPendingWorldEvents::SSlot* pNext = s->pNext;
        // Both targets are compared by their low 24 bits, with negative ones ruled out first,
        // since a masked -1 would equal slot 0xFFFFFF.
        const bool bSameInstance = Target(s->event) >= 0 &&
                                   (Target(s->event) & kInstanceSlotMask) == (target & kInstanceSlotMask);
        if ((s->event.m_nId == 7 || s->event.m_nId == 8) && bSameInstance)
            DropSlot(*pQueue, pPrev, s);
        else
            pPrev = s;
        s = pNext;
    }
}

void ProcessPendingWorldEvents(SPendingWorldEvents* pQueue)
{
    if (!pQueue)
        return;
    SPendingWorldEvents::SSlot* pPrev = nullptr;
    SPendingWorldEvents::SSlot* s = pQueue->pHead;
    while (s)
    {
        SPendingWorldEvents::SSlot* pNext = s->pNext;
        const SWorldEvent e = s->event; // the handlers may queue or cancel meanwhile
        bool bKeep = false;
        // Id 6 is found here only if it was queued directly, since DispatchWorldEvent never asks
        // for it to be kept.
        if (e.m_nId == 6)
        {
            DropSlot(*pQueue, pPrev, s); // the cancel itself is never kept
            CancelPendingInstanceEvents(pQueue, e);
            // The cancel may have removed the next slot: start over from the kept predecessor.
            s = pPrev ? pPrev->pNext : pQueue->pHead;
            continue;
        }
        if (e.m_nId < 500)
            bKeep = OfferToInstance(e);
        else
            RouteOther(e);
        if (bKeep)
            pPrev = s;
        else
            DropSlot(*pQueue, pPrev, s);
        s = pNext;
    }
}

SPendingWorldEvents* GetLevelPendingWorldEvents()
{
    return s_pLevelQueue.get();
}

void CreateLevelPendingWorldEvents()
{
    // An earlier queue is destroyed along with its waiting events, so pointers obtained from
    // GetLevelPendingWorldEvents before this call become invalid.
    s_pLevelQueue = std::make_unique<SPendingWorldEvents>();
}

void FreeLevelPendingWorldEvents()
{
    s_pLevelQueue.reset();
}

void HandleWorldEvent(const SWorldEvent* pEvent)
{
    if (!pEvent)
        return;
    if (pEvent->m_nId >= 1200 && pEvent->m_nId <= 1300)
    {
        ++s_Counters.nFactory;
        if (s_pFactory)
            s_pFactory(pEvent);
        return;
    }
    // A new event is offered at once, ahead of those already waiting, and joins the tail only if
    // its instance keeps it.
    if (DispatchWorldEvent(s_pLevelQueue.get(), *pEvent))
        QueuePendingWorldEvent(s_pLevelQueue.get(), *pEvent);
}

void DispatchWorldEventCallback(const SWorldEvent* pEvent)
{
    HandleWorldEvent(pEvent);
}

bool PostWorldEvent(const SWorldEvent& event)
{
    SWorldEventBuffers& b = Buffers();
    SWorldEventList& list = b.aLists[b.nCurrent];
    if (list.nCount >= kWorldEventBufferSize)
    {
        // The flag limits the log to one line until ProcessQueuedWorldEvents clears it, while
        // nDropped counts each loss.
        if (!b.bFullLogged)
            LogPrintf("World event buffer full (%d events): event %u dropped\n", kWorldEventBufferSize, event.m_nId);
        b.bFullLogged = true;
        ++s_Counters.nDropped;
        return false;
    }
    list.aEvents[list.nCount++] = event;
    return true;
}

void ClearWorldEventBufferCounts()
{
    SWorldEventBuffers& b = Buffers();
    b.aLists[0].nCount = 0;
    b.aLists[1].nCount = 0;
}

int32_t GetPostedWorldEventCount()
{
    SWorldEventBuffers& b = Buffers();
    return b.aLists[b.nCurrent].nCount;
}

void ProcessQueuedWorldEvents()
{
    SWorldEventBuffers& b = Buffers();
    // The reference must be bound before the swap. With nCurrent 0, the loop reads list 0 while
    // posts go to list 1; without the swap, new posts would join list 0 and be wiped by the final
    // reset.
    SWorldEventList& list = b.aLists[b.nCurrent];
    // Handlers may post new events: those land in the other half, handled next frame.
    b.nCurrent ^= 1;
    b.aLists[b.nCurrent].nCount = 0;
    b.bFullLogged = false;
    // The count is copied, so a handler that calls ClearWorldEventBufferCounts does not cut the
    // loop short.
    const int32_t n = list.nCount;
    for (int32_t i = 0; i < n; ++i)
        HandleWorldEvent(&list.aEvents[i]);
    list.nCount = 0;
}

void SetGameObjectFactoryHandler(WorldEventHandler pHandler)
{
    s_pFactory = pHandler;
}

void SetEffectEventHandler(WorldEventHandler pHandler)
{
    s_pEffects = pHandler;
}

void SetWorldEventSoundManager(CSoundManager* pSound)
{
    s_pSound = pSound;
}

const SWorldEventCounters& GetWorldEventCounters()
{
    // This is a reference to the live counters, so a caller comparing before and after must take a
    // copy.
    return s_Counters;
}

void ResetWorldEventCounters()
{
    s_Counters = SWorldEventCounters{};
}
