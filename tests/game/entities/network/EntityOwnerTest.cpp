// The owner table: reliable sends to joining players within their budget, players' bits, camp-save status.
#include "../EntityFixture.h"

#include "net/object/ScriptedPeer.h"

namespace
{
class CTestCamp : public ICampEntities
{
public:
    CGameEntity* GetCampEntity() const override { return pCamp; }
    int32_t GetRestoredCount() const override { return int32_t(restored.size()); }
    int32_t GetRestoredId(int32_t n) const override { return restored[size_t(n)]; }
    CGameEntity* pCamp = nullptr;
    std::vector<int32_t> restored;
};

TEST_F(EntityLayerTest, AJoiningPlayerGetsEveryOwnedEntityWithinTheBudget)
{
    JoinSession(0);
    Network::CScriptedPeer peer(3);
    for (int32_t id = 0; id < 100; ++id)
        Active(id, 0)->AddComponent(new CTestComponent(21, 4));
    m_pOwner->AddPlayer(0);
    Step(40); // the first sends of every entity go out
    CEntity_NetworkReliable::Get().ClearQueue();
    peer.Receive();

    m_pOwner->AddPlayer(3);
    EXPECT_EQ(m_pOwner->GetRemoteChannels(), 1u << 3);
    for (int32_t i = 0; i < m_pOwner->GetOwnedCount(); ++i)
        ASSERT_TRUE(m_pOwner->FindOwned(i)->nPendingPlayers & (1u << m_pOwner->FindPlayer(3)->nBit));
    // 100 owned entities at 60 frames a second: at most int(100 x 5 / 60) + 1 = 9 a frame.
    int32_t nFrames = 0;
    int32_t nPackets = 0;
    while (nPackets < 100 && nFrames < 60)
    {
        m_pOwner->Update();
        const int32_t nQueued = CEntity_NetworkReliable::Get().GetQueuedCount();
        EXPECT_LE(nQueued, 9);
        nPackets += nQueued;
        Network::WriteNetworkObjects();
        ++nFrames;
    }
    EXPECT_EQ(nPackets, 100);
    EXPECT_LE(nFrames, 13) << "about a fifth of a second";
    EXPECT_FALSE(peer.Receive().empty());
}

TEST_F(EntityLayerTest, AReleasedEntityLeavesTheOwnerTableUntilItsNextSendOwingItsStateToEveryone)
{
    JoinSession(0);
    Network::CScriptedPeer peer(3);
    CTestEntity* pEntity = Active(10, 0);
    pEntity->AddComponent(new CTestComponent(21, 4));
    // Outside a session nothing leaves the table.
    Network::CNetworkSessions::Get().SetLocalSessionNumber(0);
    ASSERT_NE(m_pOwner->FindOwned(10), nullptr);
    pEntity->ReleaseOwnership();
    EXPECT_NE(m_pOwner->FindOwned(10), nullptr);
    EXPECT_TRUE(pEntity->IsStateFlaggedToSend());
    Network::CNetworkSessions::Get().SetLocalSessionNumber(1);

    m_pOwner->AddPlayer(0);
    m_pOwner->AddPlayer(3);
    Step(30); // the joiner's catch-up goes out
    ASSERT_EQ(m_pOwner->FindOwned(10)->nPendingPlayers, 0u);
    CEntity_NetworkReliable::Get().ClearQueue();
    peer.Receive();

    pEntity->ReleaseOwnership();
    EXPECT_EQ(m_pOwner->FindOwned(10), nullptr) << "its network id left the owner table";
    m_pManager->UpdateAll(); // the entity's update ends with its state send
    const CGameEntity_Owner::SOwned* pEntry = m_pOwner->FindOwned(10);
    ASSERT_NE(pEntry, nullptr) << "still one of this peer's owned entities";
    EXPECT_EQ(m_pOwner->GetOwnedCount(), 1);
    EXPECT_TRUE(pEntry->nPendingPlayers & (1u << m_pOwner->FindPlayer(3)->nBit)) << "owed to the other player";
    m_pOwner->Update();
    EXPECT_EQ(CEntity_NetworkReliable::Get().GetQueuedCount(), 1) << "its whole state, reliably";
    Network::WriteNetworkObjects();
    EXPECT_FALSE(peer.Receive().empty());

    // An entry already taken back by a change of owner is not doubled.
    pEntity->ReleaseOwnership();
    m_pOwner->AddOwned(10);
    m_pManager->UpdateAll();
    EXPECT_EQ(m_pOwner->GetOwnedCount(), 1);
}

TEST_F(EntityLayerTest, ANewLevelsTableKeepsThePlayersAlreadyInTheSession)
{
    // Peer 2 joined during an earlier level; the dispatching peer's new level must not take it for gone
    // and recycle its character.
    JoinSession(0);
    Network::CScriptedPeer peer(2);
    m_pOwner.reset();
    m_pOwner = std::make_unique<CGameEntity_Owner>();
    EXPECT_TRUE(m_pOwner->HasPlayer(2));
    CTestEntity* pCharacter = Active(10500, 2, 0);
    m_Players.players = {{pCharacter, 2}};
    Step(3);
    EXPECT_EQ(m_pManager->FindByNetworkId(10500), pCharacter);
    EXPECT_TRUE(m_pOwner->HasPlayer(0)) << "the local peer, playing under an id, is one of its players";
    const int32_t nRecorded = m_pOwner->GetPlayerCount();
    m_pOwner->AddPlayer(2);
    EXPECT_EQ(m_pOwner->GetPlayerCount(), nRecorded) << "a peer already recorded is not added twice";
}

TEST_F(EntityLayerTest, PlayersBitsAreFreedAndALocalPlayerLoopsBack)
{
    JoinSession(0);
    Network::CScriptedPeer a(2), b(3);
    m_pOwner->AddPlayer(0);
    m_pOwner->AddPlayer(2);
    m_pOwner->AddPlayer(3);
    const int32_t nBitOf2 = m_pOwner->FindPlayer(2)->nBit;
    m_pOwner->RemovePlayer(2);
    EXPECT_FALSE(m_pOwner->HasPlayer(2));
    EXPECT_EQ(m_pOwner->GetRemoteChannels(), 1u << 3);
    Network::CScriptedPeer c(4);
    m_pOwner->AddPlayer(4);
    EXPECT_EQ(m_pOwner->FindPlayer(4)->nBit, nBitOf2);

    // An entity owned here, pending only for the local player: the packet loops back, nothing is sent.
    CTestEntity* pEntity = Active(10, 0);
    auto* pComponent = new CTestComponent(21, 4);
    pEntity->AddComponent(pComponent);
    m_pOwner->RemovePlayer(3);
    m_pOwner->RemovePlayer(4);
    const int64_t nBefore = CEntityLoopback::Get().GetLoopedBytes();
    m_pOwner->Update();
    EXPECT_EQ(CEntity_NetworkReliable::Get().GetQueuedCount(), 0);
    EXPECT_EQ(CEntityLoopback::Get().GetLoopedBytes(), nBefore + 4);
}

TEST_F(EntityLayerTest, TheCampSaveStatusSettlesOnceTheRestoredObjectsAreSent)
{
    CTestCamp camp;
    ICampEntities* pPrevious = SetCampEntities(&camp);
    CTestEntity* pCamp = Active(5, GetLocalPeerId());
    auto* pCampLog = new CTestComponent(43, 0);
    pCamp->AddComponent(pCampLog);
    camp.pCamp = pCamp;

    m_pOwner->StartCampSaveAsHost();
    EXPECT_EQ(pCampLog->Draw()->log.messages.back(), CGameEntity_Owner::kCampSaveDrawMessage);
    SetGameFrameTime(0.25f);
    for (int i = 0; i < 3; ++i)
        m_pOwner->Update();
    EXPECT_EQ(m_pOwner->GetCampSaveStatus(), 1);
    m_pOwner->Update(); // one second
    EXPECT_EQ(m_pOwner->GetCampSaveStatus(), 2);
    m_pOwner->Update();
    EXPECT_EQ(m_pOwner->GetCampSaveStatus(), 2);
    m_pOwner->Update(); // half a second later
    EXPECT_EQ(m_pOwner->GetCampSaveStatus(), 3);
    EXPECT_EQ(pCampLog->Gameplay()->log.events, std::vector<uint16_t>{CGameEntity_Owner::kCampAllSentEvent});

    // A restored object without its id holds the status at 1.
    camp.restored = {-1};
    m_pOwner->StartCampSaveAsHost();
    for (int i = 0; i < 8; ++i)
        m_pOwner->Update();
    EXPECT_EQ(m_pOwner->GetCampSaveStatus(), 1);
    SetCampEntities(pPrevious);
}
} // namespace
