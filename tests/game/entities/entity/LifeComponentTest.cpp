// The life of an entity: hits and heals on the simulating peer, the messages the other components hear,
// the kill credit by hit kind, a new maximum with and without its ratio, what the replicated block shows on
// other peers, and forged events that change nothing.
#include "support/TestSessionShell.h"
#include "game/entities/entity/LifeComponent.h"

#include "game/entities/EntityFixture.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/hits/HitInfo.h"
#include "net/object/ScriptedPeer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Base ids. Make adds 10 for each case, so case 2 uses target 720 and killer 721 and no two cases
// share an entity.
constexpr int32_t kTargetId = 700;
constexpr int32_t kKillerId = 701;
constexpr int32_t kTargetType = 1003;

// Keeps the names of raised statistics in order, so a test can tell a kill counted as a statistic
// from one credited to the killer.
class CStatShell : public CTestSessionShell
{
public:
    void IncrementStatistic(const char* pName) override { statistics.emplace_back(pName); }
    std::vector<std::string> statistics;
};

// Runs each test with a target that carries the life component and a killer that hits it. Both
// have a recorder component, so tests read the outcome from the life itself, from the messages and
// events the recorders logged, and from the statistics in the shell.
class LifeComponentTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        // The previous shell is kept because the installed one is a member of this fixture and
        // goes away with it; TearDown puts the old one back before the base class cleans up.
        m_pPreviousShell = CGameSession::SetShell(&m_Shell);
    }
    void TearDown() override
    {
        CGameSession::SetShell(m_pPreviousShell);
        EntityLayerTest::TearDown();
    }

    // An active target of its own with the life and a recorder after it, and an active killer; each
    // case of a table takes ids of its own.
    void Make(float fMaximum, bool bPercent, int32_t nCase = 0)
    {
        // Hit reads this id for the attacker, so it must follow the case along with the target's
        // id.
        m_nKillerId = kKillerId + 10 * nCase;
        m_pTarget = Active(kTargetId + 10 * nCase, 0, kTargetType);
        ASSERT_NE(m_pTarget, nullptr);
        m_pLife = new CGameComponent_Life(fMaximum, bPercent);
        ASSERT_GE(m_pTarget->AddComponent(m_pLife), 0);
        m_pTargetLog = new CTestComponent(e_ComponentKind_Generic, 0);
        m_pTarget->AddComponent(m_pTargetLog);
        // The reset comes after the life is attached, because it is what fills the life up to its
        // maximum.
        m_pTarget->Reset();
        m_pKiller = Active(m_nKillerId, 0, 2001);
        ASSERT_NE(m_pKiller, nullptr);
        m_pKillerLog = new CTestComponent(e_ComponentKind_Generic, 0);
        m_pKiller->AddComponent(m_pKillerLog);
    }
    // Sends the hit through its packed wire form, so the component has to decode it as it would a
    // received event. Hit id 31 is an arbitrary marker that the kill record is later checked for.
    // A failed ASSERT here leaves only this helper, not the calling test.
    void Hit(float fDamage, uint8_t nKind = e_HitKind_Melee, uint8_t bStopsHere = 0)
    {
        HitInfo hit;
        hit.m_nAttackerId = m_nKillerId;
        hit.m_fDamage = fDamage;
        hit.m_nHitKind = nKind;
        hit.m_bStopsHere = bStopsHere;
        hit.m_nHitId = 31;
        uint8_t aWire[kHitInfoPayloadBytes];
        ASSERT_EQ(hit.Pack(aWire, sizeof(aWire)), int32_t(kHitInfoPayloadBytes));
        m_pTarget->ProcessNetworkEvent(kNetEventHit, aWire, sizeof(aWire));
    }
    void Heal(float fAmount) { m_pTarget->ProcessNetworkEvent(e_LifeEventHeal, &fAmount, 4); }
    CGameComponent_Life::CGameplayClass* Life() const { return m_pLife->Gameplay(); }
    // Returns the live log, so it grows with later hits; a test that compares before and after
    // must save the size first.
    const std::vector<int32_t>& Messages() const { return m_pTargetLog->Gameplay()->log.messages; }
    std::vector<uint16_t> KillerEvents() const { return m_pKillerLog->Gameplay()->log.events; }

    CStatShell m_Shell;
    ISessionShell* m_pPreviousShell = nullptr;
    CTestEntity* m_pTarget = nullptr;
    CGameComponent_Life* m_pLife = nullptr;
    CTestComponent* m_pTargetLog = nullptr;
    CTestEntity* m_pKiller = nullptr;
    CTestComponent* m_pKillerLog = nullptr;
    int32_t m_nKillerId = kKillerId;
};

TEST_F(LifeComponentTest, HitsDamageThenKillOnceAndTheKillerHearsOfIt)
{
    Make(200.0f, true);
    EXPECT_FLOAT_EQ(Life()->GetLife(), 200.0f) << "a reset starts at the maximum";
    Hit(150.0f);
    EXPECT_FLOAT_EQ(Life()->GetLife(), 50.0f);
    // 50 of 200 is 25 %.
    EXPECT_EQ(Life()->GetPercent(), 25);
    EXPECT_EQ(Messages(), (std::vector<int32_t>{e_MsgLifeBeforeDamage, e_MsgLifeDamaged}));
    EXPECT_TRUE(KillerEvents().empty());

    // 60 damage against the remaining 50 stops at 0 instead of going to -10.
    Hit(60.0f);
    EXPECT_FLOAT_EQ(Life()->GetLife(), 0.0f);
    EXPECT_EQ(Life()->GetPercent(), 0);
    EXPECT_EQ(Messages().back(), e_MsgLifeKilled);
    ASSERT_EQ(KillerEvents(), std::vector<uint16_t>{e_LifeEventKillRecord});
    const std::vector<uint8_t>& record = m_pKillerLog->Gameplay()->log.eventPayloads[0];
    ASSERT_EQ(record.size(), 8u);
    // The record is two 32-bit integers, copied out because a byte vector promises no alignment
    // for them.
    int32_t anWire[2] = {};
    std::memcpy(anWire, record.data(), 8);
    EXPECT_EQ(anWire[0], 31) << "the hit id travels first";
    EXPECT_EQ(anWire[1], kTargetType);

    // A dead entity ignores hits altogether.
    const size_t nMessages = Messages().size();
    // Neither the message count nor the killer's events may grow, otherwise one death could be
    // credited twice.
    Hit(10.0f);
    EXPECT_EQ(Messages().size(), nMessages);
    EXPECT_EQ(KillerEvents().size(), 1u);
    EXPECT_TRUE(m_Shell.statistics.empty());
}

// The hit kind alone does not decide the credit: an explosion raises the statistic with the
// stops-here flag at 0 but credits the killer with the flag at 1. In the same way
// e_HitKind_CampTrapKill raises a statistic while e_HitKind_CampTrap credits the killer.
TEST_F(LifeComponentTest, KillsByTrapsAndBomberExplosionsOnlyRaiseAStatistic)
{
    struct SCase
    {
        uint8_t nKind;
        uint8_t bStopsHere;
        const char* pStatistic; // null: the killer is credited
    };
    const SCase cases[] = {
        {e_HitKind_CampTrapKill, 0, kStatKillWithTraps},
        {e_HitKind_Explosion, 0, kStatKillWithBomberExplosion},
        {e_HitKind_Explosion, 1, nullptr},
        {e_HitKind_CampTrap, 0, nullptr},
    };
    int32_t nCase = 0;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(int(c.nKind) * 10 + c.bStopsHere);
        m_Shell.statistics.clear();
        // Each case gets new entities and new recorders. The shell is shared between cases, which
        // is why its statistics are cleared by hand above.
        Make(10.0f, true, nCase++);
        Hit(20.0f, c.nKind, c.bStopsHere);
        EXPECT_EQ(Messages().back(), e_MsgLifeKilled);
        if (c.pStatistic)
        {
            EXPECT_EQ(m_Shell.statistics, std::vector<std::string>{c.pStatistic});
            EXPECT_TRUE(KillerEvents().empty());
        }
        else
        {
            EXPECT_TRUE(m_Shell.statistics.empty());
            EXPECT_EQ(KillerEvents(), std::vector<uint16_t>{e_LifeEventKillRecord});
        }
    }
}

TEST_F(LifeComponentTest, HealsAndNewMaximaKeepTheLifeWithinTheMaximum)
{
    Make(200.0f, true);
    Hit(150.0f);
    // 50 + 500 would be 550, and the life is held at the maximum of 200.
    Heal(500.0f);
    EXPECT_FLOAT_EQ(Life()->GetLife(), 200.0f);
    EXPECT_EQ(Life()->GetPercent(), 100);
    Hit(250.0f);
    Heal(20.0f);
    EXPECT_FLOAT_EQ(Life()->GetLife(), 20.0f) << "a heal raises a dead entity too";

    struct SCase
    {
        float fLife;
        float fMaximum;
        uint8_t bKeepRatio;
        float fExpected;
    };
    // All three start at 50 of 200. Keeping the ratio for a maximum of 300 gives 50 * 300 / 200 =
    // 75; without it the life stays at 50, unless the new maximum is lower, as 40 is, and cuts it.
    const SCase cases[] = {{50.0f, 300.0f, 1, 75.0f}, {50.0f, 300.0f, 0, 50.0f}, {50.0f, 40.0f, 0, 40.0f}};
    for (const SCase& c : cases)
    {
        uint8_t aSet[8] = {};
        std::memcpy(aSet, &c.fLife, 4);
        // The life is set anew in each round because restoring the maximum at the end of the loop
        // does not restore the life the last case left behind.
        m_pTarget->SendGameplayMessage(e_MsgLifeSet, aSet, 8); // at most the maximum of 200
        ASSERT_FLOAT_EQ(Life()->GetLife(), 50.0f);
        uint8_t aMaximum[8] = {};
        std::memcpy(aMaximum, &c.fMaximum, 4);
        aMaximum[4] = c.bKeepRatio;
        m_pTarget->SendGameplayMessage(e_MsgLifeSetMaximum, aMaximum, 8);
        EXPECT_FLOAT_EQ(Life()->GetLife(), c.fExpected);
        EXPECT_FLOAT_EQ(m_pLife->Draw()->GetMaximum(), c.fMaximum) << "the presentation takes the maximum";
        // The query is answered in the sender's own buffer. It starts at 1, which matches no
        // expected maximum, so an unanswered query would fail the check.
        float afAnswer[2] = {1.0f, 0.0f};
        m_pTarget->SendGameplayMessage(e_MsgLifeGetMaximum, afAnswer, 8);
        EXPECT_FLOAT_EQ(afAnswer[0], c.fMaximum);
        const float fRestore = 200.0f;
        std::memcpy(aMaximum, &fRestore, 4);
        // The ratio is not kept while going back to 200; the next round only needs the maximum,
        // since it sets the life itself.
        aMaximum[4] = 0;
        m_pTarget->SendGameplayMessage(e_MsgLifeSetMaximum, aMaximum, 8);
    }
    // A reset keeps the last maximum.
    uint8_t aMaximum[8] = {};
    const float fMaximum = 80.0f;
    std::memcpy(aMaximum, &fMaximum, 4);
    m_pTarget->SendGameplayMessage(e_MsgLifeSetMaximum, aMaximum, 8);
    // The life after the reset is 80, so the reset uses the current maximum and not the 200 given
    // to the constructor.
    m_pTarget->Reset();
    EXPECT_FLOAT_EQ(Life()->GetLife(), 80.0f);
}

// The replicated block is one byte with a percentage or four bytes with the exact life, depending
// on the constructor's flag. With the percentage, 50 of 200 travels as 25 and is shown as 50
// again, while 0.5 of 200 travels as 1 and is shown as 2. The four-byte form shows 0.5 unchanged.
TEST_F(LifeComponentTest, OtherPeersShowTheReplicatedLife)
{
    struct SCase
    {
        bool bPercent;
        float fDamage;
        float fShown;
    };
    // 199.5 of 200 leaves 0.5: the hit stores 0 %, the next update 1 %, so a living NPC never shows 0.
    const SCase cases[] = {{true, 150.0f, 50.0f}, {true, 199.5f, 2.0f}, {false, 199.5f, 0.5f}};
    int32_t nCase = 0;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.fDamage);
        Make(200.0f, c.bPercent, nCase++);
        EXPECT_EQ(m_pLife->GetGameplay()->GetNetworkDataLength(), c.bPercent ? 1 : 4);
        Hit(c.fDamage);
        // Without this update the block would still hold the 0 % stored by the hit, and the second
        // case would show 0 instead of 2.
        Life()->Update();
        // The block the state packet carries, as another peer's presentation and gameplay halves take it.
        CGameComponent_Life remote(200.0f, c.bPercent);
        remote.Reset();
        // Only the block crosses over; the remote component was built with the same maximum, which
        // it needs to turn a percentage back into a life.
        remote.GetDraw()->ReadState(m_pLife->GetGameplay()->GetNetworkData(), m_pLife->GetGameplay()->GetNetworkDataLength());
        remote.GetDraw()->Update();
        EXPECT_FLOAT_EQ(remote.Draw()->GetLife(), c.fShown);
        // Taking over copies the presented state into the gameplay half, so the new simulating
        // peer goes on from the rounded value, 2 instead of 0.5 in the second case.
        remote.GetGameplay()->CopyStateFrom(remote.GetDraw());
        EXPECT_FLOAT_EQ(remote.Gameplay()->GetLife(), c.fShown) << "a peer taking the entity over";
    }
}

// Hits and heals depend on the entity being simulated here, while a new maximum is accepted either
// way. The second half then sends malformed events to the simulating peer.
TEST_F(LifeComponentTest, OnlyTheSimulatingPeerAppliesHitsAndForgedEventsChangeNothing)
{
    Make(200.0f, false);
    m_pTarget->SetSimulatedHere(false);
    Hit(50.0f);
    Heal(10.0f);
    EXPECT_FLOAT_EQ(Life()->GetLife(), 200.0f);
    const float fMaximum = 300.0f;
    // Raising the maximum to 300 leaves the life at 200. That gap matters below: a wrongly
    // accepted heal would show, whereas at full life it would go unnoticed.
    m_pTarget->ProcessNetworkEvent(e_LifeEventMaximum, &fMaximum, 4);
    EXPECT_FLOAT_EQ(Life()->GetMaximum(), 300.0f) << "every peer takes a new maximum";
    EXPECT_FLOAT_EQ(m_pLife->Draw()->GetMaximum(), 300.0f);

    m_pTarget->SetSimulatedHere(true);
    const float fNan = std::numeric_limits<float>::quiet_NaN();
    const float fZero = 0.0f;
    // One byte shorter than a packed hit, so it must be dropped for its length alone.
    uint8_t aShort[kHitInfoPayloadBytes - 1] = {};
    m_pTarget->ProcessNetworkEvent(kNetEventHit, aShort, sizeof(aShort));
    Hit(fNan);
    m_pTarget->ProcessNetworkEvent(e_LifeEventHeal, &fNan, 4);
    // The value is a valid 300, but only two of its four bytes are announced, so the length has to
    // be checked before the float is read.
    m_pTarget->ProcessNetworkEvent(e_LifeEventHeal, &fMaximum, 2);
    // Zero is refused as a maximum just like a value that is not a number, and the earlier 300
    // stays in both halves.
    m_pTarget->ProcessNetworkEvent(e_LifeEventMaximum, &fZero, 4);
    m_pTarget->ProcessNetworkEvent(e_LifeEventMaximum, &fNan, 4);
    EXPECT_FLOAT_EQ(Life()->GetLife(), 200.0f);
    EXPECT_FLOAT_EQ(Life()->GetMaximum(), 300.0f);
    EXPECT_FLOAT_EQ(m_pLife->Draw()->GetMaximum(), 300.0f);
    EXPECT_TRUE(KillerEvents().empty());
}

// A new maximum counts only from the peer that owns the entity: another peer cannot set the life of what it
// does not simulate.
TEST_F(LifeComponentTest, OnlyTheOwnersPeerSetsTheMaximum)
{
    Make(200.0f, false);
    Network::CScriptedPeer peer(2);
    // This entity has id 750 and belongs to peer 2, while the target made above has id 700 and
    // belongs to peer 0. The same message is sent for both, so ownership is the difference under
    // test.
    CTestEntity* pPeers = Active(kTargetId + 50, 2, kTargetType); // peer 2's
    auto* pPeersLife = new CGameComponent_Life(200.0f, false);
    ASSERT_GE(pPeers->AddComponent(pPeersLife), 0);
    pPeers->Reset();
    // Builds the event byte by byte, with the target id and event id low byte first: 700 is 0x02BC
    // and goes out as BC 02. The payload follows a four-byte time stamp, here -1, for 15 bytes in
    // all.
    const auto Maximum = [](int32_t nTarget, float fMaximum) {
        std::vector<uint8_t> bytes = {0x03, uint8_t(nTarget & 0xFF), uint8_t(nTarget >> 8)}; // target id, two bytes
        bytes.push_back(uint8_t(e_LifeEventMaximum & 0xFF));
        bytes.push_back(uint8_t(e_LifeEventMaximum >> 8));
        bytes.push_back(0x01); // a payload of four bytes, after the time stamp
        bytes.push_back(4);
        uint8_t aValue[4];
        const float fNoStamp = -1.0f;
        std::memcpy(aValue, &fNoStamp, 4);
        bytes.insert(bytes.end(), aValue, aValue + 4);
        std::memcpy(aValue, &fMaximum, 4);
        bytes.insert(bytes.end(), aValue, aValue + 4);
        return bytes;
    };
    // Sending succeeds for both targets, so the refusal can be seen only in the maximum that stays
    // at 200.
    ASSERT_TRUE(peer.Send("ReliableEvent", Maximum(kTargetId, 5.0f)));
    EXPECT_FLOAT_EQ(Life()->GetMaximum(), 200.0f) << "peer 2 does not own this entity";
    EXPECT_FLOAT_EQ(m_pLife->Draw()->GetMaximum(), 200.0f);
    ASSERT_TRUE(peer.Send("ReliableEvent", Maximum(kTargetId + 50, 400.0f)));
    EXPECT_FLOAT_EQ(pPeersLife->Gameplay()->GetMaximum(), 400.0f) << "its own entity's maximum is taken";
    EXPECT_FLOAT_EQ(pPeersLife->Draw()->GetMaximum(), 400.0f);
}

TEST_F(LifeComponentTest, TheFirstActivationSendsTheMaximumToEveryPeer)
{
    Make(120.0f, true);
    // The activation event is handed over directly, without waiting for an update to raise it. The
    // life component answers it by sending its maximum, which the recorder on the same entity also
    // hears.
    m_pTarget->ProcessNetworkEvent(e_EntityEvent_Activation, nullptr, 0);
    const auto& events = m_pTargetLog->Gameplay()->log.events;
    // The recorder logs other events too, such as the activation itself, so the maximum is
    // searched for instead of being expected at a fixed place.
    const auto it = std::find(events.begin(), events.end(), e_LifeEventMaximum);
    ASSERT_NE(it, events.end());
    // Events and payloads are parallel lists, so the position of the event also selects its
    // payload.
    const std::vector<uint8_t>& payload = m_pTargetLog->Gameplay()->log.eventPayloads[size_t(it - events.begin())];
    ASSERT_EQ(payload.size(), 4u);
    float fSent = 0.0f;
    std::memcpy(&fSent, payload.data(), 4);
    EXPECT_FLOAT_EQ(fSent, 120.0f);
}
} // namespace
