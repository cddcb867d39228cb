#include "game/camp/BulletNetworkManager.h"

#include "platform/CallTrace.h"

namespace
{
int s_nSends = 0; // main thread
} // namespace

void CBulletNetworkManager::SendQueuedShots()
{
    TraceCall("CBulletNetworkManager::SendQueuedShots");
    ++s_nSends;
}

int CBulletNetworkManager::GetSendCount()
{
    return s_nSends;
}

void CBulletNetworkManager::ResetSendCount()
{
    s_nSends = 0;
}
