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
