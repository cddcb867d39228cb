// Passing obstacles: message 33 answers whether the probe finds a pass (never without a perception); a
// vault ends idle, a vault over a drop hands the NPC to the falling behaviour (message 35), which then lands
// it; the blend onto the animation's path follows its window.
#include "game/npc/obstacles/PassObstacle.h"

#include "game/entities/entity/ComponentKinds.h"
#include "game/npc/obstacles/NpcFalling.h"
#include "tests/game/npc/obstacles/ObstacleFixture.h"

#include <gtest/gtest.h>

using namespace obstacletest;

namespace
{
// The animation numbers are plain labels: no animation is loaded under them, so a pass in these
// tests runs on its blend window alone and never on a clip's length.
SNpcParams PassParams()
{
    SNpcParams p;
    p.SetInt("animClimb", 20);
    p.SetInt("animBarriere", 21);
    p.SetInt("animBarriereFall", 22);
    return p;
}
// These numbers stay apart from the 20 to 22 of PassParams, so the two components on one NPC never
// name the same animation.
SNpcParams PassFallParams()
{
    SNpcParams p;
    p.SetInt("animFall", 10);
    p.SetInt("animFallBarriere", 11);
    p.SetInt("animReceptionSoft", 12);
    p.SetInt("animReceptionHard", 13);
    return p;
}

// The component pointers are assigned inside the MakeNpc argument lists and belong to the NPC made
// there. After a TearDown they must be set again before use; one whose component a test does not
// add stays null.
class PassObstacleTest : public ObstacleTest
{
protected:
    // A barrier 100 high and 50 deep whose face stands at x = 100, the far ground at fBeyond.
    void BarrierWorld(bool bBarrier, float fBeyond)
    {
        // The box has to hold everything built below: floors from x = -400 to 900, and the ground
        // of the drop case at -200, above the bottom at -400.
        CWorldBuilder b({-400, -400, -400}, {900, 600, 400}, 1, 1, 1);
        b.AddFloor(0.0f, -400.0f, 100.0f, -400.0f, 400.0f);
        if (bBarrier)
        {
            b.AddWallFacingMinusX(100.0f, 0.0f, 100.0f, -400.0f, 400.0f);
            b.AddFloor(100.0f, 100.0f, 150.0f, -400.0f, 400.0f);
            // The back wall reaches down to the far ground, so it is 100 high for level ground and
            // 300 high for a drop to -200.
            b.AddWallFacingPlusX(150.0f, fBeyond, 100.0f, -400.0f, 400.0f);
        }
        // Without a barrier the far floor starts at x = 100, where the near one ends, so no gap is
        // left that could be taken for an obstacle.
        b.AddFloor(fBeyond, bBarrier ? 150.0f : 100.0f, 900.0f, -400.0f, 400.0f);
        LoadWorld(b);
    }
    // The answer comes back through the one-byte payload. It starts at 0, so a message nobody
    // answers reads as "cannot pass".
    uint8_t CanPass()
    {
        uint8_t b = 0;
        m_pNpc->SendGameplayMessage(CGameComponent_Npc_PassObstacle::kMessageCanPass, &b, 1);
        return b;
    }
    CGameComponent_Npc_PassObstacle* m_pPass = nullptr;
    CGameComponent_Npc_Falling* m_pFall = nullptr;
    CTargetStandIn* m_pTarget = nullptr;
};
} // namespace

TEST_F(PassObstacleTest, CanPassAnswersWhatTheProbeFindsAndNothingWithoutAPerception)
{
    BarrierWorld(true, 0.0f);
    MakeNpc({m_pPass = new CGameComponent_Npc_PassObstacle(PassParams())});
    Place(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(CanPass(), 0) << "no perception";
    // Each case needs a fresh world and NPC inside one test, so the fixture is cycled by hand.
    // SetUp must follow, because the test framework runs its own TearDown at the end.
    TearDown();
    SetUp();

    for (const bool bBarrier : {true, false})
    {
        BarrierWorld(bBarrier, 0.0f);
        // The perception's target id is still -1 here: having a perception is enough for an
        // answer, a target is not needed.
        MakeNpc({m_pPass = new CGameComponent_Npc_PassObstacle(PassParams()), m_pTarget = new CTargetStandIn});
        Place(0.0f, 0.0f, 0.0f);
        EXPECT_EQ(CanPass(), bBarrier ? 1 : 0) << (bBarrier ? "a barrier ahead" : "nothing ahead");
        TearDown();
        SetUp();
    }
}

TEST_F(PassObstacleTest, AVaultEndsIdleAndAVaultOverADropFallsAndLands)
{
    struct
    {
        const char* pName;
        float fBeyond;
        int32_t nPass;
    } const kCases[] = {
        {"ground level beyond: vault", 0.0f, SObstacleProbe::e_PassVault},
        {"a drop of 200 beyond: vault and fall", -200.0f, SObstacleProbe::e_PassVaultFall},
    };
    for (const auto& c : kCases)
    {
        BarrierWorld(true, c.fBeyond);
        MakeNpc({m_pPass = new CGameComponent_Npc_PassObstacle(PassParams()), m_pFall = new CGameComponent_Npc_Falling(PassFallParams()),
                 m_pTarget = new CTargetStandIn});
        Place(50.0f, 0.0f, 0.0f);
        SwitchToKind(e_ComponentKind_PassObstacle);
        // Checked before any Step: the switch itself runs the probe and settles the kind of pass.
        EXPECT_EQ(m_pPass->GetPassKind(), c.nPass) << c.pName;
        EXPECT_EQ(m_pPass->GetBlock().probe.nPass, c.nPass) << c.pName;
        // No animation is loaded: the pass lasts its blend window.
        EXPECT_FLOAT_EQ(m_pPass->GetTimeLeft(), 0.3f) << c.pName;
        float p[3];
        Position(p);
        EXPECT_NEAR(p[0], 50.0f, 0.01f) << c.pName << ": back where it stood";
        int32_t nFrames = 0;
        // The cap of 50 frames (1 s) ends the loop if the pass never hands over. At 0.02 s a
        // frame, 0.3 s is 15 frames, and the tolerance below allows one frame either way.
        while (ActiveKind() == e_ComponentKind_PassObstacle && nFrames < 50)
            Step(), ++nFrames;
        EXPECT_NEAR(float(nFrames) * 0.02f, 0.3f, 0.021f) << c.pName;
        if (c.nPass == SObstacleProbe::e_PassVault)
        {
            EXPECT_EQ(ActiveKind(), e_ComponentKind_Idle) << c.pName;
        }
        else
        {
            EXPECT_EQ(ActiveKind(), e_ComponentKind_Falling) << c.pName << ": the fall took over";
            EXPECT_EQ(m_pFall->GetBlock().bBarrier, 1) << c.pName;
        }
        TearDown();
        SetUp();
    }
}

TEST_F(PassObstacleTest, NothingToPassGoesIdleAtOnce)
{
    BarrierWorld(false, 0.0f);
    MakeNpc({m_pPass = new CGameComponent_Npc_PassObstacle(PassParams()), m_pTarget = new CTargetStandIn});
    Place(0.0f, 0.0f, 0.0f);
    // No Step follows: with nothing to pass, the return to idle has to happen within the switch
    // itself.
    SwitchToKind(e_ComponentKind_PassObstacle);
    EXPECT_EQ(m_pPass->GetPassKind(), SObstacleProbe::e_PassNone);
    EXPECT_EQ(ActiveKind(), e_ComponentKind_Idle);
}

TEST(PassObstacleBlend, TheBlendFollowsItsWindow)
{
    struct
    {
        // The fraction is the part of the window gone by, held between 0 and 1: at 0.2 s in a
        // window from 0.1 to 0.3 it is 0.1 / 0.2 = 0.5.
        float fElapsed, fExpected;
    } const kCases[] = {{0.05f, 0.0f}, {0.1f, 0.0f}, {0.2f, 0.5f}, {0.3f, 1.0f}, {0.5f, 1.0f}};
    for (const auto& c : kCases)
        EXPECT_NEAR(CGameComponent_Npc_PassObstacle::BlendFraction(c.fElapsed, 0.1f, 0.3f), c.fExpected, 1e-5f) << c.fElapsed;
    // Start and end are equal here, so a plain division would be by zero; past such a window the
    // blend counts as complete.
    EXPECT_EQ(CGameComponent_Npc_PassObstacle::BlendFraction(0.5f, 0.3f, 0.3f), 1.0f) << "an empty window";
}
