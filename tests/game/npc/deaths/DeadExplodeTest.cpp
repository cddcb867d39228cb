// The death explosion: its linear fall-off between the two radii, the hits it queues on the characters
// around (NPC damage for NPCs, player damage for the others), the kill's road through events 117 and 118,
// and the ragdoll's freeze five seconds after the burst.
#include "game/npc/deaths/DeadExplode.h"

#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitQueue.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Description of the explosion under test. With bNpcDamage set, NPCs take 10 and players 40, so a
// queued hit's damage tells which of the two values was used; without it both are 40.
SNpcParams ExplodeParams(float fInner, float fOuter, bool bNpcDamage)
{
    SNpcParams p;
    p.SetFloat("PhysicPartsStartSpeed", 300.0f);
    p.SetFloat("hitDamage", 40.0f);
    p.SetFloat("hitNpcDamage", bNpcDamage ? 10.0f : 40.0f);
    p.SetFloat("hitRadiusDamageMax", fInner);
    p.SetFloat("hitRadiusDamage0", fOuter);
    p.SetFloat("hitStoppingPower", 200.0f);
    p.SetFloat("soundGameplayRadius", 0.0f);
    p.SetInt("soundExplosionNb", 0);
    return p;
}

class DeadExplodeTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        CCharacterMessage::ResetCharacterLists();
    }
    void TearDown() override
    {
        CCharacterMessage::ResetCharacterLists();
        // The characters were added to the base fixture's pool, so they are destroyed before its
        // TearDown runs.
        m_Characters.clear();
        EntityLayerTest::TearDown();
    }
    // Makes a character at x on the x axis and binds it to network id nId. The type is set before
    // the pool and the dispatcher see it. m_Characters owns the object; the returned pointer
    // survives later calls, because a growing vector moves the unique_ptrs and not the characters.
    CGameEntity_Character* Character(int32_t nType, int32_t nId, float x)
    {
        m_Characters.push_back(std::make_unique<CGameEntity_Character>());
        CGameEntity_Character* p = m_Characters.back().get();
        p->SetEntityType(nType);
        m_pPool->AddEntity(p);
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, nId, nType);
        // The lookup has to return the entity just added and not a new one, else hits naming nId
        // would belong to another object.
        EXPECT_EQ(m_pPool->GetOrCreateForNetworkId(nType, nId), p);
        p->SetSimulatedHere(true);
        const float a[3] = {x, 0.0f, 0.0f};
        p->SetPosition(a, true);
        return p;
    }
    // Call it after the last Character() of a test: it lists the characters that exist at that
    // moment, in creation order.
    void ListAll()
    {
        for (auto& p : m_Characters)
            p->AddToLivingList();
        CCharacterMessage::SwapFrameLists();
    }
    std::vector<std::unique_ptr<CGameEntity_Character>> m_Characters;
};
} // namespace

TEST(DeadExplodeFallOff, FullAtTheInnerRadiusHalfMidwayNoneAtTheOuter)
{
    SDeadExplodeDesc d;
    d.fInnerRadius = 100.0f;
    d.fOuterRadius = 300.0f;
    struct
    {
        // Between the radii the strength is (outer - distance) / (outer - inner): at 200 that is
        // (300 - 200) / (300 - 100) = 0.5, at 299 it is 1 / 200 = 0.005. The inner radius still
        // counts as full strength, while the outer radius itself is already out of reach. An
        // expected -1 stands for a negative result.
        float fInner, fOuter, fDistance, fExpected;
    } const kCases[] = {
        {100.0f, 300.0f, 0.0f, 1.0f},    {100.0f, 300.0f, 100.0f, 1.0f}, {100.0f, 300.0f, 200.0f, 0.5f},
        {100.0f, 300.0f, 299.0f, 0.005f}, {100.0f, 300.0f, 300.0f, -1.0f},
        // an outer radius not above the inner one: full strength within the inner radius only
        {200.0f, 150.0f, 180.0f, 1.0f},  {200.0f, 150.0f, 200.0f, -1.0f}, {200.0f, 200.0f, 10.0f, 1.0f},
    };
    for (const auto& c : kCases)
    {
        d.fInnerRadius = c.fInner;
        d.fOuterRadius = c.fOuter;
        const float f = CNpcComponent_DeadExplode::FallOff(d, c.fDistance);
        // Out of reach is told by the sign alone, so the exact negative value is not compared.
        if (c.fExpected < 0.0f)
            EXPECT_LT(f, 0.0f) << c.fInner << " " << c.fOuter << " " << c.fDistance;
        else
            EXPECT_NEAR(f, c.fExpected, 1e-4f) << c.fInner << " " << c.fOuter << " " << c.fDistance;
    }
}

TEST_F(DeadExplodeTest, TheBlastQueuesFallingHitsOnNpcsAndPlayersAround)
{
    // The queue is not handed to the explosion, yet the hits arrive in it, so it has to exist
    // before the blast.
    CHitEventQueue queue;
    CGameEntity_Character* pBomber = Character(1000, 900, 0.0f);
    auto* pExplode = new CNpcComponent_DeadExplode(ExplodeParams(100.0f, 300.0f, true));
    pBomber->AddComponent(pExplode);
    Character(1001, 901, 200.0f);  // an NPC halfway
    Character(0, 902, 100.0f);     // a player at the inner radius: full player damage
    Character(1001, 903, 300.0f);  // at the outer radius: nothing
    Step(); // the shown positions follow
    ListAll();
    pExplode->ApplyExplosionDamage();
    ASSERT_EQ(queue.GetCount(), 3) << "the bomber itself, the NPC halfway and the player";
    struct
    {
        // In the order of creation: the bomber at distance 0 takes the full NPC damage of 10, the
        // NPC at 200 half of it (5, with stopping power 100), the player at 100 the full 40.
        float fDamage, fStopping;
    } const kExpected[] = {{10.0f, 200.0f}, {5.0f, 100.0f}, {40.0f, 200.0f}};
    for (int32_t i = 0; i < 3; ++i)
    {
        const HitInfo* pHit = queue.GetEntry(i);
        EXPECT_EQ(pHit->m_nHitKind, e_HitKind_Explosion);
        EXPECT_EQ(pHit->m_nAttackerId, 900);
        EXPECT_FLOAT_EQ(pHit->m_fDamage, kExpected[i].fDamage) << i;
        EXPECT_FLOAT_EQ(pHit->m_fStoppingPower, kExpected[i].fStopping) << i;
        // Penetration does not fall off with distance: the NPC halfway gets the same 1000 as the
        // others.
        EXPECT_FLOAT_EQ(pHit->m_fPenetration, 1000.0f);
    }
    EXPECT_FLOAT_EQ(queue.GetEntry(1)->m_vImpulse[0], 200.0f) << "from the centre to the target, not normalised";
}

TEST_F(DeadExplodeTest, AKillSwitchesToTheExplosionThroughItsOwnEventsAndFreezesLater)
{
    CHitEventQueue queue;
    CGameEntity_Character* pBomber = Character(1000, 910, 0.0f);
    auto* pExplode = new CNpcComponent_DeadExplode(ExplodeParams(100.0f, 300.0f, false));
    // The index returned here is what the brain reports as its active behaviour once the switch
    // has happened.
    const int32_t nExplode = pBomber->AddComponent(pExplode);
    Character(0, 911, 150.0f);
    ListAll();
    HitInfo hit;
    hit.m_nAttackerId = 911;
    hit.m_fDamage = 99.0f;
    pBomber->SendGameplayMessage(e_MsgLifeKilled, &hit, int32_t(sizeof(hit)));
    EXPECT_EQ(pBomber->GetBrain()->GetActiveBehaviour(), -1) << "the switch waits for event 117";
    Step(30);
    EXPECT_EQ(pBomber->GetBrain()->GetActiveBehaviour(), nExplode);
    EXPECT_EQ(pExplode->GetKillingHit().m_nAttackerId, 911);
    // One hit per character after 30 steps also shows that the blast goes off once, not at each
    // update.
    EXPECT_EQ(queue.GetCount(), 2) << "event 118 hit the bomber and the player";

    // Ten updates of 0.5 s make 5.0 s and leave the freeze pending; the eleventh makes 5.5 s and
    // ends the wait. The delay must be exceeded, not just reached.
    SetGameFrameTime(0.5f);
    pExplode->GetDraw()->Enter();
    for (int i = 0; i < 10; ++i)
        pExplode->GetDraw()->Update();
    EXPECT_TRUE(pExplode->IsFreezePending()) << "5.0 s exactly: not yet";
    pExplode->GetDraw()->Update();
    EXPECT_FALSE(pExplode->IsFreezePending());
}
