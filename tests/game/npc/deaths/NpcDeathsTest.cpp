// The death with a mover: the killing hit switches to the first death behaviour (and only a death once the
// life is gone), and the NPCs around are alerted towards a killing player, else towards the dead NPC's
// own target. The ragdoll death plays its sound unless the head burst.
#include "game/npc/deaths/NpcDeaths.h"

#include "engine/media/sound/GameSoundPlayer.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/deaths/Dismemberment.h"
#include "game/npc/movement/MovementSteps.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

namespace
{
// What the ragdoll death asks of the mesh: the launch records (draw message 112).
class CLaunchRecorder : public CGameComponent
{
public:
    class CHalf : public CGC_DrawInterface
    {
    public:
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
        {
            if (nId == CNpcComponent_DeadPhysic::kDrawLaunchRagdoll && pPayload && nLength == int32_t(sizeof(SLaunchRecord)))
                launches.push_back(*static_cast<const SLaunchRecord*>(pPayload));
        }
        std::vector<SLaunchRecord> launches;
    };
    CLaunchRecorder() : CGameComponent(e_ComponentKind_Generic, nullptr, new CHalf) {}
    CHalf& Half() { return *static_cast<CHalf*>(GetDraw()); }
};

SNpcParams PhysicDeathParams(float fFrontTime, bool bBack)
{
    SNpcParams p;
    SNpcParams& front = p.List("front").emplace_back();
    front.SetInt("anim", 5);
    front.SetInt("animMover", -1);
    front.SetFloat("timeToStartPhysic", fFrontTime);
    if (bBack)
    {
        SNpcParams& back = p.List("back").emplace_back();
        back.SetInt("anim", 6);
        back.SetInt("animMover", -1);
        back.SetFloat("timeToStartPhysic", 0.3f);
    }
    return p;
}
} // namespace

// The ragdoll death: a push the way the NPC faces (or from its side) is a hit from behind; the ragdoll is
// launched after the chosen animation's delay, at once for a level physics object's kill (with that hit's
// own impulse) and for a side without animations.
TEST_F(NpcDeathsTest, TheRagdollDeathChoosesItsSideAndLaunchesAfterItsDelay)
{
    struct
    {
        const char* szCase;
        float aImpulse[3];
        uint8_t nHitKind;
        bool bBackList;
        bool bFront;
        int32_t nFramesToLaunch; // frames of 0.1 s
    } const kCases[] = {
        {"from the front", {-300.0f, 0.0f, 0.0f}, 2, true, true, 10},
        {"from behind", {300.0f, 0.0f, 0.0f}, 2, true, false, 3},
        {"from the side", {0.0f, 0.0f, 300.0f}, 2, true, false, 3},
        {"a physics object", {-40.0f, 90.0f, 5.0f}, 41, true, true, 0},
        {"no back deaths", {300.0f, 0.0f, 0.0f}, 2, false, false, 0},
    };
    SetGameFrameTime(0.1f);
    int32_t nId = 900;
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.szCase);
        CGameEntity_Character* pNpc = Character(1000, nId++);
        auto* pDeath = new CNpcComponent_DeadPhysic(PhysicDeathParams(1.0f, c.bBackList));
        pNpc->AddComponent(pDeath);
        auto* pRecorder = new CLaunchRecorder;
        pNpc->AddComponent(pRecorder);
        const float aFacing[3] = {1.0f, 0.0f, 0.0f};
        pNpc->SetDirection(aFacing);
        HitInfo hit;
        hit.m_nHitKind = c.nHitKind;
        std::copy(c.aImpulse, c.aImpulse + 3, hit.m_vImpulse);
        pDeath->GetGameplay()->HandleMessage(e_MsgLifeKilled, &hit, int32_t(sizeof(hit)), nullptr);
        pDeath->GetGameplay()->Enter();
        EXPECT_EQ((pDeath->GetBlock().nFlags & CNpcComponent_DeadPhysic::kFlagFront) != 0, c.bFront);
        if (c.nHitKind == 41)
        {
            EXPECT_EQ(pDeath->GetBlock().aImpulse[1], 90.0f) << "the hit's own impulse";
        }
        // Every peer's presentation plays it from the replicated block.
        std::memcpy(pDeath->GetDraw()->GetNetworkData(), pDeath->GetGameplay()->GetNetworkData(),
                    sizeof(CNpcComponent_DeadPhysic::SBlock));
        pDeath->GetDraw()->Enter();
        int32_t nFrames = 0;
        for (; nFrames < 30 && pRecorder->Half().launches.empty(); ++nFrames)
            pDeath->GetDraw()->Update();
        ASSERT_EQ(pRecorder->Half().launches.size(), 1u);
        EXPECT_NEAR(nFrames - 1, c.nFramesToLaunch, 1);
        const SLaunchRecord& launch = pRecorder->Half().launches[0];
        EXPECT_EQ(launch.aBase[0], pDeath->GetBlock().aImpulse[0]);
        if (c.nHitKind != 41)
        {
            EXPECT_GT(launch.aBase[0] * c.aImpulse[0] + launch.aBase[2] * c.aImpulse[2], 0.0f) << "along the push";
        }
        for (int i = 0; i < 20; ++i)
            pDeath->GetDraw()->Update();
        EXPECT_EQ(pRecorder->Half().launches.size(), 1u) << "launched once";
    }
}

namespace
{
// A component that says the head burst (draw message 56), as the head's explosion does once it played.
class CBurstHead : public CGameComponent
{
public:
    class CHalf : public CGC_DrawInterface
    {
    public:
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
        {
            if (nId == e_DrawHeadExploded && pPayload && nLength >= 1)
                *static_cast<uint8_t*>(pPayload) = 1;
        }
    };
    CBurstHead() : CGameComponent(e_ComponentKind_Generic, nullptr, new CHalf) {}
};

struct CSoundRecorder : CSilentGameSoundPlayer
{
    bool IsSoundOn() const override { return true; }
    GameSoundHandle StartGameSound(const SGameSoundStart& s) override
    {
        started.push_back(s);
        return GameSoundHandle(started.size());
    }
    std::vector<SGameSoundStart> started;
};
} // namespace

// The ragdoll death's sound: one of the description's range at the body on every peer's presentation, none
// without a range or when the head burst.
TEST_F(NpcDeathsTest, TheRagdollDeathPlaysOneSoundOfItsRangeUnlessTheHeadBurst)
{
    struct
    {
        const char* szCase;
        int32_t nStart, nEnd;
        bool bHeadBurst;
        bool bPlays;
    } const kCases[] = {
        {"a range", 40, 42, false, true},
        {"one sound", 7, 7, false, true},
        {"no end", 40, -1, false, false},
        {"no range", -1, -1, false, false},
        {"the head burst", 40, 42, true, false},
    };
    CSoundRecorder recorder;
    SetGameSoundPlayer(&recorder);
    int32_t nId = 950;
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.szCase);
        recorder.started.clear();
        CGameEntity_Character* pNpc = Character(1000, nId++);
        SNpcParams params = PhysicDeathParams(0.5f, true);
        params.SetInt("soundStart", c.nStart);
        params.SetInt("soundEnd", c.nEnd);
        auto* pDeath = new CNpcComponent_DeadPhysic(params);
        pNpc->AddComponent(pDeath);
        if (c.bHeadBurst)
            pNpc->AddComponent(new CBurstHead);
        const float aAt[3] = {120.0f, 10.0f, -300.0f};
        std::copy(aAt, aAt + 3, pNpc->GetPositionRef()); // where its presentation shows it
        pDeath->GetDraw()->Enter();
        ASSERT_EQ(recorder.started.size(), c.bPlays ? 1u : 0u);
        if (!c.bPlays)
            continue;
        const SGameSoundStart& s = recorder.started[0];
        EXPECT_GE(s.m_nResourceId, c.nStart);
        EXPECT_LE(s.m_nResourceId, c.nEnd);
        EXPECT_TRUE(s.m_bPositioned);
        EXPECT_FLOAT_EQ(s.m_vPosition[0], 120.0f);
        EXPECT_FLOAT_EQ(s.m_vPosition[2], -300.0f);
        EXPECT_FLOAT_EQ(s.m_fMinDistance, 600.0f);
        EXPECT_FLOAT_EQ(s.m_fAttenuation, 1.5f);
    }
    SetGameSoundPlayer(nullptr);
}
