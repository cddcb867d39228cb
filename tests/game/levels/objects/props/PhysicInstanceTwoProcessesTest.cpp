// A physic prop between two test processes over a real loopback socket. The test is the host, peer 0,
// which owns the prop; it starts this test binary again as peer 2. The host's network state (life and
// damage stage) and its asleep switch reach peer 2's copy, and so does its visible state; peer 2's forged
// state (life 0, which would break the prop) and its own visible state are refused by the host, whose prop
// stays whole where it stands. Both peers build the prop alike, so its objects take the same network ids.
// The waits end on the awaited report; their time limit only ends a hung peer.
#include "game/entities/hits/HitInfo.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/entities/network/PackList.h"
#include "game/levels/instances/InstanceGameVisibleInterface.h"
#include "game/levels/objects/PhysicsTestBodies.h"
#include "game/levels/objects/props/PhysicInstance.h"
#include "net/object/NetworkChannels.h"
#include "net/object/NetworkLayer.h"
#include "net/object/ReliableEvent.h"
#include "net/session/NetworkSessions.h"
#include "support/LogCapture.h"
#include "tests/net/TwoProcessesLink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using twoprocesses::CTwoProcessesLink;
using twoprocesses::CTwoProcessesPeer;
using twoprocesses::Expired;
using twoprocesses::TwoProcessesDeadline;
using twoprocesses::TwoProcessesPortArgument;

constexpr uint8_t kHostPeer = 0, kOtherPeer = 2;
constexpr float kHostX = 10.0f, kForgedX = 999.0f;

// What peer 2's copy shows: life, damage stage, asleep, broken and its x.
struct SCopy
{
    float fLife = 0.0f;
    int16_t nStage = 0;
    uint8_t bAsleep = 0, bBroken = 0;
    float fX = 0.0f;
};
std::vector<uint8_t> Report(const CPhysicInstance& prop)
{
    SCopy copy{prop.GetLife(), int16_t(prop.GetDamageStage()), uint8_t(prop.IsAsleep()), uint8_t(prop.IsBroken()),
               prop.m_vPosition.x};
    std::vector<uint8_t> bytes(sizeof(copy));
    std::memcpy(bytes.data(), &copy, sizeof(copy));
    return bytes;
}

class PhysicInstanceTwoProcesses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(CNetworkInstance::GetCount(), 0) << "no instance of an earlier level left";
        m_nPeer = GetLocalPeerId();
        m_Sessions = Network::CNetworkSessions::Get();
        Network::ClearChannelMessages();
    }
    void TearDown() override
    {
        m_pProp.reset();
        CNetworkInstance::ResetIds();
        DestroyInstanceEvent();
        if (m_nOther != Network::kPeerNone)
            Network::CloseLoopbackPeer(m_nOther);
        Network::ClearChannelMessages();
        Network::CNetworkSessions::Get() = m_Sessions;
        SetLocalPeerId(m_nPeer);
    }
    // The session as peer nLocal sees it (the host holds the roles, the other peer is present and what the
    // table writes for it waits on its loopback channels), then the level's prop at x.
    CPhysicInstance* JoinAs(uint8_t nLocal, uint8_t nOther, float x)
    {
        SetLocalPeerId(nLocal);
        Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
        sessions.SetLocalSessionNumber(1);
        for (int32_t role = 0; role < Network::CNetworkSessions::kRoles; ++role)
            sessions.SetRoleOwner(role, kHostPeer);
        sessions.SetPeerPresent(nOther, true);
        Network::OpenLoopbackPeer(nOther);
        m_nOther = nOther;
        m_pProp = std::make_unique<CPhysicInstance>();
        m_pProp->Reset();
        m_pProp->m_vPosition = {x, 0.0f, 0.0f};
        m_pProp->m_nId = 1; // an instance of the world's table: its placement travels
        m_Intact = std::make_unique<levelstest::CMemoryBodies>(1);
        m_Debris = std::make_unique<levelstest::CMemoryBodies>(2);
        m_pProp->AttachBodySets(m_Intact.get(), nullptr, m_Debris.get(), nullptr);
        return m_pProp.get();
    }
    static void Hit(CPhysicInstance& prop, float fDamage)
    {
        HitInfo hit;
        hit.m_fDamage = fDamage;
        hit.m_nHitKind = e_HitKind_Melee;
        uint8_t payload[kHitInfoPayloadBytes];
        ASSERT_EQ(hit.Pack(payload, sizeof(payload)), int32_t(kHitInfoPayloadBytes));
        prop.GetVisibleInterface()->ProcessNetworkEvent(CPhysicInstance::kEventHit, payload, sizeof(payload));
    }

    std::unique_ptr<CPhysicInstance> m_pProp;
    std::unique_ptr<levelstest::CMemoryBodies> m_Intact, m_Debris;

private:
    uint8_t m_nPeer = Network::kPeerNone;
    uint8_t m_nOther = Network::kPeerNone;
    Network::CNetworkSessions m_Sessions;
};
} // namespace

TEST_F(PhysicInstanceTwoProcesses, TheHostsStateAndSleepReachThePeerWhoseForgedStatesAreRefused)
{
    CPhysicInstance* pProp = JoinAs(kHostPeer, kOtherPeer, kHostX);
    CTwoProcessesLink link;
    CTwoProcessesPeer peer;
    bool bConnected = peer.Start(link, "test_levels", "PhysicInstanceTwoProcesses.DISABLED_OtherPeer");
    std::string sLog;
    if (bConnected)
    {
        // A hit takes a quarter of the life and counts a damage stage; the state goes with the bodies
        // asleep and the prop's placement.
        Hit(*pProp, 0.25f);
        pProp->SendNetworkState();
        m_Intact->asleep = true;
        pProp->UpdateSkeleton(1);
        pProp->GetVisibleInterface()->Send(Network::kAllPeers, true);
        bConnected = link.Flush(kOtherPeer);
    }
    // Peer 2's forged state and placement come before its report on the same connection.
    sLog = testsupport::CaptureLog([&] {
        while (bConnected && !Expired(peer.m_End) && link.m_Reports.empty())
            bConnected = link.Pump(kOtherPeer, 100);
    });
    EXPECT_EQ(peer.Finish(link), 0) << "the other peer's own checks";
    ASSERT_EQ(link.m_Reports.size(), 1u);
    ASSERT_EQ(link.m_Reports[0].size(), sizeof(SCopy));
    SCopy copy;
    std::memcpy(&copy, link.m_Reports[0].data(), sizeof(copy));
    EXPECT_FLOAT_EQ(copy.fLife, 0.75f) << "the host's life";
    EXPECT_EQ(copy.nStage, 1) << "and damage stage";
    EXPECT_EQ(copy.bAsleep, 1) << "the host's switch: its bodies sleep";
    EXPECT_EQ(copy.bBroken, 0);
    EXPECT_FLOAT_EQ(copy.fX, kHostX) << "the host's placement";
    EXPECT_TRUE(pProp->IsAsleep());
    EXPECT_FALSE(pProp->IsBroken()) << "peer 2's state of life 0 did not break the host's prop";
    EXPECT_FLOAT_EQ(pProp->GetLife(), 0.75f);
    EXPECT_FLOAT_EQ(pProp->m_vPosition.x, kHostX) << "peer 2's placement did not move it";
    EXPECT_NE(sLog.find("network state of 8 bytes from peer 2"), std::string::npos) << sLog;
    EXPECT_NE(sLog.find("from peer 2, owned by peer 0, refused"), std::string::npos) << sLog;
}

// The other peer's side, run only by the test above in a process of its own.
TEST_F(PhysicInstanceTwoProcesses, DISABLED_OtherPeer)
{
    const uint16_t nPort = TwoProcessesPortArgument();
    if (nPort == 0)
        GTEST_SKIP() << "started by the two-process test only";
    CPhysicInstance* pProp = JoinAs(kOtherPeer, kHostPeer, 0.0f);
    CTwoProcessesLink link;
    ASSERT_TRUE(link.Connect(nPort));
    const auto end = TwoProcessesDeadline();
    bool bConnected = true;
    // Its own bodies sleeping changes nothing: the switch is the host's.
    m_Intact->asleep = true;
    pProp->UpdateSkeleton(1);
    EXPECT_FALSE(pProp->IsAsleep());
    EXPECT_TRUE(Network::TakeChannelMessages(kHostPeer).empty()) << "nothing of the prop's is sent from here";
    // The host's state, switch and placement, the switch showing at the next tick.
    while (bConnected && !Expired(end) && !(pProp->GetDamageStage() == 1 && pProp->IsAsleep()))
    {
        bConnected = link.Pump(kHostPeer, 100);
        Network::TickTriggerRegistry();
    }
    const std::vector<uint8_t> report = Report(*pProp);
    // A state of its own (life 0) and a placement of its own: refused here too, then sent to the host.
    float aForged[2] = {0.0f, 0.0f};
    Network::PackList list;
    Network::SPackField node;
    Network::PackList::AddField(&list, aForged, sizeof(aForged), &node);
    CNetworkInstance::SendEvent(pProp->GetVisibleInterface()->GetNetworkInstanceId(),
                                CPhysicInstance::kEventNetworkState, &list);
    EXPECT_FALSE(pProp->IsBroken()) << "not even here";
    pProp->m_vPosition.x = kForgedX;
    pProp->GetVisibleInterface()->Send(Network::kAllPeers, true);
    ASSERT_TRUE(link.Flush(kHostPeer));
    ASSERT_TRUE(link.SendReport(report));
    while (link.Pump(kHostPeer, 100) && !Expired(end))
    {
    }
}
