// The spit attack: a player running more than 250 units away is led by 300 units along their facing, one
// standing or nearer is aimed at directly; the stream's drops are thrown higher as it sweeps forward; a drop
// flies under 1900 units/s² to come down over its target point, and one that cannot get there never flies.
#include "game/npc/attacks/AttackSpit.h"

#include "game/fx/trails/FxSpitDrops.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST(AttackSpit, ARunningPlayerFarAwayIsLed)
{
    // The target lies along x and faces along z, so a lead shows in z alone and x must stay at the
    // distance. Each of the last three rows takes one condition away from the first: moving, far
    // enough, being a player.
    const float npc[3] = {0.0f, 0.0f, 0.0f}, f[3] = {0.0f, 0.0f, 1.0f};
    const struct
    {
        float fDistance;
        bool bPlayer;
        bool bMoving;
        float fExpectedZ;
    } cases[] = {{400.0f, true, true, 300.0f}, {400.0f, true, false, 0.0f}, {200.0f, true, true, 0.0f},
                 {400.0f, false, true, 0.0f}};
    for (const auto& c : cases)
    {
        const float t[3] = {c.fDistance, 0.0f, 0.0f};
        float aim[3];
        CGameComponent_AttackSpit::LeadAim(npc, t, c.bPlayer, c.bMoving, f, aim);
        EXPECT_FLOAT_EQ(aim[0], c.fDistance);
        EXPECT_FLOAT_EQ(aim[2], c.fExpectedZ) << c.fDistance << (c.bPlayer ? " player" : " npc") << c.bMoving;
    }
}

TEST(AttackSpit, TheStreamIsThrownHigherAsItSweepsForward)
{
    EXPECT_FLOAT_EQ(CGameComponent_AttackSpit::DropUpSpeed(0.0f, 1000.0f), -300.0f);
    // The speed grows in a straight line with the share of the length swept: -300 + 1300 * 500 /
    // 1000 = 350 at the middle.
    EXPECT_FLOAT_EQ(CGameComponent_AttackSpit::DropUpSpeed(500.0f, 1000.0f), 350.0f);
    EXPECT_FLOAT_EQ(CGameComponent_AttackSpit::DropUpSpeed(1000.0f, 1000.0f), 1000.0f);
}

TEST(SpitDrops, ADropComesDownOverItsTargetPoint)
{
    ClearSpitDrops();
    const float s[3] = {0.0f, 100.0f, 0.0f}, t[3] = {300.0f, 0.0f, 0.0f};
    ASSERT_TRUE(LaunchSpitDrop(s, t, 0.0f, 5.0f, 10.0f, 1.0f, 0, 1));
    // With no upward speed the flight is just the fall of 100 units: sqrt(200 / 1900) = 0.324 s,
    // so the drop needs about 925 units/s across to cover its 300.
    const float fFlight = std::sqrt(2.0f * 100.0f / kSpitGravity);
    const int32_t nSteps = 100;
    // The steps add up to the flight time; small ones keep the integration error within the 0.5
    // checked below.
    for (int32_t i = 0; i < nSteps; ++i)
        UpdateSpitDrops(fFlight / float(nSteps));
    float p[3];
    ASSERT_TRUE(GetSpitDropPosition(0, p));
    EXPECT_NEAR(p[0], 300.0f, 0.5f);
    EXPECT_NEAR(p[1], 0.0f, 0.5f);
    // Without a world to land on, it falls on until 5000 units below its start and is gone.
    UpdateSpitDrops(3.0f);
    // Already falling at about 616 units/s, the drop falls some 1850 + 8550 = 10400 units in 3 s,
    // far past the limit.
    EXPECT_EQ(GetSpitDropCount(), 0);

    // The start is at 100, so this target is 900 higher, while 300 units/s lifts a drop by only
    // 300 * 300 / (2 * 1900) = 24 units. The refusal must also leave no drop behind.
    const float high[3] = {0.0f, 1000.0f, 0.0f};
    EXPECT_FALSE(LaunchSpitDrop(s, high, 300.0f, 5.0f, 10.0f, 1.0f, 0, 1)) << "300 units/s up never reaches 900 above";
    EXPECT_EQ(GetSpitDropCount(), 0);
    ClearSpitDrops();
}
} // namespace

#include "engine/foundation/core/PerfTime.h"
#include "game/entities/session/MainGameValues.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/character/GameEntityCharacter.h"

namespace
{
// Runs the attack on a bare NPC. The frame time, the clock, the character lists and the drops are
// global, so SetUp saves or empties them and TearDown restores or empties them for the next test.
class AttackSpitNpcTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_fFrame = GetGameFrameTime();
        m_fClock = GetEngineClockTime();
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        ClearSpitDrops();
        SNpcParams p;
        p.SetInt("anim", 3);
        p.SetFloat("distAttack", 500.0f);
        p.SetFloat("lengthAttack", 1000.0f);
        p.SetFloat("timeExausted", 1.0f);
        p.SetFloat("groundDuration", 5.0f);
        p.SetFloat("damage", 10.0f);
        p.SetFloat("stoppingPower", 1.0f);
        p.SetFloat("startSpit", 0.0f);
        p.SetFloat("cooldownTime", 5.0f);
        m_pSpit = new CGameComponent_AttackSpit(p);
        m_Npc.AddComponent(m_pSpit);
    }
    void TearDown() override
    {
        ClearSpitDrops();
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        SetGameFrameTime(m_fFrame);
        SetEngineClockTime(m_fClock);
    }
    CGameEntity_Character m_Npc;
    CGameComponent_AttackSpit* m_pSpit = nullptr;
    float m_fFrame = 0.0f;
    float m_fClock = 0.0f;
};

TEST_F(AttackSpitNpcTest, AStreamOf1000UnitsAt30FramesASecondLaunchesOneDropAFrameFor20Frames)
{
    // The NPC is simulated elsewhere, so its state comes from the block read below and the drops
    // from the drawing half alone; the test never runs the gameplay half.
    m_Npc.SetSimulatedHere(false);
    SetGameFrameTime(1.0f / 30.0f);
    SSpitAttackBlock block;
    block.nState = CGameComponent_AttackSpit::e_StateSpit;
    block.nSpits = 1;
    m_pSpit->GetDraw()->ReadState(&block, int32_t(sizeof(block)));
    int32_t nFrames = 0;
    // Twice the frames the stream needs, so a drop launched after its end would show in the count.
    // 1000 units in 20 frames make 50 units a frame.
    for (int32_t i = 0; i < 40; ++i)
    {
        const int32_t nBefore = m_pSpit->GetDropsLaunched();
        m_pSpit->GetDraw()->Update();
        nFrames += m_pSpit->GetDropsLaunched() > nBefore ? 1 : 0;
    }
    EXPECT_EQ(m_pSpit->GetDropsLaunched(), 20);
    EXPECT_EQ(nFrames, 20);
    // The test does not advance the drops, so all 20 are still there and drop 0 reads at its
    // launch height.
    EXPECT_EQ(GetSpitDropCount(), 20);
    float p[3];
    ASSERT_TRUE(GetSpitDropPosition(0, p));
    EXPECT_FLOAT_EQ(p[1], CGameComponent_AttackSpit::kNoBoneLift) << "without a spit bone: 160 above the NPC";
}

TEST_F(AttackSpitNpcTest, TheAttackMayNotBeChosenWhileItsCooldownRuns)
{
    m_Npc.SetSimulatedHere(true);
    SetEngineClockTime(50.0f);
    m_pSpit->GetGameplay()->Enter();
    uint8_t bCan = 1;
    // The flag goes in as 1 and is cleared to refuse, so it must be set to 1 again before the
    // second question, or the first refusal would answer it.
    m_pSpit->GetGameplay()->HandleMessage(e_MsgCanAttack, &bCan, 1, nullptr);
    EXPECT_EQ(bCan, 0);
    // 6 s after Enter, past the cooldown of 5 s.
    SetEngineClockTime(56.0f);
    bCan = 1;
    m_pSpit->GetGameplay()->HandleMessage(e_MsgCanAttack, &bCan, 1, nullptr);
    EXPECT_EQ(bCan, 1);
}
} // namespace
