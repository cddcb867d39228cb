// Blocked by an obstacle: a wall-like surface right in front of a moving NPC three tests in a row (0.1 s,
// 0.3 s, 0.5 s) blocks it, a surface sloping like a floor never does; the blocked NPC stops, turns square
// to the wall, waits between its min and max time, then passes what it can pass or goes idle. A behaviour
// may veto the path test (message 58), which reaches the blocked behaviour as its check-path flag (59).
// Before a door it could also pass, a coin chooses between passing and battering the door.
#include "game/npc/obstacles/NpcObstacle.h"

#include "engine/foundation/math/Angles.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/npc/attacks/AttackObstacle.h"
#include "game/npc/obstacles/PassObstacle.h"
#include "tests/game/npc/obstacles/ObstacleFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace obstacletest;

namespace
{
SNpcParams ObstacleParams(float fMin, float fMax)
{
    SNpcParams p;
    p.SetInt("animStartLoopWall", 30);
    p.SetInt("animStartLoopBarriere", 32);
    p.SetFloat("minTime", fMin);
    p.SetFloat("maxTime", fMax);
    return p;
}

SNpcParams BlockedPassParams()
{
    SNpcParams p;
    p.SetInt("animClimb", 20);
    p.SetInt("animBarriere", 21);
    p.SetInt("animBarriereFall", 22);
    return p;
}

// An attack that vetoes the path test, as fleeing does.
class CVetoBehaviour : public CGameComponent
{
public:
    class CHalf : public CGC_GameplayInterface
    {
    public:
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
        {
            if (nId == CGameComponent_NpcObstacle::kMessageMayCheck && pPayload && nLength >= 1)
                *static_cast<uint8_t*>(pPayload) = 0;
        }
    };
    CVetoBehaviour() : CGameComponent(3, new CHalf, nullptr) {}
};

// A closed door standing in the level: a panel at x = 99.5 facing -x, 100 high, met by segment queries as the
// instance of a door entity.
class CDoorPanel : public CMorvaInstance, public CGameEntity
{
public:
    static constexpr float kX = 99.5f;
    static constexpr float kTop = 100.0f;
    CDoorPanel() { SetEntityType(kEntityTypeDoor); }
    void GetPosition(SEntityPosition* pOut) override { *pOut = SEntityPosition{kX, 0.0f, 0.0f}; }
    void CollideSegment(const SVec3& s, const SVec3& e, uint32_t nIdArg) override
    {
        if (!(s.x < kX && e.x >= kX))
            return;
        const float t = (kX - s.x) / (e.x - s.x);
        const float y = s.y + (e.y - s.y) * t, z = s.z + (e.z - s.z) * t;
        SWorldQueryResult& r = WorldQueryResult;
        if (y < 0.0f || y > kTop || std::fabs(z) > 400.0f || (r.m_nHitState != e_WorldHit_None && t >= r.m_fHitDistance))
            return;
        r.m_nHitState = e_WorldHit_Instance;
        r.m_fHitDistance = t;
        r.m_nHitInstance = int32_t(nIdArg & 0xFFFFu);
        r.m_vHitPlane[0] = -1.0f, r.m_vHitPlane[1] = 0.0f, r.m_vHitPlane[2] = 0.0f, r.m_vHitPlane[3] = kX;
    }
};

// The obstacle attack's place in the brain (kind 10).
class CBatterStandIn : public CGameComponent
{
public:
    class CHalf : public CGC_GameplayInterface
    {
    };
    CBatterStandIn() : CGameComponent(10, new CHalf, nullptr) {}
};

// The coin the test gives the blocked behaviour.
int s_nCoinFace = 0;   // main thread
int s_nCoinSides = 0;
int TestCoin(int n)
{
    s_nCoinSides = n;
    return s_nCoinFace;
}

class NpcObstacleTest : public ObstacleTest
{
protected:
    void SetUp() override
    {
        ObstacleTest::SetUp();
        SetGameFrameTime(0.05f);
    }
    // The ground, and at x = 100 a surface facing the NPC whose normal's height component is fNormalY,
    // fHeight high.
    void SurfaceWorld(float fNormalY, float fHeight)
    {
        CWorldBuilder b({-400, -200, -400}, {900, 600, 400}, 1, 1, 1);
        b.AddFloor(0.0f, -400.0f, 900.0f, -400.0f, 400.0f);
        const float fLean = fHeight * fNormalY / std::sqrt(1.0f - fNormalY * fNormalY);
        b.AddPolygon({{100.0f, 0.0f, -400.0f}, {100.0f, 0.0f, 400.0f}, {100.0f + fLean, fHeight, 400.0f},
                      {100.0f + fLean, fHeight, -400.0f}});
        if (fHeight < 200.0f) // a barrier: its top and back
        {
            b.AddFloor(fHeight, 100.0f + fLean, 150.0f + fLean, -400.0f, 400.0f);
            b.AddWallFacingPlusX(150.0f + fLean, 0.0f, fHeight, -400.0f, 400.0f);
        }
        LoadWorld(b);
    }
    void MovingNpc(std::initializer_list<CGameComponent*> extra)
    {
        m_pObstacle = new CGameComponent_NpcObstacle(ObstacleParams(1.0f, 3.0f));
        m_pTest = new CGameComponent_NpcObstacle_TestCollision();
        m_pMove = new CMovingStandIn;
        MakeNpc({m_pMove, m_pObstacle, m_pTest});
        for (CGameComponent* p : extra)
            m_pNpc->AddComponent(p);
        m_pMove->Half().bMoving = true;
    }
    // Frames until the NPC's active behaviour is of that kind (at most nMax); -1 when it never is.
    int32_t FramesUntil(int32_t nKind, int32_t nMax)
    {
        for (int32_t i = 1; i <= nMax; ++i)
        {
            Step();
            if (ActiveKind() == nKind)
                return i;
        }
        return -1;
    }
    CGameComponent_NpcObstacle* m_pObstacle = nullptr;
    CGameComponent_NpcObstacle_TestCollision* m_pTest = nullptr;
    CMovingStandIn* m_pMove = nullptr;
};
} // namespace

TEST_F(NpcObstacleTest, AWallBlocksAfterThreeTestsAndAFloorLikeSlopeNever)
{
    struct
    {
        const char* pName;
        float fNormalY;
        bool bBlocks;
    } const kCases[] = {
        {"an upright wall", 0.0f, true},
        {"a wall leaning back a little (0.1)", 0.1f, true},
        {"a slope like a floor (0.3)", 0.3f, false},
    };
    for (const auto& c : kCases)
    {
        SurfaceWorld(c.fNormalY, 300.0f);
        MovingNpc({});
        Place(60.0f, 0.0f, 0.0f);
        const int32_t nFrames = FramesUntil(e_ComponentKind_NpcObstacle, 40);
        if (c.bBlocks)
        {
            // Tests at 0.1 s, 0.3 s and 0.5 s (each in the first frame its timer runs out).
            EXPECT_GE(nFrames, 10) << c.pName;
            EXPECT_LT(nFrames, 14) << c.pName << ": a fourth test would come at 0.7 s";
            EXPECT_FALSE(m_pMove->Half().bMoving) << c.pName << ": stopped";
            EXPECT_TRUE(m_pObstacle->GetCheckPath()) << c.pName;
        }
        else
        {
            EXPECT_EQ(nFrames, -1) << c.pName;
            EXPECT_EQ(m_pTest->GetBlockedCount(), 0) << c.pName;
        }
        TearDown();
        SetUp();
    }
}

TEST_F(NpcObstacleTest, TheBlockedNpcTurnsSquareWaitsThenGoesIdleOrPasses)
{
    for (const bool bPass : {false, true})
    {
        const char* pCase = bPass ? "a barrier it can vault" : "a high wall";
        SurfaceWorld(0.0f, bPass ? 100.0f : 300.0f);
        if (bPass)
            MovingNpc({new CGameComponent_Npc_PassObstacle(BlockedPassParams()), new CTargetStandIn});
        else
            MovingNpc({});
        const float a = 0.5f; // about 29 degrees off the wall's normal
        Place(60.0f, 0.0f, 0.0f, std::cos(a), std::sin(a));
        ASSERT_GE(FramesUntil(e_ComponentKind_NpcObstacle, 20), 10) << pCase;
        const float fWait = m_pObstacle->GetWaitTimer();
        EXPECT_GE(fWait, 1.0f) << pCase;
        EXPECT_LE(fWait, 3.0f) << pCase;
        EXPECT_NEAR(m_pObstacle->GetWallDirection()[0], 1.0f, 1e-4f) << pCase;
        EXPECT_NEAR(m_pObstacle->GetWallHeading(), 0.0f, 1e-4f) << pCase;
        const int32_t nLeave = FramesUntil(bPass ? e_ComponentKind_PassObstacle : e_ComponentKind_Idle, 80);
        EXPECT_NEAR(float(nLeave) * 0.05f, fWait, 0.051f) << pCase << ": left after its wait";
        float f[3];
        m_pNpc->GetGameplayDirection(f);
        EXPECT_LT(AngleDistance(HeadingFromVector({f[0], f[1], f[2]}), 0.0f), 0.09f) << pCase << ": square to the wall";
        TearDown();
        SetUp();
    }
}

TEST_F(NpcObstacleTest, AVetoOfTheActiveBehaviourClearsThePathTest)
{
    SurfaceWorld(0.0f, 300.0f);
    auto* pVeto = new CVetoBehaviour;
    MovingNpc({pVeto});
    Place(60.0f, 0.0f, 0.0f);
    m_pNpc->GetBrain()->SwitchBehaviour(m_pNpc->FindComponent(pVeto), true);
    ASSERT_EQ(ActiveKind(), 3);
    ASSERT_GE(FramesUntil(e_ComponentKind_NpcObstacle, 20), 10);
    EXPECT_FALSE(m_pObstacle->GetCheckPath());
}

// Before a closed door it could vault, the blocked NPC leaves the choice to a coin: one face passes, the
// other batters the door.
TEST_F(NpcObstacleTest, AtADoorItCouldPassTheCoinChoosesPassingOrBattering)
{
    struct SCoinGuard
    {
        FObstacleCoin pfnKept = SetObstacleCoin(&TestCoin);
        ~SCoinGuard() { SetObstacleCoin(pfnKept); }
    } coin;
    for (const int nFace : {1, 0})
    {
        const int32_t nExpected = nFace ? e_ComponentKind_PassObstacle : 10;
        SurfaceWorld(0.0f, CDoorPanel::kTop); // the door's frame: a barrier it can vault
        m_pWorld->InitInstanceTable(4);
        m_pWorld->SetInstanceCount(0);
        ASSERT_TRUE(m_pWorld->PlaceInstance(1, new CDoorPanel));
        m_pWorld->GetCell(0).AddInstanceReference(1);
        MovingNpc({new CGameComponent_Npc_PassObstacle(BlockedPassParams()), new CTargetStandIn, new CBatterStandIn});
        Place(60.0f, 0.0f, 0.0f);
        s_nCoinFace = nFace;
        s_nCoinSides = 0;
        ASSERT_GE(FramesUntil(e_ComponentKind_NpcObstacle, 20), 10) << "face " << nFace;
        EXPECT_GT(FramesUntil(nExpected, 80), 0) << "face " << nFace;
        EXPECT_EQ(s_nCoinSides, 2) << "half and half";
        TearDown();
        SetUp();
    }
}

TEST(NpcObstacleRules, BlockDistanceGrowsWithTheBody)
{
    EXPECT_FLOAT_EQ(CGameComponent_NpcObstacle_TestCollision::BlockDistance(30.0f), 65.0f);
    EXPECT_FLOAT_EQ(CGameComponent_NpcObstacle_TestCollision::BlockDistance(50.0f), 65.0f);
    EXPECT_FLOAT_EQ(CGameComponent_NpcObstacle_TestCollision::BlockDistance(80.0f), 100.0f);
}
