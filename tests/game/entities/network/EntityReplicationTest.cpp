// State replication: per-peer intervals, both channel formats, received states and their delay, the
// loopback, and random bytes into every receive path.
#include "../EntityFixture.h"

#include "game/entities/network/NetworkInstance.h"
#include "net/object/ScriptedPeer.h"

#include <random>

namespace
{
void Append(std::vector<uint8_t>& out, const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

class ReplicationTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        m_pPeer = std::make_unique<Network::CScriptedPeer>(2);
        m_pPlayer = std::make_unique<CTestEntity>(0);
        m_pPlayer->SetNetworkId(1);
        m_Players.players = {{m_pPlayer.get(), 2}};
        m_pEntity = Active(10000, 0);
        m_pComponent = new CTestComponent(21, 4);
        m_pEntity->AddComponent(m_pComponent);
    }
    void TearDown() override
    {
        m_pPeer.reset();
        EntityLayerTest::TearDown();
    }
    // Messages of the channel object written for the peer (the others are dropped).
    std::vector<std::vector<uint8_t>> Sent(const char* pObject, std::vector<Network::SChannelMessage> messages = {})
    {
        if (messages.empty())
            messages = m_pPeer->Receive();
        std::vector<std::vector<uint8_t>> out;
        for (auto& message : messages)
            if (message.sObject == pObject)
                out.push_back(message.Bytes);
        return out;
    }
    std::unique_ptr<Network::CScriptedPeer> m_pPeer;
    std::unique_ptr<CTestEntity> m_pPlayer;
    CTestEntity* m_pEntity = nullptr;
    CTestComponent* m_pComponent = nullptr;
};

TEST_F(ReplicationTest, TheSendIntervalGrowsWithTheDistanceToThePeersPlayer)
{
    SetGameFrameTime(0.125f);
    const struct
    {
        float fDistance;
        float fInterval;
        std::vector<int> sentAtFrames; // of 18
        int nRequestAt;                // a send requested (a hit taken) before this frame, 0 for none
    } cases[] = {{1000.0f, 0.1f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, 0},
                 {3000.0f, 1.1f, {9, 18}, 0},
                 // the requested send goes at once and the interval counts from it
                 {3000.0f, 1.1f, {4, 13}, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fDistance);
        m_pPlayer->position = SEntityPosition{0.0f, c.fDistance, 0.0f};
        m_pEntity->Reset();
        Sent("CEntity_NetworkUnreliable");
        std::vector<int> frames;
        for (int f = 1; f <= 18; ++f)
        {
            if (f == c.nRequestAt)
                m_pEntity->RequestStateSend();
            Step();
            if (!Sent("CEntity_NetworkUnreliable").empty())
                frames.push_back(f);
        }
        EXPECT_NEAR(m_pEntity->GetSendInterval(2), c.fInterval, 1e-4);
        EXPECT_EQ(frames, c.sentAtFrames);
    }
}

// Without periodic sync the state goes out only in the frames that flagged it changed (or asked for a
// send), however close the peer's player stands.
TEST_F(ReplicationTest, WithoutPeriodicSyncOnlyAChangedStateGoesOut)
{
    SetGameFrameTime(0.125f);
    m_pPlayer->position = SEntityPosition{0.0f, 100.0f, 0.0f};
    m_pEntity->SetPeriodicSync(false);
    m_pEntity->Reset();
    Sent("CEntity_NetworkUnreliable");
    std::vector<int> frames;
    for (int f = 1; f <= 10; ++f)
    {
        if (f == 3 || f == 7)
            m_pEntity->SetStateChanged();
        if (f == 9)
            m_pEntity->RequestStateSend();
        Step();
        if (!Sent("CEntity_NetworkUnreliable").empty())
            frames.push_back(f);
    }
    EXPECT_EQ(frames, (std::vector<int>{3, 7, 9}));
    m_pEntity->SetPeriodicSync(true);
}

TEST_F(ReplicationTest, BothChannelsWriteTheirOwnFieldOrder)
{
    m_pComponent->Gameplay()->m_Block = {1, 2, 3, 4};
    SetGameFrameTime(0.125f); // due for the peer at once
    m_pOwner->AddPlayer(0);
    m_pOwner->AddPlayer(2);
    const float fStamp = GetEngineClockTime() + GetGameFrameTime();
    Step();
    const std::vector<Network::SChannelMessage> messages = m_pPeer->Receive();
    const auto reliable = Sent("CEntity_NetworkReliable", messages);
    std::vector<uint8_t> expected = {0x01, 0x01, 0x03, 0x10, 0x27, 0x01, 0xD1, 0x07};
    Append(expected, &fStamp, 4);
    Append(expected, "\x04\x00\x01\x02\x03\x04", 6);
    ASSERT_EQ(reliable.size(), 1u);
    EXPECT_EQ(reliable[0], expected);

    const auto unreliable = Sent("CEntity_NetworkUnreliable", messages);
    expected = {0x01, 0x01, 0x01, 0x03, 0x10, 0x27};
    Append(expected, &fStamp, 4);
    Append(expected, "\x04\x00\xD1\x07\x01\x02\x03\x04", 8);
    ASSERT_EQ(unreliable.size(), 1u);
    EXPECT_EQ(unreliable[0], expected);
}

// A state queued for a player goes into the messages written for that player, whichever peer slot its
// connection stands on: a host's first peer (player 1) is on slot 0, and the host itself is player 0.
TEST_F(ReplicationTest, AQueuedStateIsWrittenForThePlayerItIsDueTo)
{
    CEntity_NetworkUnreliable& queue = CEntity_NetworkUnreliable::Get();
    queue.ClearQueue();
    const uint8_t aPayload[4] = {5, 6, 7, 8};
    queue.Queue(aPayload, 4, m_pEntity, 1u << 1);
    const struct
    {
        uint8_t nReceiver;
        int32_t nPackets;
    } cases[] = {{0, 0}, {2, 0}, {1, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.nReceiver));
        Network::CNetworkStream stream(2048);
        stream.SetReceiver(c.nReceiver);
        ASSERT_TRUE(queue.WriteRecord(stream));
        int32_t nPackets = -1;
        ASSERT_TRUE(Network::ReadPackedInt(stream, &nPackets));
        EXPECT_EQ(nPackets, c.nPackets);
        if (c.nPackets)
        {
            int32_t nId = 0;
            uint8_t nSession = 0;
            ASSERT_TRUE(Network::ReadValue(stream, nSession));
            ASSERT_TRUE(Network::ReadPackedInt(stream, &nId));
            EXPECT_EQ(nId, m_pEntity->GetNetworkId());
        }
    }
    queue.ClearQueue();
}

// One state packet as a peer writes it on each channel.
std::vector<uint8_t> Packet(bool bReliable, int32_t nId, int16_t nType, float fStamp,
                            const std::vector<uint8_t>& payload, uint8_t nSession = 1)
{
    Network::CNetworkStream s(2048);
    Network::WritePackedInt(s, 1);
    const uint16_t nLength = uint16_t(payload.size());
    if (bReliable)
    {
        Network::WritePackedInt(s, nId);
        Network::WriteValue(s, nSession);
        Network::WriteValue(s, nType);
        Network::WriteValue(s, fStamp);
        Network::WriteValue(s, nLength);
    }
    else
    {
        Network::WriteValue(s, nSession);
        Network::WritePackedInt(s, nId);
        Network::WriteValue(s, fStamp);
        Network::WriteValue(s, nLength);
        Network::WriteValue(s, nType);
    }
    s.Write(payload.data(), nLength);
    return s.GetBytes();
}

TEST_F(ReplicationTest, ReceivedStatesCreateTheEntityAndApplyAfterTheDelay)
{
    for (bool bReliable : {true, false})
    {
        SCOPED_TRACE(bReliable);
        const int32_t nId = bReliable ? 20000 : 20001;
        CTestEntity* pPooled = Pooled(2005);
        pPooled->AddComponent(new CTestComponent(21, 4));
        const char* pObject = bReliable ? "CEntity_NetworkReliable" : "CEntity_NetworkUnreliable";
        const float fNow = GetEngineClockTime();
        // Another session's packet and a packet of the wrong type change nothing.
        ASSERT_TRUE(m_pPeer->Send(pObject, Packet(bReliable, nId, 2005, fNow, {9, 9, 9, 9}, 2)));
        EXPECT_EQ(m_pManager->FindByNetworkId(nId), nullptr);
        ASSERT_TRUE(m_pPeer->Send(pObject, Packet(bReliable, nId, 2005, fNow, {1, 1, 1, 1})));
        CGameEntity* pEntity = m_pManager->FindByNetworkId(nId);
        ASSERT_EQ(pEntity, pPooled);
        EXPECT_FALSE(pEntity->IsSimulatedHere());
        EXPECT_EQ(m_pDispatcher->GetOwnerPeer(nId), 2);
        auto* pShown = static_cast<CTestComponent*>(pEntity->GetComponent(1));
        EXPECT_EQ(pShown->Draw()->m_Block, (std::vector<uint8_t>{1, 1, 1, 1})) << "the first packet at once";
        ASSERT_TRUE(m_pPeer->Send(pObject, Packet(bReliable, nId, 2009, fNow, {7, 7, 7, 7})));
        ASSERT_TRUE(m_pPeer->Send(pObject, Packet(bReliable, nId, 2005, fNow + 0.05f, {2, 2, 2, 2})));
        EXPECT_EQ(pEntity->GetDataManager().GetCount(), 1) << "the mismatched type was dropped";
        SetEngineClockTime(fNow + 0.1f);
        pEntity->GetDataManager().ApplyDue();
        EXPECT_EQ(pShown->Draw()->m_Block, (std::vector<uint8_t>{1, 1, 1, 1}));
        SetEngineClockTime(fNow + 0.18f);
        pEntity->GetDataManager().ApplyDue();
        EXPECT_EQ(pShown->Draw()->m_Block, (std::vector<uint8_t>{2, 2, 2, 2}));
        EXPECT_TRUE(pEntity->IsStateChanged());
    }
}

TEST_F(ReplicationTest, AnIdRecordedAgainTakesTheStatesOfItsNewOwner)
{
    // An entry left for the id by an earlier owner (its entity could not be made here then) must not
    // hold back the peer that owns the id now, nor stay behind once the id is freed.
    const int32_t nId = 20002;
    m_pDispatcher->RegisterOwner(3, nId, 2005);
    const int32_t nEntries = m_pDispatcher->GetOwnerCount();
    CTestEntity* pPooled = Pooled(2005);
    pPooled->AddComponent(new CTestComponent(21, 4));
    ASSERT_TRUE(m_pPeer->Send("CEntity_NetworkReliable", Packet(true, nId, 2005, GetEngineClockTime(), {5, 6, 7, 8})));
    CGameEntity* pEntity = m_pManager->FindByNetworkId(nId);
    ASSERT_EQ(pEntity, pPooled);
    EXPECT_EQ(m_pDispatcher->GetOwnerPeer(nId), 2);
    EXPECT_EQ(m_pDispatcher->GetOwnerCount(), nEntries) << "one entry per id";
    auto* pShown = static_cast<CTestComponent*>(pEntity->GetComponent(1));
    EXPECT_EQ(pShown->Draw()->m_Block, (std::vector<uint8_t>{5, 6, 7, 8}));
}

// Two sessions, this peer's and peer 2's, change level: the new level's owner table starts from the
// session, so neither player's character is freed and peer 2's states still reach its copy here.
TEST_F(ReplicationTest, ALevelChangeKeepsBothPlayersCharactersAndTheRemoteStates)
{
    CTestEntity* pRemote = Active(20003, 2, 2005);
    pRemote->AddComponent(new CTestComponent(21, 4));
    m_Players.players = {{m_pEntity, 0}, {pRemote, 2}};
    m_pOwner->AddPlayer(2); // peer 2 announced in this level
    Step(3);
    ASSERT_EQ(m_pManager->FindByNetworkId(20003), pRemote);
    m_pOwner.reset();
    m_pOwner = std::make_unique<CGameEntity_Owner>(); // the next level's table
    Step(5);
    EXPECT_EQ(m_pManager->FindByNetworkId(10000), m_pEntity) << "this peer's character";
    EXPECT_EQ(m_pManager->FindByNetworkId(20003), pRemote) << "peer 2's character";
    ASSERT_TRUE(m_pPeer->Send("CEntity_NetworkReliable", Packet(true, 20003, 2005, GetEngineClockTime(), {5, 6, 7, 8})));
    auto* pShown = static_cast<CTestComponent*>(pRemote->GetComponent(1));
    ASSERT_NE(pShown, nullptr);
    EXPECT_EQ(pShown->Draw()->m_Block, (std::vector<uint8_t>{5, 6, 7, 8}));
}

TEST_F(ReplicationTest, ARejectedOrShortPacketIsNotStored)
{
    const float fNow = GetEngineClockTime();
    m_pComponent->Draw()->bReject = true;
    m_pEntity->NetworkRead("\x01\x02\x03\x04", 4, fNow);
    EXPECT_EQ(m_pEntity->GetDataManager().GetCount(), 0);
    m_pComponent->Draw()->bReject = false;
    m_pEntity->NetworkRead("\x01\x02", 2, fNow);
    EXPECT_EQ(m_pComponent->Draw()->log.nStates, 0);
    // With ten stored, a new packet replaces the latest one.
    m_pEntity->NetworkRead("\x00\x00\x00\x00", 4, fNow); // the first: applied at once
    for (int i = 0; i < 10; ++i)
        m_pEntity->NetworkRead("\x05\x05\x05\x05", 4, fNow + 1.0f + float(i));
    m_pEntity->NetworkRead("\x06\x06\x06\x06", 4, fNow + 0.5f);
    EXPECT_EQ(m_pEntity->GetDataManager().GetCount(), 10);
    float fLatest = 0.0f;
    for (int i = 0; i < 10; ++i)
        fLatest = std::max(fLatest, m_pEntity->GetDataManager().GetTimeStamp(i));
    EXPECT_FLOAT_EQ(fLatest, fNow + 9.0f);
}

TEST_F(ReplicationTest, TheOwnerSeesItsEntityThroughTheLoopback)
{
    SetGameFrameTime(1.0f / 60.0f);
    Step(1); // the owner table's first reliable packet comes back at once: the entity's first state
    EXPECT_EQ(m_pComponent->Draw()->log.nStates, 1);
    m_pComponent->Gameplay()->m_Block = {4, 3, 2, 1};
    // The regular packets come back 0.015-0.04 s after they leave and show 0.125 s after their stamp.
    Step(8);
    EXPECT_EQ(m_pComponent->Draw()->m_Block, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_GT(CEntityLoopback::Get().GetLoopedBytes(), 4);
    Step(20);
    EXPECT_EQ(m_pComponent->Draw()->m_Block, (std::vector<uint8_t>{4, 3, 2, 1}));
}

TEST_F(ReplicationTest, RandomBytesIntoEveryReceivePathAreSurvived)
{
    CNetworkInstance instance;
    std::mt19937 random(7);
    const char* apObjects[] = {"ReliableEvent", "CNetworkInstanceEvent", "CEntity_NetworkReliable",
                               "CEntity_NetworkUnreliable"};
    for (const char* pObject : apObjects)
        for (int i = 0; i < 3000; ++i)
        {
            std::vector<uint8_t> bytes(random() % 64);
            for (uint8_t& b : bytes)
                b = uint8_t(random());
            // Plausible heads make the readers go deeper: a small count, a known id or instance.
            if (!bytes.empty() && (i & 1))
                bytes[0] = uint8_t(i & 7);
            m_pPeer->Send(pObject, bytes);
        }
    EXPECT_EQ(m_pManager->FindByNetworkId(10000), m_pEntity);
}
} // namespace
