// The ranged attack: a burst of 3 asks for three shots, one every "timeBetweenShoot", then reloads and goes
// idle; an attack without its ammunition hands no shot to the bullets. The firing position lies at the
// shoot distance on the NPC's side, or at the first clear step of 30 degrees. The aim pitch saturates at
// 45 degrees. The shield: a bullet passing 30 units from the centre of a radius-50 shield reports kind 45
// at the entry point; such a hit deals nothing and the shield-hit effect shows the impact.
#include "game/npc/attacks/AttackRange.h"

#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/fx/blasts/FxBlasts.h"
#include "game/fx/pools/FxParticles.h"
#include "game/entities/hits/HitInfo.h"
#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/GameDataXML.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/fx/blasts/FxBlasts.h"
#include "game/fx/pools/FxParticles.h"
#include "tests/game/npc/obstacles/ObstacleFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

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

SNpcShot s_lastShot; // main thread
bool KeepShot(const SNpcShot& shot)
{
    s_lastShot = shot;
    ++s_nSunkShots;
    return true;
}

// A body whose bones are read only once it is posed in the frame (as a body's pose is built when the
// frame is drawn): its hand "SK_GunHand_Test" stands 20 ahead and 150 up of the character.
class CPosedBody : public CGameComponent_MeshInterface
{
public:
    static constexpr int32_t kHand = 3;
    CPosedBody() : CGameComponent_MeshInterface(nullptr) {}
    CMorvaInstance* GetInstance() const override { return &m_Body; }
    CAnimPlayer* GetAnimPlayer() const override { return nullptr; }
    int32_t FindBoneIndex(const char* pBone) const override
    {
        return pBone && std::strcmp(pBone, "SK_GunHand_Test") == 0 ? kHand : -1;
    }
    bool GetBoneMatrix(int32_t nBone, float* pOut12) const override
    {
        if (nBone != kHand || !m_bPosed)
            return false;
        std::fill(pOut12, pOut12 + 12, 0.0f);
        pOut12[0] = pOut12[4] = pOut12[8] = 1.0f;
        pOut12[9] = m_afAt[0] + 20.0f, pOut12[10] = m_afAt[1] + 150.0f, pOut12[11] = m_afAt[2];
        return true;
    }
    bool PoseNow() override
    {
        if (auto* pNpc = dynamic_cast<CGameEntity_Character*>(GetEntity()))
            pNpc->GetGameplayPosition(m_afAt);
        m_bPosed = true;
        return true;
    }
    float GetRayCollide() const override { return 40.0f; }
    float GetHeightCollide() const override { return 180.0f; }
    bool HasRagdoll() const override { return false; }

private:
    mutable CMorvaInstance m_Body;
    bool m_bPosed = false;
    float m_afAt[3] = {0, 0, 0};
};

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
    SwitchToKind(e_ComponentKind_Attack);
    EXPECT_EQ(pRange->GetBlock().nState, CGameComponent_AttackRange::e_RangeBetween) << "in range: the burst begins";
    int32_t nFrames = 0, nReloadAt = -1;
    while (ActiveKind() == e_ComponentKind_Attack && nFrames < 200)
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
    EXPECT_EQ(ActiveKind(), e_ComponentKind_Idle);
    EXPECT_EQ(s_nSunkShots, 0) << "no ammunition: no bullet";
}

// An NPC without an idle behaviour keeps its ranged attack: after the reload the burst starts again, and
// a lost target leaves the attack waiting rather than switched off.
TEST_F(AttackRangeTest, WithoutAnIdleBehaviourTheAttackStaysOnAfterTheReloadAndWithoutATarget)
{
    CWorldBuilder b({-1000, -200, -1000}, {2000, 600, 1000}, 1, 1, 1);
    b.AddFloor(0.0f, -1000.0f, 2000.0f, -1000.0f, 1000.0f);
    LoadWorld(b);
    auto* pRange = new CGameComponent_AttackRange(BurstParams(2));
    auto* pAggro = new CTargetStandIn;
    pAggro->nTarget = 650;
    pAggro->aTarget[0] = 500.0f;
    auto* pLog = new CTestComponent(43, 0, true, false);
    MakeNpc({pRange, pAggro, pLog}, false);
    ASSERT_LT(m_pNpc->FindComponentIndex(e_ComponentKind_Idle), 0);
    Place(0.0f, 0.0f, 0.0f);
    SwitchToKind(e_ComponentKind_Attack);
    auto fires = [&] {
        int32_t n = 0;
        for (uint16_t nEvent : pLog->Gameplay()->log.events)
            n += nEvent == CGameComponent_AttackRange::kEventFire ? 1 : 0;
        return n;
    };
    bool bReloaded = false;
    for (int32_t i = 0; i < 200 && fires() < 3; ++i)
    {
        Step();
        bReloaded = bReloaded || pRange->GetBlock().nState == CGameComponent_AttackRange::e_RangeReload;
        ASSERT_EQ(ActiveKind(), e_ComponentKind_Attack) << "frame " << i;
    }
    Step(); // the shot comes back
    EXPECT_TRUE(bReloaded);
    EXPECT_EQ(fires(), 3) << "the burst of two, then the next one begins";
    EXPECT_EQ(pRange->GetBlock().nShotsLeft, 1) << "the shots were refilled for the new burst";

    pAggro->nTarget = -1;
    for (int32_t i = 0; i < 10; ++i)
        Step();
    EXPECT_EQ(ActiveKind(), e_ComponentKind_Attack) << "no target and no idle behaviour: the attack waits";
    pAggro->nTarget = 650;
    const int32_t nBefore = fires();
    for (int32_t i = 0; i < 60 && fires() == nBefore; ++i)
        Step();
    EXPECT_GT(fires(), nBefore) << "the target back: the attack fires again";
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

    // The impact shows on the presentation (event 116): the shield-hit effect at the shield's centre.
    HitInfo hit;
    hit.m_nHitKind = uint8_t(CGameComponent_RangeShield::kShieldHitKind);
    hit.m_fDamage = 40.0f;
    hit.m_fStoppingPower = 5.0f;
    hit.m_vImpulse[0] = 1.0f;
    CFxParticles* pKept = CFxParticles::GetCurrent();
    CFxParticles* pPool = CFxParticles::GetStatic();
    CFxParticles::SetCurrent(pPool);
    pPool->Clear();
    m_pNpc->SendGameplayMessage(e_MsgLifeBeforeDamage, &hit, int32_t(sizeof(hit)));
    EXPECT_EQ(hit.m_fDamage, 0.0f);
    EXPECT_EQ(hit.m_fStoppingPower, 0.0f);
    for (int32_t i = 0; i < 30 && pShield->GetImpactsShown() == 0; ++i)
        Step(); // the frame that delivers event 116, its sphere patches still live (0.25 s)
    EXPECT_EQ(pShield->GetImpactsShown(), 1) << "the impact shows (event 116)";
    int32_t nPatches = 0;
    for (int32_t i = 0; i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
        if (const SFxParticle* p = pPool->GetParticle(i); p->m_pfnUpdate == &UpdateShieldHit)
        {
            ++nPatches;
            // The shield hit's state: its orientation, radius and point.
            struct SShieldHitView
            {
                float m_aOrientation[4];
                float m_fRadius;
                float m_vPos[3];
            };
            const auto* pHit = FxPayload<SShieldHitView>(const_cast<SFxParticle*>(p));
            EXPECT_NEAR(pHit->m_vPos[0], 0.0f, 0.01f) << "on the shield's centre";
            EXPECT_FLOAT_EQ(pHit->m_fRadius, pShield->GetRadius());
        }
    EXPECT_EQ(nPatches, 1) << "the shield hit's sphere patches";
    Step(30);
    pPool->Clear();
    CFxParticles::SetCurrent(pKept);
    const float aShort[2] = {1.0f, 2.0f};
    pShield->GetDraw()->ProcessNetworkEvent(CGameComponent_RangeShield::kEventImpact, aShort, 8);
    EXPECT_EQ(pShield->GetImpactsShown(), 1) << "a short impact event is dropped";
}

// A shot leaves from the bone its description names, found in the body by that name, in the pose of the
// shot's frame (the body is posed before its bone is read), towards the target's chest at the
// ammunition's speed.
TEST_F(AttackRangeTest, AShotLeavesFromTheNamedBoneOfTheFramesPose)
{
    datatest::CTempFolder folder("attack_range");
    const std::string path = folder.File("WDM2_Range.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), datatest::FixtureWorld()));
    auto pData = std::make_unique<CGameDataXML>();
    ASSERT_TRUE(pData->LoadWorldDescription(path.c_str()));
    const int32_t nAmmo = pData->FindObjectIndexByName("ID_SHELLS");
    ASSERT_GE(nAmmo, 0);
    SetNpcShotSink(&KeepShot);
    CWorldBuilder b({-1000, -200, -1000}, {2000, 600, 1000}, 1, 1, 1);
    b.AddFloor(0.0f, -1000.0f, 2000.0f, -1000.0f, 1000.0f);
    LoadWorld(b);
    SNpcParams params = BurstParams(1);
    params.SetInt("ammo", nAmmo);
    params.SetText("shootBone", "SK_GunHand_Test");
    auto* pRange = new CGameComponent_AttackRange(params);
    auto* pAggro = new CTargetStandIn;
    pAggro->nTarget = 650;
    pAggro->aTarget[0] = 500.0f;
    MakeNpc({new CPosedBody, pRange, pAggro});
    Place(0.0f, 0.0f, 0.0f);
    SwitchToKind(e_ComponentKind_Attack);
    for (int32_t i = 0; i < 40 && s_nSunkShots == 0; ++i)
        Step();
    ASSERT_EQ(s_nSunkShots, 1) << "the shot left";
    EXPECT_FLOAT_EQ(s_lastShot.afVisualOrigin[0], 20.0f) << "from the hand";
    EXPECT_FLOAT_EQ(s_lastShot.afVisualOrigin[1], 150.0f);
    const float u[3] = {480.0f, -90.0f, 0.0f}; // hand to the target's chest (60 up)
    const float l = std::hypot(u[0], u[1]);
    EXPECT_NEAR(s_lastShot.afOrigin[0], 20.0f + 50.0f * u[0] / l, 1e-3f) << "50 units out along the aim";
    const float fSpeed = pData->GetObjectRecord(nAmmo)->ammunition.fProjectileSpeed;
    EXPECT_NEAR(s_lastShot.afVelocity[0], fSpeed * u[0] / l, 1e-2f);
    EXPECT_NEAR(s_lastShot.afVelocity[1], fSpeed * u[1] / l, 1e-2f);
    EXPECT_EQ(s_lastShot.nAmmoItem, nAmmo);
    EXPECT_EQ(s_lastShot.nShooterId, m_pNpc->GetNetworkId());
}
