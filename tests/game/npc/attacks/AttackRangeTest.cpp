// The ranged attack: a burst of 3 asks for three shots, one every "timeBetweenShoot", then reloads and goes
// idle; an attack without its ammunition hands no shot to the bullets. The firing position lies at the
// shoot distance on the NPC's side, or at the first clear step of 30 degrees. The aim pitch saturates at
// 45 degrees. The shield: a bullet passing 30 units from the centre of a radius-50 shield reports kind 45
// at the entry point; such a hit deals nothing and the impact shows.
#include "game/npc/attacks/AttackRange.h"

#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "tests/game/npc/obstacles/ObstacleFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace obstacletest;

namespace
{
int32_t s_nSunkShots = 0; // main thread
bool CountShot(const SNpcShot&)
{
    ++s_nSunkShots;
    return true;
}

SNpcParams BurstParams(int32_t nShots)
{
    SNpcParams p;
    p.SetFloat("distShoot", 700.0f);
    p.SetInt("nbShoots", nShots);
    p.SetFloat("timeBetweenShoot", 0.5f);
    p.SetFloat("reloadTime", 1.0f);
    p.SetInt("ammo", -1);
    return p;
}

class AttackRangeTest : public ObstacleTest
{
protected:
    void SetUp() override
    {
        ObstacleTest::SetUp();
        SetGameFrameTime(0.05f);
        m_pfnSink = SetNpcShotSink(&CountShot);
        s_nSunkShots = 0;
    }
    void TearDown() override
    {
        SetNpcShotSink(m_pfnSink);
        ObstacleTest::TearDown();
    }
    FNpcShotSink m_pfnSink = nullptr;
};
} // namespace

TEST_F(AttackRangeTest, ABurstOfThreeThenReloadThenIdle)
{
    CWorldBuilder b({-1000, -200, -1000}, {2000, 600, 1000}, 1, 1, 1);
    b.AddFloor(0.0f, -1000.0f, 2000.0f, -1000.0f, 1000.0f);
    LoadWorld(b);
    auto* pRange = new CGameComponent_AttackRange(BurstParams(3));
    auto* pAggro = new CTargetStandIn;
    pAggro->nTarget = 650;
    pAggro->aTarget[0] = 500.0f;
    auto* pLog = new CTestComponent(43, 0, true, false);
    MakeNpc({pRange, pAggro, pLog});
    Place(0.0f, 0.0f, 0.0f);
    SwitchToKind(CGameComponent_AttackRange::kKind);
    EXPECT_EQ(pRange->GetBlock().nState, CGameComponent_AttackRange::e_RangeBetween) << "in range: the burst begins";
    int32_t nFrames = 0, nReloadAt = -1;
    while (ActiveKind() == CGameComponent_AttackRange::kKind && nFrames < 200)
    {
        Step(), ++nFrames;
        if (nReloadAt < 0 && pRange->GetBlock().nState == CGameComponent_AttackRange::e_RangeReload)
            nReloadAt = nFrames;
    }
    int32_t nFires = 0;
    for (uint16_t nEvent : pLog->Gameplay()->log.events)
        nFires += nEvent == CGameComponent_AttackRange::kEventFire ? 1 : 0;
    EXPECT_EQ(nFires, 3) << "three shots asked for";
    EXPECT_EQ(pRange->GetBlock().nShotsLeft, 0);
    EXPECT_NEAR(float(nReloadAt) * 0.05f, 3 * (0.5f + 0.05f) + 0.5f, 0.11f) << "three waits and shots, the last wait";
    EXPECT_NEAR(float(nFrames - nReloadAt) * 0.05f, 1.0f, 0.11f) << "the reload time";
    EXPECT_EQ(ActiveKind(), CGameComponent_Static::kIdleKind);
    EXPECT_EQ(s_nSunkShots, 0) << "no ammunition: no bullet";
}

TEST_F(AttackRangeTest, TheFiringPositionTakesTheFirstClearSide)
{
    const float t[3] = {0.0f, 0.0f, 0.0f}, n[3] = {900.0f, 0.0f, 0.0f};
    float q[3];
    CGameComponent_AttackRange::FindFiringPosition(q, t, n, 700.0f);
    EXPECT_NEAR(q[0], 700.0f, 0.01f) << "nothing in the way: on the NPC's side";
    EXPECT_NEAR(q[2], 0.0f, 0.01f);
    // A wall across the NPC's side, 300 from the target: the first clear step is 30 degrees round.
    CWorldBuilder b({-1000, -200, -1000}, {1000, 600, 1000}, 1, 1, 1);
    b.AddWallFacingMinusX(300.0f, -100.0f, 400.0f, -100.0f, 100.0f);
    LoadWorld(b);
    CGameComponent_AttackRange::FindFiringPosition(q, t, n, 700.0f);
    EXPECT_NEAR(std::hypot(q[0], q[2]), 700.0f, 0.5f);
    EXPECT_NEAR(std::fabs(std::atan2(q[2], q[0])), 3.14159265f / 6.0f, 1e-3f);
}

TEST_F(AttackRangeTest, TheAimPitchSaturatesAt45Degrees)
{
    const float n[3] = {0.0f, 0.0f, 0.0f};
    const float above[3] = {100.0f, 300.0f, 0.0f}, level[3] = {500.0f, 40.0f, 0.0f}, below[3] = {100.0f, -400.0f, 0.0f};
    EXPECT_FLOAT_EQ(CGameComponent_AttackRange::AimPitch(n, above), 1.0f);
    EXPECT_NEAR(CGameComponent_AttackRange::AimPitch(n, level), 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(CGameComponent_AttackRange::AimPitch(n, below), -1.0f);
}

TEST_F(AttackRangeTest, TheShieldStopsABulletWithoutDamageAndShowsTheImpact)
{
    SNpcParams params;
    params.SetFloat("radius", 50.0f);
    auto* pShield = new CGameComponent_RangeShield(params);
    MakeNpc({pShield});
    Place(0.0f, 0.0f, 0.0f);
    Step();
    // The centre is at the feet (no body height): a bullet along x passing 30 units beside it.
    SNpcBulletSegmentQuery q{};
    q.afStart[0] = -200.0f, q.afStart[2] = 30.0f;
    q.afEnd[0] = 200.0f, q.afEnd[2] = 30.0f;
    q.nAmmoItem = -1;
    q.nKind = 8;
    m_pNpc->SendDrawMessage(CGameComponent_RangeShield::kMessageSegmentHit, &q, int32_t(sizeof(q)));
    EXPECT_EQ(q.bHit, 1);
    EXPECT_EQ(q.nKind, CGameComponent_RangeShield::kShieldHitKind);
    EXPECT_NEAR(q.afPoint[0], -40.0f, 0.01f) << "the entry point";
    SNpcBulletSegmentQuery miss = q;
    miss.bHit = 0, miss.nKind = 8, miss.afStart[2] = miss.afEnd[2] = 60.0f;
    m_pNpc->SendDrawMessage(CGameComponent_RangeShield::kMessageSegmentHit, &miss, int32_t(sizeof(miss)));
    EXPECT_EQ(miss.bHit, 0) << "60 units away";

    HitInfo hit;
    hit.m_nHitKind = uint8_t(CGameComponent_RangeShield::kShieldHitKind);
    hit.m_fDamage = 40.0f;
    hit.m_fStoppingPower = 5.0f;
    hit.m_vImpulse[0] = 1.0f;
    m_pNpc->SendGameplayMessage(e_MsgLifeBeforeDamage, &hit, int32_t(sizeof(hit)));
    EXPECT_EQ(hit.m_fDamage, 0.0f);
    EXPECT_EQ(hit.m_fStoppingPower, 0.0f);
    Step(30);
    EXPECT_EQ(pShield->GetImpactsShown(), 1) << "the impact shows (event 116)";
    const float aShort[2] = {1.0f, 2.0f};
    pShield->GetDraw()->ProcessNetworkEvent(CGameComponent_RangeShield::kEventImpact, aShort, 8);
    EXPECT_EQ(pShield->GetImpactsShown(), 1) << "a short impact event is dropped";
}
