// The weather and its lightning between two test processes over a real loopback socket. The test is peer 0,
// which holds the dispatch and gameplay-validator roles; it starts this test binary again as peer 2. Each
// state change of peer 0's weather (event 194) gives peer 2 the same state, which peer 2 then keeps past
// its maximum time; peer 0's strike (event 197) plays on both peers at the same point; a strike peer 2
// forges (it does not validate gameplay) plays on neither. Both peers build the weather the same way, so
// its objects take the same network ids. The waits end on the awaited report; their time limit only ends
// a hung peer.
#include "engine/render/effects/EffectEnvironment.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/entities/network/PackList.h"
#include "game/fx/weather/FxLightning.h"
#include "game/fx/FxManager.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/fx/pools/FxParticles.h"
#include "tests/game/entities/EntityFixture.h"
#include "tests/net/TwoProcessesLink.h"

#include <cstring>
#include <vector>

namespace
{
constexpr uint8_t kDispatchPeer = 0;
constexpr uint8_t kFollowerPeer = 2;
using twoprocesses::CTwoProcessesLink;
using twoprocesses::CTwoProcessesPeer;
using twoprocesses::Expired;
using twoprocesses::TwoProcessesDeadline;
using twoprocesses::TwoProcessesPortArgument;

// What a peer's weather shows: state, time in it, change and maximum times, rain type.
std::vector<uint8_t> WeatherReport(const CFX_Meteo& meteo)
{
    std::vector<uint8_t> bytes(14);
    bytes[0] = uint8_t(meteo.m_eStatus);
    std::memcpy(&bytes[1], &meteo.m_fStatusTime, 4);
    std::memcpy(&bytes[5], &meteo.m_fStatusChangeTime, 4);
    std::memcpy(&bytes[9], &meteo.m_fStatusMaxTime, 4);
    bytes[13] = uint8_t(meteo.m_nRainType);
    return bytes;
}

class WeatherTwoProcesses : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        // The level's network instances, the fixture's dispatcher first, take the same ids on both peers.
        ASSERT_EQ(CNetworkInstance::GetCount(), 0) << "no instance of an earlier level left";
        EntityLayerTest::SetUp();
        m_Environment = GetEffectEnvironment();
        m_pKeptPool = CFxParticles::GetCurrent();
        CFxParticles::SetCurrent(CFxParticles::GetStatic());
        CFxParticles::GetStatic()->Clear();
        CFxManager::Get().SetFrameTime(0.5f, false);
    }
    void TearDown() override
    {
        CFX_Meteo::Destroy();
        if (m_nOther != Network::kPeerNone)
        {
            Network::CNetworkSessions::Get().SetPeerPresent(m_nOther, false);
            Network::CloseLoopbackPeer(m_nOther);
        }
        CFxParticles::GetStatic()->Clear();
        CFxParticles::SetCurrent(m_pKeptPool);
        CFxManager::Get().SetFrameTime(0.0f, false);
        SetEffectEnvironment(m_Environment);
        EntityLayerTest::TearDown();
    }
    // The session as peer nLocal sees it: peer 0 holds every role, the other peer is present; then the
    // level's weather in the sun.
    CFX_Meteo* JoinAs(uint8_t nLocal, uint8_t nOther)
    {
        JoinSession(kDispatchPeer);
        SetLocalPeerId(nLocal);
        Network::CNetworkSessions::Get().SetPeerPresent(nOther, true);
        Network::OpenLoopbackPeer(nOther); // what the table writes for the other peer waits there
        m_nOther = nOther;
        return CFX_Meteo::Create();
    }
    // The strikes playing here: their points (a strike's state is its flash timer, then its point).
    static std::vector<std::vector<float>> Strikes()
    {
        std::vector<std::vector<float>> points;
        CFxParticles* pPool = CFxParticles::GetStatic();
        for (int32_t n = 0; n < pPool->GetCount(CFxParticles::e_ListParticles); ++n)
        {
            std::vector<float> P(3);
            std::memcpy(P.data(), pPool->GetParticle(n)->m_aPayload + 4, 12);
            points.push_back(P);
        }
        return points;
    }
    SEffectEnvironment m_Environment;
    CFxParticles* m_pKeptPool = nullptr;
    uint8_t m_nOther = Network::kPeerNone;
};
} // namespace

TEST_F(WeatherTwoProcesses, TheFollowerTakesEachStateAndBothPeersPlayTheValidatorsStrikesOnly)
{
    CFX_Meteo* pMeteo = JoinAs(kDispatchPeer, kFollowerPeer);
    CTwoProcessesLink link;
    CTwoProcessesPeer peer;
    bool bConnected = peer.Start(link, "test_fx", "WeatherTwoProcesses.DISABLED_FollowerProcess");
    const auto awaitReports = [&](size_t nReports) {
        while (bConnected && !Expired(peer.m_End) && link.m_Reports.size() < nReports)
            bConnected = link.Pump(kFollowerPeer, 100);
    };
    // Two state changes, each sent at once: sun to clouds, clouds to the gathering storm.
    std::vector<std::vector<uint8_t>> sent;
    for (int32_t nChange = 0; nChange < 2 && bConnected; ++nChange)
    {
        pMeteo->m_fStatusTime = pMeteo->m_fStatusMaxTime;
        pMeteo->Update();
        sent.push_back(WeatherReport(*pMeteo));
        bConnected = link.Flush(kFollowerPeer);
        awaitReports(sent.size());
    }
    // A strike: played here at once and sent.
    CFX_Meteo_Lightning* pLightning = CFX_Meteo_Lightning::Get();
    ASSERT_NE(pLightning, nullptr);
    pLightning->Tick(100.0f);
    const std::vector<std::vector<float>> strikes = Strikes();
    if (bConnected)
        bConnected = link.Flush(kFollowerPeer);
    awaitReports(4); // the follower's strike, then the report that it forged one
    EXPECT_EQ(peer.Finish(link), 0) << "the follower's own checks";
    ASSERT_EQ(link.m_Reports.size(), 4u);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0][0], CFX_Meteo::e_Clouds);
    EXPECT_EQ(sent[1][0], CFX_Meteo::e_Storm);
    EXPECT_EQ(link.m_Reports[0], sent[0]) << "the follower took the first state whole";
    EXPECT_EQ(link.m_Reports[1], sent[1]) << "and the second";
    ASSERT_EQ(strikes.size(), 1u) << "the sender plays its own strike";
    std::vector<uint8_t> strikeBytes(12);
    std::memcpy(strikeBytes.data(), strikes[0].data(), 12);
    EXPECT_EQ(link.m_Reports[2], strikeBytes) << "the follower's strike at the same point";
    EXPECT_EQ(Strikes(), strikes) << "the follower's forged strike plays nowhere";
}

// The follower's side, run only by the test above in a process of its own.
TEST_F(WeatherTwoProcesses, DISABLED_FollowerProcess)
{
    const uint16_t nPort = TwoProcessesPortArgument();
    if (nPort == 0)
        GTEST_SKIP() << "started by the two-process test only";
    CFX_Meteo* pMeteo = JoinAs(kFollowerPeer, kDispatchPeer);
    CTwoProcessesLink link;
    ASSERT_TRUE(link.Connect(nPort));
    const auto end = TwoProcessesDeadline();
    bool bConnected = true;
    // Each state change: reported as taken, then kept past its maximum time (the follower waits).
    for (int32_t nExpected : {int32_t(CFX_Meteo::e_Clouds), int32_t(CFX_Meteo::e_Storm)})
    {
        while (bConnected && !Expired(end) && pMeteo->m_eStatus != nExpected)
            bConnected = link.Pump(kDispatchPeer, 100);
        ASSERT_EQ(pMeteo->m_eStatus, nExpected);
        EXPECT_TRUE(pMeteo->m_bSynchronised);
        ASSERT_TRUE(link.SendReport(WeatherReport(*pMeteo)));
        pMeteo->m_fStatusTime = pMeteo->m_fStatusMaxTime + 100.0f;
        pMeteo->Update();
        EXPECT_EQ(pMeteo->m_eStatus, nExpected) << "only the dispatch peer moves the weather on";
    }
    // The validator's strike plays here: its point reported.
    while (bConnected && !Expired(end) && Strikes().empty())
        bConnected = link.Pump(kDispatchPeer, 100);
    const std::vector<std::vector<float>> strikes = Strikes();
    ASSERT_EQ(strikes.size(), 1u);
    std::vector<uint8_t> strikeBytes(12);
    std::memcpy(strikeBytes.data(), strikes[0].data(), 12);
    ASSERT_TRUE(link.SendReport(strikeBytes));
    // A strike of its own, which it may not send: it plays neither here nor there.
    float P[3] = {1.0f, 2.0f, 3.0f};
    uint8_t bBolt = 0;
    int16_t nUnused = -1;
    Network::PackList list;
    Network::SPackField aNodes[5];
    Network::PackList::Begin(&list);
    for (int i = 0; i < 3; ++i)
        Network::PackList::AddField(&list, &P[i], 4, &aNodes[i]);
    Network::PackList::AddField(&list, &bBolt, 1, &aNodes[3]);
    Network::PackList::AddField(&list, &nUnused, 2, &aNodes[4]);
    CNetworkInstance::SendEvent(CFX_Meteo_Lightning::Get()->GetNetworkInstanceId(), CFX_Meteo_Lightning::kStrikeEvent,
                                &list);
    EXPECT_EQ(Strikes(), strikes) << "not even here";
    ASSERT_TRUE(link.Flush(kDispatchPeer));
    ASSERT_TRUE(link.SendReport({1}));
    while (link.Pump(kDispatchPeer, 100) && !Expired(end))
    {
    }
}

// In one process: a status event that a peer without the dispatch role sends is ignored; the dispatch
// peer's same event is taken.
TEST_F(WeatherTwoProcesses, AStatusFromAPeerThatDoesNotDispatchIsIgnored)
{
    constexpr uint8_t kThirdPeer = 3;
    CFX_Meteo* pMeteo = JoinAs(kDispatchPeer, kFollowerPeer);
    pMeteo->m_fStatusTime = pMeteo->m_fStatusMaxTime;
    pMeteo->Update();
    ASSERT_EQ(pMeteo->m_eStatus, CFX_Meteo::e_Clouds);
    const std::vector<Network::SChannelMessage> sent = Network::TakeChannelMessages(kFollowerPeer);
    ASSERT_EQ(sent.size(), 1u);
    // Now the follower, back in the sun, with a third peer in the session.
    SetLocalPeerId(kFollowerPeer);
    Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
    sessions.SetPeerPresent(kDispatchPeer, true);
    sessions.SetPeerPresent(kThirdPeer, true);
    pMeteo->Reset();
    const Network::SChannelMessage& m = sent[0];
    Network::DeliverChannelMessage(kThirdPeer, m.sObject.c_str(), m.Bytes.data(), uint32_t(m.Bytes.size()));
    EXPECT_EQ(pMeteo->m_eStatus, CFX_Meteo::e_Sun);
    EXPECT_FALSE(pMeteo->m_bSynchronised);
    Network::DeliverChannelMessage(kDispatchPeer, m.sObject.c_str(), m.Bytes.data(), uint32_t(m.Bytes.size()));
    EXPECT_EQ(pMeteo->m_eStatus, CFX_Meteo::e_Clouds);
    EXPECT_TRUE(pMeteo->m_bSynchronised);
    sessions.SetPeerPresent(kThirdPeer, false);
    sessions.SetPeerPresent(kDispatchPeer, false);
}
