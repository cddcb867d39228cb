// The NPC brain: the idle behaviour drawn at reset, the switch with its life check and refusals, the
// counter's wrap and the presentation halves that follow the replicated block (A-B-A shows as Leave A,
// Enter A), the finish-move warning and the despawn test.
#include "game/npc/brain/NpcBrain.h"

#include "engine/foundation/math/Random.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/npc/perception/NpcAggroInterface.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// What reached a behaviour's half, in order: "E" enter, "L" leave, "U" update.
template <class Base> class CRecordingHalf : public Base
{
public:
    // The three letters build a trace whose order matters: "EL" is a behaviour that was entered
    // and then left.
    void Enter() override { trace += 'E'; }
    void Leave() override { trace += 'L'; }
    void Update() override { trace += 'U'; }
    // Each message id is noted first, whatever its length. The payload is copied only when the
    // length fits, so a test can tell a message that was heard from one whose content was usable.
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        messages.push_back(nId);
        if (nId == e_MsgLifeDamaged && nLength == int32_t(sizeof(HitInfo)))
            hit = *static_cast<HitInfo*>(pPayload);
        if (nId == e_MsgBrainIdleWait && nLength == 4)
            std::memcpy(&fWait, pPayload, 4);
        // The target id takes the first four of the five bytes; the last byte is not kept.
        if (nId == e_MsgBrainMoveToEntity && nLength == 5)
            std::memcpy(&nMoveTarget, pPayload, 4);
    }
    std::string trace;
    std::vector<int32_t> messages;
    HitInfo hit;
    // -1 shows that no wait has arrived, as the tests send a positive one.
    float fWait = -1.0f;
    int32_t nMoveTarget = -1;
};
using CRecordingGameplay = CRecordingHalf<CGC_GameplayInterface>;
using CRecordingDraw = CRecordingHalf<CGC_DrawInterface>;

// A behaviour with a recorder in both halves, so a test can check the gameplay side and the
// presentation side apart. The kind given decides how the brain treats it: 1 is drawn as idle at a
// reset, 5 may be entered by a dead NPC.
class CBehaviour : public CGameComponent
{
public:
    explicit CBehaviour(int32_t nKind) : CGameComponent(nKind, new CRecordingGameplay, new CRecordingDraw) {}
    CRecordingGameplay* G() const { return static_cast<CRecordingGameplay*>(GetGameplay()); }
    CRecordingDraw* D() const { return static_cast<CRecordingDraw*>(GetDraw()); }
};

// Answers the life (message 24), the group id (70) and the position (10).
class CAnswers : public CGC_GameplayInterface
{
public:
    // Answers by writing into the sender's payload. The life query carries eight bytes, of which
    // only the first four, the current life, are filled in.
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId == e_MsgLifeGet && nLength == 8)
            std::memcpy(pPayload, &fLife, 4);
        else if (nId == e_MsgBrainGroupId && nLength == 4)
            std::memcpy(pPayload, &nGroup, 4);
        else if (nId == 10 && nLength == 12)
            std::memcpy(pPayload, aPosition, 12);
    }
    // The NPC is alive by default; tests set 0 to make it dead.
    float fLife = 100.0f;
    int32_t nGroup = -1;
    float aPosition[3] = {0, 0, 0};
};

// An aggro component whose target is set by the test. It never gives a target position, so code
// that needs one must find it another way.
class CTargetAggro : public CGameComponent_AggroInterface
{
public:
    CTargetAggro() : CGameComponent_AggroInterface(nullptr, nullptr) {}
    int32_t GetTargetId() const override { return nTarget; }
    int32_t GetReplicatedTargetId() const override { return nTarget; }
    bool GetTargetPosition(float*) const override { return false; }
    int32_t nTarget = -1;
};

// One pooled NPC with a brain and the component that answers its queries. Tests add behaviours
// afterwards, and the order of adding sets their indices.
class NpcBrainTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        m_pEntity = Pooled(1000);
        m_pBrain = new CGameComponent_IA_Manager;
        m_pEntity->AddComponent(m_pBrain);
        m_pAnswers = new CAnswers;
        m_pEntity->AddComponent(new CGameComponent(43, m_pAnswers, nullptr));
    }
    CBehaviour* Add(int32_t nKind)
    {
        auto* p = new CBehaviour(nKind);
        m_pEntity->AddComponent(p);
        return p;
    }
    // Switches and block contents use this index, not the pointer.
    int32_t Index(const CGameComponent* p) const { return m_pEntity->FindComponent(p); }
    // The replication: the gameplay block copied into the presentation block, then the draw update's 140.
    void Replicate()
    {
        // The block passes through the same network data that a remote copy would receive, so the
        // presentation knows only what is replicated.
        m_pBrain->GetDraw()->ReadState(m_pBrain->GetGameplay()->GetNetworkData(), m_pBrain->GetGameplay()->GetNetworkDataLength());
        // This message makes the presentation compare the block with what it last applied; without
        // it the copied state would have no visible effect.
        m_pEntity->SendDrawMessage(e_ComponentMessage_DrawUpdated, nullptr, 0);
    }
    CTestEntity* m_pEntity = nullptr;
    CGameComponent_IA_Manager* m_pBrain = nullptr;
    CAnswers* m_pAnswers = nullptr;
};
} // namespace

TEST_F(NpcBrainTest, TheResetEntersOneOfThreeIdleBehavioursEvenly)
{
    // The kind-3 component stays on the entity although its pointer is replaced on the next line.
    // The idle behaviours are therefore not neighbours, and a draw that ignored the kind would hit
    // it.
    CBehaviour* apIdle[3] = {Add(1), Add(3), Add(1)};
    apIdle[1] = Add(1);
    // Listed in the order in which the components were added: first, third, fourth.
    const int32_t anIdle[3] = {Index(apIdle[0]), Index(apIdle[2]), Index(apIdle[1])};
    // A fixed seed keeps the counts the same from run to run, so the statistical limit below
    // cannot fail by chance now and then.
    RandomSeed(1234);
    int32_t anCounts[3] = {};
    constexpr int32_t kResets = 3000;
    for (int32_t i = 0; i < kResets; ++i)
    {
        m_pBrain->Reset();
        // The counter starts again at 1 with each reset instead of counting on, which 3000 resets
        // in a row would show.
        EXPECT_EQ(m_pBrain->GetSwitchCounter(), 1);
        for (int32_t k = 0; k < 3; ++k)
            anCounts[k] += m_pBrain->GetActiveBehaviour() == anIdle[k] ? 1 : 0;
    }
    EXPECT_EQ(anCounts[0] + anCounts[1] + anCounts[2], kResets) << "always one of the kind-1 behaviours";
    // Chi-square with two degrees of freedom: below 13.8 at the 0.1 % level.
    float fChi = 0.0f;
    // 3000 resets over three behaviours give 1000 expected for each. Counts of 1030, 980 and 990
    // would give 0.9 + 0.4 + 0.1 = 1.4, far below the limit.
    for (int32_t n : anCounts)
        fChi += float(n - 1000) * float(n - 1000) / 1000.0f;
    EXPECT_LT(fChi, 13.8f) << anCounts[0] << " " << anCounts[1] << " " << anCounts[2];
    EXPECT_EQ(apIdle[0]->G()->trace.find('L'), std::string::npos) << "a reset leaves nothing";
}

TEST_F(NpcBrainTest, WithoutIdleBehaviourNothingIsActiveAfterTheReset)
{
    CBehaviour* pAttack = Add(3);
    // The reset goes through the entity here, so the brain is reached in the way a spawn reaches
    // it.
    m_pEntity->Reset();
    EXPECT_EQ(m_pBrain->GetActiveBehaviour(), -1);
    Replicate();
    // The presentation must accept -1 as well and enter nothing, not fall back on the first
    // component.
    EXPECT_EQ(m_pBrain->GetAppliedBehaviour(), -1);
    EXPECT_TRUE(pAttack->D()->trace.empty());
}

TEST_F(NpcBrainTest, TheSwitchLeavesTheOldEntersTheNewAndRefusesWhatItMust)
{
    CBehaviour* pIdle = Add(1);
    CBehaviour* pAttack = Add(3);
    CBehaviour* pDeath = Add(5);
    m_pBrain->Reset();
    ASSERT_EQ(m_pBrain->GetActiveBehaviour(), Index(pIdle));
    int32_t nIndex = Index(pAttack);
    // The request is a message with a four-byte index, the way other components ask for a switch.
    m_pEntity->SendGameplayMessage(e_MsgBrainSwitch, &nIndex, 4);
    EXPECT_EQ(pIdle->G()->trace, "EL");
    EXPECT_EQ(pAttack->G()->trace, "E");
    // The reset counted as 1, so the first real switch makes it 2.
    EXPECT_EQ(m_pBrain->GetSwitchCounter(), 2);
    // The same index again: nothing at all.
    m_pEntity->SendGameplayMessage(e_MsgBrainSwitch, &nIndex, 4);
    EXPECT_EQ(pAttack->G()->trace, "E");
    EXPECT_EQ(m_pBrain->GetSwitchCounter(), 2);
    // Outside the list, or a component that is no behaviour: refused.
    for (int32_t nBad : {m_pEntity->GetComponentCount(), 500, Index(m_pBrain)})
    {
        m_pEntity->SendGameplayMessage(e_MsgBrainSwitch, &nBad, 4);
        // A refusal must leave the old behaviour running, not end it and leave the NPC with none.
        EXPECT_EQ(m_pBrain->GetActiveBehaviour(), Index(pAttack)) << nBad;
    }
    // Dead: kind 5 and -1 are taken, nothing else.
    m_pAnswers->fLife = 0.0f;
    // The rows depend on each other: each request meets the behaviour the last row left. The
    // refused idle request leaves the attack active, the death behaviour then replaces it, and
    // after -1 a refused request leaves nothing active.
    struct
    {
        int32_t nRequest;
        int32_t nActive;
    } const kCases[] = {{Index(pIdle), Index(pAttack)}, {Index(pDeath), Index(pDeath)}, {Index(pAttack), Index(pDeath)},
                        {-1, -1}, {Index(pIdle), -1}, {Index(pDeath), Index(pDeath)}};
    for (const auto& c : kCases)
    {
        int32_t n = c.nRequest;
        m_pEntity->SendGameplayMessage(e_MsgBrainSwitch, &n, 4);
        EXPECT_EQ(m_pBrain->GetActiveBehaviour(), c.nActive) << c.nRequest;
    }
    // Without the life check a living behaviour may be entered even now.
    m_pBrain->SwitchBehaviour(Index(pIdle), false);
    // The second argument is the life check; with false the dead NPC enters a behaviour that the
    // message refused above.
    EXPECT_EQ(m_pBrain->GetActiveBehaviour(), Index(pIdle));
    // Message 139 updates the active behaviour's gameplay half only.
    const std::string before = pAttack->G()->trace;
    m_pEntity->SendGameplayMessage(e_ComponentMessage_GameplayUpdated, nullptr, 0);
    EXPECT_EQ(pIdle->G()->trace.back(), 'U');
    // The attack's trace was saved before the message, so any extra letter would mean that an
    // inactive behaviour was updated.
    EXPECT_EQ(pAttack->G()->trace, before);
}

TEST_F(NpcBrainTest, ThePresentationFollowsTheReplicatedIndexAndCounter)
{
    CBehaviour* pA = Add(1);
    CBehaviour* pB = Add(3);
    m_pBrain->Reset();
    Replicate();
    // Entering and the first update happen within the same draw message, hence two letters after
    // one replication.
    EXPECT_EQ(pA->D()->trace, "EU");
    // A to B to A between two received states: shown as Leave A, Enter A.
    m_pBrain->SwitchBehaviour(Index(pB), true);
    // The index is back where it was and only the counter has moved, from 1 to 3. Without
    // comparing the counter the presentation would miss that A was restarted.
    m_pBrain->SwitchBehaviour(Index(pA), true);
    Replicate();
    EXPECT_EQ(pA->D()->trace, "EULEU");
    // B came and went between two replications, so its presentation never learns of it.
    EXPECT_TRUE(pB->D()->trace.empty());
    // The counter wraps from 255 to 0 and the switch still shows.
    while (m_pBrain->GetSwitchCounter() != 255)
        m_pBrain->SwitchBehaviour(m_pBrain->GetActiveBehaviour() == Index(pA) ? Index(pB) : Index(pA), true);
    // Brings the presentation up to 255 first, so that the next replication shows it exactly the
    // step from 255 to 0.
    Replicate();
    const int32_t nBefore = m_pBrain->GetActiveBehaviour();
    m_pBrain->SwitchBehaviour(nBefore == Index(pA) ? Index(pB) : Index(pA), true);
    // The counter is one byte wide in effect: the switch after 255 gives 0, and the presentation
    // must treat that as a change, not as a smaller and older number.
    EXPECT_EQ(m_pBrain->GetSwitchCounter(), 0);
    Replicate();
    EXPECT_EQ(m_pBrain->GetAppliedBehaviour(), m_pBrain->GetActiveBehaviour());
    // The size query reads the index at the head of a received block and takes 4 bytes.
    const uint8_t aBlock[4] = {0x02, 0x00, 7, 0};
    // The return value is the number of bytes taken from the block, here all four.
    EXPECT_EQ(m_pBrain->GetDraw()->ReceiveTimedState(aBlock, int32_t(sizeof(aBlock)), 0.0f), 4);
}

TEST_F(NpcBrainTest, AFinishMoveWarningMakesTheTargetingAttackerGiveWay)
{
    auto* pAggro = new CTargetAggro;
    m_pEntity->AddComponent(pAggro);
    CBehaviour* pIdle = Add(1);
    CBehaviour* pAttack = Add(3);
    // Kind 43 keeps it out of the idle draw, and it is never switched to; it hears the messages
    // because they go to the whole NPC.
    CBehaviour* pListener = Add(43); // hears the brain's messages
    CTestEntity* pPlayer = Active(300, 0, 0);
    pPlayer->position = {0.0f, 0.0f, 0.0f};
    // The warning names player 300, who stands at the origin, and a wait of 2.5 s; written out it
    // takes six bytes.
    const SFinishMoveWarning warning{2.5f, 300};
    uint8_t aPayload[6];
    warning.Write(aPayload);
    // The NPC stands on the x axis, so its x is its distance to the player: at 50 it is pushed, at
    // 150 it goes idle, at 300 it walks. The last row repeats 50 with another target and expects
    // no reaction.
    struct
    {
        float fDistance;
        int32_t nTarget;
        bool bPushed, bIdle, bWalks;
    } const kCases[] = {{50.0f, 300, true, false, false},
                        {150.0f, 300, false, true, false},
                        {300.0f, 300, false, false, true},
                        {50.0f, 301, false, false, false}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.fDistance);
        pAggro->nTarget = c.nTarget;
        // Starts each row from the attack, since an earlier row may have left the NPC idle. The
        // messages are cleared after this switch so that only those caused by the warning count.
        m_pBrain->SwitchBehaviour(Index(pAttack), true);
        pListener->G()->messages.clear();
        // The brain learns its position from the answer to message 10, not from the entity, so
        // this is the value that moves the NPC.
        m_pAnswers->aPosition[0] = c.fDistance;
        m_pEntity->ProcessNetworkEvent(kNpcEventFinishMoveWarning, aPayload, 6);
        const auto heard = [&](int32_t nId) {
            const auto& m = pListener->G()->messages;
            return std::find(m.begin(), m.end(), nId) != m.end();
        };
        EXPECT_EQ(heard(e_MsgLifeDamaged), c.bPushed);
        if (c.bPushed)
        {
            EXPECT_EQ(pListener->G()->hit.m_nHitKind, 16);
            // The push is a hit without damage: it goes through the usual damage message but must
            // cost the NPC no life.
            EXPECT_EQ(pListener->G()->hit.m_fDamage, 0.0f);
            EXPECT_EQ(pListener->G()->hit.m_nAttackerId, 300);
            // The impulse points from the player to the NPC and keeps its full length: 50 - 0 = 50
            // along x, not a unit vector.
            EXPECT_FLOAT_EQ(pListener->G()->hit.m_vImpulse[0], c.fDistance);
        }
        EXPECT_EQ(m_pBrain->GetActiveBehaviour() == Index(pIdle), c.bIdle);
        EXPECT_EQ(heard(e_MsgBrainMoveToEntity), c.bWalks);
        if (c.nTarget == 300)
        {
            // The wait is passed on in all three distance cases, whether the NPC is pushed, goes
            // idle or walks.
            EXPECT_FLOAT_EQ(pListener->G()->fWait, 2.5f);
        }
    }
    // A warning of the wrong size, or with a wait that is no number, is dropped.
    m_pBrain->SwitchBehaviour(Index(pAttack), true);
    pAggro->nTarget = 300;
    // At this distance and with this target a valid warning causes a push, so silence can only
    // come from the payload being refused.
    m_pAnswers->aPosition[0] = 50.0f;
    pListener->G()->messages.clear();
    m_pEntity->ProcessNetworkEvent(kNpcEventFinishMoveWarning, aPayload, 5);
    // The size is right this time, so the wait itself has to be checked.
    const SFinishMoveWarning bad{std::numeric_limits<float>::quiet_NaN(), 300};
    bad.Write(aPayload);
    m_pEntity->ProcessNetworkEvent(kNpcEventFinishMoveWarning, aPayload, 6);
    // Nothing may be sent at all, neither the push nor the wait.
    EXPECT_TRUE(pListener->G()->messages.empty());
}

TEST_F(NpcBrainTest, TheDespawnTestRecyclesNpcsNobodyNeeds)
{
    auto* pAggro = new CTargetAggro;
    m_pEntity->AddComponent(pAggro);
    CTestEntity* pPlayer = Pooled(0);
    // The distance part of the test looks at listed players, so the entity alone would not count.
    m_Players.players = {{pPlayer, uint8_t(0)}};
    // Dead NPCs go by the player's distance, 5000 against 1000; living ones by the time since
    // their reset, 31 s against 20 s. A living NPC with a target stays even after 60 s, and groups
    // -3 and 7 keep both dead and living ones, while -2 does not protect a dead one.
    struct
    {
        bool bDead;
        int32_t nTarget;
        int32_t nGroup;
        float fPlayerDistance;
        float fSinceReset;
        bool bRecycled;
    } const kCases[] = {
        {true, -1, -1, 5000.0f, 10.0f, true},   {true, -1, -1, 1000.0f, 10.0f, false},
        {true, -1, -3, 5000.0f, 10.0f, false},  {true, -1, 7, 5000.0f, 10.0f, false},
        {true, -1, -2, 5000.0f, 10.0f, true},   {false, -1, -1, 0.0f, 31.0f, true},
        {false, -1, -1, 0.0f, 20.0f, false},    {false, 12, -1, 0.0f, 60.0f, false},
        {false, -1, -3, 0.0f, 60.0f, false},    {false, -1, 7, 0.0f, 60.0f, false},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.bDead << " " << c.nTarget << " " << c.nGroup << " " << c.fPlayerDistance);
        m_pPool->SetLoadTimeIds(0);
        // Each row gets its own id from its place in the table, 5000 for the first and 5009 for
        // the last. The loop variable must stay a reference for this subtraction to work.
        const int32_t nId = 5000 + int32_t(&c - kCases);
        m_pDispatcher->RegisterOwner(0, nId, 1000);
        // The same entity has to come back for each row, because the brain and the answers under
        // test belong to it.
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(1000, nId), m_pEntity);
        m_pAnswers->fLife = c.bDead ? 0.0f : 50.0f;
        m_pAnswers->nGroup = c.nGroup;
        pAggro->nTarget = c.nTarget;
        pPlayer->position = {c.fPlayerDistance, 0.0f, 0.0f};
        // Set relative to the reset time, after the entity was activated, so each row has exactly
        // the age in its table entry.
        SetEngineClockTime(m_pEntity->GetResetTime() + c.fSinceReset);
        // The test runs once every 5 s.
        SetGameFrameTime(4.9f);
        // Called directly with a chosen frame time: 4.9 s is just short of the interval, and the
        // 0.2 s added below passes it at 5.1 s.
        m_pBrain->CheckDespawn();
        // This holds for the rows that end in recycling too, which shows that the interval is
        // respected.
        EXPECT_NE(m_pManager->FindByNetworkId(nId), nullptr) << "not before 5 s";
        SetGameFrameTime(0.2f);
        m_pBrain->CheckDespawn();
        EXPECT_EQ(m_pManager->FindByNetworkId(nId) == nullptr, c.bRecycled);
        // An NPC that was kept is given back by hand; otherwise it would still be in use when the
        // next row asks the pool for it.
        if (!c.bRecycled)
            m_pManager->RequestRecycle(nId);
    }
    // The list holds a plain pointer to the player, so it is emptied before the fixture takes its
    // entities down.
    m_Players.players.clear();
}
