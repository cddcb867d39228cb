// The connection protocol's handlers, fed messages through loopback peers registered as the slots'
// channels: what each side sends back, the owner ids, the results and the start-menu error, and messages
// that are malformed or come from the wrong peer.
#include "tests/net/NetworkTableFixture.h"
#include "engine/foundation/core/PerfTime.h"
#include "net/object/NetworkChannels.h"
#include "net/object/NetworkLayer.h"
#include "net/socket/Socket.h"
#include "net/socket/SocketManager.h"
#include "net/socket/SocketManagerPC.h"
#include "net/connection/WDM2Connection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using Network::CWDM2Connection;

// A message of the protocol as bytes: the id, then the fields.
class CMessage
{
public:
    explicit CMessage(int32_t nId) { Put(nId); }
    template <class T> CMessage& Put(T value)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        m_Bytes.insert(m_Bytes.end(), p, p + sizeof(T));
        return *this;
    }
    CMessage& Identity(int32_t nWebId, uint64_t nSteamId, uint8_t nOwner)
    {
        Put(nWebId).Put(nSteamId).Put(nOwner).Put(uint8_t(0)).Put(uint8_t(0)).Put(uint8_t(0));
        return Put(int32_t(0)).Put(0.0f);
    }
    CMessage& Cut(size_t nBytes)
    {
        m_Bytes.resize(m_Bytes.size() > nBytes ? m_Bytes.size() - nBytes : 0);
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

int32_t s_nShownError = 0; // the last start-menu error shown
void RecordError(uint32_t nText)
{
    s_nShownError = int32_t(nText);
}

class WDM2ConnectionTest : public nettest::CNetworkTableTest
{
protected:
    void SetUp() override
    {
        CNetworkTableTest::SetUp();
        s_nShownError = 0;
        CWDM2Connection::SetStartMenuErrorHandler(&RecordError);
        m_pConnection = std::make_unique<CWDM2Connection>(4);
        for (uint8_t i = 0; i < 3; ++i)
            OpenPeer(i);
    }
    void TearDown() override
    {
        m_pConnection.reset();
        CWDM2Connection::SetStartMenuErrorHandler(nullptr);
        CNetworkTableTest::TearDown();
    }
    // Hands the message to the connection as if it came from that slot.
    void Deliver(uint8_t nSlot, const CMessage& message)
    {
        Network::DeliverChannelMessage(nSlot, "CWDM2Connection", message.Bytes().data(), uint32_t(message.Bytes().size()));
    }
    // The protocol messages the connection sent to a slot: their ids in order, with their bytes.
    std::vector<std::vector<uint8_t>> Sent(uint8_t nSlot)
    {
        std::vector<std::vector<uint8_t>> out;
        for (const Network::SChannelMessage& m : Network::TakeChannelMessages(nSlot))
            if (m.sObject == "CWDM2Connection")
                out.push_back(m.Bytes);
        return out;
    }
    static int32_t IdOf(const std::vector<uint8_t>& bytes)
    {
        int32_t n = -1;
        if (bytes.size() >= 4)
            std::memcpy(&n, bytes.data(), 4);
        return n;
    }
    std::vector<int32_t> SentIds(uint8_t nSlot)
    {
        std::vector<int32_t> ids;
        for (const auto& bytes : Sent(nSlot))
            ids.push_back(IdOf(bytes));
        return ids;
    }
    // A host with owner id 0, and a player asking on slot 0 admitted as owner 1.
    void HostWithOneJoiner()
    {
        m_pConnection->InitForHosting(0, 100);
        Deliver(0, CMessage(CWDM2Connection::e_MsgConnect).Identity(0, 200, 255).Put(Network::kProtocolVersion));
    }
    std::unique_ptr<CWDM2Connection> m_pConnection;
};

// The lookups read the connection built last; connections that end out of that order (a fixture's connection
// replaced by a new one) leave none of them pointing back to a freed one.
TEST_F(WDM2ConnectionTest, ConnectionsEndingInAnyOrderLeaveTheLookupsOnALiveOne)
{
    CWDM2Connection* pBefore = CWDM2Connection::GetLive();
    ASSERT_EQ(pBefore, m_pConnection.get());
    auto pFirst = std::make_unique<CWDM2Connection>(2);
    auto pSecond = std::make_unique<CWDM2Connection>(2);
    EXPECT_EQ(CWDM2Connection::GetLive(), pSecond.get());
    pFirst.reset(); // the one in the middle ends first
    EXPECT_EQ(CWDM2Connection::GetLive(), pSecond.get());
    pSecond.reset();
    EXPECT_EQ(CWDM2Connection::GetLive(), pBefore) << "back to the fixture's, not to the freed first one";
    m_pConnection = std::make_unique<CWDM2Connection>(4); // replaced: built before the old one ends
    m_pConnection.reset();
    EXPECT_NE(CWDM2Connection::GetLive(), pBefore) << "the replaced and the replacing both gone";
}

TEST_F(WDM2ConnectionTest, TheHostAdmitsAJoinerTellsTheOthersAndKicksAnotherVersion)
{
    HostWithOneJoiner();
    EXPECT_EQ(GetLocalPeerId(), 0);
    EXPECT_EQ(m_pConnection->GetOwnerCount(), 2u);
    EXPECT_EQ(m_pConnection->GetPeerIdentity(0).nOwner, 1);
    const auto init = Sent(0);
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(IdOf(init[0]), CWDM2Connection::e_MsgInit);
    EXPECT_EQ(init[0][4], 1) << "the joiner's owner id";
    EXPECT_EQ(m_pConnection->GetReadyPeerMask(), 1u);

    // A second player on slot 1 gets owner 2; once it is ready, the ready joiner of slot 0 hears of it, and
    // the new player does not receive its own arrival.
    Deliver(0, CMessage(CWDM2Connection::e_MsgReady));
    Deliver(1, CMessage(CWDM2Connection::e_MsgConnect).Identity(0, 300, 255).Put(Network::kProtocolVersion));
    EXPECT_EQ(m_pConnection->GetPeerIdentity(1).nOwner, 2);
    Sent(0);
    Sent(1);
    Deliver(1, CMessage(CWDM2Connection::e_MsgReady));
    const auto toFirst = Sent(0);
    ASSERT_EQ(toFirst.size(), 1u);
    EXPECT_EQ(IdOf(toFirst[0]), CWDM2Connection::e_MsgNewClient);
    uint64_t nSteam = 0;
    std::memcpy(&nSteam, toFirst[0].data() + 8, 8);
    EXPECT_EQ(nSteam, 300u);
    EXPECT_EQ(toFirst[0][16], 2);
    EXPECT_TRUE(SentIds(1).empty()) << "no NewClient to the new player itself";
    EXPECT_EQ(m_pConnection->CountReadyPlayers(), 3);

    // Version 20: kicked with e_Version, no owner id spent; version 0: dropped without a word.
    Deliver(2, CMessage(CWDM2Connection::e_MsgConnect).Identity(0, 400, 255).Put(int32_t(20)));
    const auto kick = Sent(2);
    ASSERT_EQ(kick.size(), 1u);
    EXPECT_EQ(IdOf(kick[0]), CWDM2Connection::e_MsgKick);
    int32_t nReason = -1;
    std::memcpy(&nReason, kick[0].data() + 4, 4);
    EXPECT_EQ(nReason, int32_t(CWDM2Connection::EKickReason::e_Version));
    EXPECT_EQ(m_pConnection->GetOwnerCount(), 3u);
}

TEST_F(WDM2ConnectionTest, AJoinerWaitsForEveryOwnerTheHostCountedAndFollowsItsClock)
{
    m_pConnection->SetMaxPlayers(8);
    m_pConnection->InitForJoining(0, 200);
    ASSERT_EQ(m_pConnection->GetState(), CWDM2Connection::e_ConnectingHost);
    EXPECT_EQ(GetLocalPeerId(), Network::kPeerUnassigned);
    // The host's own Connect names owner 0; its Init gives us owner 1 with three players counted.
    Deliver(0, CMessage(CWDM2Connection::e_MsgConnect).Identity(0, 100, 0).Put(Network::kProtocolVersion));
    Deliver(0, CMessage(CWDM2Connection::e_MsgInit).Put(uint8_t(1)).Put(42.0f).Put(int32_t(3)).Put(uint64_t(0)));
    EXPECT_EQ(GetLocalPeerId(), 1);
    EXPECT_FLOAT_EQ(GetNetworkTime(), 42.0f);
    EXPECT_EQ(SentIds(0), std::vector<int32_t>{CWDM2Connection::e_MsgReady});
    m_pConnection->Update();
    EXPECT_EQ(m_pConnection->GetState(), CWDM2Connection::e_ConnectingPeers) << "two owners of three known";
    Deliver(0, CMessage(CWDM2Connection::e_MsgNewClient).Identity(0, 0, 2));
    m_pConnection->Update();
    EXPECT_EQ(m_pConnection->GetState(), CWDM2Connection::e_Ok);

    // A round trip of 0.8 s is taken as 0.5 s: the clock heads for the host's time plus 0.25 s.
    m_pConnection->AdjustClock(0.8f, 50.0f);
    const float fBefore = GetNetworkTime();
    for (int i = 0; i < 70; ++i)
        NetworkTick(true);
    const float fElapsed = 70.0f / 60.0f;
    EXPECT_NEAR(GetNetworkTime(), 50.25f + fElapsed, 0.05f) << "from " << fBefore;
}

// The shifts the engine clock's step handler was told.
std::vector<double> s_aClockShifts;
void RecordClockShift(void*, double dShift)
{
    s_aClockShifts.push_back(dShift);
}

TEST_F(WDM2ConnectionTest, AJoinedGamesEngineClockIsPulledOntoTheHostsTime)
{
    const float fPreviousClock = GetEngineClockTime();
    s_aClockShifts.clear();
    SetEngineClockStepHandler(&RecordClockShift, nullptr);
    SetEngineClockTime(5.0f);
    m_pConnection->InitForJoining(0, 200);
    Deliver(0, CMessage(CWDM2Connection::e_MsgConnect).Identity(0, 100, 0).Put(Network::kProtocolVersion));
    Deliver(0, CMessage(CWDM2Connection::e_MsgInit).Put(uint8_t(1)).Put(42.0f).Put(int32_t(2)).Put(uint64_t(0)));
    m_pConnection->Update();
    // The engine clock takes the host's time, and the owner of the game clock hears by how much it moved.
    EXPECT_NEAR(GetEngineClockTime(), GetNetworkTime(), 0.01f);
    ASSERT_EQ(s_aClockShifts.size(), 1u);
    EXPECT_NEAR(s_aClockShifts[0], GetNetworkTime() - 5.0f, 0.01);

    // Within a tenth of a second of the network clock the engine clock is left alone.
    SetEngineClockTime(GetNetworkTime() + 0.05f);
    m_pConnection->Update();
    EXPECT_EQ(s_aClockShifts.size(), 1u);
    EXPECT_NEAR(GetEngineClockTime(), GetNetworkTime() + 0.05f, 0.01f);

    SetEngineClockStepHandler(nullptr, nullptr);
    SetEngineClockTime(fPreviousClock);
}

TEST_F(WDM2ConnectionTest, OnlyTheHostsKickEndsTheSession)
{
    m_pConnection->InitForJoining(0, 200);
    Deliver(0, CMessage(CWDM2Connection::e_MsgConnect).Identity(0, 100, 0).Put(Network::kProtocolVersion));
    Deliver(1, CMessage(CWDM2Connection::e_MsgConnect).Identity(0, 300, 2).Put(Network::kProtocolVersion));
    // Another player's kick: the joining goes on, nothing is shown.
    Deliver(1, CMessage(CWDM2Connection::e_MsgKick).Put(int32_t(CWDM2Connection::EKickReason::e_Kick)));
    EXPECT_EQ(m_pConnection->GetState(), CWDM2Connection::e_ConnectingHost);
    EXPECT_EQ(s_nShownError, 0);
    // The host's: the result and the start-menu text of the reason.
    struct SCase
    {
        CWDM2Connection::EKickReason eReason;
        uint32_t nResult;
        uint32_t nText;
    } cases[] = {
        {CWDM2Connection::EKickReason::e_Full, CWDM2Connection::e_Full, CWDM2Connection::kTextKickFull},
        {CWDM2Connection::EKickReason::e_Version, CWDM2Connection::e_Version, CWDM2Connection::kTextKickVersion},
        {CWDM2Connection::EKickReason::e_Rights, CWDM2Connection::e_Rights, CWDM2Connection::kTextKickRights},
        {CWDM2Connection::EKickReason::e_Kick, CWDM2Connection::e_Kick, CWDM2Connection::kTextKicked},
    };
    for (const SCase& c : cases)
    {
        Deliver(0, CMessage(CWDM2Connection::e_MsgKick).Put(int32_t(c.eReason)));
        EXPECT_EQ(uint32_t(m_pConnection->GetState()), c.nResult);
        EXPECT_EQ(uint32_t(s_nShownError), c.nText);
    }
}

TEST_F(WDM2ConnectionTest, MalformedMessagesAreDroppedWithoutEffect)
{
    HostWithOneJoiner();
    Sent(0);
    const uint32_t nOwners = m_pConnection->GetOwnerCount();
    const std::vector<CMessage> bad = {
        CMessage(10),
        CMessage(-1),
        CMessage(1000000),
        CMessage(CWDM2Connection::e_MsgConnect).Identity(0, 500, 255).Put(Network::kProtocolVersion).Cut(2),
        CMessage(CWDM2Connection::e_MsgConnect).Identity(0, 500, 40).Put(Network::kProtocolVersion),
        CMessage(CWDM2Connection::e_MsgConnect).Identity(0, 500, 200).Put(Network::kProtocolVersion),
        CMessage(CWDM2Connection::e_MsgInit).Put(uint8_t(1)),
        CMessage(CWDM2Connection::e_MsgInit).Put(uint8_t(77)).Put(1.0f).Put(int32_t(2)).Put(uint64_t(0)),
        CMessage(CWDM2Connection::e_MsgNewClient).Identity(0, 9, 99),
        CMessage(CWDM2Connection::e_MsgReady),
        CMessage(CWDM2Connection::e_MsgKeepAliveAnswer).Put(NAN).Put(1.0f).Put(int32_t(1)),
        CMessage(CWDM2Connection::e_MsgFirstConnection).Identity(0, 9, 255).Put(int32_t(124)),
        CMessage(CWDM2Connection::e_MsgFirstConnectionReceived).Put(int32_t(456)),
        CMessage(CWDM2Connection::e_MsgRespHost),
    };
    for (size_t i = 0; i < bad.size(); ++i)
    {
        SCOPED_TRACE(i);
        Deliver(2, bad[i]);
        EXPECT_EQ(m_pConnection->GetOwnerCount(), nOwners);
        EXPECT_EQ(m_pConnection->GetPeerIdentity(2).nOwner, Network::kOwnerNone);
        EXPECT_EQ(m_pConnection->GetState(), CWDM2Connection::e_Ok);
        EXPECT_EQ(GetLocalPeerId(), 0);
        EXPECT_TRUE(SentIds(2).empty()) << "nothing answered";
    }
    // A second Connect on a live slot drops it: the joiner's identity is not replaced.
    Deliver(0, CMessage(CWDM2Connection::e_MsgConnect).Identity(0, 999, 255).Put(Network::kProtocolVersion));
    EXPECT_NE(m_pConnection->GetPeerIdentity(0).nSteamId, 999u);
}

TEST_F(WDM2ConnectionTest, OwnerIdsAreTheLowestFreeUntilNoneIsLeft)
{
    m_pConnection->InitForHosting(0, 1);
    EXPECT_EQ(GetLocalPeerId(), Network::kPeerNone) << "offline until a peer links";
    SetLocalPeerId(0);
    EXPECT_EQ(m_pConnection->GetNewOwnerID(), 1);
    m_pConnection->ReserveOwnerID(3);
    EXPECT_EQ(m_pConnection->GetNewOwnerID(), 2);
    EXPECT_EQ(m_pConnection->GetNewOwnerID(), 4);
    m_pConnection->FreeOwnerID(2);
    m_pConnection->FreeOwnerID(200); // ignored
    EXPECT_EQ(m_pConnection->GetOwnerCount(), 4u);
    EXPECT_EQ(m_pConnection->GetNewOwnerID(), 2);
    while (m_pConnection->GetOwnerCount() < 5u) // capacity: 4 slots + 1
        m_pConnection->GetNewOwnerID();
    EXPECT_EQ(m_pConnection->GetNewOwnerID(), Network::kOwnerAsking) << "none free";

    const CWDM2Connection::SPlayerInfo* pLocal = CWDM2Connection::GetPlayerInfo(0);
    ASSERT_NE(pLocal, nullptr);
    EXPECT_EQ(pLocal->nChannel, 255);
    EXPECT_EQ(pLocal->nSteamId, 1u);
    EXPECT_EQ(CWDM2Connection::GetPlayerInfo(17), nullptr) << "nobody holds it";
}

// An object reading its records as the game's objects do, remembering who sent the last one.
class CSenderProbe : public nettest::CTestObject
{
public:
    const char* GetName() const override { return "CSenderProbe"; }
    void ReadPayload(Network::INetworkBufferIn& in, uint8_t nPeer, float, bool) override
    {
        Network::CStreamFromBuffer record(in, nPeer);
        m_nSender = record.Get().GetSender();
    }
    uint8_t m_nSender = Network::kPeerNone;
};

TEST_F(WDM2ConnectionTest, ARecordFromAPeersChannelNamesThatPeersPlayer)
{
    CSenderProbe probe;
    const uint8_t aByte[] = {1};
    // Before the peer has a player, its channel stands for itself.
    ASSERT_TRUE(Network::DeliverChannelMessage(1, "CSenderProbe", aByte, 1));
    EXPECT_EQ(probe.m_nSender, 1);
    // The joiner admitted on channel 0 is player 1; the host's own records would name 0.
    HostWithOneJoiner();
    ASSERT_TRUE(Network::DeliverChannelMessage(0, "CSenderProbe", aByte, 1));
    EXPECT_EQ(probe.m_nSender, 1);
}

// Players linked over real sockets (the slots must be active), their messages fed through the loopback
// channels: how late the host sees each owner, what the others report, and which links the keep-alive drops.
class StalenessTest : public WDM2ConnectionTest
{
protected:
    void SetUp() override
    {
        WDM2ConnectionTest::SetUp();
        m_nPreviousBind = Network::GetSocketManagerPCImpl().GetBindAddress();
        ASSERT_TRUE(Network::GetSocketManagerPCImpl().SetBindAddressText("127.0.0.1"));
        m_bPreviousSwitch = CWDM2Connection::KeepAliveSwitch();
        m_fPreviousTime = GetNetworkTime();
    }
    void TearDown() override
    {
        m_pConnection.reset();
        m_aClients.clear();
        CWDM2Connection::KeepAliveSwitch() = m_bPreviousSwitch;
        SetNetworkTime(m_fPreviousTime);
        Network::GetSocketManagerPCImpl().SetBindAddress(m_nPreviousBind);
        WDM2ConnectionTest::TearDown();
    }
    // The host (owner 0) at time 100 with owners 1 and 2 admitted on slots 0 and 1.
    void HostWithTwoJoiners()
    {
        SetNetworkTime(100.0f);
        m_pConnection->InitForHosting(0, 100);
        ASSERT_TRUE(m_pConnection->Listen(0, 0));
        for (uint8_t nSlot = 0; nSlot < 2; ++nSlot)
        {
            auto pClient = std::make_unique<Network::Socket>();
            ASSERT_TRUE(pClient->Create(0));
            ASSERT_TRUE(pClient->Connect("127.0.0.1", m_pConnection->GetListenPort()));
            m_aClients.push_back(std::move(pClient));
            // The accept waits on the system's queue: generous, never reached on a working link.
            for (int i = 0; i < 5000 && !m_pConnection->IsPeerActive(nSlot); ++i)
            {
                SocketPoll();
                m_pConnection->Update();
                if (!m_pConnection->IsPeerActive(nSlot))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_TRUE(m_pConnection->IsPeerActive(nSlot));
            OpenPeer(nSlot); // the test speaks for the peer through its loopback channels
            Deliver(nSlot, CMessage(CWDM2Connection::e_MsgConnect).Identity(0, 200 + nSlot, 255).Put(Network::kProtocolVersion));
            ASSERT_EQ(m_pConnection->GetPeerIdentity(nSlot).nOwner, nSlot + 1);
        }
    }
    // A KeepAlive from the slot carrying its owner's row of the matrix (one entry per owner id).
    void KeepAlive(uint8_t nSlot, const std::vector<float>& row)
    {
        CMessage message(CWDM2Connection::e_MsgKeepAlive);
        message.Put(GetNetworkTime());
        for (uint32_t j = 0; j < 5; ++j) // the owner capacity: 4 slots + 1
            message.Put(j < row.size() ? row[j] : -1.0f);
        Deliver(nSlot, message);
    }
    std::vector<std::unique_ptr<Network::Socket>> m_aClients;
    uint32_t m_nPreviousBind = 0;
    bool m_bPreviousSwitch = true;
    float m_fPreviousTime = 0.0f;
};

TEST_F(StalenessTest, ASilentOwnerIsKeptWhileAnotherStillHearsIt)
{
    // Owner 1 stays silent for 15 s while owner 2 keeps talking and reports how it sees owner 1.
    struct SCase
    {
        const char* pName;
        bool bSwitch;       // "TEST Keep Alive"
        float fTwoSeesOne;  // owner 2's entry for owner 1
        float fLocalSeesOne; // the host's own entry for owner 1 after the step
        bool bOneKept;
    } cases[] = {
        {"owner 2 hears it", true, 0.0f, 5.0f, true},
        {"owner 2 finds it late", true, 3.0f, 5.0f, false},
        {"owner 2 has no link to it", true, -1.0f, 5.0f, false},
        {"the keep-alive switched off", false, -1.0f, 0.0f, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.pName);
        m_pConnection = std::make_unique<CWDM2Connection>(4);
        m_aClients.clear();
        CWDM2Connection::KeepAliveSwitch() = c.bSwitch;
        HostWithTwoJoiners();
        if (HasFatalFailure())
            return;
        // Admitted owners start fresh both ways; owners nobody holds stay unlinked.
        EXPECT_EQ(m_pConnection->GetStaleness(1, 2), 0.0f);
        EXPECT_EQ(m_pConnection->GetStaleness(2, 0), 0.0f);
        EXPECT_EQ(m_pConnection->GetStaleness(3, 3), -1.0f);

        SetNetworkTime(115.0f);
        KeepAlive(1, {0.0f, c.fTwoSeesOne, -1.0f});
        EXPECT_EQ(m_pConnection->GetStaleness(2, 1), c.fTwoSeesOne) << "the sender's row is taken";
        EXPECT_EQ(m_pConnection->GetStaleness(2, 2), -1.0f);

        m_pConnection->UpdateStalenessRow();
        EXPECT_NEAR(m_pConnection->GetStaleness(0, 1), c.fLocalSeesOne, 1e-3f);
        EXPECT_EQ(m_pConnection->GetStaleness(0, 2), 0.0f) << "heard just now";
        if (c.bSwitch)
        {
            EXPECT_EQ(m_pConnection->GetStaleness(0, 0), -1.0f) << "no link to itself";
            EXPECT_EQ(m_pConnection->GetStaleness(0, 3), -1.0f);
        }

        m_pConnection->CheckKeepAlive();
        EXPECT_EQ(m_pConnection->IsPeerActive(0), c.bOneKept);
        EXPECT_TRUE(m_pConnection->IsPeerActive(1)) << "the host hears owner 2 itself";
        if (!c.bOneKept)
        {
            EXPECT_FALSE(m_pConnection->IsOwnerUsed(1));
            for (uint32_t j = 0; j < 5; ++j)
                EXPECT_EQ(m_pConnection->GetStaleness(1, j), -1.0f) << "the leaver's row is unlinked, entry " << j;
        }
    }
}

TEST_F(StalenessTest, ARowAndColumnAreClearedForAnAdmittedOwnerAndARowUnlinkedForALeaver)
{
    HostWithTwoJoiners();
    SetNetworkTime(112.5f);
    KeepAlive(1, {4.0f, 1.5f, -1.0f});
    m_pConnection->UpdateStalenessRow();
    EXPECT_NEAR(m_pConnection->GetStaleness(0, 1), 2.5f, 1e-3f);
    EXPECT_EQ(m_pConnection->GetStaleness(2, 0), 4.0f);

    // Readmitting owner 2 makes its row and column fresh; the other entries stay.
    m_pConnection->ClearStalenessOfOwner(2);
    for (uint32_t j = 0; j < 5; ++j)
    {
        EXPECT_EQ(m_pConnection->GetStaleness(2, j), 0.0f) << j;
        EXPECT_EQ(m_pConnection->GetStaleness(j, 2), 0.0f) << j;
    }
    EXPECT_NEAR(m_pConnection->GetStaleness(0, 1), 2.5f, 1e-3f);

    m_pConnection->ClearStalenessRow(1);
    for (uint32_t j = 0; j < 5; ++j)
        EXPECT_EQ(m_pConnection->GetStaleness(1, j), -1.0f) << j;
    EXPECT_NEAR(m_pConnection->GetStaleness(0, 1), 2.5f, 1e-3f) << "only the row";

    // Owner ids outside the table change nothing and read as unlinked.
    m_pConnection->ClearStalenessOfOwner(40);
    m_pConnection->ClearStalenessRow(255);
    EXPECT_EQ(m_pConnection->GetStaleness(40, 0), -1.0f);
    EXPECT_EQ(m_pConnection->GetStaleness(0, 32), -1.0f);
}

TEST(RoundTripFilterTest, TheReferenceIsTheMiddleAndOutliersLeaveTheFilteredAverage)
{
    Network::SPeerLink link;
    RoundTripFilter(link, 0.1f);
    for (float f : link.roundTrips.aValues)
        EXPECT_FLOAT_EQ(f, 0.1f) << "the first sample fills the history";
    EXPECT_FLOAT_EQ(link.roundTrips.fCloseMean, 0.1f);
    EXPECT_FLOAT_EQ(link.roundTrips.fDeviation, 0.0f);

    RoundTripFilter(link, 2.0f); // one wild sample
    EXPECT_FLOAT_EQ(link.roundTrips.aValues[0], 2.0f);
    EXPECT_FLOAT_EQ(link.roundTrips.aValues[20], 0.1f);
    EXPECT_FLOAT_EQ(link.roundTrips.fReference, 0.1f);
    EXPECT_NEAR(link.roundTrips.fMean, (20 * 0.1f + 2.0f) / 21.0f, 1e-5f);
    EXPECT_GT(link.roundTrips.fDeviation, 0.0f);
    EXPECT_FLOAT_EQ(link.roundTrips.fCloseMean, 0.1f) << "the wild sample is beyond one deviation";
    EXPECT_FLOAT_EQ(link.roundTrips.fCloseMax, 0.1f);
    EXPECT_FLOAT_EQ(link.roundTrips.fCloseMin, 0.1f);
}

} // namespace
