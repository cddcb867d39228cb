// The entity-id dispatcher: ids after the load, requests and their answers, ownership by distance.
#include "../EntityFixture.h"

#include "net/object/ScriptedPeer.h"

namespace
{
std::vector<uint8_t> Wire(std::initializer_list<int32_t> ints, int nLastByte)
{
    std::vector<uint8_t> out;
    for (int32_t v : ints)
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    if (nLastByte >= 0)
        out.push_back(uint8_t(nLastByte));
    return out;
}

// A network-instance event of the dispatcher as it travels.
std::vector<uint8_t> DispatcherEvent(const CGameEntity_Dispatcher& dispatcher, uint16_t nEvent,
                                     const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> out = Wire({dispatcher.GetNetworkInstanceId().nIndex, 0}, -1);
    out.push_back(uint8_t(nEvent));
    out.push_back(uint8_t(nEvent >> 8));
    Network::CNetworkStream length(8);
    Network::WritePackedInt(length, int32_t(payload.size()));
    out.insert(out.end(), length.GetBytes().begin(), length.GetBytes().end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

TEST_F(EntityLayerTest, DispatchedIdsStartAt10000AndFollowLoadTimeIds)
{
    m_pPool->SetLoadTimeIds(0);
    CTestEntity* pA = Pooled();
    CTestEntity* pB = Pooled();
    // Offline the local peer dispatches: the request is answered inside the take.
    EXPECT_EQ(m_pPool->TakeEntity(2001), pA);
    EXPECT_EQ(m_pPool->TakeEntity(2001), pB);
    EXPECT_EQ(pA->GetNetworkId(), 10000);
    EXPECT_EQ(pB->GetNetworkId(), 10001) << "two requests answered in one frame get consecutive ids";
    EXPECT_EQ(m_pManager->FindByNetworkId(10001), pB);
    EXPECT_EQ(m_pDispatcher->GetPendingCount(), 0);

    m_pDispatcher->RegisterOwner(2, 12000, 2001);
    EXPECT_EQ(m_pDispatcher->GetNextEntityNumber(), 12001);
    m_pDispatcher->RegisterOwner(2, 500, 2001);
    EXPECT_EQ(m_pDispatcher->GetNextEntityNumber(), 12001) << "never lowered";
}

TEST_F(EntityLayerTest, ALostRequestIsResentAndALateAnswerIgnored)
{
    JoinSession(1);
    Network::CNetworkSessions::Get().SetRoleOwner(1, 0); // peer 0 dispatches
    Network::CScriptedPeer dispatcher(0);
    m_pPool->SetLoadTimeIds(0);
    CTestEntity* pEntity = Pooled();
    ASSERT_EQ(m_pPool->TakeEntity(2001), pEntity);
    EXPECT_EQ(pEntity->GetNetworkId(), -1);
    ASSERT_EQ(dispatcher.Receive().size(), 1u);
    const int32_t nFirst = m_pDispatcher->GetPendingRequestNumber(0);

    SetGameFrameTime(0.5f);
    Step(3);
    EXPECT_TRUE(dispatcher.Receive().empty());
    Step(1); // 2 s without an answer: the request goes again with a new number
    const auto resent = dispatcher.Receive();
    ASSERT_EQ(resent.size(), 1u);
    const int32_t nSecond = m_pDispatcher->GetPendingRequestNumber(0);
    EXPECT_NE(nSecond, nFirst);
    EXPECT_EQ(resent[0].Bytes, DispatcherEvent(*m_pDispatcher, 247, Wire({2001, nSecond}, 1)));

    // The late answer to the first request records the owner and is otherwise ignored.
    ASSERT_TRUE(dispatcher.Send("CNetworkInstanceEvent",
                                DispatcherEvent(*m_pDispatcher, 248, Wire({2001, 10000, nFirst}, 1))));
    EXPECT_EQ(pEntity->GetNetworkId(), -1);
    EXPECT_EQ(m_pDispatcher->GetPendingCount(), 1);
    ASSERT_TRUE(dispatcher.Send("CNetworkInstanceEvent",
                                DispatcherEvent(*m_pDispatcher, 248, Wire({2001, 10001, nSecond}, 1))));
    EXPECT_EQ(pEntity->GetNetworkId(), 10001);
    EXPECT_EQ(m_pManager->FindByNetworkId(10001), pEntity);
    EXPECT_TRUE(pEntity->IsSimulatedHere());
    EXPECT_EQ(m_pDispatcher->GetNextEntityNumber(), 10002);
}

TEST_F(EntityLayerTest, OnlyTheDispatcherChangesIdsAndOwners)
{
    JoinSession(1);
    Network::CNetworkSessions::Get().SetRoleOwner(1, 0);
    Network::CScriptedPeer dispatcher(0);
    Network::CScriptedPeer other(2);
    CTestEntity* pEntity = Active(10000, 0);
    const int32_t nBefore = m_pDispatcher->GetNextEntityNumber();
    ASSERT_TRUE(other.Send("CNetworkInstanceEvent", DispatcherEvent(*m_pDispatcher, 250, Wire({10000}, 1))));
    ASSERT_TRUE(other.Send("CNetworkInstanceEvent", DispatcherEvent(*m_pDispatcher, 344, Wire({20000}, -1))));
    EXPECT_FALSE(pEntity->IsSimulatedHere());
    EXPECT_EQ(m_pDispatcher->GetNextEntityNumber(), nBefore);
    // Malformed payloads and unknown events change nothing either.
    ASSERT_TRUE(dispatcher.Send("CNetworkInstanceEvent", DispatcherEvent(*m_pDispatcher, 250, Wire({10000}, -1))));
    ASSERT_TRUE(dispatcher.Send("CNetworkInstanceEvent", DispatcherEvent(*m_pDispatcher, 250, Wire({10000, 0}, 1))));
    ASSERT_TRUE(dispatcher.Send("CNetworkInstanceEvent", DispatcherEvent(*m_pDispatcher, 999, Wire({1}, -1))));
    EXPECT_FALSE(pEntity->IsSimulatedHere());

    ASSERT_TRUE(dispatcher.Send("CNetworkInstanceEvent", DispatcherEvent(*m_pDispatcher, 250, Wire({10000}, 1))));
    EXPECT_TRUE(pEntity->IsSimulatedHere());
    EXPECT_NE(m_pOwner->FindOwned(10000), nullptr);
    ASSERT_TRUE(dispatcher.Send("CNetworkInstanceEvent", DispatcherEvent(*m_pDispatcher, 344, Wire({20000}, -1))));
    EXPECT_EQ(m_pDispatcher->GetNextEntityNumber(), 20000);
}

TEST_F(EntityLayerTest, ThePeerAskingForAnIdIsTheOneNamedInTheRequest)
{
    JoinSession(0); // this peer dispatches
    Network::CScriptedPeer asking(2);
    const int32_t nBefore = m_pDispatcher->GetNextEntityNumber();
    // Peer 2 asks in peer 3's name: no id is handed out.
    ASSERT_TRUE(asking.Send("CNetworkInstanceEvent", DispatcherEvent(*m_pDispatcher, 247, Wire({0, 7}, 3))));
    EXPECT_EQ(m_pDispatcher->GetNextEntityNumber(), nBefore);
    // In its own name it is answered: the answer, delivered here too, raises the next number.
    ASSERT_TRUE(asking.Send("CNetworkInstanceEvent", DispatcherEvent(*m_pDispatcher, 247, Wire({0, 7}, 2))));
    EXPECT_EQ(m_pDispatcher->GetNextEntityNumber(), nBefore + 1);
}

TEST_F(EntityLayerTest, OwnershipFollowsTheNearestPlayer)
{
    JoinSession(0);
    Network::CScriptedPeer peer(2);
    CTestEntity mine(0), theirs(0);
    mine.SetNetworkId(1);
    theirs.SetNetworkId(2);
    m_Players.players = {{&mine, 0}, {&theirs, 2}};
    m_pOwner->AddPlayer(0);
    m_pOwner->AddPlayer(2);
    SetGameFrameTime(1.0f);
    Step(11); // both players joined more than 10 s ago
    peer.Receive();

    const struct
    {
        float fFromMine; // distance to the local player; the other player stands 100 units from the entity
        float fFromTheirs;
        bool bForcedMove; // the owner's player left
        bool bMoves;
    } cases[] = {{900.0f, 100.0f, false, false},
                 {1100.0f, 100.0f, false, true},
                 {3500.0f, 3600.0f, false, false},
                 {3600.0f, 3500.0f, false, false},
                 {3600.0f, 3500.0f, true, true}};
    int32_t nId = 20000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fFromMine);
        theirs.position = SEntityPosition{c.fFromMine + c.fFromTheirs, 0.0f, 0.0f};
        CTestEntity* pEntity = Active(nId, 0);
        pEntity->position = SEntityPosition{c.fFromMine, 0.0f, 0.0f};
        if (c.bForcedMove)
            m_Players.players[0].second = 7; // no player of the owner remains
        m_pDispatcher->Update(true);
        EXPECT_EQ(m_pDispatcher->GetOwnerPeer(nId), c.bMoves ? 2 : 0);
        EXPECT_EQ(pEntity->IsSimulatedHere(), !c.bMoves);
        m_Players.players[0].second = 0;
        m_pManager->Free(nId++);
    }
}

// A character whose peer has no player record has left and is freed; this peer's own stays, recorded or
// not: offline it never is.
TEST_F(EntityLayerTest, CharactersOfDepartedPeersAreFreedButNeverThisPeersOwn)
{
    SetLocalPeerId(Network::kPeerNone);
    CTestEntity* pMine = Active(10000, Network::kPeerNone, 0);
    CTestEntity* pTheirs = Active(10001, 3, 0);
    m_Players.players = {{pMine, Network::kPeerNone}, {pTheirs, 3}};
    Step(3);
    EXPECT_TRUE(pMine->IsActive()) << "the offline player stays in the game";
    EXPECT_FALSE(pTheirs->IsActive()) << "peer 3 left";
    // A first peer links and this peer becomes player 0 (the session's dispatcher): what it made offline
    // keeps the offline owner and stays all the same.
    JoinSession(0);
    Step(3);
    EXPECT_TRUE(pMine->IsActive()) << "the player made offline stays once the peer is online";
}

TEST_F(EntityLayerTest, PinnedEntitiesStayAndRoleEntitiesGoToTheRoleHolder)
{
    JoinSession(0);
    Network::CScriptedPeer peer(2);
    Network::CNetworkSessions::Get().SetRoleOwner(2, 2);
    CTestEntity player(0);
    player.SetNetworkId(1);
    m_Players.players = {{&player, 2}};
    m_pOwner->AddPlayer(2);
    CTestEntity* pPinned = Active(30000, 0);
    pPinned->position.bPinned = 1;
    CTestEntity* pRole = Active(30001, 0);
    pRole->position = SEntityPosition{5000.0f, 0.0f, 0.0f, 2, 0};
    m_pDispatcher->Update(true);
    EXPECT_EQ(m_pDispatcher->GetOwnerPeer(30000), 0);
    EXPECT_EQ(m_pDispatcher->GetOwnerPeer(30001), 2);
}

TEST_F(EntityLayerTest, TheNewDispatcherAnnouncesItsNumberAndABackwardNumberIsReported)
{
    JoinSession(1);
    Network::CNetworkSessions::Get().SetRoleOwner(1, 0);
    Network::CScriptedPeer dispatcher(0);
    m_pDispatcher->RegisterOwner(0, 10500, 2001);
    ASSERT_TRUE(dispatcher.Send("CNetworkInstanceEvent", DispatcherEvent(*m_pDispatcher, 343, Wire({10100}, -1))));
    EXPECT_EQ(m_Values.errors, std::vector<uint32_t>{CGameEntity_Dispatcher::kVerifyErrorTextId});

    Network::CNetworkSessions::Get().SetRoleOwner(1, 1); // the role moves here
    Step(1);
    const auto sent = dispatcher.Receive();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Bytes, DispatcherEvent(*m_pDispatcher, 343, Wire({10501}, -1)));
}
} // namespace

// The owner table under many ids: ids recorded, freed in any order and recorded again each answer their own
// owner, and freed ones none.
TEST_F(EntityLayerTest, ManyOwnerEntriesRecordedAndFreedKeepTheirOwners)
{
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 1500; ++i)
        ids.push_back(10000 + i);
    for (int32_t i = 0; i < 1000; ++i)
        ids.push_back(-5 - i * 8192); // ids far apart
    const int32_t nBefore = m_pDispatcher->GetOwnerCount();
    const auto OwnerOf = [](size_t i) { return uint8_t(1 + i % 5); };
    for (size_t i = 0; i < ids.size(); ++i)
        m_pDispatcher->RegisterOwner(OwnerOf(i), ids[i], 2005);
    ASSERT_EQ(m_pDispatcher->GetOwnerCount(), nBefore + int32_t(ids.size()));
    // Every third id freed, from the last one back.
    for (size_t i = ids.size(); i-- > 0;)
        if (i % 3 == 0)
        {
            const std::vector<uint8_t> wire = Wire({ids[i]}, -1);
            m_pDispatcher->ProcessNetworkEvent(e_NetworkEvent_Dispatcher_FreeID, wire.data(), int32_t(wire.size()));
        }
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(m_pDispatcher->GetOwnerPeer(ids[i]), i % 3 == 0 ? Network::kPeerNone : OwnerOf(i)) << ids[i];
    // The freed ids come back with other owners.
    for (size_t i = 0; i < ids.size(); i += 3)
        m_pDispatcher->RegisterOwner(7, ids[i], 2005);
    EXPECT_EQ(m_pDispatcher->GetOwnerCount(), nBefore + int32_t(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(m_pDispatcher->GetOwnerPeer(ids[i]), i % 3 == 0 ? 7 : OwnerOf(i)) << ids[i];
}
