// The underwater attack: from rest at 300 units/s² the hunt reaches 600 units/s after 2 s and is capped at
// 1000 after 4 s; a sprinting player is bitten from 150 units, a walking one from 200; a hit during the dive
// carries a stopping power of 0.1; a target out of the water stops the hunt at once and the NPC waits,
// hidden from melee.
#include "game/npc/attacks/AttackUnderwater.h"

#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "tests/game/npc/obstacles/ObstacleFixture.h"

#include <gtest/gtest.h>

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
};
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
    SwitchToKind(CNpcComponentAttackUnderwater::kKind);
    EXPECT_EQ(pWater->GetBlock().nState, CNpcComponentAttackUnderwater::e_UnderwaterDive);
    HitInfo hit;
    hit.m_fStoppingPower = 8.0f;
    m_pNpc->SendGameplayMessage(e_MsgLifeBeforeDamage, &hit, int32_t(sizeof(hit)));
    EXPECT_FLOAT_EQ(hit.m_fStoppingPower, 0.1f);
    Step(30); // past the dive; no level: no water anywhere, the target is dry
    EXPECT_EQ(pWater->GetBlock().nState, CNpcComponentAttackUnderwater::e_UnderwaterWait);
    uint8_t bCanBeHit = 1;
    m_pNpc->SendDrawMessage(CNpcComponentAttackUnderwater::kMessageCanBeHit, &bCanBeHit, 1);
    EXPECT_EQ(bCanBeHit, 0) << "hidden under water: melee cannot reach it";
    pAggro->nTarget = -1;
    Step(2);
    EXPECT_EQ(ActiveKind(), CGameComponent_Static::kIdleKind) << "no target: idle";
}
