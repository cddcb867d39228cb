// The game's answers to the camera rig: the zoom zones are the level's zone items, and the follower's flag
// holds only on peer zero or alone.
#include "app/frame/CameraRigWorld.h"
#include "game/entities/presentation/CameraRig.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/level/GameLevel.h"
#include "net/object/NetworkObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
TEST(GameCameraRigWorld, ZoomZonesAreTheLevelsZoneItems)
{
    // Fetched once, before the level changes: the same object has to look at the current level on
    // each query.
    ICameraRigWorld& world = *GetCameraRigWorld();
    CGameLevel* pPrevious = g_pGameLevel;
    g_pGameLevel = nullptr;
    EXPECT_FALSE(world.IsInZoomZone(SVec3(0, 0, 0))) << "no level";
    {
        // The test never assigns g_pGameLevel, so the level has to make itself the current one for
        // the queries below to find its zones.
        CGameLevel level; // 2 x 2 blocks around the origin
        ASSERT_TRUE(level.InitGrid(2));
        std::vector<std::unique_ptr<CBlock>> blocks;
        for (int32_t i = 0; i < 4; ++i)
        {
            // The vector owns the blocks, and the level is given plain pointers. Indices 0 to 3
            // fill (0,0), (1,0), (0,1) and (1,1).
            blocks.push_back(std::make_unique<CBlock>());
            ASSERT_TRUE(level.SetBlock(i % 2, i / 2, blocks.back().get()));
        }
        EXPECT_FALSE(world.IsInZoomZone(SVec3(-500, 15, -500))) << "a level without zones";
        SOrientedBox zone;
        zone.vCentre = SVec3(-500, 0, -500);
        zone.vExtents = SVec3(200, 100, 200);
        ASSERT_EQ(level.GetBlock(0, 0)->AddZone(zone, 0, 1), 0);
        EXPECT_TRUE(world.IsInZoomZone(SVec3(-500, 15, -500)));
        EXPECT_FALSE(world.IsInZoomZone(SVec3(500, 15, 500))) << "outside the zone";
    }
    // Put back only after the level's scope has closed, so its destruction cannot disturb the
    // restored pointer.
    g_pGameLevel = pPrevious;
}

TEST(GameCameraRigWorld, TheFollowerRunsOnPeerZeroOrAlone)
{
    ICameraRigWorld& world = *GetCameraRigWorld();
    const uint8_t nBefore = GetLocalPeerId();
    const struct
    {
        uint8_t nPeer;
        bool bFollows;
    } cases[] = {{Network::kPeerHost, true}, {1, false}, {3, false}, {Network::kPeerNone, true}};
    for (const auto& c : cases)
    {
        SetLocalPeerId(c.nPeer);
        // The cast prints the peer as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(world.IsPeerZeroOrAloneAndRunning(), c.bFollows) << int(c.nPeer);
    }
    SetLocalPeerId(nBefore);
}
} // namespace
