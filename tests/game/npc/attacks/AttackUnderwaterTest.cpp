// The underwater attack: from rest at 300 units/s² the hunt reaches 600 units/s after 2 s and is capped at
// 1000 after 4 s; a sprinting player is bitten from 150 units, a walking one from 200; a hit during the dive
// carries a stopping power of 0.1; a target out of the water stops the hunt at once and the NPC waits,
// hidden from melee; when the target goes back into the water the NPC lies in ambush 400 to 700 units from
// it, under water and with an underwater path to it, bubbling and rippling the surface above it.
#include "game/npc/attacks/AttackUnderwater.h"

#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/sound/LoopSounds.h"
#include "game/fx/trails/FxDripTrails.h"
#include "game/fx/FxManager.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/water/WaterLevels.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/HeatMaps.h"
#include "game/npc/navigation/NpcNavPath.h"
#include "tests/game/levels/navigation/NavFixture.h"
#include "tests/game/npc/obstacles/ObstacleFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace obstacletest;

TEST(UnderwaterHunt, TheSwimmingSpeedRampsToItsTop)
{
    SUnderwaterAttackDesc desc;
    float fSpeed = 0.0f;
    for (int i = 0; i < 40; ++i) // 2 s in frames of 0.05 s
        fSpeed = CNpcComponentAttackUnderwater::HuntSpeed(fSpeed, 0.05f, desc);
    EXPECT_NEAR(fSpeed, 600.0f, 0.01f);
    for (int i = 0; i < 40; ++i)
        fSpeed = CNpcComponentAttackUnderwater::HuntSpeed(fSpeed, 0.05f, desc);
    EXPECT_FLOAT_EQ(fSpeed, 1000.0f) << "capped at the top speed";
}

TEST(UnderwaterHunt, ASprintingPlayerIsBittenFromCloser)
{
    const CNpcComponentAttackUnderwater attack{SNpcParams()};
    EXPECT_FLOAT_EQ(attack.BiteReach(true), 150.0f);
    EXPECT_FLOAT_EQ(attack.BiteReach(false), 200.0f);
}

namespace
{
class AttackUnderwaterTest : public ObstacleTest
{
protected:
    void TearDown() override
    {
        m_pNpc.reset();
        m_pLevel.reset();
        CLoopSounds::Destroy();
        ResetWaterLevels();
        ObstacleTest::TearDown();
    }
    // A level of 2 x 2 sectors from -2000 to 2000: a pond (water class 7, its surface at 30) in the sector
    // of negative x and positive z, dry land elsewhere, and navigation over the pond's floor and the dry
    // sector beside it.
    void MakePond()
    {
        ResetWaterLevels();
        m_pLevel = std::make_unique<CGameLevel>();
        ASSERT_TRUE(m_pLevel->InitGrid(2));
        auto pMaps = std::make_unique<CHeatMaps>(2);
        pMaps->SetValue(CHeatMaps::kWaterMap, 0, 0, 0);
        pMaps->SetValue(CHeatMaps::kWaterMap, 1, 0, 0);
        pMaps->SetValue(CHeatMaps::kWaterMap, 0, 1, 7); // the pond
        pMaps->SetValue(CHeatMaps::kWaterMap, 1, 1, 0);
        m_pLevel->AdoptHeatMaps(std::move(pMaps));
        m_pLevel->SetBlockGrid(std::make_unique<CBlockGrid>(1));
        CNavMeshBuilder builder(m_pLevel->GetBlockGrid()->GetNavMeshManager());
        navtest::AddGround(builder, -2000.0f, 0.0f, 2000.0f, 2000.0f, 0.0f);
        ASSERT_TRUE(builder.BuildTiledNavigation());
        ASSERT_NE(GetLevelNavigation(), nullptr);
    }
    std::unique_ptr<CGameLevel> m_pLevel;
};

// The last position the loop-sound table asked the gain of; every loop is out of hearing.
float s_afHeardAt[3] = {0.0f, 0.0f, 0.0f};
void RecordLoopGain(float* pGain, float* pPan, const float* pPosition)
{
    std::copy(pPosition, pPosition + 3, s_afHeardAt);
    *pGain = 0.0f;
    *pPan = 0.0f;
}

// Overwrites the stack where the frames of the calls that just returned lay.
[[gnu::noinline]] void ScribbleStack()
{
    volatile float a[8192];
    for (int32_t i = 0; i < 8192; ++i)
        a[i] = -1.0e30f;
    (void)a[0];
}
} // namespace

TEST_F(AttackUnderwaterTest, TheDiveShrugsOffHitsAndADryTargetMakesItWaitHidden)
{
    SNpcParams params;
    params.SetFloat("timeAttackAfterDive", 0.5f);
    auto* pWater = new CNpcComponentAttackUnderwater(params);
    auto* pAggro = new CTargetStandIn;
    pAggro->nTarget = 650;
    pAggro->aTarget[0] = 1000.0f;
    MakeNpc({pWater, pAggro});
    SwitchToKind(e_ComponentKind_Attack);
    EXPECT_EQ(pWater->GetBlock().nState, CNpcComponentAttackUnderwater::e_UnderwaterDive);
    HitInfo hit;
    hit.m_fStoppingPower = 8.0f;
    m_pNpc->SendGameplayMessage(e_MsgLifeBeforeDamage, &hit, int32_t(sizeof(hit)));
    EXPECT_FLOAT_EQ(hit.m_fStoppingPower, 0.1f);
    Step();
    EXPECT_FALSE(m_pNpc->IsOutOfPlay()) << "diving: still seen by the world's queries";
    Step(30); // past the dive; no level: no water anywhere, the target is dry
    EXPECT_EQ(pWater->GetBlock().nState, CNpcComponentAttackUnderwater::e_UnderwaterWait);
    Step(10); // every peer shows the replicated state the interpolation time later
    EXPECT_TRUE(m_pNpc->IsOutOfPlay()) << "waiting under water: the world's queries skip it";
    uint8_t bCanBeHit = 1;
    m_pNpc->SendDrawMessage(CNpcComponentAttackUnderwater::kMessageCanBeHit, &bCanBeHit, 1);
    EXPECT_EQ(bCanBeHit, 0) << "hidden under water: melee cannot reach it";
    pAggro->nTarget = -1;
    Step(2);
    EXPECT_EQ(ActiveKind(), e_ComponentKind_Idle) << "no target: idle";
}

// An NPC without an idle behaviour keeps its underwater attack: each bite ends in a new dive and the hunt
// goes on to the next bite; a lost target leaves the attack waiting rather than switched off.
TEST_F(AttackUnderwaterTest, WithoutAnIdleBehaviourEachBiteEndsInANewDive)
{
    MakePond();
    SNpcParams params;
    params.SetFloat("timeAttackAfterDive", 0.2f);
    params.SetFloat("timeRestAfterAttack", 0.2f);
    auto* pWater = new CNpcComponentAttackUnderwater(params);
    auto* pAggro = new CTargetStandIn;
    pAggro->nTarget = 650;
    const float aWet[3] = {-900.0f, 0.0f, 1000.0f};
    std::copy(aWet, aWet + 3, pAggro->aTarget);
    MakeNpc({pWater, pAggro}, false);
    ASSERT_LT(m_pNpc->FindComponentIndex(e_ComponentKind_Idle), 0);
    Place(-1000.0f, 0.0f, 1000.0f);
    SwitchToKind(e_ComponentKind_Attack);
    int32_t nBites = 0, nDivesAfterABite = 0;
    int32_t nLast = pWater->GetBlock().nState;
    for (int32_t i = 0; i < 300 && nBites < 2; ++i)
    {
        Step();
        const int32_t nState = pWater->GetBlock().nState;
        nBites += nState == CNpcComponentAttackUnderwater::e_UnderwaterBite && nLast != nState ? 1 : 0;
        nDivesAfterABite += nLast == CNpcComponentAttackUnderwater::e_UnderwaterBite &&
                                    nState == CNpcComponentAttackUnderwater::e_UnderwaterDive
                                ? 1
                                : 0;
        ASSERT_NE(nState, CNpcComponentAttackUnderwater::e_UnderwaterNone) << "frame " << i << ": left inactive";
        ASSERT_EQ(ActiveKind(), e_ComponentKind_Attack) << "frame " << i;
        nLast = nState;
    }
    EXPECT_EQ(nBites, 2) << "a second bite after the first";
    EXPECT_GE(nDivesAfterABite, 1) << "the first bite ended in a dive";

    pAggro->nTarget = -1;
    Step(10);
    EXPECT_EQ(ActiveKind(), e_ComponentKind_Attack) << "no target and no idle behaviour: the attack waits";
}

// A level of 2 x 2 sectors from -2000 to 2000: a pond (water class 7, its surface at 30) in the sector of
// negative x and positive z, dry land elsewhere, and navigation over the pond's floor and the dry sector
// beside it. The target dives back in 300 units from the pond's edge: every ambush point lies in the pond
// (none on the dry side, though half the circle reaches it), 400 to 700 units away, with a path to it.
TEST_F(AttackUnderwaterTest, ATargetBackInTheWaterIsAmbushedFromUnderWaterWithAPath)
{
    MakePond();

    auto* pWater = new CNpcComponentAttackUnderwater(SNpcParams{});
    auto* pAggro = new CTargetStandIn;
    pAggro->nTarget = 650;
    MakeNpc({pWater, pAggro});
    Place(-1000.0f, 0.0f, 1000.0f);
    const float aWet[3] = {-300.0f, 0.0f, 1000.0f}, aDry[3] = {500.0f, 0.0f, 1000.0f};
    ASSERT_TRUE(IsUnderWaterAt(SVec3(aWet[0], aWet[1], aWet[2])));
    ASSERT_FALSE(IsUnderWaterAt(SVec3(aDry[0], aDry[1], aDry[2])));
    SwitchToKind(e_ComponentKind_Attack);
    const auto stepUntil = [&](int32_t nState) {
        for (int32_t i = 0; i < 400 && pWater->GetBlock().nState != nState; ++i)
            Step();
        return pWater->GetBlock().nState == nState;
    };
    dtQueryFilter filter;
    SetUnderwaterNavFilter(filter);
    for (int32_t nRound = 0; nRound < 20; ++nRound)
    {
        std::copy(aDry, aDry + 3, pAggro->aTarget); // out of the water: it waits
        ASSERT_TRUE(stepUntil(CNpcComponentAttackUnderwater::e_UnderwaterWait)) << "round " << nRound;
        std::copy(aWet, aWet + 3, pAggro->aTarget); // back in: the ambush
        ASSERT_TRUE(stepUntil(CNpcComponentAttackUnderwater::e_UnderwaterLurk)) << "round " << nRound;
        float q[3];
        Position(q);
        const float fAway = std::hypot(q[0] - aWet[0], q[2] - aWet[2]);
        EXPECT_GE(fAway, 400.0f) << "round " << nRound;
        EXPECT_LE(fAway, 700.0f) << "round " << nRound;
        EXPECT_TRUE(IsUnderWaterAt(SVec3(q[0], q[1], q[2]))) << "round " << nRound << " at " << q[0] << " " << q[2];
        EXPECT_TRUE(FindNavPath(q, aWet, nullptr, nullptr, nullptr, 0, &filter)) << "round " << nRound;
    }
    // Lying in ambush and then hunting, it lets bubbles rise around it and ripples spread on the surface
    // above it.
    CFxParticles* pKept = CFxParticles::GetCurrent();
    CFxParticles* pFx = CFxParticles::GetStatic();
    CFxParticles::SetCurrent(pFx);
    pFx->Clear();
    CFxManager::Get().SetFrameTime(0.02f, false);
    Step(40);
    float q[3];
    Position(q);
    int32_t nBubbles = 0, nRipples = 0;
    for (int32_t n = 0; n < pFx->GetCount(CFxParticles::e_ListSprites); ++n)
        nBubbles += pFx->GetSprite(n)->m_nTexture == kBubbleTexture ? 1 : 0;
    for (int32_t n = 0; n < pFx->GetCount(CFxParticles::e_ListOriented); ++n)
        if (const SFxOrientedSprite* r = pFx->GetOrientedSprite(n); r->m_nTexture == kRippleTexture)
        {
            ++nRipples;
            EXPECT_FLOAT_EQ(r->m_vPos[1], kHighWaterHeight) << "on the pond's surface";
            EXPECT_LT(std::hypot(r->m_vPos[0] - q[0], r->m_vPos[2] - q[2]), 1000.0f);
        }
    EXPECT_GE(nBubbles, 6);
    EXPECT_GE(nRipples, 3);
    pFx->Clear();
    CFxParticles::SetCurrent(pKept);
    CFxManager::Get().SetFrameTime(0.0f, false);
}

// While it hunts, its loop sound follows it: the table reads the NPC's position of the frame, not a stack
// frame long gone; the NPC's removal frees the slot with it. In the dive and the bite it is in the world's
// queries; lying in ambush and hunting it is not.
TEST_F(AttackUnderwaterTest, TheHuntsLoopSoundFollowsTheNpcAndGoesWithIt)
{
    MakePond();
    CLoopSounds* pSounds = CLoopSounds::Create(RecordLoopGain);
    auto* pWater = new CNpcComponentAttackUnderwater(SNpcParams{});
    auto* pAggro = new CTargetStandIn;
    pAggro->nTarget = 650;
    const float aWet[3] = {-300.0f, 0.0f, 1000.0f};
    std::copy(aWet, aWet + 3, pAggro->aTarget);
    MakeNpc({pWater, pAggro});
    Place(-1000.0f, 0.0f, 1000.0f);
    SwitchToKind(e_ComponentKind_Attack);
    for (int32_t i = 0; i < 400 && pWater->GetBlock().nState != CNpcComponentAttackUnderwater::e_UnderwaterHunt; ++i)
        Step();
    Step(10); // every peer shows the replicated state the interpolation time later
    ASSERT_EQ(pWater->GetBlock().nState, CNpcComponentAttackUnderwater::e_UnderwaterHunt);
    EXPECT_TRUE(m_pNpc->IsOutOfPlay()) << "hunting under water: the world's queries skip it";
    for (int32_t nFrame = 0; nFrame < 10; ++nFrame)
    {
        float p[3]; // where the NPC is shown when its presentation runs in the next frame
        m_pNpc->GetPosition(p);
        Step();
        ASSERT_EQ(pWater->GetBlock().nState, CNpcComponentAttackUnderwater::e_UnderwaterHunt);
        ASSERT_EQ(pSounds->GetUsedCount(), 1);
        ScribbleStack();
        pSounds->Update();
        EXPECT_FLOAT_EQ(s_afHeardAt[0], p[0]) << "frame " << nFrame;
        EXPECT_FLOAT_EQ(s_afHeardAt[1], p[1]) << "frame " << nFrame;
        EXPECT_FLOAT_EQ(s_afHeardAt[2], p[2]) << "frame " << nFrame;
    }
    m_pNpc.reset();
    EXPECT_EQ(pSounds->GetUsedCount(), 0) << "the NPC's loop sound went with it";
}
