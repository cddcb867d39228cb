// The death with a mover: the killing hit switches to the first death behaviour (and only a death once the
// life is gone), and the NPCs around are alerted towards a killing player, else towards the dead NPC's
// own target.
#include "game/npc/deaths/NpcDeaths.h"

#include "game/entities/entity/LifeComponent.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
class NpcDeathsTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
    }
    CGameEntity_Character* Character(int32_t nType, int32_t nId)
    {
        m_Characters.push_back(std::make_unique<CGameEntity_Character>());
        CGameEntity_Character* p = m_Characters.back().get();
        p->SetEntityType(nType);
        m_pPool->AddEntity(p);
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, nId, nType);
        EXPECT_EQ(m_pPool->GetOrCreateForNetworkId(nType, nId), p);
        return p;
    }
    void TearDown() override
    {
        m_Characters.clear();
        EntityLayerTest::TearDown();
    }
    std::vector<std::unique_ptr<CGameEntity_Character>> m_Characters;
};

SNpcParams DeathParams()
{
    SNpcParams p;
    p.SetInt("anim", 5);
    p.SetInt("animMover", -1);
    p.SetFloat("animSpeed", 1.0f);
    return p;
}
} // namespace

TEST_F(NpcDeathsTest, AKillerWhoLeftAlertsTowardsTheNpcsOwnTarget)
{
    Character(0, 600);   // a player
    Character(1000, 700); // another NPC
    struct
    {
        int32_t nAttacker, nOwnTarget, nExpected;
    } const kCases[] = {
        {600, 650, 600},  // the killing player
        {700, 650, 650},  // killed by an NPC: the NPC's own target
        {612, 650, 650},  // the killer has left the game
        {612, -1, -1},    // and no target: nobody
        {-1, 601, 601},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(DeathAlertTarget(c.nAttacker, c.nOwnTarget), c.nExpected) << c.nAttacker << ", " << c.nOwnTarget;
}

TEST_F(NpcDeathsTest, TheKillingHitSwitchesToTheFirstDeathBehaviour)
{
    CGameEntity_Character* pNpc = Character(1000, 800);
    pNpc->SetSimulatedHere(true);
    auto* pFirst = new CNpcComponent_DeadAnimMover(DeathParams());
    const int32_t nFirst = pNpc->AddComponent(pFirst);
    pNpc->AddComponent(new CNpcComponent_DeadAnimMover(DeathParams()));
    HitInfo hit;
    hit.m_nAttackerId = 600;
    hit.m_fDamage = 30.0f;
    pNpc->SendGameplayMessage(e_MsgLifeKilled, &hit, 8);
    EXPECT_EQ(pNpc->GetBrain()->GetActiveBehaviour(), -1) << "a short killed message is no hit";
    pNpc->SendGameplayMessage(e_MsgLifeKilled, &hit, int32_t(sizeof(hit)));
    EXPECT_EQ(pNpc->GetBrain()->GetActiveBehaviour(), nFirst);
    EXPECT_EQ(pFirst->GetKillingHit().m_nAttackerId, 600);
    EXPECT_EQ(pFirst->GetKillingHit().m_fDamage, 30.0f);
}
