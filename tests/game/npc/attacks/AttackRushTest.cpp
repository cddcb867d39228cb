// The rush: a target 400 units away at the end of the start phase, at 200 units per second, gives a run of
// 3.75 s that covers 750 units; two players in the way are each hit once in the charge though the sphere
// touches them on many frames, with the hit shown on the NPC (event 111); a hit taken while charging
// carries a stopping power of 0.1.
#include "game/npc/attacks/AttackRush.h"

#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "tests/game/npc/obstacles/ObstacleFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace obstacletest;

namespace
{
// A player with a body, standing still.
class CStandingPlayer : public CGameEntity_Character
{
public:
    void GetPosition(float* pOut3) override { std::memcpy(pOut3, aAt, sizeof(aAt)); }
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
    float aAt[3] = {0, 0, 0};
};

class AttackRushTest : public ObstacleTest
{
protected:
    void SetUp() override
    {
        ObstacleTest::SetUp();
        SetGameFrameTime(0.05f);
        CCharacterMessage::ResetCharacterLists();
        CWorldBuilder b({-1000, -200, -1000}, {2000, 600, 1000}, 1, 1, 1);
        b.AddFloor(0.0f, -1000.0f, 2000.0f, -1000.0f, 1000.0f);
        LoadWorld(b);
    }
    // The NPC and the players are destroyed before the base fixture is torn down, and the
    // character lists are emptied last, so that nothing of this test carries over to the next.
    void TearDown() override
    {
        m_pNpc.reset();
        m_Players.clear();
        ObstacleTest::TearDown();
        CCharacterMessage::ResetCharacterLists();
    }
    // Puts a player into the pool under network id nId, standing at (x, 0, z). m_Players owns it
    // and the returned pointer is borrowed. Its log lands in m_Logs at the same index, so the
    // order of the calls decides which log a test reads.
    CStandingPlayer* Player(int32_t nId, float x, float z)
    {
        m_Players.push_back(std::make_unique<CStandingPlayer>());
        CStandingPlayer* p = m_Players.back().get();
        p->SetEntityType(0);
        p->aAt[0] = x, p->aAt[2] = z;
        auto* pLog = new CTestComponent(43, 0, true, false);
        p->AddComponent(pLog);
        m_pPool->AddEntity(p);
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, nId, 0);
        // The lookup must hand back this very object: with another entity under the id, hits sent
        // to it would miss the log added above.
        EXPECT_EQ(m_pPool->GetOrCreateForNetworkId(0, nId), p);
        m_Logs.push_back(pLog);
        return p;
    }
    static int32_t HitsOn(const CTestComponent* pLog)
    {
        int32_t n = 0;
        for (uint16_t nEvent : pLog->Gameplay()->log.events)
            n += nEvent == kNetEventHit ? 1 : 0;
        return n;
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            CCharacterMessage::SwapFrameLists();
            Step();
        }
    }
    std::vector<std::unique_ptr<CStandingPlayer>> m_Players;
    std::vector<CTestComponent*> m_Logs;
};
} // namespace

TEST_F(AttackRushTest, AChargeRunsPastTheTargetAndHitsEachPlayerOnce)
{
    CStandingPlayer* pTarget = Player(650, 400.0f, 0.0f);
    // Halfway to the target and 10 units off the line of the run, so the charge meets this player
    // first and must still go on to the target.
    Player(651, 200.0f, 10.0f);
    SNpcParams params;
    params.SetFloat("speed", 200.0f);
    params.SetFloat("damage", 7.0f);
    auto* pRush = new CGameComponent_Attack_Rush(params);
    auto* pAggro = new CTargetStandIn;
    pAggro->nTarget = 650;
    std::memcpy(pAggro->aTarget, pTarget->aAt, sizeof(pAggro->aTarget));
    MakeNpc({pRush, pAggro});
    Place(0.0f, 0.0f, 0.0f);
    Frames(1);
    SwitchToKind(e_ComponentKind_Attack);
    int32_t nFrames = 0;
    // nFrames also counts for the run loop below: 20 frames (1 s) for the start phase and 200 (10
    // s) in all, so a stuck state fails the test instead of hanging it.
    while (pRush->GetState() != CGameComponent_Attack_Rush::e_RushRun && nFrames < 20)
        Frames(1), ++nFrames;
    ASSERT_EQ(pRush->GetState(), CGameComponent_Attack_Rush::e_RushRun);
    // The tolerance is just over one frame of 0.05 s, as the timer may already have lost a frame
    // when the state is first seen.
    EXPECT_NEAR(pRush->GetTimer(), 3.75f, 0.051f) << "(400 + 350) / 200";
    HitInfo hit;
    hit.m_fStoppingPower = 5.0f;
    m_pNpc->SendGameplayMessage(e_MsgLifeBeforeDamage, &hit, int32_t(sizeof(hit)));
    EXPECT_FLOAT_EQ(hit.m_fStoppingPower, CGameComponent_Attack_Rush::kChargeStoppingPower);
    float p0[3];
    Position(p0);
    while (pRush->GetState() == CGameComponent_Attack_Rush::e_RushRun && nFrames < 200)
        Frames(1), ++nFrames;
    float p1[3];
    Position(p1);
    // One frame of the run is 200 * 0.05 = 10 units, so 12 allows for a frame more or less.
    EXPECT_NEAR(p1[0] - p0[0], 750.0f, 12.0f) << "the run covers 750 units";
    EXPECT_NEAR(p1[2], 0.0f, 1.0f) << "straight on";
    // Another 1.5 s for the recovery to end and the last hits to reach the logs.
    Frames(30);
    EXPECT_EQ(HitsOn(m_Logs[0]), 1) << "the target, once";
    EXPECT_EQ(HitsOn(m_Logs[1]), 1) << "the other player, once";
    EXPECT_EQ(ActiveKind(), e_ComponentKind_Idle) << "recovered";
}

TEST(AttackRushRules, TheRunGoesPastTheTargetAndTurnsOnlyUntilIt)
{
    EXPECT_FLOAT_EQ(CGameComponent_Attack_Rush::RunTime(400.0f, 200.0f), 3.75f);
    // Turning lasts 400 / 200 = 2 s, up to the target; the other 350 units (1.75 s) are run
    // straight.
    EXPECT_FLOAT_EQ(CGameComponent_Attack_Rush::TurnTime(400.0f, 200.0f), 2.0f);
    EXPECT_FLOAT_EQ(CGameComponent_Attack_Rush::RunTime(400.0f, 0.0f), 0.0f);
}
