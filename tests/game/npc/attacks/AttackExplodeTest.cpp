// The exploding attack: within reach of its target the NPC plays its animation and then hits itself with
// kind 15 as its own attacker, which kills it, even when the target runs away, but not once the target is
// lost; a camp building as the target hands over to the obstacle attack instead.
#include "game/npc/attacks/AttackExplode.h"

#include "game/entities/entity/LifeComponent.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/perception/NpcAggroInterface.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A perception that always sees the same target at the same place.
class CExplodeTargetAggro : public CGameComponent_AggroInterface
{
public:
    CExplodeTargetAggro() : CGameComponent_AggroInterface(nullptr, nullptr) {}
    int32_t GetTargetId() const override { return nTarget; }
    int32_t GetReplicatedTargetId() const override { return nTarget; }
    // The position is written even without a target, so only the return value tells whether it
    // means anything. The caller provides room for three floats.
    bool GetTargetPosition(float* p) const override
    {
        p[0] = aAt[0], p[1] = aAt[1], p[2] = aAt[2];
        return nTarget >= 0;
    }
    int32_t nTarget = -1;
    float aAt[3] = {0, 0, 0};
};

class AttackExplodeTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the pool and dispatcher used below belong to it.
        EntityLayerTest::SetUp();
        JoinSession(0);
        m_pNpc = std::make_unique<CGameEntity_Character>();
        m_pNpc->SetEntityType(1000);
        // The pool gets a plain pointer; the NPC stays owned by m_pNpc.
        m_pPool->AddEntity(m_pNpc.get());
        m_pPool->SetLoadTimeIds(0);
        // The type 1000 given here has to match the one set on the NPC. The assert below then
        // proves that the pool hands out this very instance for network id 3700, not another
        // entity.
        m_pDispatcher->RegisterOwner(0, 3700, 1000);
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(1000, 3700), m_pNpc.get());
        m_pNpc->SetSimulatedHere(true);
        m_pAggro = new CExplodeTargetAggro;
        m_pNpc->AddComponent(m_pAggro);
        m_pNpc->AddComponent(new CGameComponent_Life(50.0f, false));
        SNpcParams p;
        p.SetInt("anim", 2);
        p.SetInt("animMover", -1);
        // The tests put the target at 50, well inside this reach.
        p.SetFloat("distAttack", 100.0f);
        p.SetFloat("animSpeed", 1.0f);
        m_pExplode = new CGameComponent_Attack_Explode(p);
        m_nExplode = m_pNpc->AddComponent(m_pExplode);
        // Only the components added so far are reset; the obstacle and idle components that single
        // tests add later do not pass through here.
        for (int32_t i = 0; i < m_pNpc->GetComponentCount(); ++i)
            m_pNpc->GetComponent(i)->Reset();
    }
    void TearDown() override
    {
        // The NPC goes before the base fixture is torn down, since it is registered in that
        // fixture's pool.
        m_pNpc.reset();
        EntityLayerTest::TearDown();
    }
    std::unique_ptr<CGameEntity_Character> m_pNpc;
    CExplodeTargetAggro* m_pAggro = nullptr;
    CGameComponent_Attack_Explode* m_pExplode = nullptr;
    int32_t m_nExplode = -1;
};
} // namespace

TEST_F(AttackExplodeTest, InReachTheNpcBlowsItselfUpWithItsOwnHit)
{
    CTestEntity* pPlayer = Active(3701, 0, 0);
    (void)pPlayer;
    m_pAggro->nTarget = 3701;
    m_pAggro->aAt[0] = 50.0f;
    // The payload is the component index itself, an int32_t, hence the size of 4.
    m_pNpc->SendGameplayMessage(e_MsgBrainSwitch, &m_nExplode, 4);
    ASSERT_EQ(m_pNpc->GetBrain()->GetActiveBehaviour(), m_nExplode);
    m_pExplode->GetGameplay()->Update();
    EXPECT_EQ(m_pExplode->GetState(), CGameComponent_Attack_Explode::e_ExplodeExploding);
    m_pAggro->aAt[0] = 5000.0f; // the target runs away: the NPC blows up all the same
    // Reach matters only for starting the explosion: at 5000, fifty times distAttack, the second
    // Update still completes it.
    m_pExplode->GetGameplay()->Update();
    EXPECT_EQ(m_pExplode->GetState(), CGameComponent_Attack_Explode::e_ExplodeDone);
    // The attack is already done before the life is looked at; the queued hit gets these steps to
    // take effect.
    Step(3);
    EXPECT_TRUE(m_pNpc->IsDead() || m_pNpc->GetLife() <= 0.0f) << "the self-hit of kind 15 killed it";
}

TEST_F(AttackExplodeTest, ACampBuildingTargetGoesToTheObstacleAttack)
{
    Active(3702, 0, 2010);
    auto* pObstacle = new CTestComponent(10, 0);
    const int32_t nObstacle = m_pNpc->AddComponent(pObstacle);
    m_pAggro->nTarget = 3702;
    m_pAggro->aAt[0] = 50.0f;
    m_pNpc->SendGameplayMessage(e_MsgBrainSwitch, &m_nExplode, 4);
    // The target stands at the same 50 that starts the explosion in the test above, so the kind of
    // target has to be decided before the reach leads to a blast.
    m_pExplode->GetGameplay()->Update();
    EXPECT_EQ(m_pNpc->GetBrain()->GetActiveBehaviour(), nObstacle);
    EXPECT_NE(m_pExplode->GetState(), CGameComponent_Attack_Explode::e_ExplodeExploding);
}

TEST_F(AttackExplodeTest, ATargetLostBeforeTheBlastSendsTheNpcIdleUnexploded)
{
    Active(3703, 0, 0);
    auto* pIdle = new CTestComponent(1, 0);
    const int32_t nIdle = m_pNpc->AddComponent(pIdle);
    m_pAggro->nTarget = 3703;
    m_pAggro->aAt[0] = 50.0f;
    m_pNpc->SendGameplayMessage(e_MsgBrainSwitch, &m_nExplode, 4);
    m_pExplode->GetGameplay()->Update();
    ASSERT_EQ(m_pExplode->GetState(), CGameComponent_Attack_Explode::e_ExplodeExploding);
    // The position stays at 50, still within reach, so only the lost target can explain the change
    // of behaviour.
    m_pAggro->nTarget = -1; // forgotten before the animation's end
    m_pExplode->GetGameplay()->Update();
    EXPECT_EQ(m_pNpc->GetBrain()->GetActiveBehaviour(), nIdle);
    EXPECT_NE(m_pExplode->GetState(), CGameComponent_Attack_Explode::e_ExplodeDone);
    // As many steps as the self-hit gets in the first test, so a hit sent by mistake would show in
    // the life below.
    Step(3);
    EXPECT_FALSE(m_pNpc->IsDead());
    EXPECT_GT(m_pNpc->GetLife(), 0.0f) << "no self-hit";
}
