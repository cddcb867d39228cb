/*
 * Keeps one frame's shot requests in a fixed array shared by the static methods. QueueShot copies
 * each request into the next slot, GetQueuedShot reads the filled part, and SendQueuedShots resets
 * the count so that the next frame starts at slot 0. There is no locking, so calls belong on the
 * main thread.
 */
#include "game/camp/BulletNetworkManager.h"

#include "engine/foundation/debug/Log.h"
#include "platform/CallTrace.h"

namespace
{
int s_nSends = 0;                                                   // main thread
SBulletShot s_aShots[CBulletNetworkManager::kMaxShotsPerFrame];    // main thread
int32_t s_nShots = 0;                                               // main thread
} // namespace

void SBulletShot::Init()
{
    *this = SBulletShot{};
    // These must follow the assignment above, which zeroes the ids too.
    nShooterId = -1;
    nWeaponItem = -1;
    nProjectileItem = -1;
}

bool CBulletNetworkManager::QueueShot(const SBulletShot& shot)
{
    if (s_nShots >= kMaxShotsPerFrame)
    {
        LogPrintf("Too many Bullets launched on the same frame, increase buffer size (current = %d)\n",
                  kMaxShotsPerFrame);
        return false;
    }
    s_aShots[s_nShots++] = shot;
    return true;
}

void CBulletNetworkManager::SendQueuedShots()
{
    TraceCall("CBulletNetworkManager::SendQueuedShots");
    ++s_nSends;
    // Old entries stay in the array until overwritten, but GetQueuedShot now returns null for
    // their indices.
    s_nShots = 0;
}

int32_t CBulletNetworkManager::GetQueuedCount()
{
    return s_nShots;
}

const SBulletShot* CBulletNetworkManager::GetQueuedShot(int32_t n)
{
    return n >= 0 && n < s_nShots ? &s_aShots[n] : nullptr;
}

int CBulletNetworkManager::GetSendCount()
{
    return s_nSends;
}

void CBulletNetworkManager::ResetSendCount()
{
    s_nSends = 0;
}
