// A walker seen from two sessions: the peer that simulates it writes its state through the entity layer,
// and the state packet, arriving from another peer's session for that peer's walker, makes a copy here
// that shows what the owner shows: the behaviour the brain entered, the position (followed as it moves)
// and the perception's target. Then the same between two processes over a loopback socket: this test owns
// the walker and starts the test binary again as the other peer, which reports what its copy shows. The
// waits end on the awaited message; their time limit only ends a hung peer.
#include "game/entities/entity/NetworkPosComponent.h"
#include "game/npc/behaviours/NpcIdle.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/perception/NpcPerception.h"
#include "net/object/ScriptedPeer.h"
#include "platform/process/FileSystem.h"
#include "platform/process/ProcessPC.h"
#include "tests/game/entities/EntityFixture.h"
#include "tests/net/TwoProcessesLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr int32_t kWalkerType = 1000;
constexpr uint8_t kOtherPeer = 2;

class NpcReplicationTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        m_pPeer = std::make_unique<Network::CScriptedPeer>(kOtherPeer);
        CCharacterMessage::ResetCharacterLists();
    }
    void TearDown() override
    {
        m_pPeer.reset();
        CCharacterMessage::ResetCharacterLists();
        m_Characters.clear();
        EntityLayerTest::TearDown();
    }
    // A walker as the description makes it: the character's own components, two idles and the cone.
    CGameEntity_Character* Walker()
    {
        m_Characters.push_back(std::make_unique<CGameEntity_Character>());
        CGameEntity_Character* p = m_Characters.back().get();
        p->SetEntityType(kWalkerType);
        SNpcParams idle;
        idle.SetInt("anim", 0);
        p->AddComponent(new CGameComponent_Static(idle));
        p->AddComponent(new CGameComponent_Static(idle));
        SNpcParams cone;
        cone.SetFloat("angle", 90.0f);
        cone.SetFloat("radius", 900.0f);
        cone.SetFloat("radius360", 100.0f);
        cone.SetFloat("activateTime", 0.0f);
        cone.SetFloat("forgetTime", 1.0f);
        p->AddComponent(new CGameComponent_Aggro_SimpleCone(cone));
        p->SetTeam(2);
        m_pPool->AddEntity(p);
        return p;
    }
    // An active character of that type and id owned here, standing there.
    CGameEntity_Character* Take(CGameEntity_Character* p, int32_t nId, float x, float z)
    {
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, nId, p->GetEntityType());
        EXPECT_EQ(m_pPool->GetOrCreateForNetworkId(p->GetEntityType(), nId), p);
        const float a[3] = {x, 0.0f, z};
        p->SetPosition(a, true);
        return p;
    }
    // Frames of this session: every active character listed, then the entity layer's frame.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            for (auto& p : m_Characters)
                if (p->IsActive())
                    p->AddToLivingList();
            CCharacterMessage::SwapFrameLists();
            Step(1);
        }
    }
    // The walker's full state as the other peer's entity layer writes it on the reliable channel, for its
    // walker of that id.
    static std::vector<uint8_t> OtherPeersPacket(const CGameEntity_Character& walker, int32_t nId, float fStamp)
    {
        uint8_t aState[CEntityPacketQueue::kMaxPacket];
        int32_t nLength = 0;
        EXPECT_TRUE(walker.BuildStatePacket(aState, int32_t(sizeof(aState)), &nLength));
        Network::CNetworkStream s(2048);
        Network::WritePackedInt(s, 1);
        Network::WritePackedInt(s, nId);
        Network::WriteValue(s, uint8_t(1)); // the session
        Network::WriteValue(s, int16_t(kWalkerType));
        Network::WriteValue(s, fStamp);
        Network::WriteValue(s, uint16_t(nLength));
        s.Write(aState, uint32_t(nLength));
        return s.GetBytes();
    }
    static SVec3 Displayed(CGameEntity* p)
    {
        float a[3] = {0, 0, 0};
        p->SendDrawMessage(e_DrawPosDisplayed, a, 12);
        return SVec3(a[0], a[1], a[2]);
    }
    template <class T> static T* Find(CGameEntity* p)
    {
        for (int32_t i = 0; i < p->GetComponentCount(); ++i)
            if (T* pFound = dynamic_cast<T*>(p->GetComponent(i)))
                return pFound;
        return nullptr;
    }

    std::unique_ptr<Network::CScriptedPeer> m_pPeer;
    std::vector<std::unique_ptr<CGameEntity_Character>> m_Characters;
};
} // namespace

TEST_F(NpcReplicationTest, AnotherSessionsWalkerShowsItsBehaviourPositionAndTarget)
{
    // The other session, as its simulating peer runs it: a walker facing a player 400 units ahead.
    CGameEntity_Character* pPlayer = Walker();
    pPlayer->SetEntityType(0);
    pPlayer->SetTeam(0);
    Take(pPlayer, 600, 700.0f, 0.0f);
    CGameEntity_Character* pOwned = Take(Walker(), 30000, 300.0f, 0.0f);
    const float aFacing[3] = {1.0f, 0.0f, 0.0f};
    pOwned->SetDirection(aFacing);
    Frames(3);
    CGameComponent_IA_Manager* pBrain = pOwned->GetBrain();
    ASSERT_NE(pBrain, nullptr);
    const int32_t nIdle = pBrain->GetActiveBehaviour();
    ASSERT_GE(nIdle, 0) << "an idle entered at reset";
    ASSERT_EQ(Find<CGameComponent_Aggro_SimpleCone>(pOwned)->GetTargetId(), 600);

    // Its state arrives here from peer 2 for that peer's walker 30001: a copy is taken from the pool.
    CGameEntity_Character* pPooled = Walker();
    ASSERT_TRUE(m_pPeer->Send("CEntity_NetworkReliable", OtherPeersPacket(*pOwned, 30001, GetEngineClockTime())));
    CGameEntity* pCopy = m_pManager->FindByNetworkId(30001);
    ASSERT_EQ(pCopy, pPooled);
    EXPECT_FALSE(pCopy->IsSimulatedHere());
    EXPECT_EQ(m_pDispatcher->GetOwnerPeer(30001), kOtherPeer);
    Frames(2);
    EXPECT_EQ(pPooled->GetBrain()->GetAppliedBehaviour(), nIdle) << "the copy entered the owner's behaviour";
    EXPECT_EQ(Find<CGameComponent_Aggro_SimpleCone>(pCopy)->GetReplicatedTargetId(), 600);
    EXPECT_NEAR(Displayed(pCopy).x, 300.0f, 1.0f);

    // The owner walks 100 units and switches to its other idle; its next states follow.
    int32_t nOther = -1;
    for (int32_t i = 0; i < pOwned->GetComponentCount(); ++i)
        if (dynamic_cast<CGameComponent_Static*>(pOwned->GetComponent(i)) && i != nIdle)
            nOther = i;
    ASSERT_GE(nOther, 0);
    pBrain->SwitchBehaviour(nOther, true);
    // Ten frames walking, then twenty standing at 400; a state every frame.
    for (int i = 1; i <= 30; ++i)
    {
        const float a[3] = {300.0f + 10.0f * float(std::min(i, 10)), 0.0f, 0.0f};
        pOwned->SetPosition(a, false);
        Frames(1);
        ASSERT_TRUE(m_pPeer->Send("CEntity_NetworkReliable", OtherPeersPacket(*pOwned, 30001, GetEngineClockTime())));
    }
    Frames(30); // half a second: every state has been shown
    EXPECT_EQ(pPooled->GetBrain()->GetAppliedBehaviour(), nOther);
    EXPECT_NEAR(Displayed(pCopy).x, 400.0f, 2.0f);
    EXPECT_NEAR(Displayed(pCopy).z, 0.0f, 0.5f);
}

namespace
{
constexpr uint8_t kOwnerPeer = 0;
constexpr int32_t kOwnedWalker = 30000;
constexpr int32_t kTargetPlayer = 600;

class NpcTwoProcessesTest : public NpcReplicationTest
{
protected:
    void SetUp() override
    {
        NpcReplicationTest::SetUp();
        m_pPeer.reset(); // the other peer is a process here
    }
    void TearDown() override
    {
        if (m_nLoopback != Network::kPeerNone)
            Network::CloseLoopbackPeer(m_nLoopback);
        NpcReplicationTest::TearDown();
    }
    // The session as peer nLocal sees it: peer 0 holds the roles, the other peer is present.
    void JoinAs(uint8_t nLocal, uint8_t nOther)
    {
        JoinSession(kOwnerPeer);
        SetLocalPeerId(nLocal);
        Network::CNetworkSessions::Get().SetPeerPresent(nOther, true);
        Network::OpenLoopbackPeer(nOther); // what the table writes for the other peer waits there
        m_nLoopback = nOther;
    }
    // What a copy shows: {int32 behaviour entered, float displayed x, float displayed z, int32 target}.
    static std::vector<uint8_t> Report(CGameEntity_Character* pCopy)
    {
        const int32_t nBehaviour = pCopy->GetBrain()->GetAppliedBehaviour();
        const SVec3 v = Displayed(pCopy);
        const int32_t nTarget = Find<CGameComponent_Aggro_SimpleCone>(pCopy)->GetReplicatedTargetId();
        std::vector<uint8_t> report(16);
        std::memcpy(report.data(), &nBehaviour, 4);
        std::memcpy(report.data() + 4, &v.x, 4);
        std::memcpy(report.data() + 8, &v.z, 4);
        std::memcpy(report.data() + 12, &nTarget, 4);
        return report;
    }
    uint8_t m_nLoopback = Network::kPeerNone;
};
} // namespace

TEST_F(NpcTwoProcessesTest, AWalkerIsShownOnTheOtherPeerAcrossLoopbackSockets)
{
    JoinAs(kOwnerPeer, kOtherPeer);
    CGameEntity_Character* pPlayer = Walker();
    pPlayer->SetEntityType(0);
    pPlayer->SetTeam(0);
    Take(pPlayer, kTargetPlayer, 700.0f, 0.0f);
    CGameEntity_Character* pOwned = Take(Walker(), kOwnedWalker, 300.0f, 0.0f);
    const float aFacing[3] = {1.0f, 0.0f, 0.0f};
    pOwned->SetDirection(aFacing);
    Frames(3);
    const int32_t nIdle = pOwned->GetBrain()->GetActiveBehaviour();
    ASSERT_GE(nIdle, 0);
    ASSERT_EQ(Find<CGameComponent_Aggro_SimpleCone>(pOwned)->GetTargetId(), kTargetPlayer);

    twoprocesses::CTwoProcessesLink link;
    Network::Socket listener;
    ASSERT_TRUE(listener.Create(0));
    ASSERT_TRUE(listener.Listen("127.0.0.1"));
    char sFolder[4096];
    ASSERT_TRUE(PlatformGetExecutableFolder(sFolder, sizeof(sFolder)));
    const std::string sProgram = std::string(sFolder) + "test_npc";
    const std::string sPort = twoprocesses::kTwoProcessesPortFlag + std::to_string(listener.GetLocalPort());
    const char* aArgs[] = {"--gtest_filter=NpcTwoProcessesTest.DISABLED_RemotePeerProcess",
                           "--gtest_also_run_disabled_tests", sPort.c_str()};
    std::atomic<int> nExitCode{-2}; // written by the waiting thread
    // Waits for the other process to end; joined below (no early return between here and the join).
    std::thread peerProcess([&] { nExitCode = RunProgramAndWait(sProgram.c_str(), aArgs, 3); });

    const auto end = twoprocesses::TwoProcessesDeadline();
    while (!link.m_Socket.IsOpen() && !twoprocesses::Expired(end) && nExitCode == -2)
        if (listener.Poll(100))
            listener.Accept(link.m_Socket);
    bool bConnected = link.m_Socket.IsOpen();
    if (bConnected)
    {
        link.Start();
        // The walker's full state for the other peer, through the reliable object and its channel.
        uint8_t aPacket[CEntityPacketQueue::kMaxPacket];
        int32_t nLength = 0;
        bConnected = pOwned->BuildStatePacket(aPacket, int32_t(sizeof(aPacket)), &nLength);
        CEntity_NetworkReliable::Get().Queue(aPacket, nLength, pOwned, 1u << kOtherPeer, false);
        Network::WriteNetworkObjects();
        bConnected = bConnected && link.Flush(kOtherPeer);
    }
    while (bConnected && !twoprocesses::Expired(end) && link.m_Reports.empty())
        bConnected = link.Pump(kOtherPeer, 100);
    link.m_Socket.Shutdown(); // the other peer ends when the connection does
    peerProcess.join();
    EXPECT_EQ(nExitCode.load(), 0) << "the other peer's own checks";
    ASSERT_EQ(link.m_Reports.size(), 1u);
    ASSERT_EQ(link.m_Reports[0].size(), 16u);

    int32_t nBehaviour = -1, nTarget = -1;
    float x = 0.0f, z = 0.0f;
    std::memcpy(&nBehaviour, link.m_Reports[0].data(), 4);
    std::memcpy(&x, link.m_Reports[0].data() + 4, 4);
    std::memcpy(&z, link.m_Reports[0].data() + 8, 4);
    std::memcpy(&nTarget, link.m_Reports[0].data() + 12, 4);
    EXPECT_EQ(nBehaviour, nIdle) << "the other peer's copy entered the owner's behaviour";
    EXPECT_NEAR(x, 300.0f, 1.0f);
    EXPECT_NEAR(z, 0.0f, 1.0f);
    EXPECT_EQ(nTarget, kTargetPlayer);
}

// The other peer's side, run only by the test above in a process of its own.
TEST_F(NpcTwoProcessesTest, DISABLED_RemotePeerProcess)
{
    const uint16_t nPort = twoprocesses::TwoProcessesPortArgument();
    if (nPort == 0)
        GTEST_SKIP() << "started by the two-process test only";
    JoinAs(kOtherPeer, kOwnerPeer);
    CGameEntity_Character* pPooled = Walker();

    twoprocesses::CTwoProcessesLink link;
    ASSERT_TRUE(link.Connect(nPort));
    const auto end = twoprocesses::TwoProcessesDeadline();
    bool bConnected = true;
    // Until the walker's state has made the copy and its brain has entered a behaviour.
    while (bConnected && !twoprocesses::Expired(end) &&
           (!pPooled->IsActive() || pPooled->GetBrain()->GetAppliedBehaviour() < 0))
    {
        bConnected = link.Pump(kOwnerPeer, 100);
        Frames(1);
    }
    Frames(2);
    ASSERT_EQ(m_pManager->FindByNetworkId(kOwnedWalker), pPooled);
    EXPECT_FALSE(pPooled->IsSimulatedHere());
    ASSERT_TRUE(link.SendReport(Report(pPooled)));
    // Stays until the owner's peer closes the connection.
    while (link.Pump(kOwnerPeer, 100) && !twoprocesses::Expired(end))
        Frames(1);
}
