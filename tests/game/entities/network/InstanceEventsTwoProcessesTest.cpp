// Instance events between two test processes over a loopback socket. The test is peer 0; it starts this test
// binary again as peer 2. An event addressed to a player's owner reaches that owner's player entity and no
// other peer; a level instance's event reaches the other peer only while both are in the same session. The
// waits end on the awaited message (each peer sends its events before the report that follows them on the
// same connection); their time limit only ends a hung peer.
#include "../EntityFixture.h"

#include "game/entities/network/NetworkInstance.h"
#include "game/entities/network/NetworkInstanceOwnerEvent.h"
#include "game/entities/network/PackList.h"
#include "net/session/NetworkSessions.h"
#include "tests/net/TwoProcessesLink.h"

#include <cstring>

namespace
{
using twoprocesses::CTwoProcessesLink;
using twoprocesses::CTwoProcessesPeer;
using twoprocesses::Expired;
using twoprocesses::TwoProcessesDeadline;
using twoprocesses::TwoProcessesPortArgument;

constexpr uint8_t kFirstPeer = 0, kSecondPeer = 2;
constexpr int32_t kFirstPlayer = 20000, kSecondPlayer = 20001;

// The player entity of this process, for the owner event's delivery.
int32_t s_nLocalPlayer = -1; // main thread
int32_t LocalPlayer()
{
    return s_nLocalPlayer;
}

// A level instance recording the events it hears: id and first payload byte.
class CHeardInstance : public CNetworkInstance
{
public:
    void ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength) override
    {
        heard.push_back(uint8_t(nEventId));
        if (pData && nLength > 0)
            heard.push_back(*static_cast<const uint8_t*>(pData));
    }
    std::vector<uint8_t> heard;
};

class InstanceEventsTwoProcesses : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        CNetworkInstanceOwnerEvent& event = CNetworkInstanceOwnerEvent::Get();
        m_nEventOwner = event.GetOwner();
        event.Reattach(Network::kPeerUnassigned);
        event.SetOwner(Network::kPeerUnassigned);
        m_pfnPreviousFinder = CNetworkInstanceOwnerEvent::SetLocalPlayerFinder(&LocalPlayer);
        m_nSession = Network::GetCurrentSessionNumber();
    }
    void TearDown() override
    {
        if (m_nOther != Network::kPeerNone)
        {
            Network::CNetworkSessions::Get().SetPeerPresent(m_nOther, false);
            Network::CloseLoopbackPeer(m_nOther);
        }
        m_pInstance.reset();
        CNetworkInstance::ResetIds();
        s_nLocalPlayer = -1;
        CNetworkInstanceOwnerEvent::SetLocalPlayerFinder(m_pfnPreviousFinder);
        CNetworkInstanceOwnerEvent::Get().Reattach(m_nEventOwner);
        CNetworkInstanceOwnerEvent::Get().SetOwner(m_nEventOwner);
        Network::SetCurrentSessionNumber(m_nSession);
        EntityLayerTest::TearDown();
    }
    // Session nSession as peer nLocal sees it: peer 0 holds the roles, the other peer is present and what
    // the table writes for it waits on its loopback channels.
    void JoinAs(uint8_t nLocal, uint8_t nOther, uint8_t nSession)
    {
        JoinSession(kFirstPeer);
        SetLocalPeerId(nLocal);
        EnterSession(nSession);
        Network::CNetworkSessions::Get().SetPeerPresent(nOther, true);
        ASSERT_TRUE(Network::OpenLoopbackPeer(nOther));
        m_nOther = nOther;
    }
    static void EnterSession(uint8_t nSession)
    {
        Network::CNetworkSessions::Get().SetLocalSessionNumber(nSession);
        Network::SetCurrentSessionNumber(nSession);
    }
    // Both players, each owned by its peer, the local one found by the owner event; the level's first
    // instance (the same id on both peers).
    void MakePlayersAndInstance(int32_t nLocalPlayer)
    {
        m_pFirst = Active(kFirstPlayer, kFirstPeer);
        m_pSecond = Active(kSecondPlayer, kSecondPeer);
        m_pFirstLog = new CTestComponent(43, 0);
        m_pSecondLog = new CTestComponent(43, 0);
        m_pFirst->AddComponent(m_pFirstLog);
        m_pSecond->AddComponent(m_pSecondLog);
        s_nLocalPlayer = nLocalPlayer;
        CNetworkInstance::ResetIds();
        m_pInstance = std::make_unique<CHeardInstance>();
        ASSERT_EQ(m_pInstance->GetNetworkInstanceId().nIndex, 0);
    }
    static bool SendOwnerEvent(uint8_t nTarget, int32_t nEventId, uint8_t nValue)
    {
        Network::PackList list;
        Network::SPackField node;
        Network::PackList::Begin(&list);
        Network::PackList::AddField(&list, &nValue, 1, &node);
        const bool bSent = CNetworkInstanceOwnerEvent::Get().Send(nTarget, nEventId, &list);
        Network::WriteNetworkObjects();
        return bSent;
    }
    void SendInstanceEvent(uint16_t nEventId)
    {
        ASSERT_TRUE(CNetworkInstance::SendEvent(m_pInstance->GetNetworkInstanceId(), nEventId, nullptr));
        Network::WriteNetworkObjects();
    }
    // What a player entity heard: each event's id and its payload's first byte.
    static std::vector<uint8_t> Heard(const CTestComponent* pLog)
    {
        std::vector<uint8_t> heard;
        const SHalfLog& log = pLog->Gameplay()->log;
        for (size_t i = 0; i < log.events.size(); ++i)
        {
            heard.push_back(uint8_t(log.events[i]));
            if (!log.eventPayloads[i].empty())
                heard.push_back(log.eventPayloads[i][0]);
        }
        return heard;
    }
    static void Connect(CTwoProcessesLink& link)
    {
        const uint16_t nPort = TwoProcessesPortArgument();
        ASSERT_TRUE(link.Connect(nPort));
    }

    CTestEntity* m_pFirst = nullptr;
    CTestEntity* m_pSecond = nullptr;
    CTestComponent* m_pFirstLog = nullptr;
    CTestComponent* m_pSecondLog = nullptr;
    std::unique_ptr<CHeardInstance> m_pInstance;

private:
    uint8_t m_nOther = Network::kPeerNone;
    uint8_t m_nEventOwner = Network::kPeerNone;
    uint8_t m_nSession = 1;
    CNetworkInstanceOwnerEvent::FLocalPlayerEntity m_pfnPreviousFinder = nullptr;
};

// Reports of the second peer: what its player heard, what its instance heard.
enum EReport : uint8_t
{
    e_ReportPlayer = 1,
    e_ReportInstance = 2,
    e_ReportStep = 3, // the first peer's step marks
};

std::vector<uint8_t> Report(EReport eKind, const std::vector<uint8_t>& heard)
{
    std::vector<uint8_t> report{eKind};
    report.insert(report.end(), heard.begin(), heard.end());
    return report;
}
} // namespace

TEST_F(InstanceEventsTwoProcesses, AnOwnerAddressedEventReachesOnlyThePlayerOfItsOwnersPeer)
{
    JoinAs(kFirstPeer, kSecondPeer, 1);
    MakePlayersAndInstance(kFirstPlayer);
    CTwoProcessesLink link;
    CTwoProcessesPeer peer;
    bool bConnected = peer.Start(link, "test_entities",
                                 "InstanceEventsTwoProcesses.DISABLED_SecondPeerOfTheOwnerEvent");
    if (bConnected)
    {
        // To the second peer's player, then to our own: only the first crosses.
        EXPECT_TRUE(SendOwnerEvent(kSecondPeer, 40, 0xA4));
        EXPECT_TRUE(SendOwnerEvent(kFirstPeer, 41, 0xA5));
        bConnected = link.Flush(kSecondPeer);
    }
    while (bConnected && !Expired(peer.m_End) && link.m_Reports.empty())
        bConnected = link.Pump(kSecondPeer, 100);
    EXPECT_EQ(peer.Finish(link), 0) << "the other peer's own checks";
    ASSERT_EQ(link.m_Reports.size(), 1u);
    EXPECT_EQ(link.m_Reports[0], Report(e_ReportPlayer, {40, 0xA4, 51, 0xB5}))
        << "the second peer's player heard ours once and its own";
    EXPECT_EQ(Heard(m_pFirstLog), (std::vector<uint8_t>{41, 0xA5, 50, 0xB4})) << "ours, here, and the other's once";
    EXPECT_EQ(m_pFirstLog->Gameplay()->log.eventSenders, (std::vector<uint8_t>{kFirstPeer, kSecondPeer}))
        << "each delivered as sent by its peer, which the player's handlers check";
    EXPECT_TRUE(Heard(m_pSecondLog).empty()) << "the copy of the other peer's player hears nothing";
}

// The second peer's side, run only by the test above in a process of its own.
TEST_F(InstanceEventsTwoProcesses, DISABLED_SecondPeerOfTheOwnerEvent)
{
    if (TwoProcessesPortArgument() == 0)
        GTEST_SKIP() << "started by the two-process test only";
    JoinAs(kSecondPeer, kFirstPeer, 1);
    MakePlayersAndInstance(kSecondPlayer);
    CTwoProcessesLink link;
    Connect(link);
    const auto end = TwoProcessesDeadline();
    bool bConnected = true;
    while (bConnected && !Expired(end) && m_pSecondLog->Gameplay()->log.events.empty())
        bConnected = link.Pump(kFirstPeer, 100);
    // Our own event, delivered here; then the one to the first peer's player.
    ASSERT_TRUE(SendOwnerEvent(kSecondPeer, 51, 0xB5));
    ASSERT_TRUE(SendOwnerEvent(kFirstPeer, 50, 0xB4));
    ASSERT_TRUE(link.Flush(kFirstPeer));
    // Anything more that arrives would be heard twice.
    for (int i = 0; i < 5 && bConnected; ++i)
        bConnected = link.Pump(kFirstPeer, 20);
    EXPECT_TRUE(Heard(m_pFirstLog).empty()) << "the copy of the first peer's player hears nothing";
    ASSERT_TRUE(link.SendReport(Report(e_ReportPlayer, Heard(m_pSecondLog))));
    while (link.Pump(kFirstPeer, 100) && !Expired(end))
    {
    }
}

TEST_F(InstanceEventsTwoProcesses, AnInstanceEventReachesThePeerOnlyInTheSameSession)
{
    JoinAs(kFirstPeer, kSecondPeer, 1);
    MakePlayersAndInstance(kFirstPlayer);
    CTwoProcessesLink link;
    CTwoProcessesPeer peer;
    bool bConnected = peer.Start(link, "test_entities",
                                 "InstanceEventsTwoProcesses.DISABLED_SecondPeerOfTheInstanceEvent");
    // Step 1: the second peer is in session 2 (and counts us in it); ours crosses, tagged with session 1.
    if (bConnected)
    {
        SendInstanceEvent(70);
        bConnected = link.Flush(kSecondPeer, true) && link.SendReport({e_ReportStep, 1});
    }
    // The second peer's event of session 2 comes before its report; once we have both, it joins session 1
    // and sends again.
    while (bConnected && !Expired(peer.m_End) && link.m_Reports.empty())
        bConnected = link.Pump(kSecondPeer, 100);
    const std::vector<uint8_t> heardBeforeJoin = m_pInstance->heard;
    bConnected = bConnected && link.SendReport({e_ReportStep, 2});
    while (bConnected && !Expired(peer.m_End) && m_pInstance->heard.size() < 2)
        bConnected = link.Pump(kSecondPeer, 100);
    // Step 2: in the same session, ours reaches it.
    if (bConnected)
    {
        SendInstanceEvent(73);
        bConnected = link.Flush(kSecondPeer, true);
    }
    while (bConnected && !Expired(peer.m_End) && link.m_Reports.size() < 2)
        bConnected = link.Pump(kSecondPeer, 100);
    EXPECT_EQ(peer.Finish(link), 0) << "the other peer's own checks";
    EXPECT_EQ(heardBeforeJoin, (std::vector<uint8_t>{70})) << "session 2's event dropped here";
    EXPECT_EQ(m_pInstance->heard, (std::vector<uint8_t>{70, 72, 73}));
    ASSERT_EQ(link.m_Reports.size(), 2u);
    EXPECT_EQ(link.m_Reports[0], Report(e_ReportInstance, {71})) << "session 1's event dropped there";
    EXPECT_EQ(link.m_Reports[1], Report(e_ReportInstance, {71, 72, 73}));
}

// The second peer's side, run only by the test above in a process of its own.
TEST_F(InstanceEventsTwoProcesses, DISABLED_SecondPeerOfTheInstanceEvent)
{
    if (TwoProcessesPortArgument() == 0)
        GTEST_SKIP() << "started by the two-process test only";
    JoinAs(kSecondPeer, kFirstPeer, 2);
    MakePlayersAndInstance(kSecondPlayer);
    CTwoProcessesLink link;
    Connect(link);
    const auto end = TwoProcessesDeadline();
    SendInstanceEvent(71);
    bool bConnected = link.Flush(kFirstPeer, true);
    // The first peer's event comes before its step mark.
    while (bConnected && !Expired(end) && link.m_Reports.empty())
        bConnected = link.Pump(kFirstPeer, 100);
    ASSERT_TRUE(link.SendReport(Report(e_ReportInstance, m_pInstance->heard)));
    while (bConnected && !Expired(end) && link.m_Reports.size() < 2)
        bConnected = link.Pump(kFirstPeer, 100);
    // Into the first peer's session.
    EnterSession(1);
    SendInstanceEvent(72);
    ASSERT_TRUE(link.Flush(kFirstPeer, true));
    while (bConnected && !Expired(end) && m_pInstance->heard.size() < 3)
        bConnected = link.Pump(kFirstPeer, 100);
    ASSERT_TRUE(link.SendReport(Report(e_ReportInstance, m_pInstance->heard)));
    while (link.Pump(kFirstPeer, 100) && !Expired(end))
    {
    }
}
