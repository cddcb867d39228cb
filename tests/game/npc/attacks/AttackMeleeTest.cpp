// The melee attack: entered close enough it strikes at once, farther it chases; the hit sphere is tested
// once, in the frame that crosses the hit time; teammates are spared unless "hitOtherNpc", the attacker
// never; a full hit queue drops the hit; the cooldown answers message 41.
#include "game/npc/attacks/AttackMelee.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/anim/AnimStoreWriter.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/session/MainGameValues.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/perception/NpcAggroInterface.h"
#include "tests/engine/scene/mesh/MeshTestFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A body of the given capsule whose animation player holds the strike (animation 0, 1.1 s long).
class CMeleeTestBody : public CGameComponent_MeshInterface
{
public:
    // The player is borrowed from the fixture and shared by all the bodies of a test; the body
    // never deletes it.
    explicit CMeleeTestBody(CAnimPlayer* pPlayer) : CGameComponent_MeshInterface(nullptr), m_pPlayer(pPlayer) {}
    CMorvaInstance* GetInstance() const override { return nullptr; }
    CAnimPlayer* GetAnimPlayer() const override { return m_pPlayer; }
    // Every bone lookup fails on this body, and GetBoneMatrix fails too, so no test here depends
    // on a skeleton's pose.
    int32_t FindBoneIndex(const char*) const override { return -1; }
    bool GetBoneMatrix(int32_t, float*) const override { return false; }
    float GetRayCollide() const override { return 40.0f; }
    float GetHeightCollide() const override { return 180.0f; }
    bool HasRagdoll() const override { return false; }

private:
    CAnimPlayer* m_pPlayer;
};

// A perception that holds one target where the test puts it.
class CMeleeTargetAggro : public CGameComponent_AggroInterface
{
public:
    CMeleeTargetAggro() : CGameComponent_AggroInterface(nullptr, nullptr) {}
    int32_t GetTargetId() const override { return nTarget; }
    int32_t GetReplicatedTargetId() const override { return nTarget; }
    bool GetTargetPosition(float* p) const override
    {
        std::copy(aAt, aAt + 3, p);
        return nTarget >= 0;
    }
    // A negative id means no target. GetTargetPosition then returns false but still copies the old
    // position.
    int32_t nTarget = -1;
    float aAt[3] = {0, 0, 0};
};

SAnimStoreAnim MeleeStrikeTrack()
{
    SAnimStoreAnim a;
    a.m_aNodeNames = {"SK_Root"};
    a.m_fSampleRate = 10.0f;
    a.m_fLastInterval = 0.1f;
    // 12 keys at 10 per second span 11 intervals of 0.1 s, which gives the length of 1.1 s. All
    // keys are the identity, since only the timing matters to these tests.
    a.m_nKeyCount = 12;
    a.m_fLength = 1.1f;
    SAnimStoreTrack track;
    track.m_nFlags = e_AnimTrackPosition | e_AnimTrackRotation;
    for (int32_t k = 0; k < 12; ++k)
        track.m_aKeys.push_back(kBoneIdentity);
    a.m_aTracks.push_back(track);
    return a;
}

class AttackMeleeTest : public AssetTablesTest
{
protected:
    void SetUp() override
    {
        AssetTablesTest::SetUp();
        // Both times are global, so the old values are kept and restored in TearDown.
        m_fFrame = GetGameFrameTime();
        m_fClock = GetEngineClockTime();
        // One Update advances a strike by 0.4 s, so the hit times in the tests are chosen against
        // the marks 0.4, 0.8 and 1.2.
        SetGameFrameTime(0.4f);
        // The clock stands still unless a test moves it, so a cooldown of 2 s started here lasts
        // until 102 however many Updates run.
        SetEngineClockTime(100.0f);
        CCharacterMessage::ResetCharacterLists();
        ASSERT_TRUE(WriteAnimStoreFile(Path("Strike.anim").c_str(), {MeleeStrikeTrack()}));
        m_Player.Create(2, 2);
        // The file goes into slot 0, the number the tests pass as "anim".
        m_Player.AddAnimationFile(Path("Strike.anim").c_str(), 0);
        ASSERT_NEAR(m_Player.GetAnimLength(0), 1.1f, 1e-4f);
        // The queue is never handed to an attack; that it exists is enough for the strikes to find
        // it.
        m_pQueue = std::make_unique<CHitEventQueue>();
    }
    void TearDown() override
    {
        // The queue goes before the characters whose hits it was given.
        m_pQueue.reset();
        m_Characters.clear();
        CCharacterMessage::ResetCharacterLists();
        SetGameFrameTime(m_fFrame);
        SetEngineClockTime(m_fClock);
        AssetTablesTest::TearDown();
    }
    // A simulated character of that team standing there.
    CGameEntity_Character* Character(int32_t nId, int32_t nTeam, float x)
    {
        // Held through unique_ptr so that the returned pointer stays valid when the vector grows
        // for the next character.
        m_Characters.push_back(std::make_unique<CGameEntity_Character>());
        CGameEntity_Character* p = m_Characters.back().get();
        p->SetNetworkId(nId);
        p->SetSimulatedHere(true);
        p->AddComponent(new CMeleeTestBody(&m_Player));
        p->InstanceReset();
        p->SetTeam(nTeam);
        const float a[3] = {x, 0.0f, 0.0f};
        // The position is set both through SetPosition and in m_vPosition, so that code reading
        // either one finds the character at x.
        p->SetPosition(a, true);
        p->m_vPosition = SVec3(x, 0.0f, 0.0f);
        // Being listed is not enough to be found by a strike: the tests call List() once all
        // characters stand, and only then update the attack.
        p->AddToLivingList();
        return p;
    }
    // The attacker at the origin facing +x, its target at x, with the melee settings given.
    CGameComponent_Attack_Melee* Attacker(const SNpcParams& params, float fTargetX)
    {
        m_pNpc = Character(1, 2, 0.0f);
        auto* pAggro = new CMeleeTargetAggro;
        // The target is only an id and a position here. No character 2 has to exist for the attack
        // to choose between strike and chase, and the first test creates none.
        pAggro->nTarget = 2;
        pAggro->aAt[0] = fTargetX;
        m_pNpc->AddComponent(pAggro);
        auto* pMelee = new CGameComponent_Attack_Melee(params);
        m_nMelee = m_pNpc->AddComponent(pMelee);
        pMelee->Reset();
        // The facing decides where the hit sphere lies, so it has to point at the targets, which
        // stand on the +x side.
        const float f[3] = {1.0f, 0.0f, 0.0f};
        m_pNpc->SetDirection(f);
        return pMelee;
    }
    void Enter() { m_pNpc->GetBrain()->SwitchBehaviour(m_nMelee, false); }
    static SNpcParams Params(float fHitTime, bool bOtherNpc = false)
    {
        SNpcParams p;
        p.SetFloat("distAttack", 100.0f);
        p.SetInt("anim", 0);
        p.SetInt("animMover", -1);
        p.SetFloat("hitTime", fHitTime);
        // The sphere is centred 60 ahead with a radius of 40, so along x it covers 20 to 100 and
        // takes in the targets at 70 and 80. The attacker's own capsule of radius 40 at the origin
        // overlaps that span, so distance alone does not spare it.
        p.SetFloat("hitDistFront", 60.0f);
        p.SetFloat("hitRadius", 40.0f);
        p.SetFloat("damage", 10.0f);
        p.SetFloat("cooldownTime", 2.0f);
        p.SetInt("hitOtherNpc", bOtherNpc ? 1 : 0);
        return p;
    }
    void List()
    {
        // Makes the characters added so far visible to the strike's search, so it has to follow
        // the last Character() call and precede the Update that lands the hit.
        CCharacterMessage::SwapFrameLists();
    }

    CAnimPlayer m_Player;
    std::unique_ptr<CHitEventQueue> m_pQueue;
    std::vector<std::unique_ptr<CGameEntity_Character>> m_Characters;
    CGameEntity_Character* m_pNpc = nullptr;
    int32_t m_nMelee = -1;
    float m_fFrame = 0.0f, m_fClock = 0.0f;
};
} // namespace

TEST_F(AttackMeleeTest, CloseEnoughItStrikesAtOnceFartherItChases)
{
    struct
    {
        float fTarget;
        int32_t nState;
    } const kCases[] = {{120.0f, CGameComponent_Attack_Melee::e_StateStrike},  // dist attack + 20
                        {129.0f, CGameComponent_Attack_Melee::e_StateStrike},
                        {131.0f, CGameComponent_Attack_Melee::e_StateChase}};
    // The cases close in on the limit from both sides: 129 still strikes and 131 already chases,
    // although distAttack is 100.
    for (const auto& c : kCases)
    {
        m_Characters.clear();
        CGameComponent_Attack_Melee* pMelee = Attacker(Params(-1.0f), c.fTarget);
        Enter();
        EXPECT_EQ(pMelee->GetState(), c.nState) << c.fTarget;
    }
}

TEST_F(AttackMeleeTest, TheHitLandsOnceInTheFrameThatCrossesItsTime)
{
    CGameComponent_Attack_Melee* pMelee = Attacker(Params(0.5f), 80.0f);
    CGameEntity_Character* pTarget = Character(2, 0, 80.0f);
    List();
    Enter();
    ASSERT_EQ(pMelee->GetState(), CGameComponent_Attack_Melee::e_StateStrike);
    uint8_t bCan = 1;
    bool bContinue = true;
    // Asked before the first Update, so the cooldown has to start with the strike on entering, not
    // when the hit lands.
    pMelee->GetGameplay()->HandleMessage(e_MsgCanAttack, &bCan, 1, &bContinue);
    EXPECT_EQ(bCan, 0) << "within its cooldown";
    std::vector<int32_t> counts;
    // The strike stands at 0.4, 0.8 and 1.2 s after the three Updates. Only the second step passes
    // 0.5, so the count goes 0, 1, 1; testing for "time reached" instead of "time crossed" would
    // add another hit in the third.
    for (int i = 0; i < 3; ++i)
    {
        pMelee->GetGameplay()->Update();
        counts.push_back(m_pQueue->GetCount());
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{0, 1, 1})) << "0.4 s: not yet; 0.8 s: the hit; then never again";
    const HitInfo* pHit = m_pQueue->GetEntry(0);
    ASSERT_NE(pHit, nullptr);
    EXPECT_EQ(pHit->m_nHitKind, CGameComponent_Attack_Melee::kHitKind);
    EXPECT_EQ(pHit->m_nAttackerId, 1);
    EXPECT_FLOAT_EQ(pHit->m_fDamage, 10.0f) << "no database: the damage factor is 1";
    // The impulse points from the attacker along +x, where the target stands.
    EXPECT_FLOAT_EQ(pHit->m_vImpulse[0], 1.0f);
    EXPECT_FLOAT_EQ(pHit->m_fStoppingPower, 2.0f);
    EXPECT_EQ(pTarget->GetNetworkId(), 2);
    // 2.5 s after the strike began, past the cooldown of 2. The Updates above did not shorten it,
    // as it runs on the engine clock and not on the frame time.
    SetEngineClockTime(102.5f);
    // Raised again so that the refusal read earlier cannot be taken for the new answer.
    bCan = 1;
    pMelee->GetGameplay()->HandleMessage(e_MsgCanAttack, &bCan, 1, &bContinue);
    EXPECT_EQ(bCan, 1) << "the cooldown is over";
}

TEST_F(AttackMeleeTest, TeammatesAreSparedUnlessAskedAndTheAttackerNever)
{
    for (bool bOther : {false, true})
    {
        // Each pass starts from a new queue and new lists; otherwise the hits and characters of
        // the first pass would add to the second count.
        m_Characters.clear();
        m_pQueue = std::make_unique<CHitEventQueue>();
        CCharacterMessage::ResetCharacterLists();
        // A hit time of 0.1 is crossed by the first frame of 0.4 s, so a single Update is enough
        // to land the hit.
        Attacker(Params(0.1f, bOther), 80.0f);
        Character(2, 0, 80.0f);  // an enemy in the sphere
        Character(3, 2, 70.0f);  // a teammate in it
        List();
        Enter();
        m_pNpc->GetComponent(m_nMelee)->GetGameplay()->Update();
        // The enemy alone gives 1, enemy and teammate give 2. A count of 3 would mean that the
        // attacker had struck itself.
        EXPECT_EQ(m_pQueue->GetCount(), bOther ? 2 : 1) << "hitOtherNpc " << bOther;
    }
}

TEST_F(AttackMeleeTest, ADeadPlayerTakesNoStrikeAndALivingOneDoes)
{
    // Player bodies whose death the test sets (a player is dead in its dead action state).
    class CTestPlayerBody final : public CGameEntity_Character
    {
    public:
        bool IsDead() override { return bDead; }
        bool bDead = false;
    };
    for (bool bDead : {false, true})
    {
        m_Characters.clear();
        m_pQueue = std::make_unique<CHitEventQueue>();
        CCharacterMessage::ResetCharacterLists();
        CGameComponent_Attack_Melee* pMelee = Attacker(Params(0.1f), 80.0f);
        // Built by hand because Character() creates plain characters, whose IsDead the test cannot
        // set. The steps otherwise follow the same order.
        m_Characters.push_back(std::make_unique<CTestPlayerBody>());
        auto* pPlayer = static_cast<CTestPlayerBody*>(m_Characters.back().get());
        pPlayer->bDead = bDead;
        pPlayer->SetEntityType(kEntityTypePlayer);
        pPlayer->SetNetworkId(2);
        pPlayer->SetSimulatedHere(true);
        pPlayer->AddComponent(new CMeleeTestBody(&m_Player));
        pPlayer->InstanceReset();
        pPlayer->SetTeam(0);
        const float a[3] = {80.0f, 0.0f, 0.0f};
        pPlayer->SetPosition(a, true);
        pPlayer->m_vPosition = SVec3(80.0f, 0.0f, 0.0f);
        // The dead player is put on the living list as well and stands inside the sphere, so the
        // strike itself has to ask IsDead; being listed proves nothing.
        pPlayer->AddToLivingList();
        List();
        Enter();
        pMelee->GetGameplay()->Update();
        EXPECT_EQ(m_pQueue->GetCount(), bDead ? 0 : 1) << (bDead ? "a dead player's body" : "a living player");
    }
}

TEST_F(AttackMeleeTest, AFullHitQueueDropsTheHit)
{
    CGameComponent_Attack_Melee* pMelee = Attacker(Params(0.1f), 80.0f);
    CGameEntity_Character* pTarget = Character(2, 0, 80.0f);
    List();
    // Each Push must succeed until the capacity is reached, so the strike below meets a queue
    // without a single free entry.
    for (int32_t i = 0; i < kHitQueueCapacity; ++i)
        ASSERT_NE(m_pQueue->Push(m_pNpc, pTarget), nullptr);
    Enter();
    pMelee->GetGameplay()->Update();
    EXPECT_EQ(m_pQueue->GetCount(), kHitQueueCapacity);
    // At 0.4 s the animation of 1.1 s is still running, so the dropped hit must not have ended the
    // strike.
    EXPECT_EQ(pMelee->GetState(), CGameComponent_Attack_Melee::e_StateStrike) << "the strike goes on";
}

// The walking attack keeps after its target and blends its attack row in while the target is near: the
// walk stops within dist stop walk and starts again beyond it + 10, the attack starts within dist attack
// and stops beyond it + 20; the presentation half fades the row in and out over 0.25 s.
TEST_F(AttackMeleeTest, TheWalkingAttackWalksUpAndBlendsItsUpperBodyAttackInWhileNear)
{
    // Assembled without Attacker(), which would add the plain melee attack to the NPC.
    m_pNpc = Character(1, 2, 0.0f);
    Character(2, 0, 300.0f);
    auto* pAggro = new CMeleeTargetAggro;
    pAggro->nTarget = 2;
    m_pNpc->AddComponent(pAggro);
    SNpcParams params;
    params.SetInt("anim", 0);
    params.SetFloat("distAttack", 100.0f);
    params.SetFloat("distStopWalk", 150.0f);
    params.SetText("startHierachyBoneName", "SK_Spine");
    auto* pWalking = new CGameComponent_Attack_MeleeWalking(params);
    const int32_t nIndex = m_pNpc->AddComponent(pWalking);
    pWalking->Reset();
    EXPECT_STREQ(pWalking->GetDesc().szStartBone, "SK_Spine");
    m_pNpc->GetBrain()->SwitchBehaviour(nIndex, false);
    constexpr uint8_t W = CGameComponent_Attack_MeleeWalking::kWalkingBit;
    constexpr uint8_t A = CGameComponent_Attack_MeleeWalking::kAttackingBit;
    // The target's distance, frame after frame, and the flags that follow.
    const struct
    {
        float fTarget;
        uint8_t nFlags;
    } kSteps[] = {{300.0f, W}, {155.0f, W}, {140.0f, 0}, {155.0f, 0},   {161.0f, W},
                  {99.0f, A},  {110.0f, A}, {119.0f, A}, {121.0f, 0},   {90.0f, A}, {400.0f, W}};
    // The order of the steps matters, as the same distance gives different flags. 155 keeps a walk
    // going (the stop is at 150) but does not restart one (that takes more than 160). 110 and 119
    // keep an attack begun at 99, while 121 ends it and, being below 160, starts no walk. At 90
    // the attack begins again, and 400 ends it and sets the NPC walking at once.
    for (const auto& step : kSteps)
    {
        pAggro->aAt[0] = step.fTarget;
        pWalking->GetGameplay()->Update();
        EXPECT_EQ(pWalking->GetFlags(), step.nFlags) << step.fTarget;
    }
    // Presentation: the attack row fades in over 0.25 s, then out.
    SetGameFrameTime(0.05f);
    // The flags byte is passed in as the received state, so the presentation half is driven
    // without the gameplay half and whatever flags its last step left.
    auto drawFrame = [&](uint8_t nFlags) {
        pWalking->GetDraw()->ReadState(&nFlags, int32_t(sizeof(nFlags)));
        pWalking->GetDraw()->Update();
    };
    // One frame adds 0.05 / 0.25 = 0.2. Four more reach 1, the sixth must be held there, and five
    // frames without the attack bit bring it back to 0.
    drawFrame(W | A);
    EXPECT_NEAR(pWalking->GetAttackWeight(), 0.2f, 1e-5f);
    EXPECT_NEAR(m_Player.GetCurrentWeight(CGameComponent_Attack_MeleeWalking::kAttackRow), 0.2f, 1e-5f);
    for (int i = 0; i < 4; ++i)
        drawFrame(W | A);
    EXPECT_NEAR(pWalking->GetAttackWeight(), 1.0f, 1e-5f);
    drawFrame(W | A);
    EXPECT_NEAR(pWalking->GetAttackWeight(), 1.0f, 1e-5f) << "never beyond 1";
    for (int i = 0; i < 5; ++i)
        drawFrame(W);
    EXPECT_NEAR(pWalking->GetAttackWeight(), 0.0f, 1e-5f);
    EXPECT_NEAR(m_Player.GetCurrentWeight(CGameComponent_Attack_MeleeWalking::kAttackRow), 0.0f, 1e-5f)
        << "the row stopped";
}

// A start bone name longer than 63 characters is left empty (the attack then plays on the whole body).
TEST_F(AttackMeleeTest, AWalkingAttacksOverlongBoneNameIsLeftEmpty)
{
    SNpcParams params;
    // A name of 64 is dropped whole rather than cut to 63, since a shortened name could not match
    // the bone that was meant. 63 is the longest that is kept, as the second half checks.
    params.SetText("startHierachyBoneName", std::string(64, 'b').c_str());
    EXPECT_STREQ(SMeleeWalkingDesc::FromParams(params).szStartBone, "");
    params.SetText("startHierachyBoneName", std::string(63, 'b').c_str());
    EXPECT_EQ(std::strlen(SMeleeWalkingDesc::FromParams(params).szStartBone), 63u);
}
