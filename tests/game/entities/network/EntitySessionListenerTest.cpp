// The session's changes reaching the entity layer: peers joining and leaving the owner table's players,
// a role hand-over running the dispatcher at once.
#include "../EntityFixture.h"

#include "game/entities/network/EntitySessionListener.h"
#include "net/ScriptedPeer.h"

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
    EXPECT_EQ(m_pOwner->GetPlayerCount(), 1);
    Step(20);
    EXPECT_FALSE(pPeer->Receive().empty()) << "the entities' full states went to the new player";

    pPeer.reset(); // leaves
    EXPECT_FALSE(m_pOwner->HasPlayer(3));
    EXPECT_EQ(m_pOwner->GetRemoteChannels(), 0u);
    Network::CNetworkSessions::Get().SetPeerPresent(3, false); // no change: nothing more
    EXPECT_EQ(m_pOwner->GetPlayerCount(), 0);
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
