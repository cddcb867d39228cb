#pragma once
// World-event dispatch: events from the level script and engine code are routed by id to the instance
// they name (0-499), the camera motions (500-999), the game-instance factory (1200-1300), the effects
// (1500-1599) or the sounds (1600-1800); other ids are ignored. Events an instance cannot take yet wait
// in a pending queue of 32 and are offered again after every script tick. Main thread only.
#include <cstdint>

#include "engine/scene/world/WorldEvent.h"

class CSoundManager;

constexpr uint32_t kWorldEventFree = 0xFFFFFFFFu;  // id of a free pending slot
constexpr int32_t kPendingWorldEventSlots = 32;
constexpr int32_t kWorldEventBufferSize = 2048;

// The pending queue of a level: slots linked from head to tail in queueing order.
struct SPendingWorldEvents
{
    struct SSlot
    {
        SWorldEvent event;
        SSlot* pNext = nullptr;
    };
    SSlot aSlots[kPendingWorldEventSlots];
    SSlot* pHead = nullptr;
    SSlot* pTail = nullptr;

    SPendingWorldEvents() { Reset(); }
    void Reset();
    int32_t Count() const;
};

// Handles one event by its range; true only for an event of ids 0-499 whose instance asked to keep it.
bool DispatchWorldEvent(SPendingWorldEvents* pQueue, const SWorldEvent& event);
// Copies the event into the first free slot and appends it at the tail; false (dropped) when full.
bool QueuePendingWorldEvent(SPendingWorldEvents* pQueue, const SWorldEvent& event);
// Offers every queued event again, in queue order; kept ones stay.
void ProcessPendingWorldEvents(SPendingWorldEvents* pQueue);
// Event 6: removes every pending event of id 7 or 8 aimed at the same instance.
void CancelPendingInstanceEvents(SPendingWorldEvents* pQueue, const SWorldEvent& event);

// The running level's pending queue (made by the level's script start, freed at its close).
SPendingWorldEvents* GetLevelPendingWorldEvents();
void CreateLevelPendingWorldEvents();
void FreeLevelPendingWorldEvents();
// Dispatch against the level's queue, queueing the event when its instance keeps it; ids 1200-1300 go
// to the game-instance factory first.
void HandleWorldEvent(const SWorldEvent* pEvent);
// The handler installed with the script machine.
void DispatchWorldEventCallback(const SWorldEvent* pEvent);

// The double buffer of events that engine code posts during a frame.
bool PostWorldEvent(const SWorldEvent& event);   // false (dropped, logged once a frame) when full
void ClearWorldEventBufferCounts();
int32_t GetPostedWorldEventCount();
// Handles every event of the current half, empties it and swaps the halves.
void ProcessQueuedWorldEvents();

// Where the ranges go. The factory handler takes ids 1200-1300; the effect handler 1500-1599; the sound
// manager 1600-1800 (null: sounds are dropped), except an end of sound (1751) that one of the level's loop
// sounds takes. Without an effect handler the effects manager takes its
// range (CFxManager::OnEvent).
using WorldEventHandler = void (*)(const SWorldEvent* pEvent);
void SetGameObjectFactoryHandler(WorldEventHandler pHandler);
void SetEffectEventHandler(WorldEventHandler pHandler);
void SetWorldEventSoundManager(CSoundManager* pSound);

// What the dispatcher has routed (for diagnostics and tests).
struct SWorldEventCounters
{
    int32_t nInstance = 0;
    int32_t nCamera = 0;
    int32_t nFactory = 0;
    int32_t nEffect = 0;
    int32_t nSound = 0;
    int32_t nIgnored = 0;
    int32_t nDropped = 0;    // no instance, or a full queue
};
const SWorldEventCounters& GetWorldEventCounters();
void ResetWorldEventCounters();
