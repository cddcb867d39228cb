// The stopping-power reaction: a hit as strong as the NPC's stopping power only flinches its upper body
// (event 272, played by the presentation), a medium hit on a standing NPC stops it, a zero-damage hit with
// stopping power still reacts but without blood, and a hit penetrating less than the minimum does no damage.
// A hit from an existing attacker alerts the NPC's living teammates within 400 units (event 273 at their
// owners) toward that attacker.
#include "game/npc/reactions/HitStoppingPower.h"

#include "game/entities/hits/HitInfo.h"

#include "game/fx/pools/FxParticles.h"
#include "game/fx/trails/FxSparkBursts.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/npc/behaviours/NpcIdle.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/perception/NpcPerception.h"
#include "net/object/ScriptedPeer.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
SNpcParams StoppingParams()
{
    SNpcParams p;
    p.SetFloat("minPenetrationPower", 2.0f);
    p.SetFloat("penetrationPower", 1.5f);
    p.SetFloat("stoppingPower", 10.0f);
    p.SetText("upperBodyBoneName", "Spine");
    p.List("UpperBodyAnimFront").emplace_back().SetInt("anim", 7);
    p.List("UpperBodyAnimBack").emplace_back().SetInt("anim", 8);
    for (const char* pList : {"SlowAnimRun", "SlowAnimWalk", "StoppingAnimFront", "StoppingAnimBack"})
    {
        SNpcParams& e = p.List(pList).emplace_back();
        e.SetInt("anim", 4);
        e.SetInt("animMover", -1);
        e.SetFloat("animSpeed", 1.0f);
    }
    return p;
}

class HitStoppingPowerTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        SetGameFrameTime(0.1f);
        m_pNpc = std::make_unique<CGameEntity_Character>();
        m_pNpc->SetEntityType(1000);
        m_nIdle = m_pNpc->AddComponent(new CGameComponent_Static(SNpcParams{}));
        m_pReaction = new CNpcComponent_HitStoppingPower(StoppingParams());
        m_nReaction = m_pNpc->AddComponent(m_pReaction);
        m_pPool->AddEntity(m_pNpc.get());
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, 640, 1000);
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(1000, 640), m_pNpc.get());
        Step(2);
        m_pKeptFx = CFxParticles::GetCurrent();
        CFxParticles::SetCurrent(CFxParticles::GetStatic());
        CFxParticles::GetStatic()->Clear();
    }
    void TearDown() override
    {
        CFxParticles::GetStatic()->Clear();
        CFxParticles::SetCurrent(m_pKeptFx);
        m_pManager.reset();
        m_pNpc.reset();
        EntityLayerTest::TearDown();
    }
    void Hit(float fDamage, float fStoppingPower)
    {
        HitInfo hit;
        hit.m_fDamage = fDamage;
        hit.m_fStoppingPower = fStoppingPower;
        hit.m_vImpulse[0] = -100.0f; // from the front of an NPC facing +x
        hit.m_nHitKind = 2;
        m_pNpc->SendGameplayMessage(e_MsgLifeDamaged, &hit, int32_t(sizeof(hit)));
    }
    std::unique_ptr<CGameEntity_Character> m_pNpc;
    // The blood bursts' streaks in the effect pool.
    static int32_t BloodStreaks()
    {
        CFxParticles* pPool = CFxParticles::GetStatic();
        int32_t n = 0;
        for (int32_t i = 0; i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
            n += pPool->GetParticle(i)->m_pfnUpdate == &FlashStreakUpdate ? 1 : 0;
        return n;
    }
    CFxParticles* m_pKeptFx = nullptr;
    CNpcComponent_HitStoppingPower* m_pReaction = nullptr;
    int32_t m_nIdle = -1;
    int32_t m_nReaction = -1;
};
} // namespace

TEST_F(HitStoppingPowerTest, EqualPowerFlinchesAndAMediumHitOnAStandingNpcStopsIt)
{
    Hit(5.0f, 10.0f);
    EXPECT_EQ(m_pReaction->GetLastClass(), 0);
    EXPECT_EQ(m_pNpc->GetBrain()->GetActiveBehaviour(), m_nIdle) << "a flinch leaves the behaviour alone";
    Step(3);
    EXPECT_EQ(m_pReaction->GetFlinchesPlayed(), 1) << "event 272 reached the presentation";
    EXPECT_EQ(BloodStreaks(), kFlashStreaks) << "the flinch spills a blood burst";

    Hit(5.0f, 25.0f); // over the NPC's power, under three times: slowed, but it stands
    EXPECT_EQ(m_pReaction->GetLastClass(), 2);
    EXPECT_EQ(m_pNpc->GetBrain()->GetActiveBehaviour(), m_nReaction);
    EXPECT_EQ(m_pReaction->GetBlock().nKind, SHitStoppingPowerDesc::e_StopFront);
    EXPECT_EQ(m_pReaction->GetBlock().bBlood, 1);
}

TEST_F(HitStoppingPowerTest, AZeroDamageHitWithStoppingPowerReactsWithoutBlood)
{
    Hit(0.0f, 10.0f);
    Step(3);
    EXPECT_EQ(m_pReaction->GetFlinchesPlayed(), 1);
    EXPECT_EQ(BloodStreaks(), 0) << "a flinch without damage spills no blood";
    Hit(0.0f, 40.0f);
    EXPECT_EQ(m_pReaction->GetLastClass(), 2);
    EXPECT_EQ(m_pReaction->GetBlock().bBlood, 0);
    Hit(0.0f, 0.0f);
    EXPECT_EQ(m_pReaction->GetLastClass(), -1) << "no damage and no power: no reaction";

    HitInfo hit;
    hit.m_fDamage = 30.0f;
    hit.m_fPenetration = 1.0f;
    m_pNpc->SendGameplayMessage(19, &hit, int32_t(sizeof(hit)));
    EXPECT_EQ(hit.m_fDamage, 0.0f) << "under the minimum penetration";
    hit.m_fDamage = 30.0f;
    hit.m_fPenetration = 2.0f;
    m_pNpc->SendGameplayMessage(19, &hit, int32_t(sizeof(hit)));
    EXPECT_EQ(hit.m_fDamage, 30.0f);
    float fPenetration = 0.0f;
    m_pNpc->SendGameplayMessage(29, &fPenetration, 4);
    EXPECT_EQ(fPenetration, 1.5f);
}

TEST_F(HitStoppingPowerTest, AHitAlertsTheTeammatesNearbyTowardTheAttacker)
{
    // The NPC stands at the origin in team 2; the characters around it belong to the other peer.
    constexpr uint8_t kOtherPeer = 2;
    constexpr int32_t kAttackerId = 700;
    Network::CScriptedPeer peer(kOtherPeer);
    m_pNpc->SetTeam(2);
    const float aOrigin[3] = {0.0f, 0.0f, 0.0f};
    m_pNpc->SetPosition(aOrigin, true);
    CTestEntity* pAttacker = Active(kAttackerId, 0, 0);
    ASSERT_NE(pAttacker, nullptr);
    struct
    {
        int32_t nId;
        int32_t nTeam;
        float x, z;
        bool bAlerted;
    } const kAround[] = {{801, 2, 300.0f, 0.0f, true},      // a teammate within 400
                         {802, 2, 450.0f, 0.0f, false},     // a teammate too far
                         {803, 1, 100.0f, 0.0f, false},     // near, but of another team
                         {804, 2, -250.0f, -300.0f, true},  // within 400 on the far side of both axes
                         {805, 2, -290.0f, 290.0f, false},  // 410 away across the diagonal
                         {806, 2, 0.0f, 1500.0f, false}};   // far along the other axis
    std::vector<std::unique_ptr<CGameEntity_Character>> around;
    for (const auto& c : kAround)
    {
        around.push_back(std::make_unique<CGameEntity_Character>());
        CGameEntity_Character* p = around.back().get();
        p->SetEntityType(1001);
        p->SetNetworkId(c.nId);
        p->SetTeam(c.nTeam);
        const float a[3] = {c.x, 0.0f, c.z};
        p->SetPosition(a, true);
        m_pDispatcher->RegisterOwner(kOtherPeer, c.nId, 1001);
    }
    for (auto& p : around)
    {
        p->EntityUpdate(); // alive: no life component, full life
        p->AddToLivingList();
    }
    m_pNpc->AddToLivingList();
    CCharacterMessage::SwapFrameLists();
    peer.Receive();

    HitInfo hit;
    hit.m_nAttackerId = kAttackerId;
    hit.m_fDamage = 5.0f;
    hit.m_fStoppingPower = 10.0f;
    hit.m_nHitKind = 2;
    const auto HitAndListAlerted = [&] {
        m_pNpc->SendGameplayMessage(e_MsgLifeDamaged, &hit, int32_t(sizeof(hit)));
        Step();
        std::vector<int32_t> alerted;
        for (const SReceivedEntityEvent& e : ReliableEntityEvents(peer.Receive()))
        {
            if (e.nEvent != kNpcEventAggro)
                continue;
            SAggroEvent aggro;
            EXPECT_TRUE(aggro.Read(e.payload.data(), int32_t(e.payload.size())));
            EXPECT_EQ(aggro.nEntityId, kAttackerId) << "the teammates turn on the attacker";
            alerted.push_back(e.nTarget);
        }
        return alerted;
    };
    const std::vector<int32_t> alerted = HitAndListAlerted();
    for (const auto& c : kAround)
        EXPECT_EQ(std::count(alerted.begin(), alerted.end(), c.nId), c.bAlerted ? 1 : 0) << c.nId;
    // Within the same frame the too-far teammate walks up to 350 units and the near one walks off to 700:
    // a second hit alerts where they stand now.
    const float aCloser[3] = {350.0f, 0.0f, 0.0f}, aFurther[3] = {700.0f, 0.0f, 0.0f};
    around[1]->SetPosition(aCloser, true);
    around[0]->SetPosition(aFurther, true);
    around[1]->EntityUpdate();
    around[0]->EntityUpdate();
    const std::vector<int32_t> again = HitAndListAlerted();
    EXPECT_EQ(std::count(again.begin(), again.end(), 802), 1);
    EXPECT_EQ(std::count(again.begin(), again.end(), 801), 0);
    EXPECT_EQ(std::count(again.begin(), again.end(), 804), 1);
    CCharacterMessage::ResetCharacterLists();
}
