// Falling: off a ledge the NPC keeps going forward at 200 units per second, after a vault it drops straight
// down with its drop counted from 50 above its start; a drop above 205 lands hard (275), else soft (274);
// the landing shows on the NPC and it goes back to idle. Landing events of the wrong length are dropped. An
// NPC with nothing under it is lost 1,000 units below the world's bottom: it dies and stops falling.
#include "game/npc/obstacles/NpcFalling.h"

#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/LifeComponent.h"
#include "tests/game/npc/obstacles/ObstacleFixture.h"

#include <gtest/gtest.h>

using namespace obstacletest;

namespace
{
SNpcParams LedgeFallingParams()
{
    SNpcParams p;
    p.SetInt("animFall", 10);
    p.SetInt("animFallBarriere", 11);
    p.SetInt("animReceptionSoft", 12);
    p.SetInt("animReceptionHard", 13);
    return p;
}

class NpcFallingTest : public ObstacleTest
{
protected:
    // An upper floor at fLedge for x < 100, the ground at 0 beyond, the ledge's face between them.
    void LedgeWorld(float fLedge)
    {
        CWorldBuilder b({-600, -200, -600}, {1600, 800, 600}, 1, 1, 1);
        b.AddFloor(fLedge, -600.0f, 100.0f, -400.0f, 400.0f);
        b.AddFloor(0.0f, 100.0f, 1500.0f, -400.0f, 400.0f);
        b.AddWallFacingPlusX(100.0f, 0.0f, fLedge, -400.0f, 400.0f);
        LoadWorld(b);
    }
    CGameComponent_Npc_Falling* FallingNpc()
    {
        m_pFalling = new CGameComponent_Npc_Falling(LedgeFallingParams());
        MakeNpc({m_pFalling});
        return m_pFalling;
    }
    // Steps until the NPC is idle again (at most 5 s).
    int32_t FallUntilIdle()
    {
        int32_t nFrames = 0;
        do
            Step(), ++nFrames;
        while (ActiveKind() != e_ComponentKind_Idle && nFrames < 250);
        return nFrames;
    }
    CGameComponent_Npc_Falling* m_pFalling = nullptr;
};
} // namespace

TEST_F(NpcFallingTest, DropsLandSoftOrHardAndTheNpcGoesBackToIdle)
{
    struct
    {
        const char* pName;
        float fLedge;   // the upper floor's height
        float fStart;   // the NPC's height at the start (above the ground when it vaulted)
        bool bBarrier;
        int32_t nLanding; // 1 soft, 2 hard
    } const kCases[] = {
        {"off a 300 ledge: hard", 300.0f, 300.0f, false, 2},
        {"off a 200 ledge: soft", 200.0f, 200.0f, false, 1},
        {"a vault over a drop of 160 counts as 210: hard", 300.0f, 160.0f, true, 2},
        {"a vault over a drop of 150 counts as 200: soft", 300.0f, 150.0f, true, 1},
    };
    for (const auto& c : kCases)
    {
        LedgeWorld(c.fLedge);
        FallingNpc();
        // Its walk has just left the ledge (or it vaulted): it hangs over the ground beyond.
        Place(c.bBarrier ? 300.0f : 105.0f, c.fStart, 0.0f);
        ASSERT_EQ(ActiveKind(), e_ComponentKind_Idle) << c.pName;
        m_pNpc->SendGameplayMessage(c.bBarrier ? CGameComponent_Npc_Falling::kMessageFallAfterBarrier
                                               : CGameComponent_Npc_Falling::kMessageFall,
                                    nullptr, 0);
        EXPECT_EQ(ActiveKind(), e_ComponentKind_Falling) << c.pName;
        EXPECT_FLOAT_EQ(m_pFalling->GetBlock().fStartHeight, c.fStart + (c.bBarrier ? 50.0f : 0.0f)) << c.pName;
        Step();
        float p[3];
        Position(p);
        // Forward at 200 units per second off a ledge, straight down after a vault.
        EXPECT_NEAR(p[0], (c.bBarrier ? 300.0f : 105.0f) + (c.bBarrier ? 0.0f : 200.0f * 0.02f), 0.01f) << c.pName;
        EXPECT_LT(p[1], c.fStart) << c.pName;
        FallUntilIdle();
        EXPECT_EQ(ActiveKind(), e_ComponentKind_Idle) << c.pName;
        Position(p);
        EXPECT_NEAR(p[1], 0.0f, 0.5f) << c.pName << ": on the ground";
        Step(30); // the time-stamped landing event reaches every peer
        EXPECT_EQ(m_pFalling->GetShownLanding(), c.nLanding) << c.pName;
        EXPECT_EQ(m_pFalling->GetBlock().nState, CGameComponent_Npc_Falling::e_FallNone) << c.pName;
        TearDown();
        SetUp();
    }
}

TEST_F(NpcFallingTest, TheHardLandingStartsAbove205)
{
    EXPECT_FALSE(CGameComponent_Npc_Falling::IsHardDrop(205.0f));
    EXPECT_TRUE(CGameComponent_Npc_Falling::IsHardDrop(205.01f));
    EXPECT_FALSE(CGameComponent_Npc_Falling::IsHardDrop(-40.0f)) << "landing higher than the start";
}

TEST_F(NpcFallingTest, ALandingEventOfTheWrongLengthIsDropped)
{
    LedgeWorld(300.0f);
    FallingNpc();
    const uint8_t aExtra[2] = {1, 2};
    m_pFalling->GetDraw()->ProcessNetworkEvent(CGameComponent_Npc_Falling::kEventHardLanding, aExtra, 2);
    EXPECT_EQ(m_pFalling->GetShownLanding(), 0);
    m_pFalling->GetDraw()->ProcessNetworkEvent(CGameComponent_Npc_Falling::kEventSoftLanding, nullptr, 0);
    EXPECT_EQ(m_pFalling->GetShownLanding(), 1);
}


TEST_F(NpcFallingTest, AnNpcWithNothingUnderItDiesBelowTheWorldAndStopsFalling)
{
    LedgeWorld(300.0f); // the world's bottom at -200
    m_pFalling = new CGameComponent_Npc_Falling(LedgeFallingParams());
    auto* pLife = new CGameComponent_Life(100.0f, false);
    MakeNpc({m_pFalling, pLife});
    // Off the far end of the ground, heading out of the world.
    Place(1550.0f, 0.0f, 0.0f);
    m_pNpc->SendGameplayMessage(CGameComponent_Npc_Falling::kMessageFall, nullptr, 0);
    ASSERT_EQ(ActiveKind(), e_ComponentKind_Falling);
    float p[3];
    for (int32_t i = 0; i < 250 && pLife->Gameplay()->GetLife() > 0.0f; ++i)
        Step();
    EXPECT_EQ(pLife->Gameplay()->GetLife(), 0.0f) << "killed, crediting nobody";
    Position(p);
    EXPECT_LT(p[1], -1200.0f);
    EXPECT_GT(p[1], -1300.0f) << "lost as it passed 1,000 below the world's bottom";
    EXPECT_EQ(m_pFalling->GetBlock().nState, CGameComponent_Npc_Falling::e_FallNone);
    const float fLost = p[1];
    Step(50);
    Position(p);
    EXPECT_EQ(p[1], fLost) << "the fall ended";
}
