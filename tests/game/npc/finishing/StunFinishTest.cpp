// The stun then finish: a lethal hit leaves half a life point and stuns the NPC, the finishing blow goes
// through, an unfinished stun recovers a quarter of the life, and only a player close in front is offered
// the finish.
#include "game/npc/finishing/StunFinish.h"

#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/npc/behaviours/NpcIdle.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Holds one NPC with an idle behaviour, a maximum life of 100 lowered to 10, and the stun. Tests
// send it hits as they are before damage, look at how the stun changed them, and follow the brain
// from the stun back to idle.
class StunFinishTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        m_pNpc = std::make_unique<CGameEntity_Character>();
        m_pNpc->SetEntityType(1000);
        m_pPool->AddEntity(m_pNpc.get());
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, 3100, 1000);
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(1000, 3100), m_pNpc.get());
        m_pNpc->SetSimulatedHere(true);
        SNpcParams idle;
        m_nIdle = m_pNpc->AddComponent(new CGameComponent_Static(idle));
        m_pLife = new CGameComponent_Life(100.0f, false);
        m_pNpc->AddComponent(m_pLife);
        m_pStun = new CNpcComponent_StunFinish(SNpcParams());
        m_nStun = m_pNpc->AddComponent(m_pStun);
        for (int32_t i = 0; i < m_pNpc->GetComponentCount(); ++i)
            m_pNpc->GetComponent(i)->Reset();
        // Comes after the Reset pass, so the tests start from 10 life whatever Reset does to it.
        // The maximum stays at 100, which the recovery is measured against.
        SetLife(10.0f);
    }
    void TearDown() override
    {
        m_pNpc.reset();
        EntityLayerTest::TearDown();
    }
    // The local struct mirrors the message's data, a float followed by a byte flag; its layout has
    // to match what the life component reads.
    void SetLife(float f)
    {
        struct
        {
            float fValue;
            uint8_t bFlag;
        } set{f, 0};
        m_pNpc->SendGameplayMessage(e_MsgLifeSet, &set, int32_t(sizeof(set)));
    }
    float Life()
    {
        struct
        {
            float fValue = 1.0f;
            uint8_t bFlag = 0;
        } q;
        m_pNpc->SendGameplayMessage(e_MsgLifeGet, &q, int32_t(sizeof(q)));
        return q.fValue;
    }
    // Sends just the message that comes before the damage: the life itself is not lowered, and a
    // test that needs the reduced life must set it. The stopping power starts at 30 so that its
    // removal can be seen.
    HitInfo Hit(float fDamage, uint8_t nKind = 8)
    {
        HitInfo hit;
        hit.m_fDamage = fDamage;
        hit.m_nHitKind = nKind;
        hit.m_fStoppingPower = 30.0f;
        m_pNpc->SendGameplayMessage(e_MsgLifeBeforeDamage, &hit, int32_t(sizeof(hit)));
        return hit;
    }
    std::unique_ptr<CGameEntity_Character> m_pNpc;
    CGameComponent_Life* m_pLife = nullptr;
    CNpcComponent_StunFinish* m_pStun = nullptr;
    int32_t m_nStun = -1;
    int32_t m_nIdle = -1;
};
} // namespace

TEST_F(StunFinishTest, ALethalHitLeavesHalfAPointAndTheFinishingBlowGoesThrough)
{
    const HitInfo lethal = Hit(25.0f);
    EXPECT_FLOAT_EQ(lethal.m_fDamage, 9.5f) << "10 life hit for 25 keeps 0.5";
    EXPECT_EQ(lethal.m_fStoppingPower, 0.0f) << "no hit reaction takes over";
    EXPECT_EQ(m_pNpc->GetBrain()->GetActiveBehaviour(), m_nStun);
    EXPECT_EQ(m_pStun->GetBlock().nState, CNpcComponent_StunFinish::e_StunStart);

    // Below half a point there is nothing left to take: 0.4 - 0.5 would be a damage of -0.1, which
    // would heal, so the result must be 0. The 0.2 hit leaves 0.2 of life and passes unchanged.
    SetLife(0.4f);
    EXPECT_EQ(Hit(1.0f).m_fDamage, 0.0f) << "0.4 life hit for 1 keeps its 0.4";
    EXPECT_EQ(Hit(0.2f).m_fDamage, 0.2f) << "a hit that does not kill is left alone";
    EXPECT_EQ(Hit(50.0f, 43).m_fDamage, 50.0f) << "the finishing blow is not intercepted";
}

TEST_F(StunFinishTest, AnUnfinishedStunRecoversAQuarterOfTheLifeAndGoesBackToIdle)
{
    SetGameFrameTime(0.1f);
    HitInfo hit = Hit(25.0f);
    // Applies the reduced hit by hand: 10 - 9.5 leaves 0.5.
    struct
    {
        float fValue;
        uint8_t bFlag;
    } set{10.0f - hit.m_fDamage, 0};
    m_pNpc->SendGameplayMessage(e_MsgLifeSet, &set, int32_t(sizeof(set)));
    ASSERT_FLOAT_EQ(Life(), 0.5f);
    int32_t nFrames = 0;
    // The limit of 100 frames ends the loop if the stun does not reach its recovery.
    for (; nFrames < 100 && m_pStun->GetBlock().nState != CNpcComponent_StunFinish::e_StunRecovering; ++nFrames)
        m_pStun->GetGameplay()->Update();
    // Three seconds at 0.1 s are 30 frames, plus one to leave the stun start. The tolerance of one
    // frame allows for rounding when 0.1 is added up.
    EXPECT_NEAR(nFrames, 31, 1) << "the stun start has no length here, then 3 s of stun";
    // Reaching the recovering state does not yet give life back; the next update does that and
    // ends the stun.
    m_pStun->GetGameplay()->Update();
    EXPECT_FLOAT_EQ(Life(), 0.5f + 25.0f) << "0.5 + 25 % of the maximum";
    EXPECT_EQ(m_pNpc->GetBrain()->GetActiveBehaviour(), m_nIdle);
}

// The NPC faces along x. The point (100, 0, 120) lies about 50 degrees to the side and is refused,
// while (100, -150, 0) is accepted although it is about 56 degrees off in height: the cone is
// measured on the ground plane. The height limits are uneven, with 25 refused on one side and 150
// still accepted on the other.
TEST(StunFinishReach, OnlyAPlayerCloseInFrontIsOffered)
{
    SStunFinishDesc desc;
    const float n[3] = {0.0f, 0.0f, 0.0f};
    const float f[3] = {1.0f, 0.0f, 0.0f};
    struct
    {
        float p[3];
        bool bOffered;
    } const kCases[] = {
        {{300.0f, 0.0f, 0.0f}, true},
        {{349.0f, 0.0f, 0.0f}, true},
        {{351.0f, 0.0f, 0.0f}, false},  // beyond the default distance + 50
        {{-100.0f, 0.0f, 0.0f}, false}, // behind
        {{100.0f, 0.0f, 120.0f}, false}, // outside the 45-degree cone
        {{100.0f, 25.0f, 0.0f}, false},  // more than 20 above the NPC
        {{100.0f, -150.0f, 0.0f}, true},
        {{100.0f, -170.0f, 0.0f}, false},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(CNpcComponent_StunFinish::IsInStunFinishReach(desc, n, f, c.p), c.bOffered)
            << c.p[0] << ", " << c.p[1] << ", " << c.p[2];
}
