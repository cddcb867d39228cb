// The session's changes reaching the entity layer: peers joining and leaving the owner table's players,
// a role hand-over running the dispatcher at once.
#include "../EntityFixture.h"

#include "game/entities/network/EntitySessionListener.h"
#include "net/object/ScriptedPeer.h"

namespace
{
class EntitySessionListenerTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        m_pPrevious = Network::CNetworkSessions::SetListener(nullptr);
        InstallEntitySessionListener();
    }
    void TearDown() override
    {
        Network::CNetworkSessions::SetListener(m_pPrevious);
        EntityLayerTest::TearDown();
    }
    Network::ISessionListener* m_pPrevious = nullptr;
};

TEST_F(EntitySessionListenerTest, AJoiningPeerGetsTheEntitiesSimulatedHereAndALeavingOneIsForgotten)
{
    JoinSession(0);
    for (int32_t id : {10, 11})
        Active(id, 0)->AddComponent(new CTestComponent(21, 4));
    auto pPeer = std::make_unique<Network::CScriptedPeer>(3); // joins the session
    ASSERT_TRUE(m_pOwner->HasPlayer(3));
    EXPECT_TRUE(m_pOwner->HasPlayer(0)) << "this peer, playing as owner 0, is a player too";
    EXPECT_EQ(m_pOwner->GetPlayerCount(), 2);
    Step(20);
    EXPECT_FALSE(pPeer->Receive().empty()) << "the entities' full states went to the new player";

    pPeer.reset(); // leaves
    EXPECT_FALSE(m_pOwner->HasPlayer(3));
    EXPECT_EQ(m_pOwner->GetRemoteChannels(), 0u);
    Network::CNetworkSessions::Get().SetPeerPresent(3, false); // no change: nothing more
    EXPECT_EQ(m_pOwner->GetPlayerCount(), 1);
}

TEST_F(EntitySessionListenerTest, WhatAPeerMadeBeforeItHadAnOwnerIdIsItsOwnOnceAPeerLinks)
{
    // A direct-start host plays without an owner id until its first peer links: it records what it
    // simulates under no owner (255).
    SetLocalPeerId(Network::kPeerNone);
    CTestEntity* pMade = Active(10, Network::kPeerNone);
    pMade->AddComponent(new CTestComponent(21, 4));
    ASSERT_TRUE(pMade->IsSimulatedHere());
    m_pDispatcher->RegisterOwner(2, 11, 2001); // another peer's, not active here: left alone

    JoinSession(0); // the link gives it owner id 0
    Network::CScriptedPeer peer(3);
    EXPECT_EQ(m_pDispatcher->GetOwnerPeer(10), 0) << "the other peers take owner 0 as its simulator";
    EXPECT_EQ(m_pDispatcher->GetOwnerPeer(11), 2);
    EXPECT_TRUE(pMade->IsSimulatedHere());
    EXPECT_TRUE(m_pOwner->HasPlayer(0));
    Step(20);
    EXPECT_FALSE(peer.Receive().empty()) << "its full state went to the new player";
}

TEST_F(EntitySessionListenerTest, TheDispatchRoleArrivingRunsTheDispatcherAtOnce)
{
    JoinSession(1);
    Network::CNetworkSessions::Get().SetRoleOwner(1, 0);
    Network::CScriptedPeer former(0);
    former.Receive();

    Network::CNetworkSessions::Get().SetRoleOwner(1, 1); // the role moves here; no frame has run
    Network::WriteNetworkObjects();
    const auto sent = former.Receive();
    ASSERT_EQ(sent.size(), 1u) << "the new dispatcher announces its next number";
    EXPECT_EQ(sent[0].sObject, "CNetworkInstanceEvent");
    ASSERT_GE(sent[0].Bytes.size(), 10u);
    EXPECT_EQ(sent[0].Bytes[8] | sent[0].Bytes[9] << 8, 343) << "the verify event";
}
} // namespace

namespace
{
class CListenerCamp : public ICampEntities
{
public:
    CGameEntity* GetCampEntity() const override { return pCamp; }
    int32_t GetRestoredCount() const override { return 0; }
    int32_t GetRestoredId(int32_t) const override { return -1; }
    CGameEntity* pCamp = nullptr;
};

// The entity events and full states a peer received, split.
struct SPeerTraffic
{
    int32_t nStates = 0;
    std::vector<SReceivedEntityEvent> events;
};

SPeerTraffic TakeTraffic(const Network::CScriptedPeer& peer)
{
    const auto messages = peer.Receive();
    SPeerTraffic traffic;
    traffic.events = ReliableEntityEvents(messages);
    for (const Network::SChannelMessage& m : messages)
        traffic.nStates += m.sObject == "CEntity_NetworkReliable" ? 1 : 0;
    return traffic;
}

bool HasAllSentEvent(const SPeerTraffic& traffic, int32_t nCamp)
{
    for (const SReceivedEntityEvent& e : traffic.events)
        if (e.nTarget == nCamp && e.nEvent == CGameEntity_Owner::kCampAllSentEvent)
            return true;
    return false;
}

// A joining game links first and loads the level after: what the host sent at the link went to a game
// that had no level yet. When the tables place its player in the host's session (its game now plays the
// level), the host owes it every owned entity's state again and, after the camp-save settling, the camp's
// "all sent" event, which is what lets a guest's start go on.
TEST_F(EntitySessionListenerTest, APlayerEnteringTheSessionGetsEveryStateAgainAndTheCampsAllSentEvent)
{
    constexpr int32_t kCampId = 50;
    JoinSession(0);
    m_Values.nKind = 2; // a raid: the dispatcher settles the camp save as a client does
    CListenerCamp camp;
    ICampEntities* pPreviousCamp = SetCampEntities(&camp);
    camp.pCamp = Active(kCampId, 0);
    camp.pCamp->AddComponent(new CTestComponent(43, 0));
    for (int32_t id : {10, 11})
        Active(id, 0)->AddComponent(new CTestComponent(21, 4));

    Network::CScriptedPeer peer(3); // the link
    Step(120);                      // two seconds: the link's states and event go out to a game still loading
    ASSERT_TRUE(HasAllSentEvent(TakeTraffic(peer), kCampId)) << "the link's own round";
    Step(120);
    const SPeerTraffic quiet = TakeTraffic(peer);
    EXPECT_EQ(quiet.nStates, 0);
    EXPECT_FALSE(HasAllSentEvent(quiet, kCampId));

    // The host's tables place the joiner's player in the host's session.
    Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
    sessions.AdmitPlayer(3);
    ASSERT_NE(sessions.FindPresentRecord(3), nullptr);
    ASSERT_EQ(sessions.FindPresentRecord(3)->info.nSession, sessions.FindPresentRecord(0)->info.nSession);
    Step(120);
    const SPeerTraffic entered = TakeTraffic(peer);
    EXPECT_GT(entered.nStates, 0) << "every owned entity's state again";
    EXPECT_TRUE(HasAllSentEvent(entered, kCampId)) << "the camp's all-sent event for the loaded level";
    EXPECT_EQ(m_pOwner->GetCampSaveStatus(), 3);

    // Its player leaves the session while its peer stays linked: nothing simulated here is owed to it.
    sessions.HasLeft(3);
    ASSERT_EQ(sessions.FindPresentRecord(3), nullptr);
    EXPECT_FALSE(m_pOwner->HasPlayer(3));
    EXPECT_EQ(m_pOwner->GetRemoteChannels(), 0u);
    Active(12, 0)->AddComponent(new CTestComponent(21, 4)); // a new entity after the leave
    Step(120);
    EXPECT_EQ(TakeTraffic(peer).nStates, 0) << "no state goes to a player outside the session";

    // Back in the session: every state again.
    sessions.AdmitPlayer(3);
    ASSERT_NE(sessions.FindPresentRecord(3), nullptr);
    EXPECT_TRUE(m_pOwner->HasPlayer(3));
    Step(120);
    EXPECT_GT(TakeTraffic(peer).nStates, 0);
    SetCampEntities(pPreviousCamp);
}
} // namespace
