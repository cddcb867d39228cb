// The frame's shot queue: 50 shots a frame, the 51st refused with its log line, the send empties it.
#include "game/camp/BulletNetworkManager.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
TEST(BulletNetworkManager, FiftyShotsAFrameAndTheSendEmptiesTheQueue)
{
    // The queue is reached through static calls and has no per-test instance, so it is emptied
    // first; a leftover shot would make the loop's 50 overflow early.
    CBulletNetworkManager::SendQueuedShots();
    SBulletShot shot;
    shot.Init();
    EXPECT_EQ(shot.nShooterId, -1);
    EXPECT_EQ(shot.nProjectileItem, -1);
    for (int32_t i = 0; i < CBulletNetworkManager::kMaxShotsPerFrame; ++i)
    {
        // The index doubles as a marker: the shot queued at i = 49 must be read back from slot 49.
        shot.nShooterId = i;
        ASSERT_TRUE(CBulletNetworkManager::QueueShot(shot));
    }
    const std::string log = testsupport::CaptureLog([&] { EXPECT_FALSE(CBulletNetworkManager::QueueShot(shot)); });
    EXPECT_NE(log.find("Too many Bullets launched on the same frame, increase buffer size (current = 50)"),
              std::string::npos);
    // Fatal on mismatch, because the next line dereferences slot 49, and an unfilled slot can give
    // null.
    ASSERT_EQ(CBulletNetworkManager::GetQueuedCount(), 50);
    EXPECT_EQ(CBulletNetworkManager::GetQueuedShot(49)->nShooterId, 49);
    CBulletNetworkManager::SendQueuedShots();
    EXPECT_EQ(CBulletNetworkManager::GetQueuedCount(), 0);
    EXPECT_EQ(CBulletNetworkManager::GetQueuedShot(0), nullptr);
    CBulletNetworkManager::ResetSendCount();
}
} // namespace
